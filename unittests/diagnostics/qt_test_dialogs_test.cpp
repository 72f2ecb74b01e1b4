// The hardware-test dialogs with real Qt widgets on the offscreen platform against emulated
// scanners: a screenshot of each, its controls inside the window and apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "diagnostics/aging_dlg.h"
#include "diagnostics/bent_paper_dlg.h"
#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "diagnostics/dma_test_dlg.h"
#include "diagnostics/dma_test_r9562c_dlg.h"
#include "diagnostics/double_feed_adjust_dlg.h"
#include "diagnostics/double_feed_length_dlg.h"
#include "diagnostics/double_feed_test_dlg.h"
#include "diagnostics/ionizer_test_dlg.h"
#include "diagnostics/key_test_dlg.h"
#include "diagnostics/key_test_zb_dlg.h"
#include "diagnostics/mem_test_dlg.h"
#include "diagnostics/roller_pressure_dlg.h"
#include "diagnostics/slip_detect_dlg.h"
#include "diagnostics/sns_level_dlg.h"
#include "diagnostics/start_stop_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/feed_test_settings.h"
#include "scanner/level_records.h"
#include "unittests/diagnostics/hw_fixture.h"
#include "unittests/diagnostics/qt_layout.h"
#include "unittests/support/qt_application.h"
#include "unittests/support/typed_keys.h"

namespace hwtest {
namespace {

// Fixture that runs the dialogs on real Qt widgets: on top of the emulated scanner it installs a
// Qt backend, so Create builds each dialog as Qt widgets that the test can reach through backend_.
class QtTestDialogs : public EmulatedTest {
protected:
    // The base is set up first so the emulated scanner and context exist before any dialog is
    // made; TearDown undoes both steps in the reverse order.
    void SetUp() override {
        EmulatedTest::SetUp();
        ui::SetBackend(&backend_);
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        EmulatedTest::TearDown();
    }

    // ui::SetBackend is handed a pointer to this member, so it must outlive every dialog a test
    // creates. WindowOf and ControlWidget map a dialog, or a dialog and a control id, to its Qt
    // widgets.
    ui::qt::QtBackend backend_;
};

TEST_F(QtTestDialogs, StartStopSleepWithStandby) {
    Emulate(21);
    // Set before Create, so the screenshot shows the dialog as it is built with this context.
    context_.standbyTimerCapability = 1;
    CUDlgStartStop dlg;
    dlg.m_pContext = &context_;
    dlg.m_Kind = kKindSleep;
    ASSERT_TRUE(dlg.Create());
    CheckScreenshot(backend_, dlg, "test_start_stop_sleep");
    // Each dialog is destroyed while the backend is still installed, before the fixture's TearDown
    // unsets it.
    dlg.DestroyWindow();
}

TEST_F(QtTestDialogs, FeedWithAging) {
    Emulate(21);
    CFeedTestSettings settings(&context_);
    CUDlgAging dlg;
    // The dialog keeps a pointer to this local, which is declared first and so outlives the
    // dialog.
    dlg.m_pSettings = &settings;
    dlg.m_Aging = 1;
    ASSERT_TRUE(dlg.Create());
    CheckScreenshot(backend_, dlg, "test_feed_aging");
    dlg.DestroyWindow();
}

// A resolution that START, Return or S&et refused is selected whole in its widget, which has
// the focus: the digits typed replace it.
TEST_F(QtTestDialogs, FeedTestSelectsARefusedValueWholeWhicheverButtonRefusedIt) {
    struct Case {
        const char* how;
        unsigned button;  // 0: Return in the field
    };
    // Each case ends with TearDown and SetUp, so the next one starts on a fresh emulator and
    // backend; gtest's own TearDown then closes the last one.
    for (const Case c : {Case{"START", CUDlgAging::IDC_START}, Case{"Return", 0},
                         Case{"S&et", CUDlgAging::IDC_SET}}) {
        SCOPED_TRACE(c.how);
        Emulate(21);
        CFeedTestSettings settings(&context_);
        CUDlgAging dlg;
        dlg.m_pSettings = &settings;
        dlg.m_Aging = 1;
        ASSERT_TRUE(dlg.Create());
        // Entry 1 of the test mode is chosen before typing, so the resolution is checked with that
        // mode in place.
        dlg.InputSelect(CUDlgAging::IDC_TEST_MODE, 1);
        QWidget* window = backend_.WindowOf(dlg);
        // The window is made active so the focus calls and key events below reach its widgets as
        // they would for a user.
        QApplication::setActiveWindow(window);
        auto* edit =
            qobject_cast<QLineEdit*>(backend_.ControlWidget(dlg, CUDlgAging::IDC_RESOLUTION));
        ASSERT_TRUE(edit);
        edit->setFocus(Qt::MouseFocusReason);
        // The edit's current text is selected whole, so the typed digits replace it instead of
        // being added to it.
        edit->selectAll();
        testsupport::TypeDigits(edit, "700");
        // Typing 700 is accepted by the field itself; the refusal comes only from the button or
        // Return.
        ASSERT_EQ(dlg.GetDlgItemText(CUDlgAging::IDC_RESOLUTION), "700");
        QString said;
        // The refusal's message box is modal and runs its own event loop. This zero timer fires
        // inside that loop, records the box's text and accepts it. Without it, click and sendEvent
        // would not return.
        QTimer::singleShot(0, [&said] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                box->accept();
            }
        });
        if (c.button) {
            auto* button = qobject_cast<QPushButton*>(backend_.ControlWidget(dlg, c.button));
            ASSERT_TRUE(button);
            button->setFocus(Qt::MouseFocusReason);  // as the click on it puts it there
            button->click();
        } else {
            // Return is sent straight to the edit, with no button under the focus.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(edit, &press);
        }
        // Flushes the events queued while the box was closing, such as the focus moving back,
        // before anything is checked.
        QApplication::processEvents();
        // 700 lies above the 600 limit, so each of the three ways must give the same box.
        EXPECT_EQ(said.toStdString(), "Please enter an integer between 100 and 600.");
        // Focus is checked through the dialog's own id and through the Qt window, so the two
        // layers must agree.
        EXPECT_EQ(dlg.GetFocus(), CUDlgAging::IDC_RESOLUTION);
        EXPECT_EQ(window->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText().toStdString(), "700");
        // Typing 300 yields exactly "300" only if all of "700" was still selected.
        testsupport::TypeDigits(edit, "300");
        EXPECT_EQ(edit->text().toStdString(), "300");
        EXPECT_EQ(dlg.GetDlgItemText(CUDlgAging::IDC_RESOLUTION), "300");
        dlg.DestroyWindow();
        // Restarts the fixture, so the next case sees no journal, settings or backend state left
        // by this one.
        TearDown();
        SetUp();
    }
}

TEST_F(QtTestDialogs, MemoryTestAfterAnError) {
    Emulate(33);
    CUDlgMemTest dlg;
    dlg.m_pContext = &context_;
    ASSERT_TRUE(dlg.Create());
    // Set after Create; UpdateData(false) below copies these members into the controls. Without
    // it, the screenshot would show the text from Create.
    dlg.m_ResultText = "Internal RAM error occurred in Scanner.\r\n\r\nF20 SRAM error in G/A 1";
    // Flag 1 shows the result text in red, the colour the self tests read as an error.
    dlg.m_ResultEdit.m_errorFlag = 1;
    dlg.UpdateData(false);
    CheckScreenshot(backend_, dlg, "test_memory");
    dlg.DestroyWindow();
}

TEST_F(QtTestDialogs, IonizerTest) {
    Emulate(22);
    CUDlgIonizerTest dlg;
    dlg.m_pContext = &context_;
    ASSERT_TRUE(dlg.Create());
    dlg.m_ResultText = "Complete";
    dlg.UpdateData(false);
    CheckScreenshot(backend_, dlg, "test_ionizer");
    dlg.DestroyWindow();
}

// Opens a dialog of this class on the context, saves its screenshot and closes it.
template <typename Dlg>
void Shoot(ui::qt::QtBackend& backend, CScannerContext& context, const std::string& name) {
    // This needs a dialog type with m_pContext. ASSERT_TRUE only returns from this helper when it
    // fails, so the calling test carries on to its next shot.
    Dlg dlg;
    dlg.m_pContext = &context;
    ASSERT_TRUE(dlg.Create());
    CheckScreenshot(backend, dlg, name);
    dlg.DestroyWindow();
}

TEST_F(QtTestDialogs, KeyAndSensorMonitors) {
    Emulate(21);
    // The first four dialogs share one model 21 emulator. TearDown and SetUp between models give
    // each model a fresh one.
    Shoot<CUDlgKeyTest>(backend_, context_, "test_key_sensor");
    Shoot<CUDlgSnsLevel>(backend_, context_, "test_sensor_level");
    Shoot<CUDlgFeedRollerPressureLevel>(backend_, context_, "test_roller_pressure");
    Shoot<CUDlgSlipDetectSensor>(backend_, context_, "test_slip_detect");
    TearDown();
    SetUp();
    Emulate(32);
    Shoot<CUDlgKeyTestZB>(backend_, context_, "test_key_sensor_185");
    TearDown();
    SetUp();
    // This picks the emulated scanner by vendor and product strings rather than by a model code.
    EmulateProduct("Dapne", "Lumifold 2992");
    Shoot<CUDlgKeyTestZBR7542C>(backend_, context_, "test_key_sensor_195");
}

// Member is a pointer to the dialog's Record* field, so one helper serves dialogs whose record
// field has another name or type. For example, &CDlgCcdLevel::m_pLevelData makes dlg.*Member mean
// dlg.m_pLevelData.
template <typename Dlg, typename Record, Record* Dlg::*Member>
void ShootLevel(ui::qt::QtBackend& backend, CScannerContext& context, const std::string& name) {
    // The record is declared before the dialog, so it outlives the dialog that points at it.
    Record record;
    record.SetScannerContext(&context);
    Dlg dlg;
    dlg.*Member = &record;
    ASSERT_TRUE(dlg.Create());
    CheckScreenshot(backend, dlg, name);
    dlg.DestroyWindow();
}

TEST_F(QtTestDialogs, BlockDmaTest) {
    Emulate(33);
    Shoot<CUDlgDmaTest>(backend_, context_, "test_dma_162");
}

TEST_F(QtTestDialogs, ByteDmaTest) {
    Emulate(21);
    Shoot<CUDlgDmaTestR9562C>(backend_, context_, "test_dma_183");
}

TEST_F(QtTestDialogs, ByteDmaTestShowsTheOutcomeAtTheEndOfItsResultAfterARun) {
    Emulate(21);
    CUDlgDmaTestR9562C dlg;
    dlg.m_pContext = &context_;
    ASSERT_TRUE(dlg.Create());
    // A check size of 1024 is typed into the field before START is called directly, as a user
    // would do.
    dlg.SetDlgItemText(CUDlgDmaTestR9562C::IDC_CHECK_SIZE, "1024");
    dlg.OnBnClickedStart();
    // Lets the widget take in the appended text and scroll to it before the view is checked.
    QApplication::processEvents();
    auto* result =
        qobject_cast<QPlainTextEdit*>(backend_.ControlWidget(dlg, CUDlgDmaTestR9562C::IDC_RESULT));
    ASSERT_NE(result, nullptr);
    // After one run, the result must end with the summary line of one repeat, one completion and
    // no errors.
    ASSERT_TRUE(result->toPlainText().endsWith("<<<<<< repeat:1 complete:1 error:0 >>>>>>\n"));
    EXPECT_GT(result->verticalScrollBar()->value(), 0);
    // characterCount counts the document's closing paragraph separator, so one less is the last
    // position the cursor can take: the cursor sits at the very end.
    EXPECT_EQ(result->textCursor().position(), result->document()->characterCount() - 1);
    // The end of the text must be scrolled into view, not only appended.
    EXPECT_TRUE(result->viewport()->rect().contains(result->cursorRect()));
    CheckScreenshot(backend_, dlg, "test_dma_183_after_a_run");
    dlg.DestroyWindow();
}

TEST_F(QtTestDialogs, ByteDmaTestAfterALogItCouldNotKeep) {
    Emulate(21);
    const std::string log = Folder() + "/dma.log";
    // The log path is a symbolic link, and the link's target need not exist. The ini below points
    // the dialog's log file at the link.
    std::filesystem::create_symlink(Folder() + "/elsewhere.log", log);
    WriteIni("[Setup]\nDMATESTLogFilePath=" + log + "\n");
    CUDlgDmaTestR9562C dlg;
    dlg.m_pContext = &context_;
    ASSERT_TRUE(dlg.Create());
    dlg.SetDlgItemText(CUDlgDmaTestR9562C::IDC_CHECK_SIZE, "1024");
    dlg.OnBnClickedStart();
    // The run is still made, but its result text must report that the log could not be kept
    // because of the symbolic link.
    EXPECT_NE(dlg.GetDlgItemText(CUDlgDmaTestR9562C::IDC_RESULT).find("symbolic link"),
              std::string::npos);
    CheckScreenshot(backend_, dlg, "test_dma_183_log_refused");
    dlg.DestroyWindow();
}

TEST_F(QtTestDialogs, LevelDialogs) {
    // The CCD level dialog is shot on model 37 and the CIS ones on model 21, with a fresh fixture
    // between them.
    Emulate(37);
    ShootLevel<CDlgCcdLevel, CLevelData, &CDlgCcdLevel::m_pLevelData>(backend_, context_,
                                                                      "test_ccd_level");
    TearDown();
    SetUp();
    Emulate(21);
    ShootLevel<CDlgCisLevel, CLevelData, &CDlgCisLevel::m_pLevelData>(backend_, context_,
                                                                      "test_cis_level");
    // The two LED dialogs take a CLedLevelSettings record instead of CLevelData, through fields of
    // the same name.
    ShootLevel<CUDlgCISLevel, CLedLevelSettings, &CUDlgCISLevel::m_pLedLevels>(
        backend_, context_, "test_cis_led_level");
    ShootLevel<CUDlgBlackLevel, CLedLevelSettings, &CUDlgBlackLevel::m_pLedLevels>(
        backend_, context_, "test_black_level");
}

// --- sensor adjustment dialogs ---

TEST_F(QtTestDialogs, SensorAdjustments) {
    Emulate(21);  // six bent-paper sensors, three double-feed detectors
    Shoot<CUDlgAdjustBentPaperSensor>(backend_, context_, "test_bent_paper");
    {
        // As the main window opens it: with the runner handed in.
        CUDlgDoubleFeedAdjust2 dlg;
        dlg.m_pContext = &context_;
        dlg.m_CentreLevel = 146;
        dlg.m_LeftLevel = 138;
        dlg.m_RightLevel = 154;
        // An empty runner is enough: with any runner set, Adjust is enabled, while without one it
        // is disabled (see WithoutARunnerTheAdjustmentIsNotOffered).
        dlg.m_RunAutoAdjust = [](CScannerContext*) {};
        ASSERT_TRUE(dlg.Create());
        EXPECT_TRUE(backend_.ControlWidget(dlg, CUDlgDoubleFeedAdjust2::IDC_ADJUST)->isEnabled());
        CheckScreenshot(backend_, dlg, "test_double_feed_levels");
        dlg.DestroyWindow();
    }
    {
        CDoubleFeedSettings settings;
        settings.Init(&context_);
        // Read returns 1 when the settings were read from the scanner; the levels passed on below
        // come from it.
        ASSERT_EQ(settings.Read(), 1);
        CUDlgDoubleFeedTest2 dlg;
        dlg.SetInitialLevels(settings.leftSendLevel, settings.centreSendLevel,
                             settings.rightSendLevel, 0, &settings);
        ASSERT_TRUE(dlg.Create());
        dlg.OnBnClickedStart();
        // One tick is called directly, so the screenshot shows responses without waiting for the
        // timer.
        dlg.OnTimerTick(CUDlgDoubleFeedTest2::kTimerId);
        CheckScreenshot(backend_, dlg, "test_double_feed_test");
        // Stopped before destruction, so the scanner is released and the test mode ends, as with a
        // user's STOP.
        dlg.OnBnClickedStop();
        dlg.DestroyWindow();
    }
    // This dialog needs no context; its screenshot only shows the length field.
    UDlgDoubleFeedLength length;
    ASSERT_TRUE(length.Create());
    CheckScreenshot(backend_, length, "test_double_feed_length");
    length.DestroyWindow();
    TearDown();
    SetUp();
    Emulate(13);  // the nine frequencies
    CUDlgDoubleFeedAdjust2 levels;
    levels.m_pContext = &context_;
    levels.m_CentreLevel = 128;
    // On the nine-frequency list, code 2 is "225", so that entry is selected in the shot.
    levels.SetFrequencyCode(2);
    ASSERT_TRUE(levels.Create());
    CheckScreenshot(backend_, levels, "test_double_feed_frequency");
    levels.DestroyWindow();
}

}  // namespace
}  // namespace hwtest
