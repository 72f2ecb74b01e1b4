// The Sleep Mode command and its two dialogs against emulated scanners of each timer
// kind: no power-off timer, a power-off timer, a standby timer, the flatbed option unit,
// and the scanners that count the power-off time in hours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sleep_mode_dlg.h"
#include "app/sleep_mode_zb_dlg.h"
#include "unittests/app_main/setting_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;
using ui::headless::DialogDriver;
using Zb = CDlgSleepModeZbR7542C;

const Emulated kQtR3532{EmulatedInterface::Aspi, "Z.U.L.", "QT-R3532"};        // 1
const Emulated kQtR9542Cl{EmulatedInterface::Aspi, "VORDANIX", "QT-R9542CL"};  // 17, standby
const Emulated kQtR7534C{EmulatedInterface::Aspi, "VORDANIX", "QT-R7534C"};    // 42, power off
const Emulated kFlatbedUnit{EmulatedInterface::Aspi, "VORDANIX", "QT-RR565"};  // 44

constexpr uint8_t kTimers = emu::type::kSleepTimers;
constexpr uint8_t kWriteTimers = emu::type::kWriteSleepTimers;

// What a group that goes takes from the dialog: its height and the margin above it.
int GroupShift(int top, int height) {
    return ui::DluToPixelsY(top + height) - ui::DluToPixelsY(top) + ui::DluToPixelsY(7);
}

class SleepModeTest : public SettingCommandTest {
protected:
    // Sleep minutes, power-off minutes (0: off) as the scanner keeps them.
    void SetTimers(uint8_t sleep, uint16_t powerOff) {
        SetBlock(kTimers,
                 {0, sleep, static_cast<uint8_t>(powerOff >> 8), static_cast<uint8_t>(powerOff)});
    }
    std::vector<uint8_t> Timers() {
        std::vector<uint8_t> b = Block(kTimers);
        b.resize(4);
        return b;
    }
    unsigned RunSleep(const DialogScript& script = {}) {
        return Run(&CCalverinDlg::OnSleepMode, script);
    }
};

struct SleepCase {
    const char* name;
    Emulated scanner;
    int service;
    bool disableShown;
    bool powerOffShown;
    const char* powerOffCaption;
    int sleepMinimum;
};

// Dialog 153 on each kind of scanner: what shows, the sleep field's bounds, and the write.
TEST_F(SleepModeTest, SleepModeShowsTheTimersTheScannerHas) {
    const SleepCase cases[] = {
        {"no power-off timer, oldest model", kQtR3532, 0, true, false, nullptr, 1},
        {"standby timer", kQtR9542Cl, 0, false, true, "Standby", 1},
        {"power-off timer", kQtR7534C, 0, false, true, "Power Off", 1},
        {"family D sleeps from 15 minutes", kQtR7535C, 0, false, false, nullptr, 15},
        {"service edition without shipment", kQtR7534C, 1, false, true, "Power Off", 1},
    };
    for (const SleepCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOn(c.scanner, c.service);
        SetTimers(20, 45);
        const unsigned opened = RunSleep([&](DialogDriver& d) {
            ui::Dialog& dlg = d.dialog();
            EXPECT_EQ(d.Visible(CDlgSleepMode::IDC_SLEEP_DISABLE), c.disableShown);
            EXPECT_EQ(d.Text(CDlgSleepMode::IDC_SLEEP), "20");
            EXPECT_EQ(d.Visible(CDlgSleepMode::IDC_POWER_OFF_GROUP), c.powerOffShown);
            EXPECT_FALSE(d.Visible(CDlgSleepMode::IDC_FLATBED_SLEEP_GROUP));
            EXPECT_FALSE(d.Visible(CDlgSleepMode::IDC_FLATBED_POWER_OFF));
            if (c.powerOffShown) {
                EXPECT_EQ(d.Text(CDlgSleepMode::IDC_POWER_OFF_GROUP), c.powerOffCaption);
                EXPECT_EQ(d.Text(CDlgSleepMode::IDC_POWER_OFF), "45");
            }
            // The groups that went took their height and margin with them.
            int shift = GroupShift(81, 30) + GroupShift(118, 30);
            if (!c.powerOffShown)
                shift += GroupShift(44, 30);
            EXPECT_EQ(dlg.GetDlgItem(ui::IDOK)->rect.top, ui::DluToPixelsY(155) - shift);
            EXPECT_EQ(dlg.GetDlgItem(ui::IDCANCEL)->rect.top, ui::DluToPixelsY(155) - shift);
            EXPECT_EQ(dlg.GetClientRect().bottom, ui::DluToPixelsY(176) - shift);
            // Below the minimum the field is refused with the bounds; the spin stops there.
            script_.answers.push_back(ui::IDOK);
            d.SetText(CDlgSleepMode::IDC_SLEEP, std::to_string(c.sleepMinimum - 1));
            d.Click(ui::IDOK);
            ASSERT_EQ(script_.boxes.size(), 1u);
            EXPECT_EQ(script_.boxes.back().text, "Please enter an integer between " +
                                                     std::to_string(c.sleepMinimum) + " and 60.");
            EXPECT_FALSE(dlg.IsEnded());
            EXPECT_EQ(dlg.GetFocus(), CDlgSleepMode::IDC_SLEEP);
            d.SetText(CDlgSleepMode::IDC_SLEEP, std::to_string(c.sleepMinimum + 1));
            d.SpinDown(CDlgSleepMode::IDC_SLEEP_SPIN);
            d.SpinDown(CDlgSleepMode::IDC_SLEEP_SPIN);
            d.SpinDown(CDlgSleepMode::IDC_SLEEP_SPIN);
            EXPECT_EQ(d.Text(CDlgSleepMode::IDC_SLEEP), std::to_string(c.sleepMinimum));
            d.SpinUp(CDlgSleepMode::IDC_SLEEP_SPIN);
            if (c.powerOffShown)
                d.SetText(CDlgSleepMode::IDC_POWER_OFF, "60");
            d.Click(ui::IDOK);
            EXPECT_TRUE(dlg.IsEnded());
        });
        EXPECT_EQ(opened, CDlgSleepMode::IDD);
        EXPECT_EQ(Writes(kWriteTimers), 1u);
        const uint8_t sleep = static_cast<uint8_t>(c.sleepMinimum + 1);
        if (c.powerOffShown) {
            EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, sleep, 0, 60}));
        } else {
            EXPECT_EQ(Timers()[1], sleep);
        }
        EXPECT_EQ(TimerDelay(), 10u);
        script_.boxes.clear();
        Reopen();
    }
}

// The sleep Disable box: in the service edition for shipment it switches the timer off;
// checking it over a field the check refuses first shows the message, then puts the
// default back into the now disabled field.
TEST_F(SleepModeTest, DisableSwitchesTheTimerOffAndMendsARefusedField) {
    folders_.WriteIni("[Debug]\nShipment=1\n");
    OpenOn(kQtR7534C, 1);
    SetTimers(20, 45);
    RunSleep([&](DialogDriver& d) {
        ASSERT_TRUE(d.Visible(CDlgSleepMode::IDC_SLEEP_DISABLE));
        EXPECT_EQ(d.Checked(CDlgSleepMode::IDC_SLEEP_DISABLE), 0);
        d.SetText(CDlgSleepMode::IDC_SLEEP, "0");
        script_.answers.push_back(ui::IDOK);
        d.Click(CDlgSleepMode::IDC_SLEEP_DISABLE);
        ASSERT_EQ(script_.boxes.size(), 1u);
        EXPECT_EQ(script_.boxes[0].text, "Please enter an integer between 1 and 60.");
        EXPECT_EQ(d.Text(CDlgSleepMode::IDC_SLEEP), "15");
        EXPECT_FALSE(d.Enabled(CDlgSleepMode::IDC_SLEEP));
        EXPECT_FALSE(d.Enabled(CDlgSleepMode::IDC_SLEEP_SPIN));
        d.Click(CDlgSleepMode::IDC_POWER_OFF_DISABLE);
        EXPECT_FALSE(d.Enabled(CDlgSleepMode::IDC_POWER_OFF));
        d.Click(CDlgSleepMode::IDC_POWER_OFF_DISABLE);
        EXPECT_TRUE(d.Enabled(CDlgSleepMode::IDC_POWER_OFF));
        d.Click(ui::IDOK);
    });
    // Sleep off is written as 0 minutes; the power-off timer stays.
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 0, 0, 45}));
}

// A refused waiting time is selected whole in its field, which has the focus: the digit the
// user types then replaces it, and OK takes the new value.
TEST_F(SleepModeTest, ARefusedWaitingTimeIsReplacedByWhatIsTypedNext) {
    struct Case {
        unsigned field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {CDlgSleepMode::IDC_SLEEP, "61", "Please enter an integer between 1 and 60."},
        {CDlgSleepMode::IDC_SLEEP, "0", "Please enter an integer between 1 and 60."},
        {CDlgSleepMode::IDC_SLEEP, "", "Please enter an integer."},
        {CDlgSleepMode::IDC_POWER_OFF, "99", "Please enter an integer between 1 and 60."},
        {CDlgSleepMode::IDC_POWER_OFF, "", "Please enter an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OpenOn(kQtR7534C);
        SetTimers(20, 45);
        RunSleep([&](DialogDriver& d) {
            d.SetText(c.field, c.text);
            script_.answers.push_back(ui::IDOK);
            d.Click(ui::IDOK);
            ASSERT_EQ(script_.boxes.size(), 1u);
            EXPECT_EQ(script_.boxes[0].text, c.message);
            EXPECT_EQ(d.dialog().GetFocus(), c.field);
            d.Type("7");
            EXPECT_EQ(d.Text(c.field), "7");
            d.Click(ui::IDOK);
            EXPECT_TRUE(d.dialog().IsEnded());
        });
        const bool sleep = c.field == CDlgSleepMode::IDC_SLEEP;
        EXPECT_EQ(Timers(),
                  (std::vector<uint8_t>{0, uint8_t(sleep ? 7 : 20), 0, uint8_t(sleep ? 45 : 7)}));
        script_.boxes.clear();
        Reopen();
    }
}

// The user edition on model 20's kind cannot switch the sleep timer off.
TEST_F(SleepModeTest, UserEditionKeepsTheSleepTimerOn) {
    OpenOn(kQtR9542Cl);
    SetTimers(0, 45);  // off, as a service edition left it
    RunSleep([&](DialogDriver& d) {
        EXPECT_FALSE(d.Visible(CDlgSleepMode::IDC_SLEEP_DISABLE));
        EXPECT_TRUE(d.Enabled(CDlgSleepMode::IDC_SLEEP));
        EXPECT_EQ(d.Text(CDlgSleepMode::IDC_SLEEP), "15");
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 15, 0, 45}));
}

TEST_F(SleepModeTest, FailedReadOpensNothingAndCancelWritesNothing) {
    OpenOn(kQtR7534C);
    SetTimers(20, 45);
    FailRead(kTimers);
    script_.answers.push_back(ui::IDOK);  // the command's own error box
    EXPECT_EQ(RunSleep(), 0u);
    EXPECT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
    EXPECT_EQ(dlg_->m_PollTimerId, kPollTimerId);

    RunSleep([](DialogDriver& d) {
        d.SetText(CDlgSleepMode::IDC_SLEEP, "30");
        d.Click(ui::IDCANCEL);
    });
    EXPECT_EQ(AllWrites(), 0u);
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 20, 0, 45}));
    EXPECT_EQ(TimerDelay(), 10u);
}

// The flatbed option unit: only its own sleep time shows and goes back to the unit; the
// group of its power-off time stays out, and the scanner's timers are neither read nor
// written.
TEST_F(SleepModeTest, FlatbedUnitEditsItsOwnSleepTime) {
    OpenOn(kFlatbedUnit);
    const auto unitMinutes = [&] {
        return Scanner().Inspect([](auto& s) { return s.blocks.UnitBlock(emu::unit::kSleepTime); });
    };
    RunSleep([&](DialogDriver& d) {
        ui::Dialog& dlg = d.dialog();
        for (unsigned id : {1000u, 1014u, 1087u, 1088u, 1015u})
            EXPECT_FALSE(d.Visible(id)) << id;
        EXPECT_TRUE(d.Visible(CDlgSleepMode::IDC_FLATBED_SLEEP_GROUP));
        EXPECT_FALSE(d.Visible(CDlgSleepMode::IDC_FLATBED_POWER_OFF_GROUP));
        EXPECT_EQ(d.Text(CDlgSleepMode::IDC_FLATBED_SLEEP), "15");
        // The unit has no power-off timer: that group goes and the flatbed groups move up;
        // the hidden Flatbed Power Off keeps its place.
        EXPECT_EQ(dlg.GetDlgItem(CDlgSleepMode::IDC_FLATBED_SLEEP_GROUP)->rect.top,
                  ui::DluToPixelsY(81) - GroupShift(44, 30));
        EXPECT_EQ(dlg.GetClientRect().bottom, ui::DluToPixelsY(176) - GroupShift(44, 30));
        d.SpinUp(CDlgSleepMode::IDC_FLATBED_SLEEP_SPIN);
        EXPECT_EQ(d.Text(CDlgSleepMode::IDC_FLATBED_SLEEP), "16");
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(unitMinutes(), (std::vector<uint8_t>{0, 16}));
    EXPECT_EQ(Scanner().CountOpcode(emu::op::kVendorWrite), 0u);

    // The unit's sleep time cannot be read: nothing opens, nothing is written back.
    emu::Fault fault;
    fault.opcode = emu::op::kUnitRead;
    fault.dataType = emu::unit::kSleepTime;
    fault.sense = emu::kSenseInvalidField;
    Scanner().AddFault(fault);
    script_.answers.push_back(ui::IDOK);
    EXPECT_EQ(RunSleep(), 0u);
    EXPECT_EQ(Scanner().CountOpcode(emu::op::kUnitWrite), 1u);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

// Dialog 198 with the power-off timer: the time in hours and minutes, 1 minute to 72 hours.
TEST_F(SleepModeTest, LongPowerOffTimeInHoursAndMinutes) {
    OpenOn(kLumifold2945);
    SetTimers(20, 150);
    struct Try {
        const char* hours;
        const char* minutes;
        const char* refused;  // null: accepted
    };
    const Try tries[] = {
        {"72", "1", "Please enter an integer between 0 and 0."},
        {"0", "0", "Please enter an integer between 1 and 59."},
        {"3", "60", "Please enter an integer between 0 and 59."},
        {"73", "0", "Please enter an integer between 0 and 72."},
        {"72", "0", nullptr},
    };
    RunSleep([&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().TemplateId(), Zb::IDD);
        EXPECT_EQ(d.Text(Zb::IDC_POWER_OFF_GROUP), "Power Off");
        EXPECT_EQ(d.Text(Zb::IDC_HOURS), "2");
        EXPECT_EQ(d.Text(Zb::IDC_MINUTES), "30");
        EXPECT_TRUE(d.Visible(Zb::IDC_HOURS));
        for (const Try& t : tries) {
            SCOPED_TRACE(std::string(t.hours) + ":" + t.minutes);
            d.SetText(Zb::IDC_HOURS, t.hours);
            d.SetText(Zb::IDC_MINUTES, t.minutes);
            script_.boxes.clear();
            if (t.refused)
                script_.answers.push_back(ui::IDOK);
            d.Click(ui::IDOK);
            EXPECT_EQ(d.dialog().IsEnded(), t.refused == nullptr);
            if (t.refused) {
                ASSERT_EQ(script_.boxes.size(), 1u);
                EXPECT_EQ(script_.boxes[0].text, t.refused);
            }
        }
    });
    EXPECT_EQ(dlg_->m_Context.powerOffInHours, 1);
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 20, 4320 >> 8, 4320 & 0xFF}));
}

TEST_F(SleepModeTest, LongSleepDialogSpinsAndDisable) {
    OpenOn(kLumifold2945, 1, 1);  // the service edition at the factory
    SetTimers(20, 59);
    RunSleep([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(Zb::IDC_HOURS), "0");
        d.SpinUp(Zb::IDC_MINUTES_SPIN);
        EXPECT_EQ(d.Text(Zb::IDC_MINUTES), "59");  // held at the range's top
        d.SpinUp(Zb::IDC_HOURS_SPIN);
        EXPECT_EQ(d.Text(Zb::IDC_HOURS), "1");
        d.SetText(Zb::IDC_SLEEP, "60");
        d.SpinUp(Zb::IDC_SLEEP_SPIN);
        EXPECT_EQ(d.Text(Zb::IDC_SLEEP), "60");
        // Disable puts the defaults back and disables the whole row.
        d.Click(Zb::IDC_POWER_OFF_DISABLE);
        EXPECT_EQ(d.Text(Zb::IDC_HOURS), "0");
        EXPECT_EQ(d.Text(Zb::IDC_MINUTES), "30");
        for (unsigned id : {1018u, 1091u, 1092u, 1019u, 1352u, 1351u, 1016u})
            EXPECT_FALSE(d.Enabled(id)) << id;
        d.Click(Zb::IDC_SLEEP_DISABLE);
        EXPECT_EQ(d.Text(Zb::IDC_SLEEP), "15");
        EXPECT_FALSE(d.Enabled(Zb::IDC_SLEEP));
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Dialog 198 on a standby timer without hours: the minutes take the hours' place; without
// any second timer the Power Off group is gone and OK and Cancel sit higher.
TEST_F(SleepModeTest, LongSleepDialogWithoutHours) {
    OpenOn(kLumifold9100);
    SetTimers(20, 45);
    RunSleep([&](DialogDriver& d) {
        ui::Dialog& dlg = d.dialog();
        EXPECT_EQ(d.Text(Zb::IDC_POWER_OFF_GROUP), "Standby");
        EXPECT_FALSE(d.Visible(Zb::IDC_HOURS));
        EXPECT_FALSE(d.Visible(Zb::IDC_HOURS_UNIT));
        EXPECT_EQ(dlg.GetDlgItem(Zb::IDC_MINUTES)->rect.left, ui::DluToPixelsX(120));
        EXPECT_EQ(dlg.GetDlgItem(Zb::IDC_MINUTES_UNIT)->rect.left, ui::DluToPixelsX(166));
        EXPECT_EQ(d.Text(Zb::IDC_MINUTES), "45");
        script_.answers.push_back(ui::IDOK);
        d.SetText(Zb::IDC_MINUTES, "0");
        d.Click(ui::IDOK);
        ASSERT_EQ(script_.boxes.size(), 1u);
        EXPECT_EQ(script_.boxes[0].text, "Please enter an integer between 1 and 60.");
        d.SetText(Zb::IDC_MINUTES, "60");
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(dlg_->m_Context.powerOffInHours, 0);
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 20, 0, 60}));

    // The same standby timer counts in hours where the configuration says so.
    dlg_->m_Context.configByte25Bit2 = 1;
    SetTimers(20, 125);
    RunSleep([&](DialogDriver& d) {
        EXPECT_TRUE(d.Visible(Zb::IDC_HOURS));
        EXPECT_EQ(d.Text(Zb::IDC_HOURS), "2");
        EXPECT_EQ(d.Text(Zb::IDC_MINUTES), "5");
        EXPECT_EQ(d.dialog().GetDlgItem(Zb::IDC_MINUTES)->rect.left, ui::DluToPixelsX(190));
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(dlg_->m_Context.powerOffInHours, 1);
    EXPECT_EQ(Timers(), (std::vector<uint8_t>{0, 20, 0, 125}));
    Reopen();

    OpenOn(kLumifold142);
    RunSleep([&](DialogDriver& d) {
        ui::Dialog& dlg = d.dialog();
        EXPECT_FALSE(d.Visible(Zb::IDC_POWER_OFF_GROUP));
        EXPECT_FALSE(d.Visible(Zb::IDC_MINUTES));
        const int shift = GroupShift(44, 30);
        EXPECT_EQ(dlg.GetDlgItem(ui::IDOK)->rect.top, ui::DluToPixelsY(81) - shift);
        EXPECT_EQ(dlg.GetClientRect().bottom, ui::DluToPixelsY(102) - shift);
        d.Click(ui::IDCANCEL);
    });
    EXPECT_EQ(AllWrites(), 0u);
}

// The scanner vanishes at the timers' write: nothing else is sent and the poll comes back.
TEST_F(SleepModeTest, ScannerVanishingAtTheWrite) {
    OpenOn(kLumifold2945);
    Scanner().VanishAt(1, emu::op::kVendorWrite, kWriteTimers);
    script_.answers.assign(8, ui::IDOK);
    RunSleep([](DialogDriver& d) { d.Click(ui::IDOK); });
    EXPECT_EQ(Writes(kWriteTimers), 1u);
    EXPECT_EQ(dlg_->m_PollTimerId, kPollTimerId);
    EXPECT_EQ(TimerDelay(), 10u);
    script_.answers.clear();
}

}  // namespace
}  // namespace apptest
