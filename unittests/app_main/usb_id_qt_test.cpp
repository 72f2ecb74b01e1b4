// The USB ID dialog with real Qt widgets on the offscreen platform: a screenshot, and each
// control where its resource puts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "app/usb_id_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/qt_application.h"

namespace apptest {
namespace {

TEST(QtUsbIdDialog, ShowsTheScannersUsbIdAtTheResourceGeometry) {
    TempFolders folders;
    os::ScopedVirtualClock clock;
    // The real Qt backend replaces the headless one for this test; it is unset at the end, after
    // every window is destroyed.
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entry.profile));
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    {
        CCalverinDlg main;
        ASSERT_TRUE(main.Create());
        // One poll period of virtual time lets the main window's poll connect to the emulated
        // scanner before the check.
        ui::EventLoop::Get().AdvanceVirtualTime(*clock, kPollPeriodMs);
        ASSERT_EQ(main.m_Context.connected, 1);
        // The USB ID is written after connecting; the dialog reads it when created, as the last
        // check expects.
        SetEmulatedUsbId(*emulated.scanners.at(0), "K20250101120000");

        CUDlgSetSeialNO dlg(&main.m_Context, "K", &main);
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        // Screenshots go to the folder named by OMBRELAY_TEST_OUTPUT, or the current folder when
        // it is unset or empty; the folder is created if absent.
        const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
        const std::string folder = out && *out ? out : ".";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(window->grab().save(QString::fromStdString(folder + "/ombrelay_usb_id.png")));
        // For each of 1004, 1074 and 2, the Qt widget's geometry must equal the rectangle the
        // dialog holds for that control.
        for (unsigned control : {1004u, 1074u, 2u}) {
            const ui::Rect r = dlg.GetDlgItem(control)->rect;
            QWidget* widget = backend.ControlWidget(dlg, control);
            ASSERT_NE(widget, nullptr) << control;
            EXPECT_EQ(widget->geometry(), QRect(r.left, r.top, r.Width(), r.Height())) << control;
        }
        EXPECT_EQ(dlg.GetDlgItemText(1004), "K20250101120000");
        // The child dialog is destroyed before the main window whose context it points to.
        dlg.DestroyWindow();
        main.DestroyWindow();
    }
    ReleaseScanner();
    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
}

}  // namespace
}  // namespace apptest
