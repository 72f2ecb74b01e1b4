// The shading checker with real Qt widgets on the offscreen platform, on an emulated
// Lumifold 9100 with dust planted in its factory shading: the dust view drawn into the
// frame, its controls at their resource places, saved as PNG files, and the guide lines
// and the dip of the dusty pixel probed at their computed pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>

#include "emulator/shading_area.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "diagnostics/shading_checker_dlg.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/diagnostics/qt_layout.h"
#include "unittests/support/qt_application.h"

namespace {

TEST(QtShadingChecker, ShowsTheDustOfAnEmulatedLumifold9100) {
    apptest::TempFolders folders;
    folders.WriteIni("[ShadingCheck]\nThreshold=30\n");
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);

    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 9100", &entry.profile));
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    const emu::ShadingDust dust{0, 0, 2700, -45};
    emulated.scanners.at(0)->Inspect([&](emu::ScannerState& s) {
        s.flash.PlantShadingDust({&dust, 1});
        return 0;
    });
    const testsupport::Selection selection = testsupport::SelectFirstDevice();
    ASSERT_EQ(selection.count, 1);
    {
        CScannerContext ctx;
        ASSERT_EQ(ctx.Attach(&selection.record, 0), 1);
        auto dlg = std::make_unique<CDlgShadingChecker>();
        dlg->SetScannerContext(&ctx);
        ASSERT_TRUE(dlg->Create());
        ASSERT_EQ(dlg->m_DustCount[0], 1);
        dlg->InputClick(1202);  // the Dust view
        QApplication::processEvents();
        hwtest::CheckScreenshot(backend, *dlg, "shading_checker_dialog");

        QWidget* frame = backend.ControlWidget(*dlg, line_graph::kFrame);
        ASSERT_NE(frame, nullptr);
        const QImage plot = frame->grab().toImage();
        const int w = dlg->GetItemClientRect(line_graph::kFrame).Width();
        const int h = dlg->GetItemClientRect(line_graph::kFrame).Height();
        // Guides at -30 and +30 per cent, green and red, across the whole width.
        EXPECT_EQ(plot.pixelColor(w / 3, h - h * 70 / 200), QColor(0, 255, 0));
        EXPECT_EQ(plot.pixelColor(w / 3, h - h * 130 / 200), QColor(255, 0, 0));
        // The dusty pixel dips below the green guide; the others stay between the guides.
        const int n = dlg->PixelCount() - 1;
        const int k = 2700;
        const int v = dlg->m_DustPlot[CDlgShadingChecker::LineIndex(0, 0)][k];
        ASSERT_LT(v, 35);
        EXPECT_EQ(plot.pixelColor(k * w / n, h - v * h / 100), QColor(255, 0, 0));
        EXPECT_EQ(dlg->GetDlgItemText(1287), "-044 [P:2701]");
        const ui::Rect before = dlg->GetWindowRect();
        dlg->InputResize(before.Width() + 200, before.Height() + 100);
        QApplication::processEvents();
        EXPECT_EQ(dlg->GetItemClientRect(line_graph::kFrame).Width(), w + 200);
        hwtest::CheckScreenshot(backend, *dlg, "shading_checker_dialog_enlarged");
        dlg->DestroyWindow();
    }
    ReleaseScanner();
    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
}

}  // namespace
