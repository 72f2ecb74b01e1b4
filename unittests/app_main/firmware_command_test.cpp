// Firmware Download (1076): hidden and disabled in every arrangement; run, it opens the
// download window on the main window's scanner and edition, fills the information panel
// again and restarts the poll after 10 ms.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/dlpro_dlg.h"
#include "unittests/app_main/app_fixture.h"

namespace {

using apptest::MainWindowTest;
using emu::EmulatedInterface;

class FirmwareCommand : public MainWindowTest {};

TEST_F(FirmwareCommand, HiddenButtonRunsTheDownloadWindow) {
    for (int service : {0, 1}) {
        for (int factory : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "service " << service << " factory " << factory);
            Attach({{EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
            CCalverinDlg& dlg = Open(service, factory);
            ASSERT_EQ(dlg.m_Context.connected, 1);
            EXPECT_FALSE(dlg.IsItemVisible(1076));
            EXPECT_FALSE(dlg.IsItemEnabled(1076));
            dlg.m_StatusText = "old";
            int runs = 0;
            script_.onModal = [&](ui::Dialog& d) {
                ++runs;
                ASSERT_EQ(d.TemplateId(), CUDlgDlpro::IDD);
                auto& download = static_cast<CUDlgDlpro&>(d);
                EXPECT_EQ(download.m_pContext, &dlg.m_Context);
                EXPECT_EQ(download.m_ServiceFlags, factory);
                EXPECT_EQ(download.m_Edition, dlg.m_Edition);
                EXPECT_EQ(dlg.m_PollTimerId, 0u) << "no poll while the window is open";
                EXPECT_NE(dlg.m_StatusText, "old");
                // The scanner came back from a download with a new version.
                std::memcpy(dlg.m_Context.firmwareVersion, "9.99", 5);
                d.EndDialog(ui::IDCANCEL);
            };
            dlg.RunCommand(&CCalverinDlg::OnFirmwareDownload);
            EXPECT_EQ(runs, 1);
            EXPECT_NE(dlg.GetDlgItemText(1017).find("9.99"), std::string::npos);
            EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
            Scanner().ClearJournal();
            Advance(10);
            EXPECT_FALSE(Scanner().Journal().empty()) << "the poll ran 10 ms after the window";
            script_.onModal = nullptr;
            dlg.DestroyWindow();
            dlg_.reset();
            testsupport::CloseEmulated();
        }
    }
}

}  // namespace
