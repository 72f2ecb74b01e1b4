// The key and sensor monitors on emulated scanners, on virtual time: texts and enabled rows
// by model and status bytes, the polls, a failed read, the sensor levels and adjustment,
// the roller pressure level and the slip-detect counters.
#include <gtest/gtest.h>

#include <array>

#include "platform/ui/message_box.h"
#include "scsi/test_commands.h"
#include "diagnostics/key_test_dlg.h"
#include "diagnostics/key_test_zb_dlg.h"
#include "diagnostics/key_texts.h"
#include "diagnostics/roller_pressure_dlg.h"
#include "diagnostics/slip_detect_dlg.h"
#include "diagnostics/sns_level_dlg.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

// Fixture helpers that change the emulated scanner's state and open a dialog modally. Each
// dialog's script and any message-box answers are queued on driver_ before DoModal, because
// DoModal does not return until a script has ended the dialog.
class MonitorTest : public HwTest {
protected:
    // Replaces the block the emulator returns for this data type at index 0. Inspect hands back
    // its callback's value, as the sheet count at the end of the motor test shows, so callbacks
    // that only change state return a dummy 0.
    void SetBlock(uint8_t dataType, std::vector<uint8_t> bytes) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.blocks.SetBlock(dataType, 0, bytes);
            return 0;
        });
    }
    // Keys pressed, sensors covered, switches on.
    void Sensors(std::function<void(emu::Sensors&)> f) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            f(s.sensors);
            return 0;
        });
    }
    // Turns one sensor or key bit on or off.
    void Set(emu::SensorBit bit, bool on) {
        Sensors([&](emu::Sensors& s) { s.Set(bit, on); });
    }
    // Opens the dialog, stops its polling by a failed read unless `polling`, presses Escape.
    template <typename Dlg>
    intptr_t EscapeFrom(bool polling) {
        if (!polling)
            driver_.ExpectBox(kVanishedBox, ui::IDOK);
        driver_.ExpectDialog(Dlg::IDD, [&](DialogDriver& d) {
            if (!polling) {
                Scanner().SetPresent(false);
                d.AdvanceTime(500);
                Scanner().SetPresent(true);
            }
            // 0x1B is the Escape key code.
            d.Key(0x1B);
            EXPECT_TRUE(d.dialog().IsEnded());
        });
        Dlg dlg;
        dlg.m_pContext = &context_;
        return dlg.DoModal();
    }
    template <typename Dlg>
    void Run(std::function<void(DialogDriver&)> script) {
        driver_.ExpectDialog(Dlg::IDD, std::move(script));
        Dlg dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
    }
};

// Bit patterns are shown with the highest bit first for the paper size: 0x08 gives 01000 and 0x05
// gives 00101. Detector bits are shown from bit 0 upward, six for model 17 and four for model 22.
// For example, 0x05 = 101b gives 1, 0, 1 and then three zeros.
TEST(KeyTexts, SizeNamesAndBitLists) {
    // Texts need the resources; the names are checked through the dialogs below, the bit
    // patterns here.
    EXPECT_TRUE(GetPaperSizeText(0x08).ends_with(" (01000)"));
    EXPECT_TRUE(GetPaperSizeText(0x05).ends_with(" (00101)"));
    EXPECT_EQ(GetSizeDetectorText(0x3F, 17), " 1 1 1 1 1 1 ");
    EXPECT_EQ(GetSizeDetectorText(0x3F, 22), " 1 1 1 1 ");
    EXPECT_EQ(GetSizeDetectorText(0x05, 17), " 1 0 1 0 0 0 ");
}

TEST_F(MonitorTest, KeyTestTextsAndRowsFollowModelAndStatusBytes) {
    // A table row gives a model, its status bits and key bits, and the texts and enabled or
    // disabled controls that must follow from them.
    struct Case {
        uint8_t model;
        std::vector<emu::SensorBit> on;  // keys pressed and sensors covered
        uint8_t sizeCode;
        uint8_t detectorBits;
        std::vector<uint8_t> keys;                            // bits of the separate key status
        std::vector<std::pair<unsigned, std::string>> texts;  // control, text
        std::vector<unsigned> enabled, disabled;
    };
    const Case cases[] = {
        {14,
         {},
         0x08,
         0,
         {},
         {{1065, "A4 (01000)"}, {1133, "Size Detector:"}},
         {1065, 1054, 1066},
         {1071, 1058}},
        {14, {}, 0x05, 0, {}, {{1065, "SIZE ERROR (00101)"}}, {}, {}},
        {17,
         {},
         0,
         0x3F,
         {},
         {{1065, " 1 1 1 1 1 1 "}, {1133, "Bent Paper Sensor"}, {1286, "Front Door Switch"}},
         {1055, 1114, 1056},
         {1071}},
        {22,
         {{0, 2}},
         0,
         0x3F,
         {},
         {{1065, " 1 1 1 1 "}, {1071, "ON"}, {1128, "Exit Sensor:"}},
         {1071, 1059},
         {1055}},
        {42,
         {{1, 0}},
         0,
         0,
         {0},
         {{1056, "ON"},
          {1050, "ON"},
          {1049, "OFF"},
          {1276, "Power Button:"},
          {1350, "START/STOP Button:"}},
         {1056, 1057, 1058, 1059},
         {1053}},
        {43,
         {{1, 1}},
         0,
         0,
         {},
         {{1057, "ON"}, {1056, "OFF"}, {1284, "SKIP Button:"}},
         {1056},
         {1057}},
        {40,
         {emu::sensor::kPaper, {1, 0}, {1, 1}},
         0,
         0,
         {},
         {{1050, "ON"}, {1059, "ON"}, {1049, "ON"}, {1275, "SKIP Key:"}},
         {1059},
         {1051, 1053}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        // Each case starts from a fresh fixture so the previous model's emulator and queued
        // expectations do not carry over. The fixture's own TearDown still runs once more at the
        // end.
        TearDown();
        SetUp();
        Emulate(c.model);
        Sensors([&](emu::Sensors& s) {
            for (emu::SensorBit bit : c.on)
                s.Set(bit, true);
            s.SetSizeCode(c.sizeCode);
            s.SetDetectorBits(c.detectorBits);
            for (uint8_t key : c.keys)
                s.SetKey(key, true);
        });
        Run<CUDlgKeyTest>([&](DialogDriver& d) {
            for (const auto& [id, text] : c.texts)
                EXPECT_EQ(d.Text(id), text) << id;
            for (unsigned id : c.enabled)
                EXPECT_TRUE(d.Enabled(id)) << id;
            for (unsigned id : c.disabled)
                EXPECT_FALSE(d.Enabled(id)) << id;
            // None of the models in the table is 13, 28 or 29, so this checks that control 1068 is
            // hidden in every case.
            EXPECT_EQ(d.Visible(1068), c.model == 13 || c.model == 28 || c.model == 29);
            d.Click(2);
        });
    }
}

// The door bit shows at control 1060 after one 500 ms poll. One tick with the scanner absent makes
// a read fail and brings up the queued box. After that, 5000 ms pass with no sensor status read.
TEST_F(MonitorTest, KeysShowWithinAPollAndAFailedReadStopsIt) {
    Emulate(21);
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    Run<CUDlgKeyTest>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1060), "OFF");
        Set(emu::sensor::kDoor, true);
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1060), "ON");
        Scanner().SetPresent(false);
        d.AdvanceTime(500);
        Scanner().SetPresent(true);
        // The journal is cleared only after the scanner is present again, so any read counted
        // below would come from a poll that should have stopped.
        Scanner().ClearJournal();
        d.AdvanceTime(5000);
        EXPECT_EQ(Reads(kDataTypeSensorStatus), 0);
        EXPECT_EQ(d.Text(1060), "ON");  // the last values stay
        d.Click(2);
    });
}

// The motor is started by a direct test-mode command rather than through the dialog, so the dialog
// only observes the feeder. With two sheets queued, the four polls see the first sheet, the gap,
// the second sheet, and an empty path.
TEST_F(MonitorTest, AMotorRunShowsItsSheetsPassingTheSensorsInOrder) {
    Emulate(21);
    Scanner().Inspect([](emu::ScannerState& s) {
        s.feeder.SetSheets(2);
        return 0;
    });
    struct Step {
        const char* paper;
        const char* waiting;
        const char* starting;
        const char* skew;
        const char* ending;
    };
    // Polls 500 ms apart from the motor's start: into the first sheet, at the second's
    // start (the first fed), into it, and with the feeder empty.
    const Step steps[] = {
        {"ON", "OFF", "ON", "ON", "ON"},
        {"ON", "ON", "OFF", "OFF", "OFF"},
        {"ON", "OFF", "ON", "ON", "ON"},
        {"OFF", "OFF", "OFF", "OFF", "OFF"},
    };
    Run<CUDlgKeyTest>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1050), "OFF");
        // The same call with 1 and then 0 as the fourth argument starts and stops the conveyor
        // motor; both calls are expected to return 1.
        ASSERT_EQ(
            SetTestMode(context_.hostAdapterId, context_.targetId, kTestConveyorMotor, 1, 0, 0, 0),
            1);
        for (const Step& step : steps) {
            // The pointer difference gives the step's index, 0 to 3.
            SCOPED_TRACE(&step - steps);
            d.AdvanceTime(500);
            EXPECT_EQ(d.Text(1050), step.paper);
            EXPECT_EQ(d.Text(1051), step.waiting);
            EXPECT_EQ(d.Text(1052), step.starting);
            EXPECT_EQ(d.Text(1055), step.skew);
            // Skew is shown in two controls, and both must carry the same value at each poll.
            EXPECT_EQ(d.Text(1114), step.skew);
            EXPECT_EQ(d.Text(1053), step.ending);
        }
        EXPECT_EQ(
            SetTestMode(context_.hostAdapterId, context_.targetId, kTestConveyorMotor, 0, 0, 0, 0),
            1);
        d.Click(2);
    });
    // Both sheets were fed during the run.
    EXPECT_EQ(Scanner().Inspect([](emu::ScannerState& s) { return s.feeder.Sheets(); }), 0u);
}

// The first part uses a fixed-layout dialog for model 32, where size code 0x10 shows as B4
// (10000). The second part emulates a product by name for its own dialog class. Braced pairs such
// as {1, 3} name a byte and a bit.
TEST_F(MonitorTest, FixedKeyDialogsShowTheirRows) {
    Emulate(32);
    Sensors([](emu::Sensors& s) {
        s.Set(emu::sensor::kPaper, true);
        s.Set({1, 3}, true);  // DUPLEX
        s.SetSizeCode(0x10);
    });
    Run<CUDlgKeyTestZB>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1050), "ON");
        EXPECT_EQ(d.Text(1317), "ON");
        EXPECT_EQ(d.Text(1320), "OFF");
        EXPECT_EQ(d.Text(1065), "B4 (10000)");
        d.Click(2);
    });
    // A fresh fixture is needed before the second emulation.
    TearDown();
    SetUp();
    EmulateProduct("Dapne", "Lumifold 2945");
    Sensors([](emu::Sensors& s) {
        s.Set(emu::sensor::kStarting, true);
        s.Set(emu::sensor::kDoor, true);
        s.Set({1, 0}, true);  // Start
    });
    Run<CUDlgKeyTestZBR7542C>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1056), "ON");
        EXPECT_EQ(d.Text(1344), "ON");
        EXPECT_EQ(d.Text(1057), "OFF");
        EXPECT_EQ(d.Text(1342), "ON");
        // Changes made while the dialog is open show only after the next 500 ms poll.
        Sensors([](emu::Sensors& s) {
            s.Set({1, 0}, false);
            s.Set({1, 1}, true);  // Stop
        });
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1056), "OFF");
        EXPECT_EQ(d.Text(1057), "ON");
        d.Click(2);
    });
}

TEST_F(MonitorTest, SensorLevelsByModel) {
    // Bytes 0 to 5 hold three big-endian responses (10, 20, 30), and bytes 6 to 11 hold the
    // illuminations (1,0 = 256; 2,0 = 512; 3,0 = 768). Model 9 shows 256 at 1091, 10 at 1096, 512
    // at 1094 and 30 at 1098.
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
            Scanner().ClearJournal();
            // Model 9 polls the levels, with exactly one read in 800 ms.
            d.AdvanceTime(800);
            EXPECT_EQ(Reads(kDataTypeSensorLevels), 1);
            d.Click(2);
        });
    }
    TearDown();
    SetUp();
    {
        SCOPED_TRACE("model 8: ON/OFF");
        Emulate(8);
        SetBlock(kDataTypeSensorLevels, levels18);
        // Model 8 shows sensor status as ON or OFF instead of levels, so the waiting bit gives ON
        // at 1096.
        Set(emu::sensor::kWaiting, true);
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
        // Model 25 uses a 36-byte block with slices from byte 0 and offsets 18 bytes later. It
        // reads once: there are no reads in 5000 ms, and Adjust is disabled.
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
        uint32_t takesMs;
        bool timedOut;
    };
    // 3000 ms finishes within the dialog's wait, but an hour cannot; the timeout case must end
    // between 120000 and 121000 ms.
    const Case cases[] = {{"ends", 3000, false}, {"never ends", 3600000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(9);
        // Response 10, 20, 30 at illuminating 256, 512, 768.
        SetBlock(kDataTypeSensorLevels, {0, 10, 0, 20, 0, 30, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0});
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.jobs.SetSensorAdjustTime(c.takesMs);
            return 0;
        });
        if (c.timedOut)
            driver_.ExpectBox("The sensor level adjustment did not finish in time.", ui::IDOK);
        // The clock starts before Run, so took spans opening the dialog through the end of the
        // Adjust click, all on virtual time.
        const uint32_t start = os::GetTickCount();
        uint32_t took = 0;
        Run<CUDlgSnsLevel>([&](DialogDriver& d) {
            Scanner().ClearJournal();
            d.Click(CUDlgSnsLevel::IDC_ADJUST);
            // Click returns only when the adjustment loop has ended or given up.
            took = os::GetTickCount() - start;
            // No pumping meanwhile: one status read per 200 ms.
            EXPECT_LE(Reads(kDataTypeScannerStatus), int(took / 200) + 2);
            // What the adjustment reached shows at once.
            EXPECT_EQ(d.Text(1096), c.timedOut ? "10" : "512");
            // After a timeout the old values stay (256, 10, 30). A finished adjustment shows 381
            // at 1091 and 512 at 1096 and 1098.
            EXPECT_EQ(d.Text(1091), c.timedOut ? "256" : "381");
            EXPECT_EQ(d.Text(1098), c.timedOut ? "30" : "512");
            d.Click(2);
        });
        if (c.timedOut) {
            EXPECT_GE(took, 120000u);
            EXPECT_LT(took, 121000u);
        } else {
            EXPECT_GE(took, 3000u);
            EXPECT_LT(took, 4000u);
        }
        // Exactly one adjustment write, {0x82, 0}, is expected, whether or not the adjustment
        // finishes.
        EXPECT_EQ(Writes(kDataTypeAdjustment), (std::vector<std::vector<uint8_t>>{{0x82, 0}}));
    }
}

// The level is big-endian in the first two bytes: 0x01, 0x2C = 300 and 0x00, 0x05 = 5. Unlike the
// key test, a failed read blanks the text. No reads follow in the next 2000 ms.
TEST_F(MonitorTest, RollerPressureLevelPollsUntilAReadFails) {
    Emulate(21);
    SetBlock(kDataTypeRollerPressureLevel, {0x01, 0x2C, 0, 0});
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    Run<CUDlgFeedRollerPressureLevel>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1293), "300");
        SetBlock(kDataTypeRollerPressureLevel, {0x00, 0x05, 0, 0});
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1293), "5");
        Scanner().SetPresent(false);
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1293), "");
        Scanner().SetPresent(true);
        Scanner().ClearJournal();
        d.AdvanceTime(2000);
        EXPECT_EQ(Reads(kDataTypeRollerPressureLevel), 0);
        d.Key(0x0D);  // Enter closes
        EXPECT_TRUE(d.dialog().IsEnded());
    });
}

// Control 1299 counts roller 1 and 1300 counts roller 2. Four feeds give 4 and 4; Reset2 gives 4
// and 0; three more feeds give 7 and 3; Reset1 gives 0 and 3.
TEST_F(MonitorTest, SlipDetectResetsEachRollerAlone) {
    Emulate(22);
    const auto feed = [&](int sheets) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            for (int i = 0; i < sheets; ++i)
                s.feeder.FeedSheet(s.blocks);
            return 0;
        });
    };
    SetBlock(kDataTypeSlipDetectCounters, {0, 0, 0, 0, 0, 0});  // new rollers
    feed(4);
    Run<CUDlgSlipDetectSensor>([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(1299), "4");
        EXPECT_EQ(d.Text(1300), "4");
        // The reset shows at once, without waiting for a poll.
        d.Click(CUDlgSlipDetectSensor::IDC_RESET2);
        EXPECT_EQ(d.Text(1299), "4");
        EXPECT_EQ(d.Text(1300), "0");
        feed(3);
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1299), "7");
        EXPECT_EQ(d.Text(1300), "3");
        d.Click(CUDlgSlipDetectSensor::IDC_RESET1);
        EXPECT_EQ(d.Text(1299), "0");
        EXPECT_EQ(d.Text(1300), "3");
        d.Click(1);
    });
    // The first byte of each write selects the roller, in click order: 0x02 for Reset2, then 0x01
    // for Reset1.
    EXPECT_EQ(Writes(kDataTypeSlipDetectCounters),
              (std::vector<std::vector<uint8_t>>{{0x02, 0}, {0x01, 0}}));
}

// Neither dialog has a control 2: Escape cancels it, while it polls and after a failed read
// stopped the polling, and the poll ends with the window.
TEST_F(MonitorTest, EscapeClosesTheSensorDialogsPollingOrStopped) {
    struct Case {
        const char* name;
        // This points to a member-template instantiation, so each case picks its dialog class at
        // compile time.
        intptr_t (MonitorTest::*escape)(bool polling);
        bool polling;
    };
    const Case cases[] = {
        {"roller pressure polling", &MonitorTest::EscapeFrom<CUDlgFeedRollerPressureLevel>, true},
        {"roller pressure stopped", &MonitorTest::EscapeFrom<CUDlgFeedRollerPressureLevel>, false},
        {"slip detect polling", &MonitorTest::EscapeFrom<CUDlgSlipDetectSensor>, true},
        {"slip detect stopped", &MonitorTest::EscapeFrom<CUDlgSlipDetectSensor>, false},
    };
    // One emulation serves all four cases; each case opens and closes a new dialog on it.
    Emulate(22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((this->*c.escape)(c.polling), ui::IDCANCEL);
        EXPECT_TRUE(driver_.AllMet());
        Scanner().ClearJournal();
        // Time advances with no dialog open. An empty journal shows that the dialog's timer did
        // not outlive its window.
        ui::headless::TestDriver::AdvanceTime(2000);
        EXPECT_TRUE(Scanner().Journal().empty()) << "polled after the window closed";
    }
}

}  // namespace
}  // namespace hwtest
