// Save Info through the real Qt save dialog on the offscreen platform: the name, filter and
// folder it proposes, a screenshot, and the report the accepted name receives; and the
// information boxes of the main window's groups.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/main_controls.h"
#include "common/work_folder.h"
#include "platform/os/system_info.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/qt_application.h"
#include "unittests/support/system_tree.h"

namespace apptest {
namespace {

// The main window with real Qt widgets on an emulated 2992, for one test: its own
// application, presenter and scanner.
class QtMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetBackend(&backend_);
        theApp.m_IndicatorStart = 0;
        emu::EmulateEntry entry;
        ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entry.profile));
        emulated_ = testsupport::OpenEmulated({entry});
    }
    void TearDown() override {
        ReleaseScanner();
        testsupport::CloseEmulated();
        ui::SetBackend(nullptr);
    }

    TempFolders folders_;
    os::ScopedVirtualClock clock_;
    ui::qt::QtBackend backend_;
    emu::EmulatedScanners emulated_;
};

TEST_F(QtMainWindow, TheSaveDialogProposesTheReportAndWritesIt) {
    testsupport::SystemRoot root;
    testsupport::SystemTree tree(root.path());
    os::SetSystemInfo(&tree);
    std::string workFolder;
    ASSERT_NE(GetWorkFolder(workFolder, "ScanInfo"), 0);
    const std::string target = workFolder + "/Scanner.txt";
    std::filesystem::remove(target);
    {
        CCalverinDlg dlg;
        ASSERT_TRUE(dlg.Create());
        ui::EventLoop::Get().AdvanceVirtualTime(*clock_, kPollPeriodMs);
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
}

// Where the value starts on each text line of a label's picture: the first ink after a gap
// wider than a word space. Lines without such a gap (a caption) give none.
std::vector<int> ValueColumns(const QImage& picture) {
    constexpr int kColumnGap = 8;
    auto ink = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 128; };
    std::vector<int> columns;
    for (int y = 0; y < picture.height();) {
        auto inkedRow = [&](int row) {
            for (int x = 0; x < picture.width(); ++x) {
                if (ink(x, row))
                    return true;
            }
            return false;
        };
        if (!inkedRow(y)) {
            ++y;
            continue;
        }
        int bottom = y;
        while (bottom < picture.height() && inkedRow(bottom))
            ++bottom;
        int gap = -1;  // no ink seen yet
        for (int x = 0; x < picture.width(); ++x) {
            bool inked = false;
            for (int row = y; row < bottom && !inked; ++row)
                inked = ink(x, row);
            if (inked && gap >= kColumnGap) {
                columns.push_back(x);
                break;
            }
            gap = inked ? 0 : gap < 0 ? -1 : gap + 1;
        }
        y = bottom;
    }
    return columns;
}

// The information boxes of both groups on real Qt: a screenshot of each, and the values of
// their rows in one column whatever the width of their labels and the number of tabs after
// them (two after After Clean Roller).
TEST_F(QtMainWindow, TheValuesOfTheInformationBoxesLineUp) {
    {
        CCalverinDlg dlg;
        ASSERT_TRUE(dlg.Create());
        ui::EventLoop::Get().AdvanceVirtualTime(*clock_, kPollPeriodMs);
        ASSERT_EQ(dlg.m_Context.connected, 1);
        const struct {
            unsigned group;
            const char* shot;
            size_t rows;  // with a value
        } boxes[] = {
            {IDC_COUNTER_GROUP, "ombrelay_counter_box.png", 3},   // System, both rollers
            {IDC_INFO_GROUP, "ombrelay_information_box.png", 0},  // as the model has them
        };
        for (const auto& b : boxes) {
            SCOPED_TRACE(b.shot);
            bool seen = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) {
                    ADD_FAILURE() << "no box";
                    return;
                }
                seen = true;
                QApplication::processEvents();
                const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
                std::string folder = out ? out : ".";
                std::filesystem::create_directories(folder);
                EXPECT_TRUE(box->grab().save(QString::fromStdString(folder + "/" + b.shot)));
                // Checked before the box is closed, so nothing here may return early.
                auto* label = box->findChild<QLabel*>("qt_msgbox_label");
                const std::vector<int> columns =
                    label ? ValueColumns(label->grab().toImage()) : std::vector<int>{};
                if (b.rows != 0) {
                    EXPECT_EQ(columns.size(), b.rows);
                }
                EXPECT_GE(columns.size(), 3u);
                // Within the side bearings of the values' first glyphs.
                for (int column : columns)
                    EXPECT_NEAR(column, columns.front(), 2);
                box->accept();
            });
            dlg.InputClick(b.group);
            EXPECT_TRUE(seen);
        }
        dlg.DestroyWindow();
    }
}

}  // namespace
}  // namespace apptest
