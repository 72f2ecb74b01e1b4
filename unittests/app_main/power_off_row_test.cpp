// The Power Off row of the main window's panel (service edition for shipment or at the
// factory): it shows the scanner's own power-off or standby time, at opening, after every
// command that reads or writes the timers, after a reconnection, and "Disable" when the
// timer is off or could not be read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/select_scanner_dialog.h"
#include "app/set_default_dlg.h"
#include "app/shipment_dlg.h"
#include "app/sleep_mode_zb_dlg.h"
#include "unittests/app_main/setting_fixture.h"

namespace apptest {
namespace {

using ui::headless::DialogDriver;
using Zb = CDlgSleepModeZbR7542C;

const Emulated kLumifold9105{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9105"};  // 23

constexpr unsigned IDC_POWER_OFF_LABEL = 1129, IDC_POWER_OFF_VALUE = 1081;
constexpr uint8_t kTimerBlock = emu::type::kSleepTimers;
constexpr const char* kShipmentIni = "[Debug]\nShipment=1\n";

class PowerOffRowTest : public SettingCommandTest {
protected:
    // The scanner's timers before the window opens: sleep minutes, power-off minutes
    // (0: off).
    void SetTimers(uint16_t powerOff) {
        SetBlock(kTimerBlock, {0, 15, static_cast<uint8_t>(powerOff >> 8),
                               static_cast<uint8_t>(powerOff & 0xFF)});
    }
    // Opens the window on one scanner whose power-off timer holds `powerOff` minutes.
    CCalverinDlg& OpenWithTimer(const Emulated& scanner, uint16_t powerOff, int service = 1,
                                int factory = 0) {
        Attach({scanner});
        SetTimers(powerOff);
        return Open(service, factory);
    }
    size_t TimerReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == emu::op::kVendorRead && e.cdb[2] == kTimerBlock)
                ++n;
        }
        return n;
    }
    // Polls until the window finds the scanner connected or not, as `connected` says.
    void PollUntilConnected(bool connected) {
        for (int tick = 0; tick < 10 && (dlg_->m_Context.connected != 0) != connected; ++tick)
            Advance(kPollPeriodMs);
        ASSERT_EQ(dlg_->m_Context.connected != 0, connected);
    }
    std::string Row() const { return dlg_->GetDlgItemText(IDC_POWER_OFF_VALUE); }
    bool RowShown() const { return dlg_->IsItemVisible(IDC_POWER_OFF_VALUE); }
    void Close() {
        Reopen();
        script_.boxes.clear();
        script_.answers.clear();
    }
};

struct OpeningCase {
    const char* name;
    Emulated scanner;
    const char* ini;
    int service, factory;
    uint16_t powerOff;
    const char* label;  // null: the row is hidden and the timers are not read
    const char* value;
};

TEST_F(PowerOffRowTest, ShowsTheScannersTimerAtOpening) {
    const OpeningCase cases[] = {
        {"power off on", kLumifold2945, kShipmentIni, 1, 0, 30, "Power Off:", "30min."},
        {"power off off", kLumifold2945, kShipmentIni, 1, 0, 0, "Power Off:", "Disable"},
        {"at the factory", kLumifold2945, "", 1, 1, 150, "Power Off:", "150min."},
        {"standby on", kLumifold9100, kShipmentIni, 1, 0, 45, "Standby:", "45min."},
        {"standby off", kLumifold9105, kShipmentIni, 1, 0, 0, "Standby:", "Disable"},
        {"standby on, 9105", kLumifold9105, kShipmentIni, 1, 0, 30, "Standby:", "30min."},
        {"service without shipment", kLumifold2945, "", 1, 0, 30, nullptr, nullptr},
        {"user edition", kLumifold2945, kShipmentIni, 0, 0, 30, nullptr, nullptr},
        {"display only", kLumifold2945, "[Debug]\nShipment=1\n[Setup]\nDispOnly=1\n", 1, 0, 30,
         nullptr, nullptr},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        folders_.WriteIni(c.ini);
        CCalverinDlg& dlg = OpenWithTimer(c.scanner, c.powerOff, c.service, c.factory);
        ASSERT_EQ(dlg.m_Context.connected, 1);
        EXPECT_TRUE(script_.boxes.empty());
        if (c.label) {
            EXPECT_TRUE(RowShown());
            EXPECT_EQ(dlg.GetDlgItemText(IDC_POWER_OFF_LABEL), c.label);
            EXPECT_EQ(Row(), c.value);
            EXPECT_EQ(TimerReads(), 1u);
        } else {
            EXPECT_FALSE(RowShown());
            EXPECT_EQ(TimerReads(), 0u);
        }
        Close();
    }
}

struct CommandCase {
    const char* name;
    Emulated scanner;
    uint16_t before;  // the scanner's power-off minutes as the window opens
    CCalverinDlg::CommandHandler command;
    std::function<void(DialogDriver&)> dialog;
    const char* after;
};

// Each command that reads or writes the timers leaves the row showing what the scanner
// holds afterwards; the value on the scanner itself is the oracle.
TEST_F(PowerOffRowTest, FollowsTheCommandsThatReadOrWriteTheTimers) {
    auto sleepOff = [](DialogDriver& d) {
        d.Click(Zb::IDC_POWER_OFF_DISABLE);
        d.Click(ui::IDOK);
    };
    auto sleepHoursMinutes = [](DialogDriver& d) {
        d.Click(Zb::IDC_POWER_OFF_DISABLE);  // the timer was off
        d.SetText(Zb::IDC_HOURS, "2");
        d.SetText(Zb::IDC_MINUTES, "15");
        d.Click(ui::IDOK);
    };
    auto sleepMinutes = [](DialogDriver& d) {
        d.SetText(Zb::IDC_MINUTES, "50");
        d.Click(ui::IDOK);
    };
    auto setDefault = [](DialogDriver& d) {
        d.Click(CUDlgSetDefault::IDC_SET_DEFAULT);
        EXPECT_EQ(d.Text(CUDlgSetDefault::IDC_RESULT), "Finished setting default.");
        d.Click(ui::IDCANCEL);
    };
    auto ship = [](DialogDriver& d) {
        d.Click(CUDlgSetShipment::IDC_INITIALIZE);
        EXPECT_EQ(d.Text(CUDlgSetShipment::IDC_RESULT), "Complete");
        d.Click(ui::IDCANCEL);
    };
    const CommandCase cases[] = {
        {"Sleep Mode switches power off off", kLumifold2945, 30, &CCalverinDlg::OnSleepMode,
         sleepOff, "Disable"},
        {"Sleep Mode sets hours and minutes", kLumifold2945, 0, &CCalverinDlg::OnSleepMode,
         sleepHoursMinutes, "135min."},
        {"Sleep Mode sets the standby", kLumifold9100, 30, &CCalverinDlg::OnSleepMode, sleepMinutes,
         "50min."},
        {"Sleep Mode switches the standby off", kLumifold9105, 30, &CCalverinDlg::OnSleepMode,
         sleepOff, "Disable"},
        {"Set Default", kLumifold2945, 0, &CCalverinDlg::OnSetDefault, setDefault, "30min."},
        {"Set Default, standby", kLumifold9105, 0, &CCalverinDlg::OnSetDefault, setDefault,
         "30min."},
        {"Initialize For Shipping", kLumifold2945, 0, &CCalverinDlg::OnInitializeForShipping, ship,
         "30min."},
        {"Initialize For Shipping, standby", kLumifold9100, 45,
         &CCalverinDlg::OnInitializeForShipping, ship, "30min."},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        folders_.WriteIni(kShipmentIni);
        OpenWithTimer(c.scanner, c.before);
        ASSERT_TRUE(RowShown());
        EXPECT_EQ(Row(), c.before ? std::to_string(c.before) + "min." : "Disable");
        Run(c.command, c.dialog);
        EXPECT_EQ(Row(), c.after);
        const std::vector<uint8_t> held = Block(kTimerBlock);
        const unsigned minutes = held.at(2) << 8 | held.at(3);
        EXPECT_EQ(Row(), minutes ? std::to_string(minutes) + "min." : "Disable");
        EXPECT_TRUE(script_.boxes.empty());
        Close();
    }
}

// A command that only reads the timers shows what the scanner holds now, also when it
// changed behind the program's back; Cancel writes nothing.
TEST_F(PowerOffRowTest, SleepModeCancelledShowsTheTimerItRead) {
    folders_.WriteIni(kShipmentIni);
    OpenWithTimer(kLumifold2945, 30);
    SetTimers(90);
    Run(&CCalverinDlg::OnSleepMode, [](DialogDriver& d) { d.Click(ui::IDCANCEL); });
    EXPECT_EQ(Row(), "90min.");
    EXPECT_EQ(Writes(emu::type::kWriteSleepTimers), 0u);
}

// A write the scanner refused leaves its time as it was, and the row with it.
TEST_F(PowerOffRowTest, ARefusedWriteKeepsTheTimeShown) {
    folders_.WriteIni(kShipmentIni);
    OpenWithTimer(kLumifold2945, 30);
    FailWrite(emu::type::kWriteSleepTimers);
    script_.answers.push_back(ui::IDOK);
    Run(&CCalverinDlg::OnSleepMode, [](DialogDriver& d) {
        d.Click(Zb::IDC_POWER_OFF_DISABLE);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(Block(kTimerBlock).at(3), 30);
    EXPECT_EQ(Row(), "30min.");
}

// The scanner goes away and comes back with another time: the row empties while it is away
// and shows the returning scanner's timer.
TEST_F(PowerOffRowTest, ReconnectionReadsTheReturningScannersTimer) {
    folders_.WriteIni(kShipmentIni);
    OpenWithTimer(kLumifold2945, 30);
    EXPECT_EQ(Row(), "30min.");
    Scanner().SetPresent(false);
    PollUntilConnected(false);
    EXPECT_EQ(Row(), "");
    SetTimers(0);
    Scanner().SetPresent(true);
    PollUntilConnected(true);
    EXPECT_TRUE(RowShown());
    EXPECT_EQ(Row(), "Disable");
    Scanner().SetPresent(false);
    PollUntilConnected(false);
    SetTimers(240);
    Scanner().SetPresent(true);
    PollUntilConnected(true);
    EXPECT_EQ(Row(), "240min.");
}

// Choosing another scanner shows that scanner's timer, not the one chosen before.
TEST_F(PowerOffRowTest, AnotherScannerChosenShowsItsOwnTimer) {
    folders_.WriteIni(kShipmentIni);
    Attach({kLumifold2945, kLumifold9105});
    for (size_t i = 0; i < 2; ++i) {
        Scanner(i).Inspect([&](auto& state) {
            state.blocks.SetBlock(kTimerBlock, 0, {0, 15, 0, i == 0 ? uint8_t{30} : uint8_t{0}});
            return 0;
        });
    }
    Open(1);
    auto choose = [this](int index) {
        Run(&CCalverinDlg::OnSelectScanner, [index](DialogDriver& d) {
            d.Select(CUDlgSelectScanner::IDC_SCANNER_LIST, index);
            d.Click(ui::IDOK);
        });
    };
    choose(0);
    ASSERT_EQ(dlg_->m_Context.modelCode, 40);
    EXPECT_EQ(Row(), "30min.");
    choose(1);
    ASSERT_EQ(dlg_->m_Context.modelCode, 23);
    EXPECT_EQ(dlg_->GetDlgItemText(IDC_POWER_OFF_LABEL), "Standby:");
    EXPECT_EQ(Row(), "Disable");
    choose(0);
    EXPECT_EQ(Row(), "30min.");
}

// A read that fails shows "Disable", and the row keeps no time it could not confirm: at
// opening, where the connection's reads stay silent, and after a command whose read failed
// and told so.
TEST_F(PowerOffRowTest, AFailedReadShowsDisable) {
    folders_.WriteIni(kShipmentIni);
    Attach({kLumifold2945});
    SetTimers(30);
    FailRead(kTimerBlock);
    Open(1);
    EXPECT_TRUE(script_.boxes.empty());
    EXPECT_EQ(TimerReads(), 1u);
    EXPECT_TRUE(RowShown());
    EXPECT_EQ(Row(), "Disable");
    Close();

    OpenWithTimer(kLumifold2945, 30);
    EXPECT_EQ(Row(), "30min.");
    FailRead(kTimerBlock);
    script_.answers.push_back(ui::IDOK);
    EXPECT_EQ(Run(&CCalverinDlg::OnSleepMode), 0u);
    EXPECT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(Row(), "Disable");
}

}  // namespace
}  // namespace apptest
