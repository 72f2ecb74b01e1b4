// The level dialogs as real windows under a window manager (openbox on the test's own Xvfb):
// a front value past 255, left by a mouse click into the back value or onto STOP while the
// test runs, shows one box over the dialog and stops the test; the focus is back in the
// front value, its text selected. The black level runs on a model whose back offset is its
// own. A LED level past 255, then another colour picked from the open colour list, shows one
// box and keeps the colour the value was typed for. Screenshots show the box and the dialog
// after it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/desktop_session.h"

namespace {

using LevelsWindowManager = testsupport::QtDesktopTest<apptest::TempFolders>;

constexpr unsigned kFront = 1056, kBack = 1058, kStart = 1042, kStop = 1043, kClose = 2;

// The records a level dialog is opened with, bound to the scanner's context.
struct Records {
    CLevelData gains;
    CLedLevelSettings leds;
};

template <typename Dlg, typename Record, Record* Dlg::*Member, Record Records::*Own>
std::unique_ptr<ui::Dialog> Make(Records& records) {
    auto dlg = std::make_unique<Dlg>();
    (*dlg).*Member = &(records.*Own);
    return dlg;
}

struct LevelDialog {
    const char* png;
    uint8_t model;
    std::unique_ptr<ui::Dialog> (*make)(Records&);
};

TEST_F(LevelsWindowManager, AFrontValuePast255LeftByTheMouseStopsTheTestWithOneBox) {
    const LevelDialog dialogs[] = {
        {"ccd_level", 37,
         Make<CDlgCcdLevel, CLevelData, &CDlgCcdLevel::m_pLevelData, &Records::gains>},
        {"cis_level", 21,
         Make<CDlgCisLevel, CLevelData, &CDlgCisLevel::m_pLevelData, &Records::gains>},
        {"cis_led_level", 21,
         Make<CUDlgCISLevel, CLedLevelSettings, &CUDlgCISLevel::m_pLedLevels, &Records::leds>},
        {"black_level", 3,
         Make<CUDlgBlackLevel, CLedLevelSettings, &CUDlgBlackLevel::m_pLedLevels, &Records::leds>},
    };
    for (const LevelDialog& level : dialogs) {
        SCOPED_TRACE(level.png);
        emu::EmulatedScanners emulated;
        CScannerContext ctx;
        ASSERT_NO_FATAL_FAILURE(apptest::EmulateModel(level.model, emulated, ctx));
        Records records;
        records.gains.SetScannerContext(&ctx);
        records.leds.SetScannerContext(&ctx);
        std::unique_ptr<ui::Dialog> dlg = level.make(records);
        ASSERT_TRUE(dlg->Create());
        QWidget* window = backend_->WindowOf(*dlg);
        ASSERT_TRUE(
            testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
        ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
        auto* front = qobject_cast<QLineEdit*>(backend_->ControlWidget(*dlg, kFront));
        ASSERT_NE(front, nullptr);

        struct Way {
            const char* png;
            unsigned target;
        };
        for (const Way& way : {Way{"_range_to_back", kBack}, Way{"_range_to_stop", kStop}}) {
            SCOPED_TRACE(way.png);
            const std::string png = std::string(level.png) + way.png;
            dlg->InputText(kFront, "40");
            dlg->InputClick(kStart);
            ASSERT_TRUE(dlg->IsItemEnabled(kStop));
            ASSERT_EQ(IsScannerHeld(), 1);
            dlg->InputText(kFront, "300");
            ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return front->hasFocus(); }));
            testsupport::AnsweredBoxes boxes;
            testsupport::AnswerNextBox(png + "_box.png", boxes);
            QTest::mouseClick(backend_->ControlWidget(*dlg, way.target), Qt::LeftButton);
            EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return boxes.count > 0; }));
            QApplication::processEvents(QEventLoop::AllEvents, 200);
            EXPECT_EQ(boxes.count, 1);
            EXPECT_EQ(boxes.text, "Please enter an integer between 0 and 255.");
            // STOP has run: the scanner is free, START and Close usable.
            EXPECT_EQ(IsScannerHeld(), 0);
            EXPECT_TRUE(dlg->IsItemEnabled(kStart));
            EXPECT_FALSE(dlg->IsItemEnabled(kStop));
            EXPECT_TRUE(dlg->IsItemEnabled(kClose));
            // The dialog active again, the text refused is in the focused edit, selected
            // whole.
            EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
            EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return front->hasFocus(); }));
            EXPECT_EQ(dlg->GetFocus(), kFront);
            EXPECT_EQ(front->text().toStdString(), "300");
            EXPECT_EQ(front->selectedText().toStdString(), "300");
            testsupport::SaveScreen(png + "_after.png");
        }
        dlg->DestroyWindow();
        ReleaseScanner();
        testsupport::CloseEmulated();
    }
}

TEST_F(LevelsWindowManager, AColourPickedAfterALedLevelPast255KeepsTheColourWithOneBox) {
    emu::EmulatedScanners emulated;
    CScannerContext ctx;
    ASSERT_NO_FATAL_FAILURE(apptest::EmulateModel(21, emulated, ctx));
    CLedLevelSettings leds;
    leds.SetScannerContext(&ctx);
    CUDlgCISLevel dlg;
    dlg.m_pLedLevels = &leds;
    ASSERT_TRUE(dlg.Create());
    QWidget* window = backend_->WindowOf(dlg);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
    auto* front = qobject_cast<QLineEdit*>(backend_->ControlWidget(dlg, kFront));
    auto* colour = qobject_cast<QComboBox*>(backend_->ControlWidget(dlg, CUDlgCISLevel::IDC_COLOR));
    ASSERT_NE(front, nullptr);
    ASSERT_NE(colour, nullptr);
    dlg.InputText(kFront, "300");
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return front->hasFocus(); }));
    QTest::mouseClick(colour, Qt::LeftButton);
    QAbstractItemView* list = colour->view();
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return list->isVisible(); }));
    testsupport::AnsweredBoxes boxes;
    testsupport::AnswerNextBox("cis_led_level_colour_box.png", boxes);
    // Down to "Blue" in the open list and Enter: a click there so soon after it opened
    // would be taken for the release of the click that opened it.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return boxes.count > 0; }));
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, "Please enter an integer between 0 and 255.");
    // Red is still chosen, its refused level in the focused edit, selected whole.
    EXPECT_EQ(colour->currentIndex(), 0);
    EXPECT_EQ(dlg.m_ColorIndex, 0);
    EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
    EXPECT_TRUE(testsupport::WaitForWindowSystem([&] { return front->hasFocus(); }));
    EXPECT_EQ(front->text().toStdString(), "300");
    EXPECT_EQ(front->selectedText().toStdString(), "300");
    testsupport::SaveScreen("cis_led_level_colour_after.png");
    dlg.DestroyWindow();
    testsupport::CloseEmulated();
}

}  // namespace
