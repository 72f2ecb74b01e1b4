// The main window of both editions as real windows under a window manager (openbox on the
// test's own Xvfb): opened on the screen with its title bar, a dialog over its middle, and
// a window the user moved that stays there while the dialog opens and closes and the poll
// goes on; setting dialogs and where they put the focus. Screenshots of the whole screen
// show what the user sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/paper_size_dlg.h"
#include "app/sleep_mode_dlg.h"
#include "app/sleep_mode_zb_dlg.h"
#include "app/usb_id_dlg.h"
#include "diagnostics/start_stop_dlg.h"
#include "emulator/codes.h"
#include "platform/os/registry.h"
#include "platform/os/window_registry.h"
#include "scanner/scanner_context.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/desktop_session.h"
#include "unittests/support/modal_backend.h"
#include "unittests/support/typed_keys.h"
#include "unittests/support/underlined_letter.h"
#include "unittests/support/x_window_props.h"

namespace apptest {
namespace {

class QtMainWindowManager : public testsupport::QtDesktopTest<TempFolders> {
protected:
    void SetUp() override {
        QtDesktopTest::SetUp();
        if (IsSkipped())
            return;
        theApp.m_IndicatorStart = 0;
        emu::EmulateEntry entry;
        ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entry.profile));
        emulated_ = testsupport::OpenEmulated({entry});
    }
    void TearDown() override {
        if (dlg_ && dlg_->IsCreated())
            dlg_->DestroyWindow();
        dlg_.reset();
        if (!IsSkipped()) {
            ReleaseScanner();
            testsupport::CloseEmulated();
        }
        QtDesktopTest::TearDown();
    }

    // The service edition's window, framed and connected, on a backend where the test acts
    // on the dialogs its commands open.
    void OpenServiceWindowForDialogs() {
        modal_ = new testsupport::ModalBackend;
        ui::SetBackend(modal_);
        backend_.reset(modal_);
        dlg_ = std::make_unique<CCalverinDlg>();
        dlg_->m_ServiceFlag = 1;
        ASSERT_TRUE(dlg_->Create());
        window_ = backend_->WindowOf(*dlg_);
        ASSERT_TRUE(
            testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window_); }));
        ASSERT_EQ(dlg_->m_Context.connected, 1);
    }

    // Creates the dialog's window; its widget once the window manager has framed it and made
    // it the active window, else null.
    QWidget* OpenActive(ui::Dialog& dialog) {
        if (!dialog.Create())
            return nullptr;
        QWidget* window = backend_->WindowOf(dialog);
        return testsupport::WaitForWindowSystem(
                   [&] { return testsupport::IsFramed(window) && window->isActiveWindow(); })
                   ? window
                   : nullptr;
    }

    emu::EmulatedScanners emulated_;
    testsupport::ModalBackend* modal_ = nullptr;
    std::unique_ptr<CCalverinDlg> dlg_;
    QWidget* window_ = nullptr;
};

TEST_F(QtMainWindowManager, TheMainWindowOpensOnTheScreenAndStaysWhereTheUserMovedIt) {
    for (int service : {0, 1}) {
        const std::string edition = service ? "service" : "user";
        SCOPED_TRACE(edition + " edition");
        CCalverinDlg dlg;
        dlg.m_ServiceFlag = service;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend_->WindowOf(dlg);
        ASSERT_TRUE(
            testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
        ui::EventLoop::Get().AdvanceVirtualTime(*clock_, kPollPeriodMs);
        ASSERT_EQ(dlg.m_Context.connected, 1);
        EXPECT_TRUE(testsupport::AvailableScreen().contains(window->frameGeometry()))
            << "frame at " << window->frameGeometry().x() << "," << window->frameGeometry().y();
        testsupport::SaveScreen("ombrelay_" + edition + "_under_a_window_manager.png");

        const QPoint movedTo(testsupport::AvailableScreen().left() + 20,
                             testsupport::AvailableScreen().top() + 10);
        window->move(movedTo);  // as the user drags it
        ASSERT_TRUE(testsupport::WaitForWindowSystem(
            [&] { return window->frameGeometry().topLeft() == movedTo; }));

        // The About box from the system menu, over the middle of the window.
        bool shown = false;
        QTimer::singleShot(0, [&] {
            QWidget* about = nullptr;
            testsupport::WaitForWindowSystem([&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w != window && testsupport::IsFramed(w))
                        about = w;
                }
                return about != nullptr;
            });
            // Shown for the user once the window manager has given it the focus.
            if (about &&
                testsupport::WaitForWindowSystem([&] { return about->isActiveWindow(); })) {
                shown = true;
                // The frame the window manager puts round a new box may come after the box
                // has been placed: let it settle before the box is measured.
                const auto offCentre = [&] {
                    return about->frameGeometry().center() - window->frameGeometry().center();
                };
                testsupport::WaitForWindowSystem([&] {
                    return std::abs(offCentre().x()) <= 1 && std::abs(offCentre().y()) <= 1;
                });
                const QPoint off = offCentre();
                EXPECT_LE(std::abs(off.x()), 1);
                EXPECT_LE(std::abs(off.y()), 1);
                EXPECT_TRUE(testsupport::AvailableScreen().contains(about->frameGeometry()));
                EXPECT_EQ(window->frameGeometry().topLeft(), movedTo);
                testsupport::SaveScreen("ombrelay_" + edition + "_about_over_the_window.png");
            }
            // Whatever the window manager did, the box goes: a box that never got the focus
            // fails the test below instead of holding it until its time runs out.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w != window && w->isVisible())
                    w->close();
            }
        });
        dlg.InputSysCommand(ui::IDM_ABOUTBOX);
        EXPECT_TRUE(shown) << "no About box";

        ui::EventLoop::Get().AdvanceVirtualTime(*clock_, 2 * kPollPeriodMs);
        QApplication::processEvents(QEventLoop::AllEvents, 200);
        EXPECT_EQ(window->frameGeometry().topLeft(), movedTo);
        EXPECT_EQ(dlg.GetWindowRect().left, movedTo.x());
        EXPECT_EQ(dlg.GetWindowRect().top, movedTo.y());
        dlg.DestroyWindow();
    }
}

// A damaged store found at the start is told in a box over the window as soon as it is up:
// repaired with the number of settings lost, without a sound end line after a line, with
// values set aside since no key could be told for them, with nothing read, or left as it was when
// no copy can be kept; a newer store is told as one this program reads but does not change.
TEST_F(QtMainWindowManager, ADamagedStoreIsToldInABoxOverTheWindow) {
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    const std::string badLine =
        "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 Kept\nend\n";
    struct Case {
        const char* name;
        std::string damaged;
        bool namesTaken;
        const char* said;
        const char* keptAs;  // where the damaged bytes are afterwards, after the store's name
    } cases[] = {
        {"damaged_store_repaired", badLine, false, "1 setting could not be read and was reset",
         ".damaged"},
        {"damaged_store_cut", "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4",
         false,
         "was damaged: its last whole line is line 3, and it may have been cut short there. The "
         "settings stored after that point, if there were any, are lost and were reset; those "
         "before it were kept",
         ".damaged"},
        {"damaged_store_end_line", "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nenx\n",
         false, "its last whole line is line 4, and it may have been cut short there", ".damaged"},
        {"damaged_store_set_aside",
         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4 9 00 Lost\nkXy Other\n"
         "value 4 4 01000000 Aside\n",
         false,
         "Before it, 1 setting could not be read and was reset, and 1 setting was read but set "
         "aside and reset",
         ".damaged"},
        {"damaged_store_one_set_aside",
         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nkXy Other\n"
         "value 4 4 01000000 Aside\nend\n",
         false,
         "1 setting was read but set aside and reset, as it is not known which key it belongs "
         "to. Every other setting was kept. The damaged file, which still holds what was set "
         "aside, was saved as ",
         ".damaged"},
        {"damaged_store_header_only", "ombrelay-hive 2\n", false,
         "was damaged, and none of its settings could be read; they were reset", ".damaged"},
        {"damaged_store_not_repaired", badLine, true, "could not be repaired", ""},
        {"newer_store", "ombrelay-hive 3\nkey Software\nvalue 4 4 07000000 Kept\nend\n", false,
         "is of a newer version (ombrelay-hive 3) than this program knows. This program will not "
         "change it: it uses the settings it can read from it and its defaults for the others, "
         "and does not save changes.",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
        for (int n = 1; n <= 999; ++n) {
            const std::string copy = hive + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
            if (c.namesTaken)
                std::ofstream(copy) << "copy " << n << "\n";
            else
                std::filesystem::remove(copy);
        }
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << c.damaged;
        CCalverinDlg dlg;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend_->WindowOf(dlg);
        ASSERT_TRUE(
            testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
        testsupport::AnsweredBoxes boxes;
        testsupport::AnswerNextBox(std::string("ombrelay_") + c.name + ".png", boxes);
        ui::EventLoop::Get().AdvanceVirtualTime(*clock_, 1);
        EXPECT_EQ(boxes.count, 1);
        EXPECT_NE(boxes.text.find(c.said), std::string::npos) << boxes.text;
        EXPECT_EQ(testsupport::ReadFile(hive + c.keptAs), c.damaged);
        dlg.DestroyWindow();
    }
}

// A start that finds no scanner tells a store cut short in a box over its window all the same.
TEST_F(QtMainWindowManager, ADamagedStoreIsToldOverTheWindowOfAStartThatFindsNoScanner) {
    ReleaseScanner();
    testsupport::CloseEmulated();
    emulated_ = testsupport::OpenEmulated({});
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
    std::ofstream(hive, std::ios::binary)
        << "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4";
    CCalverinDlg dlg;
    ASSERT_TRUE(dlg.Create());
    QWidget* window = backend_->WindowOf(dlg);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
    testsupport::AnsweredBoxes boxes;
    testsupport::AnswerNextBox("ombrelay_damaged_store_no_scanner.png", boxes);
    ui::EventLoop::Get().AdvanceVirtualTime(*clock_, 1);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_NE(boxes.text.find("its last whole line is line 3"), std::string::npos) << boxes.text;
    EXPECT_EQ(dlg.m_Context.connected, 0);
    dlg.DestroyWindow();
}

// A normal start closes the display-only window at once while it shows a damaged store's
// notice: the box goes with the window, unanswered, and the notice it showed counts as told.
TEST_F(QtMainWindowManager, ANormalStartClosesTheIndicatorWithItsNoticeBox) {
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
    std::filesystem::remove(hive + ".damaged");
    std::ofstream(hive, std::ios::binary | std::ios::trunc)
        << "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 Kept\nend\n";
    theApp.m_IndicatorStart = 1;
    CCalverinDlg indicator;
    ASSERT_TRUE(indicator.Create());
    QWidget* window = backend_->WindowOf(indicator);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
    bool shown = false;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> box;
        testsupport::WaitForWindowSystem([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<QMessageBox*>(w); b && testsupport::IsFramed(b))
                    box = b;
            }
            return box != nullptr;
        });
        if (!box)
            return;
        shown = true;
        testsupport::WaitForWindowSystem([&] { return box && box->isActiveWindow(); });
        testsupport::SaveScreen("ombrelay_indicator_notice_before_a_normal_start.png");
        // What a normal start sends the display-only window.
        os::PostMessage(os::FindWindowWithProp(kIndicatorWindowProperty), os::WM_CLOSE, 0, 0);
        closed = testsupport::WaitForWindowSystem([&] { return !box || !box->isVisible(); });
        if (box && box->isVisible())
            box->accept();  // a box that waits for its answer fails the test, not holds it
    });
    ui::EventLoop::Get().AdvanceVirtualTime(*clock_, 1);
    EXPECT_TRUE(shown) << "no notice box";
    EXPECT_TRUE(closed) << "the notice box waited for its answer";
    EXPECT_TRUE(indicator.IsEnded()) << "the display-only window stays open";
    EXPECT_FALSE(std::filesystem::exists(hive + ".notices"));
    indicator.DestroyWindow();
    testsupport::WaitForWindowSystem([&] { return !window->isVisible(); });
    testsupport::SaveScreen("ombrelay_indicator_closed_by_a_normal_start.png");
    theApp.m_IndicatorStart = 0;
}

// The LED test over the service edition's window, where it opened: START greys its Close
// and STOP enables it again, and the dialog stays where it is while the test runs and after.
// It is the main window's own dialog: transient for it, with no minimise or maximise button
// asked for.
TEST_F(QtMainWindowManager, ATestDialogStaysWhereItIsWhileItRuns) {
    OpenServiceWindowForDialogs();
    if (HasFatalFailure())
        return;
    CCalverinDlg& dlg = *dlg_;
    QWidget* window = window_;
    testsupport::ModalBackend* modal = modal_;

    std::vector<QPoint> frames;  // before, running, stopped
    bool closeGreyed = false, ownersDialog = false, noMinMax = false;
    modal->onShown = [&](ui::Dialog& d) {
        ASSERT_EQ(d.TemplateId(), CUDlgStartStop::IDD);
        QWidget* w = backend_->WindowOf(d);
        ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(w); }));
        testsupport::Settle();
        frames.push_back(w->frameGeometry().topLeft());
        ownersDialog = testsupport::TransientFor(w) == window->winId();
        noMinMax = testsupport::MotifHintsOfferNoMinimiseOrMaximise(w);

        d.InputClick(CUDlgStartStop::IDC_START);
        testsupport::Settle();
        closeGreyed = !d.IsSystemMenuCloseEnabled();
        frames.push_back(w->frameGeometry().topLeft());
        testsupport::SaveScreen("ombrelay_led_test_running_over_the_window.png");

        d.InputClick(CUDlgStartStop::IDC_STOP);
        testsupport::Settle();
        frames.push_back(w->frameGeometry().topLeft());
        d.InputClick(ui::IDCANCEL);
    };
    dlg.InputClick(1030);  // LED...
    modal->onShown = nullptr;
    ASSERT_EQ(frames.size(), 3u) << "the LED test never showed";
    EXPECT_TRUE(closeGreyed);
    EXPECT_EQ(frames[1], frames[0]) << "moved on START";
    EXPECT_EQ(frames[2], frames[0]) << "moved on STOP";
    EXPECT_TRUE(ownersDialog) << "not transient for the main window";
    EXPECT_TRUE(noMinMax);
    dlg.DestroyWindow();
}

// The Indicator at a place the user chose on a larger screen opens pulled onto this one,
// wholly on it with its title bar. Closed without being moved, it keeps the place the
// user chose; moved by the user, it remembers the new place.
TEST_F(QtMainWindowManager, AnIndicatorPulledOntoTheScreenKeepsTheUsersPlace) {
    const QRect screen = testsupport::AvailableScreen();
    const ui::Point chosen{screen.right() - 80, screen.bottom() - 60};
    ASSERT_TRUE(StoreDisplayOnlyPlace(chosen));
    theApp.m_IndicatorStart = 1;
    {
        CCalverinDlg indicator;
        ASSERT_TRUE(indicator.Create());
        QWidget* window = backend_->WindowOf(indicator);
        ASSERT_TRUE(
            testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
        testsupport::WaitForWindowSystem([&] { return screen.contains(window->frameGeometry()); });
        testsupport::Settle();
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << "frame at " << window->frameGeometry().x() << "," << window->frameGeometry().y();
        testsupport::SaveScreen("ombrelay_indicator_pulled_onto_the_screen.png");
        indicator.DestroyWindow();
    }
    EXPECT_EQ(StoredDisplayOnlyPlace(), std::optional(chosen));
    {
        CCalverinDlg indicator;
        ASSERT_TRUE(indicator.Create());
        QWidget* window = backend_->WindowOf(indicator);
        ASSERT_TRUE(
            testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
        testsupport::Settle();
        const QPoint movedTo(screen.left() + 40, screen.top() + 30);
        window->move(movedTo);  // as the user drags it
        ASSERT_TRUE(testsupport::WaitForWindowSystem(
            [&] { return window->frameGeometry().topLeft() == movedTo; }));
        testsupport::Settle();
        indicator.DestroyWindow();
        EXPECT_EQ(StoredDisplayOnlyPlace(), std::optional(ui::Point{movedTo.x(), movedTo.y()}));
    }
    theApp.m_IndicatorStart = 0;
}

// A setting dialog on a desktop, where the window system hands the focus round: Paper Mode
// opens with the focus on the paper size that is checked.
TEST_F(QtMainWindowManager, SettingDialogsPutTheFocusWhereTheUserGoesOn) {
    CDlgSetPaperSize paper;
    paper.m_nPaper = 1;  // Letter
    paper.m_nBuzzer = 0;
    ASSERT_TRUE(paper.Create());
    QWidget* window = backend_->WindowOf(paper);
    QWidget* letter = backend_->ControlWidget(paper, CDlgSetPaperSize::IDC_LETTER);
    EXPECT_TRUE(testsupport::WaitForWindowSystem(
        [&] { return testsupport::IsFramed(window) && QApplication::focusWidget() == letter; }));
    // The style draws the focus once the keyboard has moved it: Tab to the buzzer and back
    // comes to Letter again, the paper size group's stop.
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), letter);
    EXPECT_EQ(paper.GetFocus(), CDlgSetPaperSize::IDC_LETTER);
    testsupport::SaveScreen("ombrelay_paper_mode_letter_focused.png");
    paper.DestroyWindow();
}

// A connected scanner with a power-off timer, as Sleep Mode shows both of its times for.
CScannerContext SleepModeScanner() {
    CScannerContext context;
    context.connected = 1;
    context.modelCode = 42;
    context.powerOffTimerCapability = 1;
    return context;
}

// After Sleep Mode refused a waiting time, its field has the focus again, once the window
// system has given it back to the dialog, with the refused value selected: the digit the user
// types replaces it.
TEST_F(QtMainWindowManager, ARefusedWaitingTimeIsSelectedAndTheDigitTypedReplacesIt) {
    CScannerContext context = SleepModeScanner();
    CDlgSleepMode sleep;
    sleep.m_pContext = &context;
    ASSERT_TRUE(sleep.Create());
    QWidget* window = backend_->WindowOf(sleep);
    auto* edit = qobject_cast<QLineEdit*>(backend_->ControlWidget(sleep, CDlgSleepMode::IDC_SLEEP));
    auto* ok = qobject_cast<QPushButton*>(backend_->ControlWidget(sleep, ui::IDOK));
    ASSERT_TRUE(edit && ok);
    ASSERT_TRUE(testsupport::WaitForWindowSystem(
        [&] { return testsupport::IsFramed(window) && window->isActiveWindow(); }));
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    testsupport::TypeDigits(edit, "61");
    EXPECT_EQ(sleep.GetDlgItemText(CDlgSleepMode::IDC_SLEEP), "61");
    ok->setFocus(Qt::MouseFocusReason);  // as the click on it puts it there
    testsupport::AnsweredBoxes seen;
    testsupport::AnswerNextBox("ombrelay_sleep_mode_range_box.png", seen);
    ok->click();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, "Please enter an integer between 1 and 60.");
    EXPECT_FALSE(sleep.IsEnded());
    EXPECT_TRUE(testsupport::WaitForWindowSystem(
        [&] { return window->isActiveWindow() && QApplication::focusWidget() == edit; }));
    EXPECT_EQ(edit->selectedText(), "61");
    testsupport::SaveScreen("ombrelay_sleep_mode_after_the_range_box.png");
    testsupport::TypeDigits(edit, "7");
    EXPECT_EQ(edit->text(), "7");
    EXPECT_EQ(sleep.GetDlgItemText(CDlgSleepMode::IDC_SLEEP), "7");
    sleep.DestroyWindow();
}

// Sleep Mode opens with the focus in Waiting Time and its "15" selected, as the user sees it
// once the window system has activated the window: the digits typed replace it.
TEST_F(QtMainWindowManager, SleepModeOpensWithItsWaitingTimeSelected) {
    CScannerContext context = SleepModeScanner();
    CDlgSleepMode sleep;
    sleep.m_pContext = &context;
    ASSERT_TRUE(sleep.Create());
    QWidget* window = backend_->WindowOf(sleep);
    auto* edit = qobject_cast<QLineEdit*>(backend_->ControlWidget(sleep, CDlgSleepMode::IDC_SLEEP));
    ASSERT_TRUE(edit);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] {
        return testsupport::IsFramed(window) && window->isActiveWindow() &&
               QApplication::focusWidget() == edit;
    }));
    EXPECT_EQ(edit->selectedText(), "15");
    testsupport::SaveScreen("ombrelay_sleep_mode_opens_selected.png");
    testsupport::TypeDigits(edit, "61");
    EXPECT_EQ(edit->text(), "61");
    EXPECT_EQ(sleep.GetDlgItemText(CDlgSleepMode::IDC_SLEEP), "61");
    sleep.DestroyWindow();
}

// The service edition for shipment shows the scanner's own power-off time in its panel: as
// the window opens, and after Sleep Mode wrote another one through its dialog.
TEST_F(QtMainWindowManager, ThePanelShowsThePowerOffTimeSleepModeWrote) {
    setting_.WriteIni("[Debug]\nShipment=1\n");
    emulated_.scanners.at(0)->Inspect([](auto& state) {
        state.blocks.SetBlock(emu::type::kSleepTimers, 0, {0, 15, 0, 30});
        return 0;
    });
    OpenServiceWindowForDialogs();
    if (HasFatalFailure())
        return;
    CCalverinDlg& dlg = *dlg_;
    constexpr unsigned kPowerOffValue = 1081;
    QWidget* value = backend_->ControlWidget(dlg, kPowerOffValue);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isVisible());
    EXPECT_EQ(dlg.GetDlgItemText(kPowerOffValue), "30min.");
    testsupport::SaveScreen("ombrelay_power_off_row_at_opening.png");

    bool shown = false;
    modal_->onShown = [&](ui::Dialog& d) {
        ASSERT_EQ(d.TemplateId(), CDlgSleepModeZbR7542C::IDD);
        ASSERT_TRUE(testsupport::WaitForWindowSystem(
            [&] { return testsupport::IsFramed(backend_->WindowOf(d)); }));
        shown = true;
        d.InputText(CDlgSleepModeZbR7542C::IDC_HOURS, "1");
        d.InputText(CDlgSleepModeZbR7542C::IDC_MINUTES, "45");
        testsupport::Settle();
        testsupport::SaveScreen("ombrelay_power_off_row_sleep_mode.png");
        d.InputClick(ui::IDOK);
    };
    dlg.InputClick(1007);  // Sleep Mode...
    modal_->onShown = nullptr;
    EXPECT_TRUE(shown) << "Sleep Mode never showed";
    testsupport::Settle();
    EXPECT_EQ(dlg.GetDlgItemText(kPowerOffValue), "105min.");
    testsupport::SaveScreen("ombrelay_power_off_row_after_sleep_mode.png");
    dlg.DestroyWindow();
}

// Alt and a letter the dialog's controls mark, typed into the window the window manager has
// made active: the focus goes where the dialog puts it, the widgets showing it.
void TypeMnemonic(QWidget* window, Qt::Key letter) {
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return window->isActiveWindow(); }));
    QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
    QApplication::processEvents();
}

// The letters that Paper Mode / Buzzer Setting's groups mark take the focus into the group,
// to its checked button; Buzzer Setting's does the same from its OK button. Each caption
// shows its letter underlined.
TEST_F(QtMainWindowManager, TheGroupsLettersTakeTheFocusIntoTheirGroups) {
    CDlgSetPaperSize paper;
    paper.m_nPaper = 1;   // Letter
    paper.m_nBuzzer = 1;  // OFF
    QWidget* window = OpenActive(paper);
    ASSERT_NE(window, nullptr);
    constexpr unsigned kPaperGroup = 1051, kBuzzerGroup = 1050;
    EXPECT_TRUE(testsupport::ShowsMarkedLetterUnderlined(
        backend_->ControlWidget(paper, kPaperGroup), "Paper Mode"));
    EXPECT_TRUE(testsupport::ShowsMarkedLetterUnderlined(
        backend_->ControlWidget(paper, kBuzzerGroup), "Buzzer Setting"));
    TypeMnemonic(window, Qt::Key_B);
    EXPECT_EQ(paper.GetFocus(), CDlgSetPaperSize::IDC_BUZZER_OFF);
    EXPECT_EQ(QApplication::focusWidget(),
              backend_->ControlWidget(paper, CDlgSetPaperSize::IDC_BUZZER_OFF));
    testsupport::SaveScreen("ombrelay_paper_mode_alt_b.png");
    TypeMnemonic(window, Qt::Key_P);
    EXPECT_EQ(paper.GetFocus(), CDlgSetPaperSize::IDC_LETTER);
    EXPECT_EQ(QApplication::focusWidget(),
              backend_->ControlWidget(paper, CDlgSetPaperSize::IDC_LETTER));
    EXPECT_EQ(paper.IsDlgButtonChecked(CDlgSetPaperSize::IDC_LETTER), ui::BST_CHECKED);
    EXPECT_EQ(paper.IsDlgButtonChecked(CDlgSetPaperSize::IDC_BUZZER_OFF), ui::BST_CHECKED);
    testsupport::SaveScreen("ombrelay_paper_mode_alt_p.png");
    paper.DestroyWindow();

    CUDlgSetBuzzerSetting buzzer;
    buzzer.m_nBuzzer = 0;  // ON
    window = OpenActive(buzzer);
    ASSERT_NE(window, nullptr);
    backend_->ControlWidget(buzzer, ui::IDOK)->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(buzzer.GetFocus(), unsigned(ui::IDOK));
    TypeMnemonic(window, Qt::Key_B);
    EXPECT_EQ(buzzer.GetFocus(), CUDlgSetBuzzerSetting::IDC_BUZZER_ON);
    EXPECT_EQ(QApplication::focusWidget(),
              backend_->ControlWidget(buzzer, CUDlgSetBuzzerSetting::IDC_BUZZER_ON));
    testsupport::SaveScreen("ombrelay_buzzer_setting_alt_b.png");
    buzzer.DestroyWindow();
}

// Sleep Mode's Waiting Time labels show the letter each marks underlined: from OK, Alt+W comes back
// to the sleep time with its text selected, Alt+T goes on to the power-off time.
TEST_F(QtMainWindowManager, SleepModesLabelsTakeTheFocusToTheirTimes) {
    CScannerContext context = SleepModeScanner();
    CDlgSleepMode sleep;
    sleep.m_pContext = &context;
    QWidget* window = OpenActive(sleep);
    ASSERT_NE(window, nullptr);
    const std::pair<unsigned, const char*> labels[] = {{1014, "Waiting Time:"},
                                                       {1018, "Waiting Time:"}};
    for (const auto& [label, unmarked] : labels) {
        EXPECT_TRUE(testsupport::ShowsMarkedLetterUnderlined(backend_->ControlWidget(sleep, label),
                                                             unmarked))
            << label;
    }
    backend_->ControlWidget(sleep, ui::IDOK)->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(sleep.GetFocus(), unsigned(ui::IDOK));
    struct Step {
        Qt::Key letter;
        unsigned field;
    };
    for (const Step step : {Step{Qt::Key_W, CDlgSleepMode::IDC_SLEEP},
                            Step{Qt::Key_T, CDlgSleepMode::IDC_POWER_OFF}}) {
        SCOPED_TRACE(step.field);
        TypeMnemonic(window, step.letter);
        auto* edit = qobject_cast<QLineEdit*>(backend_->ControlWidget(sleep, step.field));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(sleep.GetFocus(), step.field);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_FALSE(edit->text().isEmpty());
        EXPECT_EQ(edit->selectedText(), edit->text());
    }
    testsupport::SaveScreen("ombrelay_sleep_mode_alt_t.png");
    sleep.DestroyWindow();
}

// USB ID without a prefix: the scanner's ID in a field that shows the dialog's face, since it
// takes no typing; its label's letter takes the focus there all the same.
TEST_F(QtMainWindowManager, TheUsbIdFieldLooksReadOnly) {
    SetEmulatedUsbId(*emulated_.scanners.at(0), "K20250101120000");
    CScannerContext context;
    AttachContextPastFilters(context);
    CUDlgSetSeialNO usb(&context, "");
    QWidget* window = OpenActive(usb);
    ASSERT_NE(window, nullptr);
    constexpr unsigned kUsbIdField = 1004;
    auto* field = qobject_cast<QLineEdit*>(backend_->ControlWidget(usb, kUsbIdField));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "K20250101120000");
    EXPECT_TRUE(field->isReadOnly());
    // Right of the ID, inside the field's frame.
    const QColor inside =
        field->grab().toImage().pixelColor(field->width() - 5, field->height() / 2);
    EXPECT_EQ(inside, window->palette().color(QPalette::Window));
    TypeMnemonic(window, Qt::Key_S);
    EXPECT_EQ(usb.GetFocus(), kUsbIdField);
    EXPECT_EQ(QApplication::focusWidget(), field);
    testsupport::SaveScreen("ombrelay_usb_id_read_only.png");
    usb.DestroyWindow();
}

}  // namespace
}  // namespace apptest
