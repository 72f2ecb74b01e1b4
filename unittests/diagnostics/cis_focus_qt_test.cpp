// The sensor-line tool with real Qt widgets on the offscreen platform, running on an
// emulated Lumifold 2992: the graph drawn into the frame, at the dialog's size and enlarged,
// saved as PNG files, and the replayed display list probed at computed pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/event_loop.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "diagnostics/cis_focus_dlg.h"
#include "unittests/app_main/app_fixture.h"

namespace {

std::string OutputFolder() {
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(QtCisFocus, RunsOnAnEmulatedLumifold2992AndDrawsTheLine) {
    apptest::TempFolders folders;
    os::ScopedVirtualClock clock;
    int argc = 1;
    char name[] = "diagnostics_cis_focus_qt_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);

    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entry.profile));
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    const testsupport::Selection selection = testsupport::SelectFirstDevice();
    ASSERT_EQ(selection.count, 1);
    {
        CScannerContext ctx;
        ASSERT_EQ(ctx.Attach(&selection.record, 0), 1);
        CFocusTest focus;
        CReferenceReader reader;
        focus.SetScannerContext(&ctx);
        reader.SetScannerContext(&ctx);
        CDlgCisFocus dlg(&ctx);
        dlg.m_pFocusTest = &focus;
        dlg.m_pReferenceReader = &reader;
        dlg.m_FocusMode = 0;
        ASSERT_TRUE(dlg.Create());
        dlg.InputClick(1042);
        ASSERT_EQ(dlg.m_Running, 1);
        ui::EventLoop::Get().AdvanceVirtualTime(*clock, 100);
        QApplication::processEvents();

        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        QWidget* frame = backend.ControlWidget(dlg, line_graph::kFrame);
        ASSERT_NE(frame, nullptr);
        const std::string folder = OutputFolder();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(folder + "/cis_focus_dialog.png")));

        // The red trace of front channel 0 at its computed pixel in the middle of the line.
        QImage plot = frame->grab().toImage();
        const int w = dlg.GetItemClientRect(line_graph::kFrame).Width();
        const int h = dlg.GetItemClientRect(line_graph::kFrame).Height();
        const int n = dlg.PixelCount();
        const int k = n / 2;
        const int v = dlg.m_Lines->samples[CisLineIndex(0, 0)][k];
        ASSERT_GT(v, 0);
        const int x = k * w / n;
        const int y = h - v * h / 255;
        QColor seen = plot.pixelColor(x, y);
        EXPECT_EQ(seen, QColor(255, 0, 0)) << "at " << x << "," << y;
        // Off the traces and grid the plot is white.
        EXPECT_EQ(plot.pixelColor(x, h - 1 - (h - 1 - y) / 2 + 1), QColor(255, 255, 255));

        const ui::Rect before = dlg.GetWindowRect();
        dlg.InputResize(before.Width() + 200, before.Height() + 120);
        QApplication::processEvents();
        EXPECT_EQ(dlg.GetItemClientRect(line_graph::kFrame).Width(), w + 200);
        EXPECT_TRUE(
            window->grab().save(QString::fromStdString(folder + "/cis_focus_dialog_enlarged.png")));

        dlg.InputClick(1043);
        EXPECT_EQ(IsScannerHeld(), 0);
        dlg.DestroyWindow();
    }
    ReleaseScanner();
    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
}

}  // namespace
