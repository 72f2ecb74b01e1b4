// The key and sensor monitors on emulated scanners, on virtual time: texts and enabled rows
// by model and status bytes, the polls, a failed read, the sensor levels and adjustment,
// the roller pressure level and the slip-detect counters.
#include <gtest/gtest.h>

#include <array>

#include "platform/ui/message_box.h"
#include "tests/key_test_dlg.h"
#include "tests/key_test_zb_dlg.h"
#include "tests/key_texts.h"
#include "tests/roller_pressure_dlg.h"
#include "tests/slip_detect_dlg.h"
#include "tests/sns_level_dlg.h"
#include "unittests/hwtests/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

// The exact box the driver must see when a poll's read fails because the scanner is absent; it is
// answered with OK.
constexpr const char* kVanishedBox =
    "An unexpected communications error occurred.\r\nPlease check cable and power.\r\nIf the "
    "error continues, reboot and try again.\n\nScanner request failed! \r\nError code=104";

// Tests on one emulated scanner, with the dialogs run through driver_.
class MonitorTest : public HwTest {
protected:
    // Sets the block the emulated scanner returns for dataType at index 0; the lambda returns 0
    // only because Inspect needs a value.
    void SetBlock(uint8_t dataType, std::vector<uint8_t> bytes) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.blocks.SetBlock(dataType, 0, bytes);
            return 0;
        });
    }
    // Dlg needs an IDD and an m_pContext. The script is queued before DoModal, which runs it, and
    // AllMet checks every queued dialog and box afterwards.
    template <typename Dlg>
    void Run(std::function<void(DialogDriver&)> script) {
        driver_.ExpectDialog(Dlg::IDD, std::move(script));
        Dlg dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
    }
};

TEST(KeyTexts, SizeNamesAndBitLists) {
    // Texts need the resources; the names are checked through the dialogs below, the bit
    // patterns here.
    EXPECT_TRUE(GetPaperSizeText(0x08).ends_with(" (01000)"));
    EXPECT_TRUE(GetPaperSizeText(0x05).ends_with(" (00101)"));
    // Size detectors read low bit first, and their count follows the model: six for 17 and four
    // for 22, so 0x05 gives 1 0 1 0 0 0.
    EXPECT_EQ(GetSizeDetectorText(0x3F, 17), " 1 1 1 1 1 1 ");
    EXPECT_EQ(GetSizeDetectorText(0x3F, 22), " 1 1 1 1 ");
    EXPECT_EQ(GetSizeDetectorText(0x05, 17), " 1 0 1 0 0 0 ");
}

TEST_F(MonitorTest, KeyTestTextsAndRowsFollowModelAndStatusBytes) {
    struct Case {
        uint8_t model;
        std::array<uint8_t, 6> status;  // S0 to S4 (and a sixth, unused)
        uint8_t key;
        std::vector<std::pair<unsigned, std::string>> texts;  // control, text
        std::vector<unsigned> enabled, disabled;
    };
    // The first case's fourth status byte, 0x08, shows the size whose bits are checked above; the
    // second case's 0x05 shows SIZE ERROR.
    const Case cases[] = {
        {14,
         {0, 0, 0, 0x08, 0, 0},
         0,
         {{1065, "A4 (01000)"}, {1133, "Size Detector:"}},
         {1065, 1054, 1066},
         {1071, 1058}},
        {14, {0, 0, 0, 0x05, 0, 0}, 0, {{1065, "SIZE ERROR (00101)"}}, {}, {}},
        {17,
         {0, 0, 0, 0, 0x3F, 0},
         0,
         {{1065, " 1 1 1 1 1 1 "}, {1133, "Bent Paper Sensor"}, {1286, "Front Door Switch"}},
         {1055, 1114, 1056},
         {1071}},
        {22,
         {0x04, 0, 0, 0, 0x3F, 0},
         0,
         {{1065, " 1 1 1 1 "}, {1071, "ON"}, {1128, "Exit Sensor:"}},
         {1071, 1059},
         {1055}},
        {42,
         {0, 0x01, 0, 0, 0, 0},
         0x01,
         {{1056, "ON"},
          {1050, "ON"},
          {1049, "OFF"},
          {1276, "Power Button:"},
          {1350, "START/STOP Button:"}},
         {1056, 1057, 1058, 1059},
         {1053}},
        {43, {0, 0x02, 0, 0, 0, 0}, 0, {{1057, "ON"}, {1284, "SKIP Button:"}}, {1056}, {1057}},
        {40,
         {0x80, 0x03, 0, 0, 0, 0},
         0,
         {{1050, "ON"}, {1059, "ON"}, {1049, "ON"}, {1275, "SKIP Key:"}},
         {1059},
         {1051, 1053}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        TearDown();
        SetUp();
        Emulate(c.model);
        // The status bytes go in as one block, then the key block holds the key byte and a zero.
        SetBlock(kDataTypeSensorStatus, {c.status.begin(), c.status.end()});
        SetBlock(kDataTypeKeyStatus, {c.key, 0});
        Run<CUDlgKeyTest>([&](DialogDriver& d) {
            for (const auto& [id, text] : c.texts)
                EXPECT_EQ(d.Text(id), text) << id;
            for (unsigned id : c.enabled)
                EXPECT_TRUE(d.Enabled(id)) << id;
            for (unsigned id : c.disabled)
                EXPECT_FALSE(d.Enabled(id)) << id;
            // Control 1068 shows only on models 13, 28 and 29; none of them is listed here, so
            // each case expects it hidden.
            EXPECT_EQ(d.Visible(1068), c.model == 13 || c.model == 28 || c.model == 29);
            d.Click(2);
        });
    }
}

TEST_F(MonitorTest, KeysShowWithinAPollAndAFailedReadStopsIt) {
    Emulate(21);
    // Expected once, for the single failed read below.
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    Run<CUDlgKeyTest>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1060), "OFF");
        SetBlock(kDataTypeSensorStatus, {0, 0x80, 0, 0, 0, 0});
        // A new status shows within one 500 ms poll.
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1060), "ON");
        // The scanner is absent for one poll, so that read fails and the box appears.
        Scanner().SetPresent(false);
        d.AdvanceTime(500);
        Scanner().SetPresent(true);
        // Cleared after the scanner is back; 5000 ms without a status read show that the poll
        // stopped for good.
        Scanner().ClearJournal();
        d.AdvanceTime(5000);
        EXPECT_EQ(Reads(kDataTypeSensorStatus), 0);
        EXPECT_EQ(d.Text(1060), "ON");  // the last values stay
        d.Click(2);
    });
}

TEST_F(MonitorTest, FixedKeyDialogsShowTheirRows) {
    Emulate(32);
    SetBlock(kDataTypeSensorStatus, {0x80, 0x08, 0, 0x10, 0, 0});
    Run<CUDlgKeyTestZB>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1050), "ON");
        EXPECT_EQ(d.Text(1317), "ON");
        EXPECT_EQ(d.Text(1320), "OFF");
        EXPECT_EQ(d.Text(1065), "B4 (10000)");
        d.Click(2);
    });
    TearDown();
    SetUp();
    // This dialog is chosen by product rather than by model code, and its status block holds four
    // bytes.
    EmulateProduct("Dapne", "Lumifold 2945");
    SetBlock(kDataTypeSensorStatus, {0x20, 0x81, 0, 0});
    Run<CUDlgKeyTestZBR7542C>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1056), "ON");
        EXPECT_EQ(d.Text(1344), "ON");
        EXPECT_EQ(d.Text(1057), "OFF");
        EXPECT_EQ(d.Text(1342), "ON");
        SetBlock(kDataTypeSensorStatus, {0, 0x02, 0, 0});
        // This dialog polls too: the change shows after 500 ms.
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1057), "ON");
        d.Click(2);
    });
}

TEST_F(MonitorTest, SensorLevelsByModel) {
    // Readings are pairs of bytes, high byte first: 0,10 shows 10, and 1,0 shows 256.
    std::vector<uint8_t> levels18 = {0, 10, 0, 20, 0, 30, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    {
        SCOPED_TRACE("model 9: polled, Adjust");
        Emulate(9);
        SetBlock(kDataTypeSensorLevels, levels18);
        Run<CUDlgSnsLevel>([&](DialogDriver& d) {
            EXPECT_EQ(d.Text(1091), "256");
            EXPECT_EQ(d.Text(1096), "10");
            EXPECT_EQ(d.Text(1094), "512");
            EXPECT_EQ(d.Text(1098), "30");
            EXPECT_EQ(d.Text(1100), "");
            EXPECT_TRUE(d.Enabled(CUDlgSnsLevel::IDC_ADJUST));
            EXPECT_FALSE(d.Enabled(1095));
            // Raising the first pair to 11 shows after an 800 ms wait, so model 9 polls.
            levels18[1] = 11;
            SetBlock(kDataTypeSensorLevels, levels18);
            d.AdvanceTime(800);
            EXPECT_EQ(d.Text(1096), "11");
            d.Click(2);
        });
    }
    TearDown();
    SetUp();
    {
        SCOPED_TRACE("model 8: ON/OFF");
        Emulate(8);
        SetBlock(kDataTypeSensorLevels, levels18);
        // Model 8 shows sensor states from the status block instead of levels.
        SetBlock(kDataTypeSensorStatus, {0x40, 0, 0, 0});
        Run<CUDlgSnsLevel>([&](DialogDriver& d) {
            EXPECT_EQ(d.Text(1163), "Sensor Status");
            EXPECT_EQ(d.Text(1096), "ON");
            EXPECT_EQ(d.Text(1099), "OFF");
            d.Click(2);
        });
    }
    TearDown();
    SetUp();
    {
        SCOPED_TRACE("model 25: one reading");
        Emulate(25);
        std::vector<uint8_t> levels36(36, 0);
        levels36[0] = 7;    // waiting slice
        levels36[18] = 70;  // waiting offset
        levels36[2] = 9;    // skew (R) slice
        SetBlock(kDataTypeSensorLevels, levels36);
        Run<CUDlgSnsLevel>([&](DialogDriver& d) {
            EXPECT_EQ(d.Text(1162), "Offset");
            EXPECT_EQ(d.Text(1163), "Slice");
            EXPECT_EQ(d.Text(1091), "70");
            EXPECT_EQ(d.Text(1096), "7");
            EXPECT_EQ(d.Text(1100), "9");
            EXPECT_FALSE(d.Enabled(CUDlgSnsLevel::IDC_ADJUST));
            // Model 25 reads once: 5000 ms bring no further read.
            Scanner().ClearJournal();
            d.AdvanceTime(5000);
            EXPECT_EQ(Reads(kDataTypeSensorLevels), 0);
            d.Click(2);
        });
    }
}

TEST_F(MonitorTest, TheSensorLevelAdjustmentWaitsForTheScannerButNotForEver) {
    struct Case {
        const char* name;
        uint32_t endsAfterMs;
        bool timedOut;
    };
    // One run ends after 3000 ms; the other would run for an hour, so it meets the dialog's
    // timeout.
    const Case cases[] = {{"ends", 3000, false}, {"never ends", 3600000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(9);
        emu::TestEnding ending;
        ending.milliseconds = c.endsAfterMs;
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.jobs.SetTestEnding(ending);
            return 0;
        });
        // The timeout box is expected only for the run that never ends.
        if (c.timedOut)
            driver_.ExpectBox("The sensor level adjustment did not finish in time.", ui::IDOK);
        const uint32_t start = os::GetTickCount();
        uint32_t took = 0;
        Run<CUDlgSnsLevel>([&](DialogDriver& d) {
            Scanner().ClearJournal();
            d.Click(CUDlgSnsLevel::IDC_ADJUST);
            // The click blocks until the scanner ends or the wait gives up, so took spans the
            // whole wait.
            took = os::GetTickCount() - start;
            // No pumping meanwhile: one status read per 200 ms.
            EXPECT_LE(Reads(kDataTypeScannerStatus), int(took / 200) + 2);
            d.Click(2);
        });
        if (c.timedOut) {
            // The wait gives up after 120 s, checked to within one second.
            EXPECT_GE(took, 120000u);
            EXPECT_LT(took, 121000u);
        } else {
            EXPECT_LT(took, 4000u);
        }
        // Both runs send exactly one adjustment write, whether the adjustment ends or times out.
        EXPECT_EQ(Writes(kDataTypeAdjustment), (std::vector<std::vector<uint8_t>>{{0x82, 0}}));
    }
}

TEST_F(MonitorTest, RollerPressureLevelPollsUntilAReadFails) {
    Emulate(21);
    // High byte first: 0x01, 0x2C is 256 + 44 = 300.
    SetBlock(kDataTypeRollerPressureLevel, {0x01, 0x2C, 0, 0});
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    Run<CUDlgFeedRollerPressureLevel>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1293), "300");
        SetBlock(kDataTypeRollerPressureLevel, {0x00, 0x05, 0, 0});
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1293), "5");
        Scanner().SetPresent(false);
        d.AdvanceTime(500);
        // Unlike in the key test, a failed read clears the text.
        EXPECT_EQ(d.Text(1293), "");
        Scanner().SetPresent(true);
        Scanner().ClearJournal();
        // No reads in 2000 ms: polling stopped after the failure.
        d.AdvanceTime(2000);
        EXPECT_EQ(Reads(kDataTypeRollerPressureLevel), 0);
        d.Key(0x0D);  // Enter closes
        EXPECT_TRUE(d.dialog().IsEnded());
    });
}

TEST_F(MonitorTest, SlipDetectResetsEachRollerAlone) {
    Emulate(22);
    SetBlock(kDataTypeSlipDetectCounters, {4, 7, 0, 0, 0, 0});
    Run<CUDlgSlipDetectSensor>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1299), "4");
        EXPECT_EQ(d.Text(1300), "7");
        // Each reset zeroes only its own counter on screen.
        d.Click(CUDlgSlipDetectSensor::IDC_RESET2);
        EXPECT_EQ(d.Text(1299), "4");
        EXPECT_EQ(d.Text(1300), "0");
        d.Click(CUDlgSlipDetectSensor::IDC_RESET1);
        EXPECT_EQ(d.Text(1299), "0");
        d.Click(1);
    });
    // One write per reset, in click order: first byte 2 for the second roller, then 1 for the
    // first.
    EXPECT_EQ(Writes(kDataTypeSlipDetectCounters),
              (std::vector<std::vector<uint8_t>>{{0x02, 0}, {0x01, 0}}));
}

}  // namespace
}  // namespace hwtest
