// The main window's commands through their common routine: what each outcome leaves in the
// scanner, in the context and in the poll timer.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "app/counter_setting_dlg.h"
#include "app/ind_special_setting_dlg.h"
#include "app/shipment_dlg.h"
#include "app/usb_id_dlg.h"
#include "app/warning_dlg.h"
#include "emulator/codes.h"
#include "emulator/sense.h"
#include "platform/ui/event_loop.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;
using ui::headless::DialogDriver;

// Boxes from the queue and modal dialogs from a queue of scripts.
class CommandScript : public AppScript {
public:
    // Each modal dialog takes the front script of the queue. With the queue empty, the dialog goes
    // to AppScript's own handling instead. A script that leaves its dialog open is a test failure,
    // and the dialog is then ended with Cancel so the command carries on as if the user had closed
    // it.
    void OnModal(ui::Dialog& dialog) override {
        if (dialogs.empty()) {
            AppScript::OnModal(dialog);
            return;
        }
        // The script is moved out and popped before it runs. A dialog that opens another dialog
        // then takes the next script in the queue rather than running the same one again.
        auto script = std::move(dialogs.front());
        dialogs.pop_front();
        DialogDriver driver(dialog);
        script(driver);
        if (!dialog.IsEnded()) {
            ADD_FAILURE() << "dialog " << dialog.TemplateId() << " left open";
            dialog.EndDialog(ui::IDCANCEL);
        }
    }
    // One script for each modal dialog, in the order the dialogs open. Each script is used once,
    // so an empty queue after a command shows that exactly the scripted dialogs appeared.
    std::deque<std::function<void(DialogDriver&)>> dialogs;
};

// Runs main-window commands the way a click does and checks what they leave behind: the journal of
// vendor writes, the window's copies of values and the poll timer.
class CommandTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // This is set after the base SetUp, so modal dialogs and boxes go through commands_ rather
        // than the fixture's own script.
        ui::SetBackend(&commandBackend_);
    }
    // A click on a main-window control by id, taking the same route a user's click takes.
    void Run(unsigned id) { dlg_->InputClick(id); }
    // The delay until the next timer fires. Rows compare it with kPollPeriodMs or with 10 to tell
    // which restart the poll got after the command.
    uint32_t TimerDelay() const { return ui::EventLoop::Get().NextTimerDelay(); }
    // Counts every vendor write in the journal, failed ones included.
    size_t Writes() { return Scanner().CountOpcode(emu::op::kVendorWrite); }
    // Like Writes, but leaves out writes whose data-type byte (cdb[2]) is the test-mode type. This
    // is the count that the writes column of OutcomeCase expects.
    size_t SettingWrites() {
        size_t n = 0;
        // The bool adds 0 or 1.
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += e.cdb[0] == emu::op::kVendorWrite && e.cdb[2] != emu::type::kTestMode;
        return n;
    }

    // Declared before commandBackend_ because members are built in declaration order, so the
    // backend is given a pointer to an object that already exists.
    CommandScript commands_;
    CountingBackend commandBackend_{&commands_};
};

struct CautionCase {
    const char* name;
    // Nonzero: the warning dialog must show the replace row and hide the range row. Zero: the
    // reverse.
    int serviceFlag;
    const char* typed;    // into the clean row
    const char* replace;  // into the replace row, when it shows
    bool failWrite;
    bool ok;              // OK, else Cancel
    // 0 means the copy must keep the value it had before the command.
    uint32_t cleanAfter;  // the main window's copy afterwards
    // Vendor writes as counted by Writes(), a failed write included.
    size_t writes;
};

// Each row starts on a fresh emulated scanner and main window, runs the button that opens the
// warning dialog, and checks the write count, the window's cleanCaution and a poll restart at 10.
TEST_F(CommandTest, CautionSettingOutcomes) {
    const CautionCase cases[] = {
        {"ok", 0, "3000", nullptr, false, true, 3000, 1},
        {"cancel", 0, "3000", nullptr, false, false, 0, 0},
        {"failed write", 0, "3000", nullptr, true, true, 0, 1},
        {"service", 1, "100000", "60000", false, true, 100000, 1},
    };
    for (const CautionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({kLumifold2945});
        CCalverinDlg& dlg = Open(c.serviceFlag);
        dlg.m_Context.serviceFlag = c.serviceFlag;
        // Captured so that rows that keep nothing (cancel, failed write) can be checked against
        // the value the window already had.
        const uint32_t cleanBefore = dlg.m_Counters.cleanCaution;
        Scanner().ClearJournal();
        if (c.failWrite) {
            Scanner().FailOpcode(emu::op::kVendorWrite, 1, emu::kSenseInvalidField);
            commands_.answers.push_back(ui::IDOK);
        }
        // Capturing c by reference is enough here, because the script runs inside Run in this same
        // iteration.
        commands_.dialogs.push_back([&](DialogDriver& d) {
            EXPECT_EQ(d.Visible(CUDlgWarning::IDC_REPLACE), c.serviceFlag != 0);
            EXPECT_EQ(d.Visible(CUDlgWarning::IDC_RANGE), c.serviceFlag == 0);
            d.SetText(CUDlgWarning::IDC_CLEAN, c.typed);
            if (c.replace)
                d.SetText(CUDlgWarning::IDC_REPLACE, c.replace);
            d.Click(c.ok ? ui::IDOK : ui::IDCANCEL);
        });
        Run(1010);
        EXPECT_EQ(Writes(), c.writes);
        // Worked rows: "ok" writes once and leaves 3000. "failed write" also counts 1 write, but
        // its 0 expects cleanBefore, so the failed value is not kept.
        EXPECT_EQ(dlg.m_Counters.cleanCaution, c.cleanAfter ? c.cleanAfter : cleanBefore);
        EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
        EXPECT_EQ(TimerDelay(), 10u);
        EXPECT_TRUE(commands_.answers.empty());
        // Each row takes down its window and emulated scanner, so the next Attach starts clean.
        dlg.DestroyWindow();
        dlg_.reset();
        testsupport::CloseEmulated();
    }
}

// One row per way a command can end. The main window's copy of the clean-roller count
// starts at a value the scanner does not have, so a row shows whether it was read again.
enum class Fault { None, FailRead, FailWrite };
// Put into afterCleanRoller before each command. A row that still finds it afterwards shows that
// the window did not read the count again.
constexpr uint32_t kStaleCopy = 4242;
constexpr uint32_t kScannerClean = 1200;  // the emulator's after-clean-roller count

struct OutcomeCase {
    const char* name;
    unsigned button;
    // Written as the ini before the scanner is attached. The empty string also overwrites the
    // switches of the row before.
    const char* ini;
    Fault fault;
    // A nonzero value narrows the fault to writes or reads of that data type.
    uint8_t faultType;         // the data type the fault strikes; 0: the first command of its kind
    std::vector<int> answers;  // the boxes, in order
    std::function<void(DialogDriver&)> dialog;  // none: no dialog may open
    size_t writes;       // settings written (failed ones too; waking the scanner up is none)
    uint32_t cleanCopy;  // the main window's copy afterwards
    // The expected TimerDelay() after the command.
    uint32_t timer;
};

TEST_F(CommandTest, EveryOutcomeRestartsThePollAndKeepsOnlyWhatSucceeded) {
    // The debug switches that the init-EEPROM and shipment rows need. The "USB ID without the
    // shipment switch" row shows that, without them, the same button opens the serial-number
    // dialog.
    const char* kShipment = "[Debug]\nShipment=1\nInitEEPROM=1\n";
    auto close = [](DialogDriver& d) { d.Click(ui::IDCANCEL); };
    const OutcomeCase cases[] = {
        {"clear counter", 1021, "", Fault::None, 0, {ui::IDOK}, nullptr, 1, 0, kPollPeriodMs},
        {"clear counter refused",
         1021,
         "",
         Fault::None,
         0,
         {ui::IDCANCEL},
         nullptr,
         0,
         kStaleCopy,
         kPollPeriodMs},
        {"clear counter failed write",
         1021,
         "",
         Fault::FailWrite,
         0,
         {ui::IDOK, ui::IDOK},
         nullptr,
         1,
         kStaleCopy,
         kPollPeriodMs},
        {"update counters", 1042, "", Fault::None, 0, {}, nullptr, 0, kScannerClean, kPollPeriodMs},
        {"update counters failed read",
         1042,
         "",
         Fault::FailRead,
         0,
         {ui::IDOK},
         nullptr,
         0,
         kStaleCopy,
         kPollPeriodMs},
        // The refresh erases the scanner's counters, and the copy follows.
        {"init EEPROM", 1041, kShipment, Fault::None, 0, {ui::IDOK}, nullptr, 1, 0, kPollPeriodMs},
        {"init EEPROM refused",
         1041,
         kShipment,
         Fault::None,
         0,
         {ui::IDCANCEL},
         nullptr,
         0,
         kStaleCopy,
         kPollPeriodMs},
        {"init EEPROM failed write",
         1041,
         kShipment,
         Fault::FailWrite,
         0,
         {ui::IDOK, ui::IDOK},
         nullptr,
         1,
         kStaleCopy,
         kPollPeriodMs},
        {"shipment, timers unreadable",
         1024,
         kShipment,
         Fault::FailRead,
         0,
         {ui::IDOK},
         nullptr,
         0,
         kStaleCopy,
         kPollPeriodMs},
        // The dialog shows the scanner's counters through the main window's record.
        {"shipment closed", 1024, kShipment, Fault::None, 0, {}, close, 0, kScannerClean, 10},
        // The shipment command and the power-off timer the destination switches on.
        {"shipment done",
         1024,
         kShipment,
         Fault::None,
         0,
         {},
         [](DialogDriver& d) {
             // A successful Initialize reports "Complete". This row expects 2 setting writes.
             d.Click(CUDlgSetShipment::IDC_INITIALIZE);
             EXPECT_EQ(d.Text(CUDlgSetShipment::IDC_RESULT), "Complete");
             d.Click(ui::IDCANCEL);
         },
         2,
         kScannerClean,
         10},
        // The timers follow the destination whether the shipment command went or not.
        {"shipment failed write",
         1024,
         kShipment,
         Fault::FailWrite,
         emu::type::kPaperDetectSize,
         {ui::IDOK},
         [](DialogDriver& d) {
             // With the paper-detect-size write failing, the result stays empty, yet the row still
             // counts 2 writes because the failed one is counted too.
             d.Click(CUDlgSetShipment::IDC_INITIALIZE);
             EXPECT_EQ(d.Text(CUDlgSetShipment::IDC_RESULT), "");
             d.Click(ui::IDCANCEL);
         },
         2,
         kScannerClean,
         10},
        {"USB ID without the shipment switch",
         1024,
         "",
         Fault::None,
         0,
         {},
         [](DialogDriver& d) {
             // Only the ini differs from the shipment rows, and here the serial-number template
             // opens.
             EXPECT_EQ(d.dialog().TemplateId(), IDD_SET_SERIAL_NO);
             d.Click(ui::IDCANCEL);
         },
         0,
         kStaleCopy,
         10},
        {"counter setting closed", 1059, "", Fault::None, 0, {}, close, 0, kScannerClean, 10},
        {"counter setting written",
         1059,
         "",
         Fault::None,
         0,
         {ui::IDOK},
         [](DialogDriver& d) {
             // Get fills the edits, then the clean edit is set to 0 and written. The single OK
             // answers the confirmation box, and both the dialog's clean label and the main
             // window's copy become 0.
             d.Click(CUDlgCounterSetting::IDC_GET);
             d.SetText(CUDlgCounterSetting::IDC_CLEAN_EDIT, "0");
             d.Click(CUDlgCounterSetting::IDC_WRITE);
             EXPECT_EQ(d.Text(CUDlgCounterSetting::IDC_CLEAN), "0");
             d.Click(ui::IDCANCEL);
         },
         2,
         0,
         10},
        {"counter setting failed write",
         1059,
         "",
         Fault::FailWrite,
         0,
         {ui::IDOK, ui::IDOK},
         [](DialogDriver& d) {
             // No Get this time. The two OK answers go, in order, to the boxes this write raises.
             d.SetText(CUDlgCounterSetting::IDC_CLEAN_EDIT, "7");
             d.Click(CUDlgCounterSetting::IDC_WRITE);
             // The USB ID text stays the scanner's after the failed write, whereas a successful
             // counter write replaces it (see FromGetToWrite).
             EXPECT_EQ(d.Text(CUDlgCounterSetting::IDC_USB_ID), "0123456789ABCDEF");
             d.Click(ui::IDCANCEL);
         },
         1,
         kScannerClean,
         10},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row writes its ini, empty ones too, so no switch carries over from an earlier row.
        folders_.WriteIni(c.ini);
        Attach({kLumifold2945});
        CCalverinDlg& dlg = Open(1);
        // A click on a hidden or disabled button would prove nothing about the command.
        ASSERT_TRUE(dlg.IsItemVisible(c.button) && dlg.IsItemEnabled(c.button));
        dlg.m_Counters.afterCleanRoller = kStaleCopy;
        // Clearing the journal means only the command's own traffic is counted.
        Scanner().ClearJournal();
        if (c.fault != Fault::None) {
            emu::Fault fault;
            fault.opcode =
                c.fault == Fault::FailRead ? emu::op::kVendorRead : emu::op::kVendorWrite;
            if (c.faultType != 0)
                fault.dataType = c.faultType;
            fault.sense = emu::kSenseInvalidField;
            Scanner().AddFault(fault);
        }
        commands_.answers.assign(c.answers.begin(), c.answers.end());
        if (c.dialog)
            commands_.dialogs.push_back(c.dialog);
        Run(c.button);
        // Both queues must be empty: every expected dialog and box appeared, and no more than the
        // scripts allowed.
        EXPECT_TRUE(commands_.dialogs.empty());
        EXPECT_TRUE(commands_.answers.empty());
        EXPECT_EQ(SettingWrites(), c.writes);
        EXPECT_EQ(dlg.m_Counters.afterCleanRoller, c.cleanCopy);
        EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
        EXPECT_EQ(TimerDelay(), c.timer);
        // Cleared so that a row that fails with leftovers does not leak them into the next row.
        commands_.answers.clear();
        commands_.boxes.clear();
        dlg.DestroyWindow();
        dlg_.reset();
        testsupport::CloseEmulated();
    }
}

TEST_F(CommandTest, CautionSettingChecksOnlyTheRowsShown) {
    // With only the clean row shown, the range text is the user edition's 5000 - 20000.
    Attach({kLumifold9100});  // model code 21, user edition: only the clean row
    CCalverinDlg& dlg = Open();
    // A replace caution only the service edition can set, below the user edition's check.
    dlg.m_Counters.replaceCaution = 4000;
    commands_.answers.push_back(ui::IDOK);  // the out-of-range box of the first OK
    commands_.dialogs.push_back([&](DialogDriver& d) {
        EXPECT_FALSE(d.Visible(CUDlgWarning::IDC_REPLACE));
        EXPECT_EQ(d.Text(CUDlgWarning::IDC_RANGE), "5000 - 20000");
        // 20100 is above 20000, so this OK raises the single range box and the dialog stays open.
        d.SetText(CUDlgWarning::IDC_CLEAN, "20100");
        d.Click(ui::IDOK);
        EXPECT_FALSE(d.dialog().IsEnded());
        d.SetText(CUDlgWarning::IDC_CLEAN, "19900");
        // A spin from 19900 up cannot pass the maximum.
        d.SpinUp(CUDlgWarning::IDC_CLEAN_SPIN);
        EXPECT_EQ(d.Text(CUDlgWarning::IDC_CLEAN), "20000");  // held at the maximum
        d.Click(ui::IDOK);
        EXPECT_TRUE(d.dialog().IsEnded());
    });
    Run(1010);
    ASSERT_EQ(commands_.boxes.size(), 1u);
    EXPECT_EQ(commands_.boxes[0].text, "Please enter an integer between 5000 and 20000.");
    // The clamped 20000 is what gets kept.
    EXPECT_EQ(dlg.m_Counters.cleanCaution, 20000u);
    // The hidden replace row is neither checked against the range nor changed, so 4000 survives
    // even though it is below 5000.
    EXPECT_EQ(dlg.m_Counters.replaceCaution, 4000u);
}

TEST_F(CommandTest, SelectScannerWithoutScannersShowsNoTargetAndPolls) {
    Attach({});
    CCalverinDlg& dlg = Open();
    // The answer for the "No Target Device!!" box.
    commands_.answers.push_back(ui::IDOK);
    // With no scanner the button may be disabled; the command itself is what is tried.
    dlg.RunCommand(&CCalverinDlg::OnSelectScanner);
    ASSERT_EQ(commands_.boxes.size(), 1u);
    EXPECT_EQ(commands_.boxes[0].text, "No Target Device!!");
    // The poll is restarted at its full period, not the short restart, and no simulated device is
    // switched on.
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
    EXPECT_EQ(g_bDummyDevice, 0);
}

TEST_F(CommandTest, SelectScannerCancelledLeavesNoSimulation) {
    Attach({});
    CCalverinDlg& dlg = Open();
    ASSERT_EQ(g_bDummyDevice, 0);
    // The DummyModel switch lists a simulated record in the selection dialog. Cancel must not
    // switch it on.
    folders_.WriteIni("[Debug]\nDummyModel=Lumifold 2945\n");
    commands_.dialogs.push_back([](DialogDriver& d) { d.Click(ui::IDCANCEL); });
    dlg.RunCommand(&CCalverinDlg::OnSelectScanner);
    EXPECT_TRUE(commands_.dialogs.empty());  // the simulated record was listed
    EXPECT_EQ(g_bDummyDevice, 0);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

TEST_F(CommandTest, SelectScannerCancelledLeavesAVanishedScannerGone) {
    Attach({kLumifold2945});
    CCalverinDlg& dlg = Open();
    ASSERT_EQ(dlg.m_Context.connected, 1);
    // The scanner disappears after the window has connected to it. The later poll must report it
    // gone even though the DummyModel switch is set.
    Scanner().SetPresent(false);
    folders_.WriteIni("[Debug]\nDummyModel=Lumifold 2945\n");
    commands_.dialogs.push_back([](DialogDriver& d) { d.Click(ui::IDCANCEL); });
    dlg.RunCommand(&CCalverinDlg::OnSelectScanner);
    EXPECT_TRUE(commands_.dialogs.empty());
    EXPECT_EQ(g_bDummyDevice, 0);
    // The status poll after the command sees no scanner, not a simulated sound one.
    EXPECT_EQ(dlg.m_Context.connected, 0);
}

TEST_F(CommandTest, IndividualSettingKeepsTheFlagBitsItDoesNotShow) {
    for (const bool failRead : {false, true}) {
        SCOPED_TRACE(failRead ? "failed read" : "read");
        Attach({kLumifold9100});  // the 4-byte special-function block
        CCalverinDlg& dlg = Open(1);
        Scanner().Inspect([](emu::ScannerState& s) {
            // 0xA0 is the flags preset before the dialog reads them.
            s.blocks.PresetSpecialFunctionBits(0xA0);
            return 0;
        });
        Scanner().ClearJournal();
        if (failRead) {
            Scanner().FailOpcode(emu::op::kVendorRead, 1, emu::kSenseInvalidField);
            commands_.answers.push_back(ui::IDOK);
        }
        commands_.dialogs.push_back([](DialogDriver& d) {
            d.Click(CDlgIndSpecialSetting::IDC_DOUBLE_FEED_IMAGE);
            d.Click(ui::IDOK);
        });
        dlg.RunCommand(&CCalverinDlg::OnIndividualSetting);
        // Collects the data sent by each vendor write of the special-function type.
        std::vector<std::vector<uint8_t>> written;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == emu::op::kVendorWrite && e.cdb[2] == emu::type::kSpecialFunctions)
                written.push_back(e.dataOut);
        }
        if (failRead) {
            EXPECT_TRUE(written.empty());
        } else {
            ASSERT_EQ(written.size(), 1u);
            // Worked value: the preset 0xA0 with the double-feed image switch added gives 0xE0.
            EXPECT_EQ(written[0].at(0), 0xE0);  // 0x20 and 0x80 kept beside the switch
        }
        EXPECT_EQ(TimerDelay(), 10u);
        dlg.DestroyWindow();
        dlg_.reset();
        testsupport::CloseEmulated();
    }
}

TEST_F(CommandTest, UpdateAllCountersPollsAndRestartsAtFiveSeconds) {
    Attach({kLumifold2945});
    CCalverinDlg& dlg = Open();
    Scanner().ClearJournal();
    Run(1042);
    // At least one vendor read shows that the counters were fetched again.
    EXPECT_GT(Scanner().CountOpcode(emu::op::kVendorRead), 0u);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

// Return in the main window runs the focused command, as a click on it would; it does not
// end the program.
TEST_F(CommandTest, ReturnRunsTheFocusedCommand) {
    Attach({kLumifold9100});
    CCalverinDlg& dlg = Open();
    // The test needs a focused push button to exist. Return, key code 0x0D, is sent to the window
    // instead of a click.
    const unsigned focus = dlg.GetFocus();
    ASSERT_NE(focus, 0u);
    ASSERT_EQ(dlg.GetDlgItem(focus)->kind, ui::ControlKind::PushButton);
    unsigned opened = 0;
    commands_.dialogs.push_back([&](DialogDriver& d) {
        opened = d.dialog().TemplateId();
        d.Click(ui::IDCANCEL);
    });
    dlg.InputKey(0x0D);
    // Some dialog opened, so Return ran the focused command, and the window is still open
    // afterwards.
    EXPECT_NE(opened, 0u);
    EXPECT_TRUE(commands_.dialogs.empty());
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(TimerDelay(), 10u);
}

}  // namespace
}  // namespace apptest
