// The download window after a load and its about box, with real Qt widgets on the offscreen
// platform against an emulated scanner: screenshots, and each control where its resource
// puts it; and its Open dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/model_names.h"
#include "firmware/dlpro_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/scanner_context.h"
#include "unittests/diagnostics/qt_layout.h"
#include "unittests/firmware/firmware_fixture.h"
#include "unittests/scanner_ctx/scanner_fixture.h"
#include "unittests/support/qt_application.h"

namespace {

namespace N = model_names;

class QtDownloadDialog : public scannertest::ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(scannertest::ReadFile(OMBRELAY_SCSI_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_SCANNER_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_FIRMWARE_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_MAIN_RC),
                                         error))
            << error;
        ui::SetBackend(&backend_);
        record_ = EmulateOne(N::kVendorDapne, N::kLumifold142);
        ASSERT_EQ(ctx_.Attach(&record_, 0), 1);
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        ScannerTest::TearDown();
    }

    ui::qt::QtBackend backend_;
    DeviceRecord record_{};
    CScannerContext ctx_;
};

TEST_F(QtDownloadDialog, AfterALoadWithSumLinesAndProgress) {
    const fwtest::Bytes image = fwtest::Lumifold142Image();
    scannertest::WriteFile(root_ + "/fw.bin", std::string(image.begin(), image.end()));
    CUDlgDlpro dlg;
    dlg.m_pContext = &ctx_;
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.m_Downloader.LoadFile((root_ + "/fw.bin").c_str()), 1);
    dlg.SetStatus(3251, 3255);
    dlg.EnableItem(CUDlgDlpro::IDC_TRANSFER_FILE, true);
    // Part of the way through a transfer, so both colours of the bar show.
    dlg.m_Downloader.PaintProgress(60);
    EXPECT_EQ(dlg.GetDlgItemText(CUDlgDlpro::IDC_FILE_NAME), "fw.bin");
    for (unsigned id : {1000u, 1002u, 1003u, 2u, 1006u, 1007u, 1008u}) {
        const ui::Rect r = dlg.GetDlgItem(id)->rect;
        QWidget* widget = backend_.ControlWidget(dlg, id);
        ASSERT_NE(widget, nullptr) << id;
        EXPECT_EQ(widget->geometry(), QRect(r.left, r.top, r.Width(), r.Height())) << id;
    }
    hwtest::CheckScreenshot(backend_, dlg, "firmware_download");

    // The program file, last written on 7 March 2026 at noon.
    const std::string program = ProgramFile("firmware_qt_tests");
    scannertest::WriteFile(program, "");
    std::tm noon{};
    noon.tm_year = 126;
    noon.tm_mon = 2;
    noon.tm_mday = 7;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&noon), 0}, {std::mktime(&noon), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), times, 0), 0);

    CUDlgDlproAbout about(&dlg);
    about.m_pContext = &ctx_;
    about.m_pDownloader = &dlg.m_Downloader;
    ASSERT_TRUE(about.Create());
    EXPECT_EQ(about.GetDlgItemText(107), "Lumifold 142");
    EXPECT_EQ(about.GetDlgItemText(100), "1.00");
    EXPECT_EQ(about.GetDlgItemText(101), "Mar.  7. 2026");
    hwtest::CheckScreenshot(backend_, about, "firmware_download_about");
    about.DestroyWindow();
    dlg.DestroyWindow();
}

// The Open dialog on real Qt when the documents folder is not there: it starts in the
// folder above and proposes no file name (Qt would take the missing folder's name for one).
TEST_F(QtDownloadDialog, TheOpenDialogWithoutADocumentsFolder) {
    const std::string documents = root_ + "/Documents";
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    CUDlgDlpro dlg;
    dlg.m_pContext = &ctx_;
    ASSERT_TRUE(dlg.Create());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no open dialog";
            return;
        }
        seen = true;
        dialog->resize(640, 420);
        QApplication::processEvents();
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                  QDir(QString::fromStdString(root_)).canonicalPath());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        EXPECT_EQ(name ? name->text() : QString("no name field"), "");
        const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
        EXPECT_TRUE(dialog->grab().save(
            QString::fromStdString(std::string(out ? out : ".") + "/firmware_open_dialog.png")));
        dialog->reject();
    });
    EXPECT_EQ(dlg.m_Downloader.LoadFile(), 0);
    EXPECT_TRUE(seen);
    unsetenv("XDG_DOCUMENTS_DIR");
    dlg.DestroyWindow();
}

}  // namespace
