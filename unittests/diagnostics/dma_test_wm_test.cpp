// The byte DMA test as a real window under a window manager (openbox on the test's own Xvfb):
// with a kpTrem.ini that cannot be written, START tells the user once, in a box over the test,
// that the pattern file chosen is not kept, and the run goes on with it; once it ends the test
// has the keyboard again. Screenshots show what the user sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <memory>

#include "diagnostics/dma_test_r9562c_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/desktop_session.h"

namespace {

using D = CUDlgDmaTestR9562C;
using DmaTestWindowManager = testsupport::QtDesktopTest<apptest::TempFolders>;

TEST_F(DmaTestWindowManager, StartTellsOnceThatThePatternIsNotKept) {
    emu::EmulatedScanners emulated;
    CScannerContext ctx;
    ASSERT_NO_FATAL_FAILURE(apptest::EmulateModel(21, emulated, ctx));
    ctx.memorySize = 1;
    ctx.backMemorySize = 2;

    const std::string ini = setting_.Program() + "/kpTrem.ini";
    const std::string pattern = setting_.Program() + "/pattern.dat";
    std::ofstream(pattern) << "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r\n";
    setting_.WriteIni("[Setup]\nDMATESTPatternPath=" + pattern + "\n");
    auto dlg = std::make_unique<D>();
    dlg->m_pContext = &ctx;
    ASSERT_TRUE(dlg->Create());
    QWidget* window = backend_->WindowOf(*dlg);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_PATTERN), pattern);
    // START is pressed in the active window.
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
    dlg->InputText(D::IDC_CHECK_SIZE, "1024");

    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);  // nothing can replace a folder
    testsupport::AnsweredBoxes boxes;
    testsupport::AnswerNextBox("dma_test_pattern_not_kept.png", boxes);
    dlg->InputClick(D::IDC_START);
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(boxes.count, 1);  // a second box would be the same news told again
    EXPECT_EQ(boxes.text, "The settings file " + ini +
                              " cannot be written; these settings are not kept.\r\n"
                              "Reason: it cannot be read: Is a directory");
    const std::string result = dlg->GetDlgItemText(D::IDC_RESULT);
    EXPECT_NE(result.find("<<<<<< repeat:1 complete:1 error:0 >>>>>>"), std::string::npos)
        << result;
    // The run over, the test is the active window again, its keys going to START, and on the
    // screen as painted.
    EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
    testsupport::SaveScreen("dma_test_after_run.png");
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_NE(screen.pixel(window->geometry().center()) & 0xffffff, 0u) << "black where it is";
    dlg->DestroyWindow();
    ReleaseScanner();
    testsupport::CloseEmulated();
}

}  // namespace
