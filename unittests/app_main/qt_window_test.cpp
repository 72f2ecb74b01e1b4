// The main window with real Qt widgets on the offscreen platform against an emulated
// Lumifold 2992: a screenshot, and the texts the user reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "app/main_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

TEST(QtMainWindow, ShowsTheEmulatedLumifold2992) {
    TempFolders folders;
    os::ScopedVirtualClock clock;
    int argc = 1;
    char name[] = "app_main_qt_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    theApp.m_IndicatorStart = 0;

    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entry.profile));
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    {
        CCalverinDlg dlg;
        ASSERT_TRUE(dlg.Create());
        ui::EventLoop::Get().AdvanceVirtualTime(*clock, kPollPeriodMs);
        ASSERT_EQ(dlg.m_Context.connected, 1);

        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        QPixmap shot = window->grab();
        EXPECT_EQ(shot.width(), dlg.GetClientRect().Width());
        const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
        std::string folder = out ? out : ".";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/ombrelay_main_window.png")));

        EXPECT_TRUE(dlg.GetDlgItemText(IDC_MODEL_VALUE).starts_with("Lumifold 2992"));
        EXPECT_FALSE(dlg.GetDlgItemText(IDC_FIRMWARE_VALUE).empty());
        EXPECT_EQ(dlg.GetDlgItemText(1018), dlg.m_Counters.GetSystemCountText());
        EXPECT_FALSE(dlg.GetDlgItemText(1019).empty());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT), "Scanner has no error.\r\n ");
        // What the widgets show is what the model holds.
        QWidget* model = backend.ControlWidget(dlg, IDC_MODEL_VALUE);
        ASSERT_NE(model, nullptr);
        if (auto* label = qobject_cast<QLabel*>(model)) {
            EXPECT_TRUE(label->text().startsWith("Lumifold 2992"));
        }
        EXPECT_TRUE(backend.ControlWidget(dlg, IDC_CLOSE)->isVisible());
        EXPECT_FALSE(backend.ControlWidget(dlg, 1030)->isVisible());
        dlg.DestroyWindow();
    }
    ReleaseScanner();
    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
}

}  // namespace
}  // namespace apptest
