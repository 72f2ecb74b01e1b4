// The main window's adjustment commands: the poll stops, the runner runs its mode on the
// window's context, and the poll comes back 10 ms after.
#include <gtest/gtest.h>

#include "app/auto_adjust_dlg.h"
#include "app/indv_adjust_dlg.h"
#include "app/man_set_adjust_dlg.h"
#include "emulator/scan_engine.h"
#include "scanner/adjust_values.h"
#include "scsi/data_types.h"
#include "scsi/vendor_commands.h"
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

TEST_F(AdjustCommands, IndividualAndManualPositionHandTheValuesOverAndWriteThemBack) {
    Attach({{EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open(1);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    CAdjustValues preset(&dlg.m_Context);
    preset.frontHorizontalPosition = -1.0;
    preset.length = 0.4;
    ASSERT_EQ(preset.Write(), 1);
    // A strip close to the paper: the window corrects the front position after OK.
    Scanner().Inspect([&](emu::ScannerState& state) {
        state.whiteReference = emu::WhiteReferenceStrip{{30, 30}, {60, 8}};
        return 0;
    });
    script_.onModal = [&](ui::Dialog& d) {
        ASSERT_EQ(d.TemplateId(), CUDlgIndvAdjust::IDD);
        auto& indv = static_cast<CUDlgIndvAdjust&>(d);
        EXPECT_DOUBLE_EQ(indv.m_Length, 0.4);
        EXPECT_DOUBLE_EQ(indv.m_FrontHorizontalPosition, -1.0);
        d.SetDlgItemText(1065, "1");  // edge limit 59 - 24 = 35 against the strip's end 60
        d.SetDlgItemText(1071, "-0.7");
        d.InputClick(ui::IDOK);
    };
    dlg.InputClick(1006);
    CAdjustValues values(&dlg.m_Context);
    ASSERT_EQ(values.Read(), 1);
    EXPECT_DOUBLE_EQ(values.length, -0.7);
    // Margin -25 against 13 pixels: 38 pixels, 1.6 mm.
    EXPECT_NEAR(values.frontHorizontalPosition, -0.6, 1e-9);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);

    // Cancel writes nothing; the manual dialog's OK writes its five values.
    script_.onModal = [&](ui::Dialog& d) { d.InputClick(ui::IDCANCEL); };
    Scanner().ClearJournal();
    dlg.InputClick(1006);
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 0u);
    script_.onModal = [&](ui::Dialog& d) {
        ASSERT_EQ(d.TemplateId(), CUDlgManSetAdjust::IDD);
        d.SetDlgItemText(1067, "2.2");
        d.InputClick(ui::IDOK);
    };
    // The window keeps its button hidden and disabled: its command runs all the same.
    dlg.RunCommand(&CCalverinDlg::OnAdjustScanPosition);
    ASSERT_EQ(values.Read(), 1);
    EXPECT_DOUBLE_EQ(values.backVerticalPosition, 2.2);
    EXPECT_DOUBLE_EQ(values.length, -0.7);
    script_.onModal = nullptr;
}

}  // namespace

namespace {

uint8_t ShadingSource(CCalverinDlg& dlg) {
    uint8_t source = 9;
    EXPECT_EQ(ReadShadingSource(dlg.m_Context.hostAdapterId, dlg.m_Context.targetId, &source, 0),
              1);
    return source;
}

TEST_F(AdjustCommands, ShadingChoosesResolutionsRunsOnTheFactoryDataAndPutsTheUserDataBack) {
    Attach({{EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open(1);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    ASSERT_EQ(WriteShadingSource(dlg.m_Context.hostAdapterId, dlg.m_Context.targetId, 1), 1);
    Scanner().Inspect([](emu::ScannerState& state) {
        state.feeder.SetSheets(0);
        return 0;
    });
    std::vector<unsigned> opened;
    script_.boxes.clear();
    script_.answers = {ui::IDOK, ui::IDCANCEL};  // the cleaning box, then no paper: Cancel
    script_.onModal = [&](ui::Dialog& d) {
        opened.push_back(d.TemplateId());
        if (d.TemplateId() == 194) {
            d.InputClick(ui::IDOK);
            return;
        }
        EXPECT_EQ(ShadingSource(dlg), 0) << "the run uses the factory data";
        Advance(500);
        EXPECT_EQ(d.GetDlgItemText(CUDlgAutoAdjust::kStatusText), "Failed to adjust!");
        d.EndDialog(ui::IDOK);
    };
    dlg.InputClick(1057);
    EXPECT_EQ(opened, (std::vector<unsigned>{194, 133}));
    EXPECT_EQ(ShadingSource(dlg), 1) << "an unfinished run puts the user data back";

    // Simple shading finishes: the factory data stay selected.
    opened.clear();
    script_.onModal = [&](ui::Dialog& d) {
        opened.push_back(d.TemplateId());
        Advance(500);
        EXPECT_EQ(d.GetDlgItemText(CUDlgAutoAdjust::kStatusText), "Finished Adjusting.");
        d.EndDialog(ui::IDOK);
    };
    // The layout hides Simple Shading on 37 to 43 unless a switch shows it; its command
    // runs the same way.
    dlg.RunCommand(&CCalverinDlg::OnSimpleShading);
    EXPECT_EQ(opened, (std::vector<unsigned>{133}));
    EXPECT_EQ(ShadingSource(dlg), 0);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
    script_.onModal = nullptr;
}

// A shading source that cannot be read, selected or put back: after the command's own error
// the stop box says the adjustment failed; the runner opens only when the source was set.
TEST_F(AdjustCommands, ShadingSaysWhenTheShadingSourceCannotBeReadOrSet) {
    constexpr emu::Sense kHardwareError{0x04, 0x44, 0x00};
    struct Case {
        const char* name;
        uint8_t opcode;
        uint32_t skip;
        std::vector<unsigned> opened;
    };
    const Case cases[] = {
        {"the source cannot be read", 0xE0, 0, {194}},
        {"the factory data cannot be selected", 0xE1, 0, {194}},
        {"the user data cannot be put back", 0xE1, 1, {194, 133}},
    };
    Attach({{EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open(1);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WriteShadingSource(dlg.m_Context.hostAdapterId, dlg.m_Context.targetId, 1), 1);
        Scanner().AddFault(emu::Fault{c.opcode, c.skip, 1, kHardwareError, kDataTypeShadingSource});
        std::vector<unsigned> opened;
        script_.boxes.clear();
        script_.answers = {ui::IDOK, ui::IDOK};  // the scanner's error, then the failure
        script_.onModal = [&](ui::Dialog& d) {
            opened.push_back(d.TemplateId());
            // The resolutions are taken; the runner is closed before its run starts.
            d.EndDialog(d.TemplateId() == CUDlgAutoAdjust::IDD ? ui::IDCANCEL : ui::IDOK);
        };
        dlg.InputClick(1057);
        Scanner().ClearFaults();
        EXPECT_EQ(opened, c.opened);
        ASSERT_EQ(script_.boxes.size(), 2u);
        EXPECT_EQ(script_.boxes[1].text, "Failed to adjust!");
        EXPECT_EQ(script_.boxes[1].type, ui::MB_OK | ui::MB_ICONSTOP);
    }
    script_.onModal = nullptr;
}

}  // namespace
