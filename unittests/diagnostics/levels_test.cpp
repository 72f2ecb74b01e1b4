// The level dialogs on emulated scanners, on virtual time: the values on the wire while the
// level test runs, the back side of a simplex scanner, the colour change, a failed write, a
// value out of range left for another control.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "platform/ui/message_box.h"
#include "scanner/level_records.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;
using Bytes = std::vector<uint8_t>;

constexpr unsigned kLevelsStart = 1042, kLevelsStop = 1043;

class LevelTest : public HwTest {
protected:
    void SetBlock(uint8_t dataType, Bytes bytes) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.blocks.SetBlock(dataType, 0, bytes);
            return 0;
        });
    }
    template <typename Dlg, typename Record, Record* Dlg::*Member>
    void Run(Record& record, std::function<void(DialogDriver&)> script) {
        record.SetScannerContext(&context_);
        driver_.ExpectDialog(Dlg::IDD, std::move(script));
        Dlg dlg;
        dlg.*Member = &record;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        EXPECT_EQ(IsScannerHeld(), 0);
    }
    void RunCcd(CLevelData& r, std::function<void(DialogDriver&)> s) {
        Run<CDlgCcdLevel, CLevelData, &CDlgCcdLevel::m_pLevelData>(r, std::move(s));
    }
    void RunLed(CLedLevelSettings& r, std::function<void(DialogDriver&)> s) {
        Run<CUDlgCISLevel, CLedLevelSettings, &CUDlgCISLevel::m_pLedLevels>(r, std::move(s));
    }
    void RunBlack(CLedLevelSettings& r, std::function<void(DialogDriver&)> s) {
        Run<CUDlgBlackLevel, CLedLevelSettings, &CUDlgBlackLevel::m_pLedLevels>(r, std::move(s));
    }
    // After "300" refused in the front value's edit: stopped (the scanner back, START and
    // Close usable), nothing written, the value kept with the focus on it, selected whole.
    void ExpectStoppedOnRefusedFront(DialogDriver& d) {
        EXPECT_TRUE(Writes(kDataTypeLevelsWrite).empty());
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(d.Enabled(kLevelsStart));
        EXPECT_FALSE(d.Enabled(kLevelsStop));
        EXPECT_TRUE(d.Enabled(kClose));
        EXPECT_EQ(d.dialog().GetFocus(), 1056u);
        EXPECT_EQ(d.Text(1056), "300");
        const ui::Control& edit = *d.dialog().GetDlgItem(1056);
        EXPECT_EQ(edit.selStart, 0u);
        EXPECT_EQ(edit.selEnd, 3u);
    }
};

// A write that fails on leaving the black level's front edit for its back edit keeps the test
// running and puts the focus back on the front edit, once: the back edit's focus loss on the
// way back tries no write of its own.
TEST_F(LevelTest, BlackLevelWriteFailedOnLeavingAnEditPutsTheFocusBackOnce) {
    Emulate(3);
    CLedLevelSettings levels;
    RunBlack(levels, [&](DialogDriver& d) {
        d.Click(kLevelsStart);
        d.SetText(1056, "41");
        emu::Fault fault;  // every level write refused, without a box of its own
        fault.opcode = 0xE1;
        fault.dataType = kDataTypeLevelsWrite;
        fault.count = 100;
        fault.sense = emu::Sense{0x05, 0x24, 0x00};
        Scanner().AddFault(fault);
        Scanner().ClearJournal();
        d.Click(1058);
        EXPECT_EQ(Writes(kDataTypeLevelsWrite).size(), 1u);
        EXPECT_EQ(d.dialog().GetFocus(), 1056u);
        const ui::Control& edit = *d.dialog().GetDlgItem(1056);
        EXPECT_EQ(edit.selStart, 0u);
        EXPECT_EQ(edit.selEnd, 2u);
        EXPECT_TRUE(d.Enabled(kLevelsStop));
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
}

enum class LevelDlg { Ccd, Cis, Led, Black };
// How the user leaves the front value's edit (1056): a click into the back value's edit,
// Tab to the next control, a click on STOP, a click on the edit's own spin.
enum class Leave { ClickEdit, Tab, ClickStop, Spin };

struct OutOfRangeCase {
    std::string name;
    LevelDlg dialog;
    uint8_t model;
    uint8_t parameter;  // of the level test
    Leave leave;
};

void PrintTo(const OutOfRangeCase& c, std::ostream* out) {
    *out << c.name;
}

class LevelOutOfRangeTest : public LevelTest, public ::testing::WithParamInterface<OutOfRangeCase> {
protected:
    void RunDialog(LevelDlg dialog, std::function<void(DialogDriver&)> script) {
        CLevelData gains;
        CLedLevelSettings leds;
        switch (dialog) {
            case LevelDlg::Ccd:
                return RunCcd(gains, std::move(script));
            case LevelDlg::Cis:
                return Run<CDlgCisLevel, CLevelData, &CDlgCisLevel::m_pLevelData>(
                    gains, std::move(script));
            case LevelDlg::Led:
                return RunLed(leds, std::move(script));
            case LevelDlg::Black:
                return RunBlack(leds, std::move(script));
        }
    }
};

// Colour gains travel red front, red back, green front, green back, blue front, blue back.
TEST_F(LevelTest, CcdSpinSendsAllSixGainsWithOnlyTheChangedOne) {
    Emulate(37);
    SetBlock(kDataTypeLevelsRead, {10, 11, 20, 21, 30, 31, 0, 0, 0, 0, 0, 0});
    CLevelData levels;
    RunCcd(levels, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1056), "10");
        EXPECT_EQ(d.Text(1058), "11");
        d.Click(kLevelsStart);
        EXPECT_FALSE(d.Enabled(kClose));
        d.AdvanceTime(500);
        // The peaks follow the gains, each colour at its own sensitivity.
        EXPECT_EQ(d.Text(1140), "160");  // front red 10 x 16
        EXPECT_EQ(d.Text(1143), "300");  // front green 20 x 15
        EXPECT_EQ(d.Text(1142), "420");  // front blue 30 x 14
        EXPECT_EQ(d.Text(1141), "176");  // back red 11 x 16
        EXPECT_EQ(d.Text(1145), "315");  // back green 21 x 15
        EXPECT_EQ(d.Text(1144), "434");  // back blue 31 x 14
        d.SpinUp(1057);
        EXPECT_EQ(d.Text(1056), "11");
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1140), "176");
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
    const auto writes = Writes(kDataTypeLevelsWrite);
    ASSERT_EQ(writes.size(), 2u);  // START's apply, then the spin
    EXPECT_EQ(writes[0], (Bytes{10, 11, 20, 21, 30, 31, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(writes[1], (Bytes{11, 11, 20, 21, 30, 31, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Writes(kDataTypeTestMode).back(), (Bytes{0x06, 0}));
}

TEST_F(LevelTest, SpinsStopAtTheEndsOfTheRange) {
    Emulate(37);
    SetBlock(kDataTypeLevelsRead, {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    CLevelData levels;
    RunCcd(levels, [&](DialogDriver& d) {
        d.Click(kLevelsStart);
        d.SpinUp(1057);
        d.SpinDown(1059);
        EXPECT_EQ(d.Text(1056), "255");
        EXPECT_EQ(d.Text(1058), "0");
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
    const auto writes = Writes(kDataTypeLevelsWrite);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1][0], 255);
    EXPECT_EQ(writes[2][1], 0);
}

TEST_F(LevelTest, ASimplexScannerKeepsEveryBackControlOffAndItsBackValuesZero) {
    Emulate(22);
    context_.numberOfSides = 1;
    SetBlock(kDataTypeLevelsRead, {10, 11, 20, 21, 30, 31, 0, 0, 0, 0, 0, 0});
    CLevelData levels;
    RunCcd(levels, [&](DialogDriver& d) {
        for (unsigned id : {1058u, 1059u, 1067u, 1068u, 1073u, 1074u, 1078u, 1141u, 1144u, 1145u})
            EXPECT_FALSE(d.Enabled(id)) << id;
        EXPECT_EQ(d.Text(1058), "0");
        d.Click(kLevelsStart);
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1140), "160");
        EXPECT_EQ(d.Text(1141), "");
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
    EXPECT_EQ(Writes(kDataTypeLevelsWrite).front(), (Bytes{10, 0, 20, 0, 30, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LevelTest, CcdOnTheColourModelsLeavesWithItsStartingGains) {
    Emulate(22);
    SetBlock(kDataTypeLevelsRead, {10, 11, 20, 21, 30, 31, 0, 0, 0, 0, 0, 0});
    CLevelData levels;
    RunCcd(levels, [&](DialogDriver& d) {
        d.Click(kLevelsStart);
        d.SpinUp(1057);
        d.SpinUp(1071);
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
    EXPECT_EQ(Writes(kDataTypeLevelsWrite).back(),
              (Bytes{10, 11, 20, 21, 30, 31, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LevelTest, AWriteThatFailsMidTestStopsItAndReleasesTheScanner) {
    Emulate(21);
    CLevelData levels;
    driver_.ExpectBox(
        "An unexpected communications error occurred.\r\nPlease check cable and power.\r\nIf the "
        "error continues, reboot and try again.\n\nScanner request failed! \r\nError code=104",
        ui::IDOK);
    Run<CDlgCisLevel, CLevelData, &CDlgCisLevel::m_pLevelData>(levels, [&](DialogDriver& d) {
        d.Click(kLevelsStart);
        EXPECT_EQ(IsScannerHeld(), 1);
        Scanner().SetPresent(false);
        d.SpinUp(1057);
        Scanner().SetPresent(true);
        EXPECT_TRUE(d.Enabled(kLevelsStart));
        EXPECT_TRUE(d.Enabled(kClose));
        EXPECT_EQ(IsScannerHeld(), 0);
        d.Click(kClose);
    });
}

TEST_F(LevelTest, ChangingTheColourWhileRunningMovesTheTestToTheNewChannel) {
    Emulate(21);
    SetBlock(kDataTypeLevelsRead, {1, 2, 3, 4, 50, 60, 7, 8});
    CLedLevelSettings levels;
    RunLed(levels, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1056), "1");
        d.Click(kLevelsStart);
        Scanner().ClearJournal();
        d.Select(CUDlgCISLevel::IDC_COLOR, 2);
        EXPECT_EQ(d.Text(1056), "50");
        EXPECT_EQ(d.Text(1058), "60");
        // The old channel's stop, wake-ups, the new channel's start.
        const auto modes = Writes(kDataTypeTestMode);
        ASSERT_GE(modes.size(), 3u);
        EXPECT_EQ(modes.front(), (Bytes{0x06, 1}));
        EXPECT_EQ(modes.back(), (Bytes{0x86, 3}));
        for (size_t i = 1; i + 1 < modes.size(); ++i)
            EXPECT_EQ(modes[i], (Bytes{0x05, 0}));
        d.AdvanceTime(500);
        // The blue LED's peaks: CIS front and back, digital gain front and back.
        EXPECT_EQ(d.Text(1095), "800");
        EXPECT_EQ(d.Text(1098), "960");
        EXPECT_EQ(d.Text(1096), "400");
        EXPECT_EQ(d.Text(1097), "480");
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
}

// A LED level past 255, then another colour chosen, with the test stopped or running: one
// box; the colour stays the one the value was typed for, with its value and the focus back
// on it; nothing is read or written. A running test has been stopped once, for that colour.
class LedColourAfterOutOfRangeTest : public LevelTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(LedColourAfterOutOfRangeTest, KeepsTheColourWithOneBox) {
    const bool running = GetParam();
    Emulate(21);
    SetBlock(kDataTypeLevelsRead, {1, 2, 3, 4, 50, 60, 7, 8});
    driver_.ExpectBox("Please enter an integer between 0 and 255.", ui::IDOK);
    CLedLevelSettings levels;
    RunLed(levels, [&](DialogDriver& d) {
        if (running)
            d.Click(kLevelsStart);
        Scanner().ClearJournal();
        d.SetText(1056, "300");
        d.Select(CUDlgCISLevel::IDC_COLOR, 2);
        EXPECT_EQ(driver_.Boxes().size(), 1u);
        EXPECT_EQ(d.dialog().GetCurSel(CUDlgCISLevel::IDC_COLOR), 0);
        EXPECT_EQ(static_cast<CUDlgCISLevel&>(d.dialog()).m_ColorIndex, 0);
        const std::vector<Bytes> stopped =
            running ? std::vector<Bytes>{{0x06, 1}} : std::vector<Bytes>{};
        EXPECT_EQ(Writes(kDataTypeTestMode), stopped);
        EXPECT_EQ(Reads(kDataTypeLevelsRead), 0);
        ExpectStoppedOnRefusedFront(d);
        d.Click(kClose);
    });
}

INSTANTIATE_TEST_SUITE_P(Test, LedColourAfterOutOfRangeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Running" : "Stopped"; });

TEST_F(LevelTest, ARestartThatFailsAfterAColourChangeStopsAndReleases) {
    Emulate(21);
    CLedLevelSettings levels;
    driver_.ExpectBox("Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(2,40)",
                      ui::IDOK);
    RunLed(levels, [&](DialogDriver& d) {
        d.Click(kLevelsStart);
        emu::Fault fault;
        fault.opcode = 0xE1;
        fault.skip = 3;  // the old channel's stop and two wake-ups pass
        fault.sense = emu::Sense{0x02, 0x04, 0x00};
        Scanner().AddFault(fault);
        d.Select(CUDlgCISLevel::IDC_COLOR, 1);
        EXPECT_TRUE(d.Enabled(kLevelsStart));
        EXPECT_EQ(IsScannerHeld(), 0);
        d.AdvanceTime(2000);
        d.Click(kClose);
    });
}

TEST_F(LevelTest, BlackLevelBackFollowsTheFrontOnModelsWithoutABackOffset) {
    Emulate(12);
    SetBlock(kDataTypeLevelsRead, {1, 2, 3, 4, 5, 6, 40, 40});
    CLedLevelSettings levels;
    RunBlack(levels, [&](DialogDriver& d) {
        EXPECT_FALSE(d.Enabled(1058));
        EXPECT_FALSE(d.Enabled(1059));
        d.Click(kLevelsStart);
        d.SpinUp(1057);
        EXPECT_EQ(d.Text(1058), "41");
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1095), "656");  // the black peaks follow the offset written
        EXPECT_EQ(d.Text(1096), "328");
        d.Click(kLevelsStop);
        d.Click(kClose);
    });
    const auto writes = Writes(kDataTypeLevelsWrite);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], (Bytes{1, 2, 3, 4, 5, 6, 41, 41}));
    const auto modes = Writes(kDataTypeTestMode);
    EXPECT_NE(std::find(modes.begin(), modes.end(), Bytes{0x86, 255}), modes.end());
    EXPECT_EQ(modes.back(), (Bytes{0x06, 255}));
}

// A value past 255 left while the test runs: one box, and STOP has run (the test off on the
// scanner, the scanner back, START and Close usable, nothing written); the focus is back on
// the edit with the text selected whole, and leaving it again applies nothing.
TEST_P(LevelOutOfRangeTest, LeavingTheEditStopsTheTestOnceAndKeepsTheFocusThere) {
    const OutOfRangeCase& c = GetParam();
    Emulate(c.model);
    driver_.ExpectBox("Please enter an integer between 0 and 255.", ui::IDOK);
    RunDialog(c.dialog, [&](DialogDriver& d) {
        d.Click(kLevelsStart);
        ASSERT_EQ(IsScannerHeld(), 1);
        d.AdvanceTime(500);
        Scanner().ClearJournal();
        d.SetText(1056, "300");
        switch (c.leave) {
            case Leave::ClickEdit:
                d.Click(1058);
                break;
            case Leave::Tab:
                d.Key(ui::VK_TAB);
                break;
            case Leave::ClickStop:
                d.Click(kLevelsStop);
                break;
            case Leave::Spin:
                d.SpinUp(1057);
                break;
        }
        EXPECT_EQ(driver_.Boxes().size(), 1u);
        EXPECT_EQ(Writes(kDataTypeTestMode), (std::vector<Bytes>{{0x06, c.parameter}}));
        ExpectStoppedOnRefusedFront(d);
        // No tick reads the peaks any more, and the next focus loss sends nothing.
        Scanner().ClearJournal();
        d.AdvanceTime(1000);
        d.Key(ui::VK_TAB);
        EXPECT_TRUE(Scanner().Journal().empty());
        d.Click(kClose);
    });
}

std::vector<OutOfRangeCase> OutOfRangeCases() {
    struct Dialog {
        const char* name;
        LevelDlg dialog;
        uint8_t model;
        uint8_t parameter;
    };
    // The black level once where the back offset is its own (code 3) and once where it
    // follows the front and its edit is disabled (code 12).
    const Dialog dialogs[] = {{"Ccd", LevelDlg::Ccd, 37, 0},
                              {"Cis", LevelDlg::Cis, 21, 0},
                              {"Led", LevelDlg::Led, 21, 1},
                              {"BlackBackOwn", LevelDlg::Black, 3, 255},
                              {"BlackBackFollows", LevelDlg::Black, 12, 255}};
    const std::pair<const char*, Leave> ways[] = {{"ClickEdit", Leave::ClickEdit},
                                                  {"Tab", Leave::Tab},
                                                  {"ClickStop", Leave::ClickStop},
                                                  {"Spin", Leave::Spin}};
    std::vector<OutOfRangeCase> cases;
    for (const Dialog& dialog : dialogs) {
        for (const auto& [way, leave] : ways) {
            // Code 12 has no back edit to click into.
            if (dialog.model == 12 && leave == Leave::ClickEdit)
                continue;
            cases.push_back({std::string(dialog.name) + way, dialog.dialog, dialog.model,
                             dialog.parameter, leave});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, LevelOutOfRangeTest, ::testing::ValuesIn(OutOfRangeCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace hwtest
