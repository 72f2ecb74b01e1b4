// The small setting commands and their dialogs against emulated scanners of the families
// they tell apart: Paper Mode / Buzzer, Compatible Mode, Set Default and Feed Speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/compatible_mode_dlg.h"
#include "app/feed_speed_dlg.h"
#include "app/paper_size_dlg.h"
#include "app/set_default_dlg.h"
#include "app/sleep_mode_dlg.h"
#include "app/sleep_mode_zb_dlg.h"
#include "app/warning_dlg.h"
#include "emulator/bytes.h"
#include "scsi/vendor_commands.h"
#include "unittests/app_main/setting_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;
using ui::headless::DialogDriver;

// Each scanner pairs an interface with the vendor and product strings the emulator answers inquiry
// with; OpenOn attaches it by them, past the edition's filters when it is not listed.
const Emulated kQtR1542C{EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"};    // 12, family A
const Emulated kQtR8542Cl{EmulatedInterface::Aspi, "VORDANIX", "QT-R8542CL"};  // 14, sub 17
const Emulated kQtR8752C{EmulatedInterface::Aspi, "VORDANIX", "QT-R8752C"};    // 33, family C

// Short names for the emulator's data-type bytes: Block and SetBlock address the scanner's store
// by them, and Writes matches them against byte 2 of a vendor WRITE CDB.
constexpr uint8_t kPaper = emu::type::kPaperDetectSize;
constexpr uint8_t kBuzzer = emu::type::kBuzzer;
constexpr uint8_t kCompatible = emu::type::kCompatibleMode;
constexpr uint8_t kFeedSpeed = emu::type::kFeedSpeed;

using SettingDialogTest = SettingCommandTest;

// Each button of the table runs its command: the dialog it opens on a scanner that has it.
TEST_F(SettingDialogTest, ButtonsRunTheirCommands) {
    // The model must lead each of the five buttons to a dialog; the first row expects the hours
    // form of the sleep-mode dialog, which the next test also ties to this model.
    OpenOn(kLumifold2945);
    // Each row pairs a main-window control id with the resource id of the dialog its click must
    // open.
    const struct {
        unsigned button, dialog;
    } rows[] = {{1007, CDlgSleepModeZbR7542C::IDD},
                {1067, CDlgSetPaperSize::IDD},
                {1069, CDlgCompatibleMode::IDD},
                {1023, CUDlgSetDefault::IDD},
                {1056, CDlgFeedSpeed::IDD}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        unsigned opened = 0;
        // The hook is set by hand instead of through Run because the command comes from a click on
        // the window, not from RunCommand; it records the template and cancels, so nothing is
        // written.
        script_.onModal = [&](ui::Dialog& dialog) {
            opened = dialog.TemplateId();
            dialog.EndDialog(ui::IDCANCEL);
        };
        // The button is shown and enabled first, so the loop checks only the route from button to
        // dialog, whatever state the window gave that button for this model.
        dlg_->ShowItem(r.button, true);
        dlg_->EnableItem(r.button, true);
        dlg_->InputClick(r.button);
        EXPECT_EQ(opened, r.dialog);
        // A command that ended without an error leaves the next timer 10 ms away; the failure
        // tests below expect kPollPeriodMs instead.
        EXPECT_EQ(TimerDelay(), 10u);
    }
    // Cleared because the hook captures the loop's local `opened` by reference, which must not be
    // reached once the test returns.
    script_.onModal = nullptr;
    // Five cancelled dialogs send no setting; AllWrites leaves out the wake-up's test-mode writes.
    EXPECT_EQ(AllWrites(), 0u);
}

// A setting dialog that opens with the focus in an edit opens with the edit's whole text
// selected: the digit typed replaces the value shown.
TEST_F(SettingDialogTest, ADialogOpeningInAnEditHasItsTextSelected) {
    struct Case {
        const char* name;
        const Emulated* scanner;
        // A member of the main window, passed by Run to RunCommand.
        CCalverinDlg::CommandHandler command;
        unsigned dialog, field;
    };
    const Case cases[] = {
        {"Sleep Mode", &kQtR1542C, &CCalverinDlg::OnSleepMode, CDlgSleepMode::IDD,
         CDlgSleepMode::IDC_SLEEP},
        {"Sleep Mode in hours", &kLumifold2945, &CCalverinDlg::OnSleepMode,
         CDlgSleepModeZbR7542C::IDD, CDlgSleepModeZbR7542C::IDC_SLEEP},
        {"Caution Setting", &kQtR1542C, &CCalverinDlg::OnCautionSetting, CUDlgWarning::IDD,
         CUDlgWarning::IDC_CLEAN},
        {"Feed Speed", &kQtR8752C, &CCalverinDlg::OnFeedSpeed, CDlgFeedSpeed::IDD,
         CDlgFeedSpeed::IDC_SPEED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOn(*c.scanner);
        // The script runs while the dialog is modal; Run returns the template id of the dialog
        // that opened.
        const unsigned opened = Run(c.command, [&](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetFocus(), c.field);
            // A non-empty start makes the check mean something: a shown "15" with the caret at its
            // end and nothing selected would become "157", not "7".
            EXPECT_NE(d.Text(c.field), "");
            d.Type("7");
            EXPECT_EQ(d.Text(c.field), "7");
            // Cancel, so the typed value is never sent.
            d.Click(ui::IDCANCEL);
        });
        EXPECT_EQ(opened, c.dialog);
        // Destroys the window and releases the scanner, so the next case opens on its own model
        // from scratch.
        Reopen();
    }
}

// On family A one dialog holds paper size and buzzer; OK writes byte 0 of both blocks (1 to 0 for
// Letter and off) and the window's context takes the same values.
TEST_F(SettingDialogTest, PaperModeWritesBothAndTheContextFollows) {
    OpenOn(kQtR1542C);
    SetBlock(kPaper, {1, 0});   // A4
    SetBlock(kBuzzer, {1, 0});  // on
    const unsigned opened = Run(&CCalverinDlg::OnPaperModeBuzzer, [](DialogDriver& d) {
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_A4), 1);
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_LETTER), 0);
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_BUZZER_ON), 1);
        // The paper sizes are one radio group: checking Letter clears A4, as the check that
        // follows shows.
        d.Click(CDlgSetPaperSize::IDC_LETTER);
        d.Click(CDlgSetPaperSize::IDC_BUZZER_OFF);
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_A4), 0);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(opened, CDlgSetPaperSize::IDD);
    EXPECT_EQ(Block(kPaper)[0], 0);
    EXPECT_EQ(Block(kBuzzer)[0], 0);
    EXPECT_EQ(dlg_->m_Context.paperDetectSize, 0);
    EXPECT_EQ(dlg_->m_Context.buzzer, 0);
    EXPECT_EQ(TimerDelay(), 10u);

    // Cancel writes nothing. The dialog opens with the focus on the checked paper size, so
    // that an arrow goes on from there.
    Scanner().ClearJournal();
    // Clearing the journal makes AllWrites count only what this second run sends.
    Run(&CCalverinDlg::OnPaperModeBuzzer, [](DialogDriver& d) {
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_LETTER), 1);
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_BUZZER_OFF), 1);
        EXPECT_EQ(d.dialog().GetFocus(), CDlgSetPaperSize::IDC_LETTER);
        // An arrow key moves the focus to A4 and checks it; Cancel still sends nothing though the
        // checked size changed.
        d.Key(ui::VK_RIGHT);
        EXPECT_EQ(d.dialog().GetFocus(), CDlgSetPaperSize::IDC_A4);
        EXPECT_EQ(d.Checked(CDlgSetPaperSize::IDC_A4), 1);
        d.Click(ui::IDCANCEL);
    });
    EXPECT_EQ(AllWrites(), 0u);
}

// The scanner vanishes between the two writes: the paper size it took stays, in the
// scanner and in the context; the buzzer is as before in both; the poll comes back.
TEST_F(SettingDialogTest, PaperModeScannerVanishingBetweenTheWrites) {
    OpenOn(kQtR1542C);
    SetBlock(kPaper, {1, 0});
    SetBlock(kBuzzer, {1, 0});
    // The context starts at 1 so that reading 1 afterwards shows the failed buzzer write did not
    // reach the context.
    dlg_->m_Context.buzzer = 1;
    // The scanner disappears at a vendor write of the buzzer type, after the paper write has gone
    // through.
    Scanner().VanishAt(1, emu::op::kVendorWrite, kBuzzer);
    // OK answers for whatever error boxes the lost scanner raises; the leftovers are cleared after
    // the run so they cannot answer a later box.
    script_.answers.assign(8, ui::IDOK);
    Run(&CCalverinDlg::OnPaperModeBuzzer, [](DialogDriver& d) {
        d.Click(CDlgSetPaperSize::IDC_LETTER);
        d.Click(CDlgSetPaperSize::IDC_BUZZER_OFF);
        d.Click(ui::IDOK);
    });
    script_.answers.clear();
    EXPECT_EQ(Block(kPaper)[0], 0);
    EXPECT_EQ(Block(kBuzzer)[0], 1);
    EXPECT_EQ(dlg_->m_Context.paperDetectSize, 0);
    EXPECT_EQ(dlg_->m_Context.buzzer, 1);
    // After losing the scanner the window polls at the full period, not the 10 ms seen after a
    // success.
    EXPECT_EQ(dlg_->m_PollTimerId, kPollTimerId);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

TEST_F(SettingDialogTest, PaperModeFailedReadOpensNothing) {
    // Each of the two reads the dialog needs is failed in turn; either one alone keeps the dialog
    // from opening.
    for (uint8_t failing : {kPaper, kBuzzer}) {
        SCOPED_TRACE(failing);
        OpenOn(kQtR1542C);
        FailRead(failing);
        // The one error box of the failed read is answered with OK; Run without a script reports
        // any dialog that opens as a failure.
        script_.answers.push_back(ui::IDOK);
        EXPECT_EQ(Run(&CCalverinDlg::OnPaperModeBuzzer), 0u);
        EXPECT_EQ(AllWrites(), 0u);
        EXPECT_EQ(TimerDelay(), kPollPeriodMs);
        // A fresh window and scanner for the next failing type.
        Reopen();
    }
}

// Family B has no paper mode: the buzzer alone.
TEST_F(SettingDialogTest, BuzzerAloneOnFamilyB) {
    OpenOn(kLumifold9100);
    SetBlock(kBuzzer, {0, 0});  // off
    const unsigned opened = Run(&CCalverinDlg::OnPaperModeBuzzer, [](DialogDriver& d) {
        EXPECT_EQ(d.Checked(CUDlgSetBuzzerSetting::IDC_BUZZER_OFF), 1);
        d.Click(CUDlgSetBuzzerSetting::IDC_BUZZER_ON);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(opened, CUDlgSetBuzzerSetting::IDD);
    EXPECT_EQ(Block(kBuzzer)[0], 1);
    EXPECT_EQ(dlg_->m_Context.buzzer, 1);
    // The buzzer-only dialog sends no paper-size write at all.
    EXPECT_EQ(Writes(kPaper), 0u);
}

TEST_F(SettingDialogTest, CompatibleModeOffersTheNativeModelsChoices) {
    // Opened with the service flag set.
    OpenOn(kQtR8542Cl, 1);
    // Byte 0 is the sub-code and byte 1 the emulated model's code, as the later checks on the
    // context show.
    SetBlock(kCompatible, {17, 17});
    Run(&CCalverinDlg::OnCompatibleMode, [](DialogDriver& d) {
        ui::Dialog& dlg = d.dialog();
        ASSERT_EQ(dlg.GetCount(CDlgCompatibleMode::IDC_MODEL), 4);
        EXPECT_EQ(dlg.GetItemString(CDlgCompatibleMode::IDC_MODEL, 0), "QT-R3522L");
        EXPECT_EQ(dlg.GetItemString(CDlgCompatibleMode::IDC_MODEL, 3), "QT-R8542CL");
        // Row 3 is selected because byte 1, 17, is this model's own code.
        EXPECT_EQ(dlg.GetCurSel(CDlgCompatibleMode::IDC_MODEL), 3);
        d.Select(CDlgCompatibleMode::IDC_MODEL, 2);
        d.Click(ui::IDOK);
    });
    // Worked through: choosing row 2 writes 16 into byte 1 and keeps sub-code 17 in byte 0, and
    // main-window control 1051 then names QT-R1542C.
    EXPECT_EQ(Block(kCompatible), (std::vector<uint8_t>{17, 16}));
    EXPECT_EQ(dlg_->m_Context.compatibleEmulatedCode, 16);
    EXPECT_EQ(dlg_->m_Context.compatibleSubCode, 17);
    EXPECT_EQ(dlg_->GetDlgItemText(1051), "QT-R1542C");
    EXPECT_EQ(TimerDelay(), 10u);

    // A failed write leaves the context and the window as they were.
    FailWrite(kCompatible);
    script_.answers.push_back(ui::IDOK);
    Run(&CCalverinDlg::OnCompatibleMode, [](DialogDriver& d) {
        d.Select(CDlgCompatibleMode::IDC_MODEL, 0);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(Block(kCompatible), (std::vector<uint8_t>{17, 16}));
    EXPECT_EQ(dlg_->m_Context.compatibleEmulatedCode, 16);
    EXPECT_EQ(dlg_->GetDlgItemText(1051), "QT-R1542C");
    // After the failure the timer waits the full poll period, not 10 ms.
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

// A sub-code without choices shows an empty list; OK writes the code back unchanged.
TEST_F(SettingDialogTest, CompatibleModeWithoutChoices) {
    OpenOn(kLumifold2945);
    // Sub-code 0 in byte 0 lists no models; byte 1, 5, must come back as it was.
    SetBlock(kCompatible, {0, 5});
    Run(&CCalverinDlg::OnCompatibleMode, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetCount(CDlgCompatibleMode::IDC_MODEL), 0);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(Writes(kCompatible), 1u);
    EXPECT_EQ(Block(kCompatible), (std::vector<uint8_t>{0, 5}));
    // Cleared so AllWrites counts only the run whose read fails.
    Scanner().ClearJournal();
    FailRead(kCompatible);
    script_.answers.push_back(ui::IDOK);
    EXPECT_EQ(Run(&CCalverinDlg::OnCompatibleMode), 0u);
    EXPECT_EQ(AllWrites(), 0u);
}

// The simulated scanner answers nothing: Compatible Mode shows the model as itself and
// Feed Speed its model's default speed.
TEST_F(SettingDialogTest, SimulatedScannerShowsItsModelsOwnValues) {
    OpenOn(kQtR8542Cl);
    // Set only after OpenOn, so the window opened against the emulated scanner; being a global, it
    // is reset at the end so later tests do not inherit it.
    g_bDummyDevice = 1;
    Run(&CCalverinDlg::OnCompatibleMode, [](DialogDriver& d) {
        ASSERT_EQ(d.dialog().GetCount(CDlgCompatibleMode::IDC_MODEL), 4);
        EXPECT_EQ(d.dialog().GetCurSel(CDlgCompatibleMode::IDC_MODEL), 3);
        d.Click(ui::IDCANCEL);
    });
    Run(&CCalverinDlg::OnFeedSpeed, [](DialogDriver& d) {
        // No feed-speed block was set, so 800 is the model's default and not a value read from the
        // store.
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_SPEED), "800");
        d.Click(ui::IDCANCEL);
    });
    g_bDummyDevice = 0;
}

TEST_F(SettingDialogTest, FeedSpeedStepsByTenWithinTheModelsRange) {
    // The service flag is set.
    OpenOn(kQtR8752C, 1);
    Run(&CCalverinDlg::OnFeedSpeed, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_SPEED), "1750");
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_UNIT), "PPS");
        // The spin runs reversed: down raises the value by 10 and up lowers it. At the top, 1750,
        // down leaves it there.
        d.SpinDown(CDlgFeedSpeed::IDC_SPEED_SPIN);
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_SPEED), "1750");
        d.SpinUp(CDlgFeedSpeed::IDC_SPEED_SPIN);
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_SPEED), "1740");
        // One OK for the range box that the out-of-range 1800 raises; the dialog must stay open
        // after it.
        script_.answers.push_back(ui::IDOK);
        d.SetText(CDlgFeedSpeed::IDC_SPEED, "1800");
        d.Click(ui::IDOK);
        ASSERT_EQ(script_.boxes.size(), 1u);
        EXPECT_EQ(script_.boxes[0].text, "Please enter an integer between 500 and 1750.");
        EXPECT_FALSE(d.dialog().IsEnded());
        d.SetText(CDlgFeedSpeed::IDC_SPEED, "505");
        // 505 minus 10 would fall below the range, so the lower end, 500, shows; down then gives
        // 510, which OK sends.
        d.SpinUp(CDlgFeedSpeed::IDC_SPEED_SPIN);
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_SPEED), "500");
        d.SpinDown(CDlgFeedSpeed::IDC_SPEED_SPIN);
        d.Click(ui::IDOK);
    });
    // The speed is sent big-endian in the first two bytes: 510 is 0x01, 0xFE.
    EXPECT_EQ(Block(kFeedSpeed)[0] << 8 | Block(kFeedSpeed)[1], 510);
    EXPECT_EQ(TimerDelay(), 10u);
}

TEST_F(SettingDialogTest, FeedSpeedInPerCentOnFamilyB) {
    OpenOn(kLumifold9100);
    Run(&CCalverinDlg::OnFeedSpeed, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_SPEED), "100");
        EXPECT_EQ(d.Text(CDlgFeedSpeed::IDC_UNIT), "%");
        script_.answers.push_back(ui::IDOK);
        d.SetText(CDlgFeedSpeed::IDC_SPEED, "5");
        d.Click(ui::IDOK);
        ASSERT_EQ(script_.boxes.size(), 1u);
        // Family B counts speed in per cent, from 10 to 100, so 5 is refused and Cancel leaves
        // nothing written.
        EXPECT_EQ(script_.boxes[0].text, "Please enter an integer between 10 and 100.");
        d.Click(ui::IDCANCEL);
    });
    EXPECT_EQ(AllWrites(), 0u);
    FailRead(kFeedSpeed);
    script_.answers.push_back(ui::IDOK);
    // A failed feed-speed read opens no dialog and sets the timer back to the full poll period.
    EXPECT_EQ(Run(&CCalverinDlg::OnFeedSpeed), 0u);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

// Model 38 with its paper-feed-roller counter: the defaults name the replace roller as the
// double-feed prevention roller; Set Default restores the scanner's settings and then
// shows what it holds.
TEST_F(SettingDialogTest, SetDefaultRestoresAndShowsTheScannersValues) {
    // Service flag set; the check that follows confirms the start found the roller counter for
    // this model.
    OpenOn(kQtR7535C, 1);
    ASSERT_EQ(dlg_->m_Context.paperFeedRollerCounter, 1);
    // Byte 1 is the sleep minutes, 40, which the dialog shows only after a failed try re-reads the
    // scanner.
    SetBlock(emu::type::kSleepTimers, {0, 40, 0, 0});
    Run(&CCalverinDlg::OnSetDefault, [&](DialogDriver& d) {
        using D = CUDlgSetDefault;
        // Before Set Default the rows list the model's defaults, not the 40 minutes now stored.
        EXPECT_EQ(d.Text(D::IDC_CLEAN), "2000");
        EXPECT_EQ(d.Text(D::IDC_REPLACE), "50000");
        EXPECT_EQ(d.Text(D::IDC_FEED_ROLLER), "100000");
        EXPECT_EQ(d.Text(D::IDC_REPLACE_LABEL),
                  "Replace \"Double-feed Prevention Roller\" Timing:");
        EXPECT_EQ(d.Text(D::IDC_SLEEP), "15min.");
        EXPECT_FALSE(d.Visible(D::IDC_POWER_OFF));
        EXPECT_FALSE(d.Visible(D::IDC_FEED_SPEED));
        // The first try fails; the button stays for another.
        FailWrite(emu::type::kPaperDetectSize);  // the EEPROM command
        script_.answers.push_back(ui::IDOK);
        d.Click(D::IDC_SET_DEFAULT);
        EXPECT_EQ(d.Text(D::IDC_RESULT), "Failed to set default!");
        EXPECT_TRUE(d.Enabled(D::IDC_SET_DEFAULT));
        EXPECT_EQ(d.Text(D::IDC_SLEEP), "40min.");  // what the scanner holds
        EXPECT_EQ(d.Text(D::IDC_CLEAN), "5000");
        d.Click(D::IDC_SET_DEFAULT);
        EXPECT_EQ(d.Text(D::IDC_RESULT), "Finished setting default.");
        EXPECT_FALSE(d.Enabled(D::IDC_SET_DEFAULT));
        // With the button disabled after success, the focus moves to Cancel.
        EXPECT_EQ(d.dialog().GetFocus(), static_cast<unsigned>(ui::IDCANCEL));
        EXPECT_EQ(d.Text(D::IDC_SLEEP), "15min.");
        EXPECT_EQ(d.Text(D::IDC_REPLACE), "50000");
        EXPECT_EQ(d.Text(D::IDC_FEED_ROLLER), "100000");
        d.Click(ui::IDCANCEL);
    });
    // Both tries reach the scanner: the failed one and the one that succeeds.
    EXPECT_EQ(Writes(emu::type::kPaperDetectSize), 2u);  // the EEPROM command, twice
    // The default sleep time, 15, is now in byte 1 of the timer block.
    EXPECT_EQ(Block(emu::type::kSleepTimers)[1], 15);
    EXPECT_EQ(TimerDelay(), 10u);
}

TEST_F(SettingDialogTest, SetDefaultOnFamilyBShowsStandbyAndFeedSpeed) {
    OpenOn(kLumifold9100);
    // The feed-speed block starts at 50, in byte 1, so that reading 100 after the reset shows the
    // write took effect.
    SetBlock(kFeedSpeed, {0, 50, 0, 0, 0, 0, 0, 0});
    Run(&CCalverinDlg::OnSetDefault, [&](DialogDriver& d) {
        using D = CUDlgSetDefault;
        EXPECT_EQ(d.Text(D::IDC_CLEAN), "20000");
        EXPECT_EQ(d.Text(D::IDC_REPLACE), "400000");
        EXPECT_FALSE(d.Visible(D::IDC_FEED_ROLLER));
        EXPECT_EQ(d.Text(D::IDC_POWER_OFF_LABEL), "Standby:");
        EXPECT_EQ(d.Text(D::IDC_POWER_OFF), "30min.");
        EXPECT_EQ(d.Text(D::IDC_FEED_SPEED), "100");
        d.Click(D::IDC_SET_DEFAULT);
        EXPECT_EQ(d.Text(D::IDC_FEED_SPEED), "100");  // read back after the reset
        EXPECT_EQ(d.Text(D::IDC_POWER_OFF), "30min.");
        d.Click(ui::IDCANCEL);
    });
    EXPECT_EQ(Block(kFeedSpeed)[1], 100);

    // A re-read that fails leaves the rows it would have filled as they were.
    SetBlock(kFeedSpeed, {0, 70, 0, 0, 0, 0, 0, 0});
    SetBlock(emu::type::kSleepTimers, {0, 40, 0, 20});
    Run(&CCalverinDlg::OnSetDefault, [&](DialogDriver& d) {
        using D = CUDlgSetDefault;
        // The counter read after the reset fails, so the rows it would refill keep the listed
        // defaults; the one OK answers its box.
        FailRead(emu::type::kRollerCounters);
        script_.answers.push_back(ui::IDOK);
        d.Click(D::IDC_SET_DEFAULT);
        EXPECT_EQ(d.Text(D::IDC_RESULT), "Finished setting default.");
        EXPECT_EQ(d.Text(D::IDC_CLEAN), "20000");
        EXPECT_EQ(d.Text(D::IDC_SLEEP), "15min.");
        EXPECT_EQ(d.Text(D::IDC_POWER_OFF), "30min.");
        EXPECT_EQ(d.Text(D::IDC_FEED_SPEED), "100");
        d.Click(ui::IDCANCEL);
    });
    // Every queued answer was used, so the failed re-read raised exactly the one box.
    EXPECT_TRUE(script_.answers.empty());

    // The timers cannot be read: nothing opens.
    FailRead(emu::type::kSleepTimers);
    script_.answers.push_back(ui::IDOK);
    EXPECT_EQ(Run(&CCalverinDlg::OnSetDefault), 0u);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

// Service edition, on every kind of model: Set Default gives back what the dialog listed as
// the model's factory values, on a scanner whose cautions, timers and feed speed were all
// moved away from them, or cleared by a refresh of its EEPROM after the start. "" marks a row
// the dialog hides.
TEST_F(SettingDialogTest, SetDefaultGivesTheValuesTheDialogListed) {
    struct Case {
        const char* vendor;
        const char* product;  // model code after each row
        bool countsFeedRoller;
        const char *clean, *replace, *feedRoller, *powerOff, *feedSpeed;
        // Defaults to false, so only the case that needs it sets it.
        bool refreshed = false;
    };
    // The model-37 rows show that the counter flag alone changes the defaults: counting gives
    // 50000 and a feed-roller row of 100000, not counting gives 100000 and no such row.
    const Case cases[] = {
        {"Z.U.L.", "QT-R3532", false, "20000", "300000", "", "", ""},                // 1
        {"VORDANIX", "QT-R1542C", false, "20000", "300000", "", "", "800"},          // 12
        {"VORDANIX", "QT-R1512C", false, "20000", "300000", "", "Disable", "100"},   // 13
        {"VORDANIX", "QT-R9542CL", false, "20000", "400000", "", "Disable", "100"},  // 17
        {"Dapne", "Lumifold 9100", false, "20000", "400000", "", "30min.", "100"},   // 21
        {"VORDANIX", "QT-R2522C", false, "20000", "350000", "", "Disable", "100"},   // 22
        {"Dapne", "Lumifold 9105", false, "20000", "350000", "", "30min.", "100"},   // 23
        {"NORELLIA", "HK-7655", false, "20000", "400000", "", "", "100"},            // 24
        {"WT+G", "WTG 8475", false, "20000", "300000", "", "Disable", "100"},        // 29
        {"MERRO", "MERRO 8375", false, "20000", "300000", "", "", "100"},            // 28
        {"Dapne", "Lumifold 142", false, "20000", "300000", "", "", "800"},          // 32
        {"VORDANIX", "QT-R7532C", true, "2000", "50000", "100000", "", ""},          // 37
        {"VORDANIX", "QT-R7532C", false, "2000", "100000", "", "", ""},              // 37
        {"VORDANIX", "QT-R7532C", true, "2000", "50000", "100000", "", "", true},    // 37
        {"VORDANIX", "QT-R7535C", true, "2000", "50000", "100000", "", ""},          // 38
        {"VORDANIX", "QT-R7592C", false, "2000", "100000", "", "", ""},              // 39
        {"Dapne", "Lumifold 2945", false, "2000", "100000", "", "30min.", ""},       // 40
        {"VORDANIX", "QT-R7542C", false, "2000", "100000", "", "30min.", ""},        // 40
        {"Dapne", "Lumifold 2992", false, "2000", "100000", "", "30min.", ""},       // 41
        {"VORDANIX", "QT-R7534C", false, "2000", "100000", "", "Disable", ""},       // 42
        {"VORDANIX", "QT-R7572C", false, "2000", "100000", "", "Disable", ""},       // 43
    };
    using D = CUDlgSetDefault;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + (c.countsFeedRoller ? " counting" : "") +
                     (c.refreshed ? ", refreshed" : ""));
        // Opened with the service flag set, from the case's own vendor and product strings.
        OpenOn({EmulatedInterface::Aspi, c.vendor, c.product}, 1);
        // The counters as the scanner reads them, in the block's form for the model.
        std::vector<uint8_t> rollers = Scanner().Inspect([](auto& s) {
            s.blocks.Stored(emu::type::kRollerCounters);
            return s.blocks.Block(emu::type::kRollerCounters);
        });
        ASSERT_GE(rollers.size(), 16u);
        // The big-endian words at offsets 8 and 12 move away from the defaults; the word at 20
        // exists only in 24-byte blocks and gets 7200 or 0 by the case's flag.
        emu::PutBe32(rollers, 8, 7000);
        emu::PutBe32(rollers, 12, 7100);
        if (rollers.size() >= 24)
            emu::PutBe32(rollers, 20, c.countsFeedRoller ? 7200 : 0);
        SetBlock(emu::type::kRollerCounters, rollers);
        // The start read the counters before the block was changed, so the window attaches them
        // again.
        dlg_->m_Counters.Attach(&dlg_->m_Context, 1);  // the flag as the start reads it
        if (c.refreshed) {
            // The refresh clears the stored values after the start; Set Default must give the same
            // listing anyway.
            ASSERT_TRUE(SendEepromCommand(dlg_->m_Context.hostAdapterId, dlg_->m_Context.targetId,
                                          kEepromRefresh, 0));
        }
        // The timers and the speed (0x012C is 300) move away from every default listed in the
        // table.
        SetBlock(emu::type::kSleepTimers, {0, 40, 0, 20});
        SetBlock(kFeedSpeed, {0x01, 0x2C, 0, 0, 0, 0, 0, 0});  // 300
        const auto expectListed = [&](DialogDriver& d) {
            // A hidden row reads as "", so it compares equal to the table's empty entries.
            const auto shown = [&](unsigned id) { return d.Visible(id) ? d.Text(id) : ""; };
            EXPECT_EQ(d.Text(D::IDC_CLEAN), c.clean);
            EXPECT_EQ(d.Text(D::IDC_REPLACE), c.replace);
            EXPECT_EQ(shown(D::IDC_FEED_ROLLER), c.feedRoller);
            EXPECT_EQ(d.Text(D::IDC_SLEEP), "15min.");
            EXPECT_EQ(shown(D::IDC_POWER_OFF), c.powerOff);
            EXPECT_EQ(shown(D::IDC_FEED_SPEED), c.feedSpeed);
        };
        Run(&CCalverinDlg::OnSetDefault, [&](DialogDriver& d) {
            expectListed(d);
            d.Click(D::IDC_SET_DEFAULT);
            EXPECT_EQ(d.Text(D::IDC_RESULT), "Finished setting default.");
            // Set Default re-reads the scanner, so the same listing afterwards shows the scanner
            // now holds the defaults.
            expectListed(d);
            d.Click(ui::IDCANCEL);
        });
        // No case raised an error box.
        EXPECT_TRUE(script_.boxes.empty());
        Reopen();
    }
}

}  // namespace
}  // namespace apptest
