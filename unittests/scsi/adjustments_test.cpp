// Test modes, the scanner's own adjustments, gains, LED levels and the double-feed blocks
// against emulated scanners, with the bytes on the wire.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sti/emulated_service.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/counter_records.h"
#include "scanner/level_records.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "scsi/test_commands.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixture keeps a context that the double-feed settings are initialised from.
class AdjustmentTest : public scsitest::ScsiTest {
protected:
    // The wake-up that some reads send first: test code 5, start clear.
    bool WokeFirst() {
        // Walks the journal from the start and skips 0x00 commands. The first other command must
        // be 0xE1 with 0x45 in CDB byte 2 and data {5, 0}. Any other command first, or an empty
        // journal, gives false.
        const auto journal = Scanner().Journal();
        for (const emu::JournalEntry& e : journal) {
            if (e.cdb[0] == 0xE1 && e.cdb[2] == 0x45) {
                return e.dataOut == Bytes{0x05, 0};
            }
            if (e.cdb[0] != 0x00) {
                return false;
            }
        }
        return false;
    }
    CScannerContext context;
};

// The first byte packs start into 0x80, bit 0 of optionA into 0x40, bit 0 of optionB into 0x20,
// and the code into the low six bits. The second byte is the parameter. For example, start 1 with
// options 3 and 2 keeps only 0x40 from the options. The CDB carries a length of 2 in byte 8.
TEST_F(AdjustmentTest, TestModeBlock) {
    struct Case {
        uint8_t code;
        int start;
        uint8_t parameter;
        int optionA;
        int optionB;
        Bytes block;
    } cases[] = {
        {kTestFeedMotor, 1, 3, 1, 1, {0x80 | 0x40 | 0x20 | 0x01, 3}},
        {kTestFeedMotor, 1, 0, 1, 0, {0x80 | 0x40 | 0x01, 0}},
        {kTestFeedMotor, 0, 0, 0, 1, {0x20 | 0x01, 0}},
        {kTestIonizer, 1, 0xFF, 3, 2, {0x80 | 0x40 | 0x0F, 0xFF}},  // only bit 0 of the options
        {kTestStandby, 1, 0, 0, 0, {0x80 | 0x10, 0}},
        {0x7F, 0, 0, 0, 0, {0x3F, 0}},  // the code keeps six bits
    };
    Attach(41);
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.code});
        Scanner().ClearJournal();
        SetTestMode(haId, targetId, c.code, c.start, c.parameter, c.optionA, c.optionB);
        EXPECT_EQ(LastWrite(0xE1, 0x45), c.block);
        EXPECT_EQ(LastCdb(0xE1, 0x45), (Bytes{0xE1, 0, 0x45, 0, 0, 0, 0, 0, 2, 0}));
        // Released after each case, since some starts hold the scanner.
        ReleaseScanner();
    }
}

// Some test codes hold the scanner from start to stop, while others never take it. A stop always
// leaves it free, and no box is shown.
TEST_F(AdjustmentTest, TestsHoldTheScannerFromStartToStop) {
    struct Case {
        uint8_t code;
        bool holds;
    } cases[] = {{kTestConveyorMotor, true}, {kTestMemory, true},
                 {kTestIonizer, true},       {2, false},
                 {kTestFeed, false},         {kTestSleep, false},
                 {kTestStandby, false},      {kTestHopperDrive, true}};
    Attach(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.code});
        ASSERT_EQ(SetTestMode(haId, targetId, c.code, 1, 0, 0, 0), 1);
        EXPECT_EQ(IsScannerHeld(), c.holds ? 1 : 0);
        ASSERT_EQ(SetTestMode(haId, targetId, c.code, 0, 0, 0, 0), 1);
        EXPECT_EQ(IsScannerHeld(), 0);
    }
    EXPECT_TRUE(script.boxes.empty());
}

// A start on a scanner locked by another program shows a single OK box, writes no block and holds
// nothing. The lock is then lifted.
TEST_F(AdjustmentTest, TestStartOnALockedScannerShowsTheBusyTextOnce) {
    Attach(41, emu::EmulatedInterface::StiUsb);
    emulated_.service->SetForeignLock(DeviceName(), true);
    script.answers = {ui::IDOK};
    EXPECT_EQ(SetTestMode(haId, targetId, kTestFeedMotor, 1, 0, 0, 0), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].type, ui::MB_OK);
    EXPECT_EQ(LastWrite(0xE1, 0x45), Bytes{});
    EXPECT_EQ(IsScannerHeld(), 0);
    emulated_.service->SetForeignLock(DeviceName(), false);
}

// When the 0xE1 command fails on a memory test, which holds the scanner, the scanner is released
// and one box is shown.
TEST_F(AdjustmentTest, FailedTestThatHeldTheScannerReleasesIt) {
    auto& scanner = Attach(41);
    scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
    script.answers = {ui::IDOK};
    EXPECT_EQ(SetTestMode(haId, targetId, kTestMemory, 1, 0, 0, 0), 0);
    EXPECT_EQ(IsScannerHeld(), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    // Codes whose result is not judged pass a failure silently.
    script.boxes.clear();
    // The failure is armed again for each code. These codes return 1 despite it and show no box.
    for (uint8_t code : {kTestSleep, kTestDoubleFeed, kTestFocus, uint8_t{13}}) {
        scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
        EXPECT_EQ(SetTestMode(haId, targetId, code, 1, 0, 0, 0), 1) << int{code};
        SetTestMode(haId, targetId, code, 0, 0, 0, 0);
    }
    EXPECT_TRUE(script.boxes.empty());
}

// Each start writes a two-byte block with 0x40 in CDB byte 2. The cases differ in whether TEST
// UNIT READY is sent first and whether a failed start releases the scanner. The scanner is
// acquired before the failing start so that a release can be seen, and exactly one box follows
// each failure.
TEST_F(AdjustmentTest, AdjustmentStarts) {
    struct Case {
        const char* name;
        int (*start)(uint8_t, uint8_t);
        Bytes block;
        bool testUnitReady;
        bool releasesOnError;
    } cases[] = {
        {"simple shading",
         [](uint8_t h, uint8_t t) { return StartShading(h, t, 0, 3); },
         {0x81, 1},
         true,
         true},
        {"shading resolutions",
         [](uint8_t h, uint8_t t) { return StartShadingEx(h, t, 0x05); },
         {0x80, 0x05},
         true,
         true},
        {"sensor level", StartSensorLevelAdjust, {0x82, 0}, true, false},
        {"double-feed auto", StartDoubleFeedAutoAdjust, {0x83, 0}, true, true},
        {"bent paper", StartBentPaperAdjust, {0x84, 0}, false, false},
    };
    auto& scanner = Attach(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanner.ClearJournal();
        ASSERT_EQ(c.start(haId, targetId), 1);
        EXPECT_EQ(LastWrite(0xE1, 0x40), c.block);
        EXPECT_EQ(Opcodes().front(), c.testUnitReady ? 0x00 : 0xE1);
        // A failure: released or kept, and the box after.
        ASSERT_EQ(AcquireScanner(haId, targetId, 1, 0), 0);
        script.boxes.clear();
        scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
        script.answers = {ui::IDOK};
        EXPECT_EQ(c.start(haId, targetId), 0);
        EXPECT_EQ(IsScannerHeld(), c.releasesOnError ? 0 : 1);
        EXPECT_EQ(script.boxes.size(), 1u);
        ReleaseScanner();
    }
}

// The setting travels in CDB byte 5 with no data block. The plain form sends 1 or 0. The extended
// form sends 3 for on, 1 for on with keep, and 2 for off. The emulator's shading state follows on.
TEST_F(AdjustmentTest, ShadingCorrectionTravelsInTheCdb) {
    struct Case {
        int on;
        int keep;
        bool extended;
        uint8_t parameter;
    } cases[] = {
        {1, 0, false, 1}, {0, 0, false, 0}, {1, 0, true, 3}, {1, 1, true, 1}, {0, 0, true, 2}};
    auto& scanner = Attach(41);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << c.keep << c.extended);
        scanner.ClearJournal();
        ASSERT_EQ(c.extended ? SetShadingCorrectionEx(haId, targetId, c.on, c.keep)
                             : SetShadingCorrection(haId, targetId, c.on),
                  1);
        EXPECT_EQ(LastCdb(0xE1, 0xB1), (Bytes{0xE1, 0, 0xB1, 0, 0, c.parameter, 0, 0, 0, 0}));
        EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.scan.ShadingCorrection(); }),
                  c.on == 1);
    }
}

// Byte 0 of the 32-byte unit configuration gives the plates: 0x80 is front, 0x40 is back, 0xC8 is
// both, and 0x3F is neither. The read is the single 0x28 command.
TEST_F(AdjustmentTest, ReferencePlatesFromTheUnitConfiguration) {
    struct Case {
        uint8_t byte0;
        int front;
        int back;
    } cases[] = {{0x80, 1, 0}, {0x40, 0, 1}, {0xC8, 1, 1}, {0x3F, 0, 0}};
    auto& scanner = Attach(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.byte0});
        Bytes configuration(32, 0);
        configuration[0] = c.byte0;
        scanner.Inspect(
            [&](auto& state) { return state.blocks.SetUnitConfiguration(configuration); });
        scanner.ClearJournal();
        int front = -1, back = -1;
        ASSERT_EQ(ReadReferencePlates(haId, targetId, &front, &back), 1);
        EXPECT_EQ(front, c.front);
        EXPECT_EQ(back, c.back);
        // No TEST UNIT READY first.
        EXPECT_EQ(Opcodes(), (Bytes{0x28}));
    }
}

TEST_F(AdjustmentTest, GainsAndLevels) {
    // The 12-byte gain form of model code 13, the raw level block of the position adjuster
    // on a 40 and the LED levels of a 41.
    Attach(13);
    CLevelData levels;
    levels.gains[1] = 0x21;  // front
    levels.gains[0] = 0x42;  // back
    // gains[1], the front, goes out first at byte 0, and gains[0], the back, at byte 4. Every
    // other byte of the 12 is zero.
    ASSERT_EQ(WriteGains12(haId, targetId, &levels), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x44), (Bytes{0x21, 0, 0, 0, 0x42, 0, 0, 0, 0, 0, 0, 0}));
    CLevelData read;
    ASSERT_EQ(ReadGains12(haId, targetId, &read), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x43), (Bytes{0xE0, 0, 0x43, 0, 0, 0, 0, 0, 12, 0}));
    EXPECT_EQ(read.gains[1], 0x21);
    EXPECT_EQ(read.gains[0], 0x42);

    Attach(40);
    const uint8_t block[kLevelBlockLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The level block round-trips unchanged.
    ASSERT_EQ(WriteLevelBlock(haId, targetId, block), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x44), Bytes(block, block + kLevelBlockLength));
    uint8_t back[kLevelBlockLength] = {};
    ASSERT_EQ(ReadLevelBlock(haId, targetId, back), 1);
    EXPECT_EQ(Bytes(back, back + kLevelBlockLength), Bytes(block, block + kLevelBlockLength));

    auto& scanner = Attach(41);
    CLedLevelSettings led;
    const uint8_t raw[8] = {0x90, 0x91, 0x60, 0x61, 0x70, 0x71, 0x08, 0x09};
    std::copy(raw, raw + 8, led.levels);
    // The eight LED levels are sent as they are, and reading them back starts with the wake-up.
    ASSERT_EQ(WriteLedLevels(haId, targetId, &led), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x44), Bytes(raw, raw + 8));
    scanner.ClearJournal();
    CLedLevelSettings ledRead;
    ASSERT_EQ(ReadLedLevels(haId, targetId, &ledRead), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(Bytes(ledRead.levels, ledRead.levels + 8), Bytes(raw, raw + 8));
    // The LED write is not judged: a failure shows nothing but is reported.
    scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
    EXPECT_EQ(WriteLedLevels(haId, targetId, &led), 0);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(AdjustmentTest, DoubleFeedSettingsShortForms) {
    // The 2-byte form on model code 1, the 4-byte form on 17.
    Attach(1);
    context.modelCode = 1;
    CDoubleFeedSettings settings;
    settings.Init(&context);
    settings.centreSendLevel = 0x44;
    settings.frequencyCode = 3;
    ASSERT_EQ(WriteDoubleFeedSettings2(haId, targetId, &settings), 1);
    // The two-byte form is the centre level followed by the frequency code.
    EXPECT_EQ(LastWrite(0xE1, 0x48), (Bytes{0x44, 3}));
    Scanner().ClearJournal();
    CDoubleFeedSettings read;
    read.Init(&context);
    ASSERT_EQ(ReadDoubleFeedSettings2(haId, targetId, &read), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(read.centreSendLevel, 0x44);
    EXPECT_EQ(read.frequencyCode, 3);

    Attach(17);
    context.modelCode = 17;
    settings.Init(&context);
    settings.centreSendLevel = 10;
    settings.leftSendLevel = 20;
    settings.rightSendLevel = 30;
    settings.frequencyCode = 3;
    ASSERT_EQ(WriteDoubleFeedSettings4(haId, targetId, &settings), 1);
    // The four-byte form sends centre, left and right, then 0, so the frequency code is not sent.
    // On reading back, the 9 set beforehand is overwritten with 0.
    EXPECT_EQ(LastWrite(0xE1, 0x48), (Bytes{10, 20, 30, 0}));
    Scanner().ClearJournal();
    read.Init(&context);
    read.frequencyCode = 9;
    ASSERT_EQ(ReadDoubleFeedSettings4(haId, targetId, &read), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(read.centreSendLevel, 10);
    EXPECT_EQ(read.leftSendLevel, 20);
    EXPECT_EQ(read.rightSendLevel, 30);
    EXPECT_EQ(read.frequencyCode, 0);
}

TEST_F(AdjustmentTest, DoubleFeedResponseLevels) {
    Attach(1);
    // Levels are read big-endian: {0x01, 0x23} gives 0x0123. The CDB asks for 2 bytes.
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x49, 0, {0x01, 0x23}); });
    uint16_t centre = 0;
    ASSERT_EQ(ReadDoubleFeedSensorLevels2(haId, targetId, &centre), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(LastCdb(0xE0, 0x49), (Bytes{0xE0, 0, 0x49, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(centre, 0x0123);

    Attach(13);
    Scanner().Inspect([&](auto& state) {
        // The six-byte form holds centre, then left, then right, each two bytes big-endian.
        return state.blocks.SetBlock(0x49, 0, {0x03, 0x00, 0x03, 0x10, 0x02, 0xF0});
    });
    uint16_t left = 0, right = 0;
    ASSERT_EQ(ReadDoubleFeedSensorLevels6(haId, targetId, &left, &centre, &right), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(centre, 0x0300);
    EXPECT_EQ(left, 0x0310);
    EXPECT_EQ(right, 0x02F0);
}

TEST_F(AdjustmentTest, ImprinterEndSequence) {
    auto& scanner = Attach(12);
    // The first call succeeds. The second is armed to fail on 0xE4.
    EXPECT_EQ(SendImprinterEndSequence(haId, targetId), 1);
    scanner.ClearJournal();
    scanner.FailOpcode(0xE4, 1, emu::kSenseInvalidField);
    // Not judged: a failure shows nothing, but it is a failure.
    EXPECT_EQ(SendImprinterEndSequence(haId, targetId), 0);
    EXPECT_TRUE(script.boxes.empty());
    const auto sent = Commands(0xE4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb, (Bytes{0xE4, 0, 0, 0, 0, 0, 0, 0, 9, 0}));
    EXPECT_EQ(sent[0].dataOut, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x1B, 0xFF}));
    // TEST UNIT READY comes first and the failed 0xE4 is not retried. The 0xE4 carries 9 bytes of
    // data, its length in CDB byte 8.
    EXPECT_EQ(Opcodes(), (Bytes{0x00, 0xE4}));
}

}  // namespace
