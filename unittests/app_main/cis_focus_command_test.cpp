// The main window's sensor-line commands: the poll stops, the status clears, the tool runs
// in the mode the button and the model ask for, and the poll comes back after 10 ms.
#include <gtest/gtest.h>

#include "diagnostics/cis_focus_dlg.h"
#include "unittests/app_main/app_fixture.h"

namespace {

using apptest::Emulated;
using apptest::MainWindowTest;
using emu::EmulatedInterface;

class CisFocusCommand : public MainWindowTest {};

TEST_F(CisFocusCommand, ButtonsRunTheToolInTheirModeAndRestartThePoll) {
    struct Case {
        const char* vendor;
        const char* product;
        unsigned button;
        int focusMode;
        const char* title;
    };
    const Case cases[] = {
        {"Dapne", "Lumifold 9100", 1055, 1, "CIS Focus"},
        {"Dapne", "Lumifold 9100", 1065, 0, "Image Sensor Output"},
        // Model codes 40 to 43 show the image sensor's output from the focus button too.
        {"Dapne", "Lumifold 2992", 1055, 0, "Focus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.button));
        Attach({{EmulatedInterface::Aspi, c.vendor, c.product}});
        folders_.WriteIni("[Debug]\r\nAging=1\r\n");
        CCalverinDlg& dlg = Open(1);
        ASSERT_EQ(dlg.m_Context.connected, 1);
        dlg.m_StatusText = "old";
        int runs = 0;
        script_.onModal = [&](ui::Dialog& d) {
            ++runs;
            ASSERT_EQ(d.TemplateId(), IDD_CIS_FOCUS);
            auto& tool = static_cast<CDlgCisFocus&>(d);
            EXPECT_EQ(tool.m_FocusMode, c.focusMode);
            EXPECT_EQ(tool.m_ServiceFlag, 1);
            EXPECT_EQ(tool.GetWindowText(), c.title);
            EXPECT_EQ(dlg.m_PollTimerId, 0u) << "no poll while the tool runs";
            EXPECT_NE(dlg.m_StatusText, "old");
            d.EndDialog(ui::IDCANCEL);
        };
        dlg.InputClick(c.button);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
        Scanner().ClearJournal();
        Advance(10);
        EXPECT_FALSE(Scanner().Journal().empty()) << "the poll ran 10 ms after the tool";
        script_.onModal = nullptr;
        dlg.DestroyWindow();
        dlg_.reset();
        testsupport::CloseEmulated();
    }
}

}  // namespace
