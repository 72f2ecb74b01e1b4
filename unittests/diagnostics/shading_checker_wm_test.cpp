// The shading checker as a real window under a window manager (openbox on the test's own
// Xvfb): with a kpTrem.ini that cannot be written, Close tells the user once, in a box over
// the checker, that its display range is not kept. A screenshot shows what the user sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "diagnostics/shading_checker_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/desktop_session.h"

namespace {

using ShadingCheckerWindowManager = testsupport::QtDesktopTest<apptest::TempFolders>;

TEST_F(ShadingCheckerWindowManager, CloseTellsOnceThatTheRangeIsNotKept) {
    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 9100", &entry.profile));
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    const testsupport::Selection selection = testsupport::SelectFirstDevice();
    ASSERT_EQ(selection.count, 1);
    CScannerContext ctx;
    ASSERT_EQ(ctx.Attach(&selection.record, 0), 1);
    auto dlg = std::make_unique<CDlgShadingChecker>();
    dlg->SetScannerContext(&ctx);
    ASSERT_TRUE(dlg->Create());
    QWidget* window = backend_->WindowOf(*dlg);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));

    const std::string ini = setting_.Program() + "/kpTrem.ini";
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);  // nothing can replace a folder
    testsupport::AnsweredBoxes boxes;
    testsupport::AnswerNextBox("shading_checker_settings_not_kept.png", boxes);
    dlg->InputClick(2);
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(boxes.count, 1);  // a second box would be the same news told again
    EXPECT_EQ(boxes.text, "The settings file " + ini +
                              " cannot be written; these settings are not kept.\r\n"
                              "Reason: it cannot be read: Is a directory");
    EXPECT_TRUE(dlg->IsEnded());
    dlg->DestroyWindow();
    ReleaseScanner();
    testsupport::CloseEmulated();
}

}  // namespace
