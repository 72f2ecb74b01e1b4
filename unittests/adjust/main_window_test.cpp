// The main window's adjustment commands: the poll stops, the runner runs its mode on the
// window's context, and the poll comes back 10 ms after.
#include <gtest/gtest.h>

#include "app/auto_adjust_dlg.h"
#include "emulator/scan_engine.h"
#include "scanner/adjust_values.h"
#include "unittests/app_main/app_fixture.h"

namespace {

using apptest::MainWindowTest;
using emu::EmulatedInterface;

class AdjustCommands : public MainWindowTest {};

TEST_F(AdjustCommands, AllPositionRunsTheRunnerAndRestartsThePoll) {
    Attach({{EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open(1);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    emu::MechanicalError error;
    error.frontVertical = 6;
    Scanner().Inspect([&](emu::ScannerState& state) {
        state.scan.SetMechanicalError(error);
        state.whiteReference = emu::WhiteReferenceStrip{{4, 4}, {8, 8}};
        return 0;
    });
    int runs = 0;
    script_.onModal = [&](ui::Dialog& d) {
        ++runs;
        ASSERT_EQ(d.TemplateId(), CUDlgAutoAdjust::IDD);
        EXPECT_EQ(d.GetWindowText(), "All Position");
        EXPECT_EQ(dlg.m_PollTimerId, 0u) << "no poll while the runner runs";
        Advance(500);
        EXPECT_EQ(d.GetDlgItemText(CUDlgAutoAdjust::kStatusText), "Finished Adjusting.");
        d.EndDialog(ui::IDOK);
    };
    dlg.InputClick(1027);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
    CAdjustValues values(&dlg.m_Context);
    ASSERT_EQ(values.Read(), 1);
    EXPECT_NEAR(values.frontVerticalPosition, 0.6, 0.11);
    script_.onModal = nullptr;
}

}  // namespace
