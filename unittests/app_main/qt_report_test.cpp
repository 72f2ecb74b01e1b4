// Save Info through the real Qt save dialog on the offscreen platform: the name, filter and
// folder it proposes, a screenshot, and the report the accepted name receives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/main_controls.h"
#include "common/work_folder.h"
#include "platform/os/system_info.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/system_tree.h"

namespace apptest {
namespace {

TEST(QtSaveInfo, TheSaveDialogProposesTheReportAndWritesIt) {
    TempFolders folders;
    os::ScopedVirtualClock clock;
    testsupport::SystemRoot root;
    testsupport::SystemTree tree(root.path());
    os::SetSystemInfo(&tree);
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
    std::string workFolder;
    ASSERT_NE(GetWorkFolder(workFolder, "ScanInfo"), 0);
    const std::string target = workFolder + "/Scanner.txt";
    std::filesystem::remove(target);
    {
        CCalverinDlg dlg;
        ASSERT_TRUE(dlg.Create());
        ui::EventLoop::Get().AdvanceVirtualTime(*clock, kPollPeriodMs);
        ASSERT_EQ(dlg.m_Context.connected, 1);

        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no save dialog";
                return;
            }
            seen = true;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            // The resource's label as it reads, filtering by the resource's own pattern.
            EXPECT_EQ(dialog->nameFilters(), QStringList({"Text file (*.txt) (*.*)"}));
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            ASSERT_EQ(types->count(), 1);
            EXPECT_EQ(types->itemText(0), "Text file (*.txt)");
            EXPECT_EQ(dialog->defaultSuffix(), "txt");
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                      QDir(QString::fromStdString(workFolder)).canonicalPath());
            EXPECT_EQ(dialog->selectedFiles().value(0).section('/', -1), "Scanner.txt");
            dialog->resize(640, 420);
            QApplication::processEvents();
            const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
            std::string folder = out ? out : ".";
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(dialog->grab().save(
                QString::fromStdString(folder + "/ombrelay_save_info_dialog.png")));
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        dlg.InputClick(IDC_SAVE_INFO);
        EXPECT_TRUE(seen);
        dlg.DestroyWindow();
    }
    os::SetSystemInfo(nullptr);
    const std::string report = testsupport::ReadFile(target);
    EXPECT_EQ(report.rfind("<< Date >>\r\n", 0), 0u);
    EXPECT_NE(report.find("Product, Lumifold 2992"), std::string::npos);
    std::filesystem::remove(target);
    ReleaseScanner();
    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
}

}  // namespace
}  // namespace apptest
