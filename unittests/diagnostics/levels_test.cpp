// The level dialogs on emulated scanners, on virtual time: the values on the wire while the
// level test runs, the back side of a simplex scanner, the colour change, a failed write.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/message_box.h"
#include "scanner/level_records.h"
#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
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

}  // namespace
}  // namespace hwtest
