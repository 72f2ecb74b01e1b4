// Vendor command functions against emulated scanners: what goes on the wire, what a read
// after a write returns, and the simulated values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/aspi/emulated_provider.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/message_box.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scanner/feed_test_settings.h"
#include "scanner/level_records.h"
#include "scanner/record_blocks.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "scsi/data_types.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"
#include "scsi/vendor_commands.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The context's modelCode picks the block layout; tests set it before building the CAdjustValues,
// CFeedTestSettings or CDoubleFeedSettings bound to it.
class CommandTest : public scsitest::ScsiTest {
protected:
    CScannerContext context;
};

// The write with both timers on is expected as 0, 30, 0x01, 0x00; the last pair matches 256
// written big-endian. The read returns the flags and values unchanged.
TEST_F(CommandTest, SleepTimersRoundTrip) {
    Attach(41);
    ASSERT_EQ(WriteSleepTimers4(haId, targetId, 1, 30, 1, 256), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x9F), (Bytes{0x00, 30, 0x01, 0x00}));
    int sleepOn = 0, powerOn = 0;
    uint8_t sleep = 0;
    uint16_t power = 0;
    ASSERT_EQ(ReadSleepTimers4(haId, targetId, &sleepOn, &sleep, &powerOn, &power), 1);
    EXPECT_EQ(sleepOn, 1);
    EXPECT_EQ(sleep, 30);
    EXPECT_EQ(powerOn, 1);
    EXPECT_EQ(power, 256);
    // Off timers read as 15 and 30 minutes.
    ASSERT_EQ(WriteSleepTimers4(haId, targetId, 0, 30, 0, 256), 1);
    ASSERT_EQ(ReadSleepTimers4(haId, targetId, &sleepOn, &sleep, &powerOn, &power), 1);
    EXPECT_EQ(sleepOn, 0);
    EXPECT_EQ(sleep, 15);
    EXPECT_EQ(powerOn, 0);
    EXPECT_EQ(power, 30);
}

// The log holds exactly two commands: TEST UNIT READY (opcode 0), then the buzzer read. Its CDB
// has 0xA1 in byte 2 and asks for 2 bytes in byte 8.
TEST_F(CommandTest, EveryFunctionSendsTestUnitReadyFirst) {
    Attach(41);
    uint8_t buzzer = 0;
    ASSERT_EQ(ReadBuzzer(haId, targetId, &buzzer), 1);
    const auto journal = Scanner().Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].cdb[0], 0x00);
    EXPECT_EQ(journal[1].cdb, (Bytes{0xE0, 0, 0xA1, 0, 0, 0, 0, 0, 2, 0}));
}

// A 3-character id is zero-padded to 16 bytes. A 20-character id is cut to 16, and the read
// returns those 16 characters plus a terminator in the 17-byte buffer.
TEST_F(CommandTest, UsbIdIsSixteenCharactersZeroPadded) {
    Attach(32);
    ASSERT_EQ(WriteUsbId(haId, targetId, "ABC"), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x93), (Bytes{'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(WriteUsbId(haId, targetId, "0123456789ABCDEFGHIJ"), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x93).size(), 16u);
    char id[17];
    ASSERT_EQ(ReadUsbId(haId, targetId, id, 1), 1);
    EXPECT_STREQ(id, "0123456789ABCDEF");
}

// The counters go out big-endian, 4 bytes each, followed by four zero bytes (24 in all). For
// example, 123456 is 0x0001E240 and 1000 is 0x03E8.
TEST_F(CommandTest, CountersRoundTrip) {
    Attach(40);
    ASSERT_EQ(WriteCounters(haId, targetId, 123456, 7, 1000, 2000, 3000), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x8C), (Bytes{0, 1, 0xE2, 0x40, 0, 0, 0,    7,    0, 0, 0x03, 0xE8,
                                            0, 0, 0x07, 0xD0, 0, 0, 0x0B, 0xB8, 0, 0, 0,    0}));
    uint32_t system = 0, flatbed = 0;
    ASSERT_EQ(ReadSystemCounters20(haId, targetId, &system, &flatbed, 0), 1);
    EXPECT_EQ(system, 123456u);
    CRollerCounters counters;
    // The caution limits are written by a separate command, and the 24-byte roller read returns
    // them alongside the counters.
    ASSERT_EQ(WriteRollerCautions12(haId, targetId, 50000, 60000, 70000), 1);
    ASSERT_EQ(ReadRollerCounters24(haId, targetId, &counters, 0), 1);
    EXPECT_EQ(counters.afterCleanRoller, 1000u);
    EXPECT_EQ(counters.afterReplaceRoller, 2000u);
    EXPECT_EQ(counters.paperFeedRoller, 3000u);
    EXPECT_EQ(counters.cleanCaution, 50000u);
    EXPECT_EQ(counters.paperFeedCaution, 70000u);
    // Reset sends its selector in byte 0 of a 4-byte block; afterwards the after-clean count reads
    // 0.
    ASSERT_EQ(ResetRollerCounters(haId, targetId, 0x80), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x91), (Bytes{0x80, 0, 0, 0}));
    ASSERT_EQ(ReadRollerCounters24(haId, targetId, &counters, 0), 1);
    EXPECT_EQ(counters.afterCleanRoller, 0u);
}

// Arms the emulated scanner to fail 0xE0 with an invalid-field sense. The read called with 1 as
// its last argument returns 0, leaves speed at 0 instead of the preset 77, and queues no message
// box.
TEST_F(CommandTest, FailedSilentReadLeavesOutputsAndShowsNothing) {
    auto& scanner = Attach(41);
    scanner.FailOpcode(0xE0, 1, emu::kSenseInvalidField);
    uint16_t speed = 77;
    EXPECT_EQ(ReadFeedSpeed(haId, targetId, &speed, 1), 0);
    EXPECT_EQ(speed, 0);
    EXPECT_TRUE(script.boxes.empty());
}

// A request that the check passes without its block arriving (errors suppressed, or a
// CHECK CONDITION without sense) is a failure: 0, nothing shown, the outputs as they were.
TEST_F(CommandTest, ARequestWithoutItsBlockFailsEvenWhenTheCheckPassesIt) {
    // call presets its outputs to sentinel values and then runs the function; intact checks the
    // sentinels afterwards.
    struct Case {
        const char* name;
        uint8_t model;
        uint8_t opcode;
        std::function<int()> call;     // the command function, with outputs preset
        std::function<bool()> intact;  // the outputs still hold their preset values
    };
    // The outputs live outside the lambdas so that call and intact, which both capture by
    // reference, share them.
    uint32_t system = 0;
    uint8_t status[4] = {};
    CLevelData levels{};
    CSensorLevelsEx sensors{};
    CAdjustValues adjust(&context);
    CFeedTestSettings feed(&context);
    uint8_t line[kSensorLineLength];
    uint8_t flash[256];  // the flash read piece of code 41
    uint8_t led = 0;
    const Case cases[] = {
        {"ReadSystemCounters14", 41, 0xE0,
         [&] {
             system = 42;
             return ReadSystemCounters14(haId, targetId, &system, 0);
         },
         [&] { return system == 42; }},
        {"ReadSensorStatus4", 41, 0xE0,
         [&] {
             std::fill(std::begin(status), std::end(status), 9);
             return ReadSensorStatus4(haId, targetId, status, 0);
         },
         [&] { return status[0] == 9 && status[3] == 9; }},
        {"ReadGains12", 41, 0xE0,
         [&] {
             levels.gains[0] = levels.gains[1] = 7;
             return ReadGains12(haId, targetId, &levels);
         },
         [&] { return levels.gains[0] == 7 && levels.gains[1] == 7; }},
        {"ReadSensorLevels18", 41, 0xE0,
         [&] {
             sensors.values[0] = 1234;
             return ReadSensorLevels18(haId, targetId, &sensors);
         },
         [&] { return sensors.values[0] == 1234; }},
        {"ReadAdjustValues", 41, 0xE0,
         [&] {
             // Set before the read because CAdjustValues takes its layout from the shared context.
             context.modelCode = 41;
             adjust.frontHorizontalPosition = 4.2;
             return ReadAdjustValues(haId, targetId, &adjust, 0);
         },
         [&] { return adjust.frontHorizontalPosition == 4.2; }},
        {"ReadTestModeSettings18", 41, 0xE0,
         [&] {
             context.modelCode = 41;
             feed.resolution = 333;
             return ReadTestModeSettings18(haId, targetId, &feed);
         },
         [&] { return feed.resolution == 333; }},
        {"ReadFlashRom", 41, 0xE0,
         [&] {
             std::fill(std::begin(flash), std::end(flash), 0x5A);
             return ReadFlashRom(haId, targetId, 0x1B0000, sizeof flash, flash);
         },
         [&] { return flash[0] == 0x5A; }},
        {"ReadSensorLine", 41, 0xE0, [&] { return ReadSensorLine(haId, targetId, line, 1); },
         [] { return true; }},
        {"WriteBuzzer", 41, 0xE1, [&] { return WriteBuzzer(haId, targetId, 0); },
         [] { return true; }},
        {"ReadFlatbedLedState", 44, 0xE8,
         [&] {
             led = 0x33;
             return ReadFlatbedLedState(haId, targetId, &led);
         },
         [&] { return led == 0x33; }},
    };
    // A sense with only the ILI flag set stands for the CHECK CONDITION case.
    emu::Sense noSense{};
    noSense.ili = true;
    for (const Case& c : cases) {
        // Each function is tried twice: with errors suppressed and an invalid-field sense, then
        // unsuppressed with the ILI-only sense.
        for (const bool suppressed : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (suppressed ? ", suppressed" : ", no sense"));
            // Each round attaches the row's model again before arming the failure.
            Attach(c.model);
            g_bSuppressScsiErrors = suppressed ? 1 : 0;
            Scanner().FailOpcode(c.opcode, 1, suppressed ? emu::kSenseInvalidField : noSense);
            EXPECT_EQ(c.call(), 0);
            // The global is reset before the checks, so a failing ASSERT below cannot leave
            // suppression switched on for later rounds.
            g_bSuppressScsiErrors = 0;
            EXPECT_TRUE(c.intact());
            EXPECT_TRUE(script.boxes.empty());
            // Confirms that the last command really ended in CHECK CONDITION, so the 0 came from
            // the failed request.
            ASSERT_EQ(Scanner().Journal().back().status, emu::kStatusCheckCondition);
        }
    }
}

// On model 1 the front gain (gains[1] = 200 = 0xC8) goes in byte 0 and the back gain (150 = 0x96)
// in byte 4 of an 8-byte block. The read puts each back at the same index.
TEST_F(CommandTest, GainsOnTheWire) {
    Attach(1);
    CLevelData levels;
    levels.gains[1] = 200;  // front
    levels.gains[0] = 150;  // back
    ASSERT_EQ(WriteGains8(haId, targetId, &levels), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x44), (Bytes{0xC8, 0, 0, 0, 0x96, 0, 0, 0}));
    CLevelData read;
    ASSERT_EQ(ReadGains8(haId, targetId, &read), 1);
    EXPECT_EQ(read.gains[0], 150);
    EXPECT_EQ(read.gains[1], 200);
}

// The read returns 1..6 in order, so Set fills gains[0]..gains[5]. Matched against the wire order,
// gains[0]/[1] are red back/front, [2]/[3] blue, and [4]/[5] green.
TEST_F(CommandTest, ColorGainsRoundTrip) {
    Attach(37);
    CLevelData levels;
    levels.Set(1, 2, 3, 4, 5, 6);
    ASSERT_EQ(WriteColorGains(haId, targetId, &levels), 1);
    // Red front, red back, green front, green back, blue front, blue back.
    EXPECT_EQ(LastWrite(0xE1, 0x44), (Bytes{2, 1, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0}));
    CLevelData read;
    ASSERT_EQ(ReadColorGains(haId, targetId, &read), 1);
    EXPECT_EQ(Bytes(read.gains, read.gains + 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

// With frequency code 3 requested, model 13 sends 3 in byte 3 of the block, while model 22 sends 0
// and reads 0 back. Both put the last argument, 1, into CDB byte 3.
TEST_F(CommandTest, DoubleFeedFrequencyOnlyOnItsModels) {
    struct Case {
        uint8_t model;
        uint8_t frequency;
    } cases[] = {{13, 3}, {22, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        Attach(c.model);
        context.modelCode = c.model;
        // Init runs after modelCode is set so the settings take that model's rules.
        CDoubleFeedSettings settings;
        settings.Init(&context);
        settings.centreSendLevel = 10;
        settings.leftSendLevel = 20;
        settings.rightSendLevel = 30;
        settings.frequencyCode = 3;
        ASSERT_EQ(WriteDoubleFeedSettings6(haId, targetId, &settings, 1), 1);
        EXPECT_EQ(LastWrite(0xE1, 0x48), (Bytes{10, 20, 30, c.frequency, 0, 0}));
        EXPECT_EQ(LastCdb(0xE1, 0x48)[3], 1);
        CDoubleFeedSettings read;
        read.Init(&context);
        ASSERT_EQ(ReadDoubleFeedSettings6(haId, targetId, &read, 1), 1);
        EXPECT_EQ(read.centreSendLevel, 10);
        EXPECT_EQ(read.rightSendLevel, 30);
        EXPECT_EQ(read.frequencyCode, c.frequency);
    }
}

// Values are signed tenths: 0xF6 is -10, which decodes to -1.0. Both -1.05 and 2.99 encode by
// dropping the fraction toward zero (-10.5 to -10, 29.9 to 29). Every one of the 256 bytes
// survives a decode and re-encode.
TEST_F(CommandTest, AdjustValueEncoding) {
    EXPECT_DOUBLE_EQ(DecodeAdjustValue(0xF6), -1.0);
    EXPECT_EQ(EncodeAdjustValue(-1.05), 0xF6);
    EXPECT_EQ(EncodeAdjustValue(2.99), 29);
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(EncodeAdjustValue(DecodeAdjustValue(static_cast<uint8_t>(b))), b);
    }
    // Beyond a signed byte the value keeps its sign.
    EXPECT_EQ(EncodeAdjustValue(13.0), 127);
    EXPECT_EQ(EncodeAdjustValue(-20.0), 0x80);
}

TEST_F(CommandTest, AdjustValueLayouts) {
    struct Case {
        uint8_t model;
        uint8_t qualifier;  // the caller's frequency flag
        uint8_t cdbByte3;
        Bytes written;
    } cases[] = {
        {12, 1, 0, {10, 11, 12, 13, 14, 0x99, 0x98, 0x97, 0, 0, 0x55, 2}},
        // The qualifier travels only where the block carries the frequency.
        {13, 1, 1, {10, 11, 12, 13, 14, 0x99, 0x98, 0x97, 0, 0, 0x55, 2, 0x56, 0, 0x57, 0}},
        {17, 0, 0, {10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0x55, 0, 0x56, 0, 0x57, 0}},
        // Code 29 writes its flatbed values back instead of zeros.
        {29, 0, 0, {10, 11, 12, 13, 14, 0x99, 0x98, 0x97, 0, 0, 0x55, 2, 0x56, 0, 0x57, 0}},
        {22, 0, 0, {10, 11, 12, 13, 14, 0, 0, 0, 15, 16, 0x55, 0, 17, 0, 0, 0}},
        {37, 0, 0, {10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 0}},
        {40, 0, 0, {10, 11, 12, 13, 14, 15, 16, 17, 0x55, 0, 0, 0}},
        {1, 0, 0, {10, 11, 12, 13, 14, 0, 0, 0}},
        {8, 0, 0, {10, 11, 12, 13, 14, 0x55, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        Attach(c.model);
        context.modelCode = c.model;
        CAdjustValues values(&context);
        values.frontHorizontalPosition = 1.0;
        values.frontVerticalPosition = 1.1;
        values.backHorizontalPosition = 1.2;
        values.backVerticalPosition = 1.3;
        values.length = 1.4;
        values.frontPaperWidth = 1.5;
        values.backPaperWidth = 1.6;
        values.paperEndPosition = 1.7;
        values.flatbedLength = -10.3;
        values.flatbedHorizontalPosition = -10.4;
        values.flatbedVerticalPosition = -10.5;
        values.doubleFeedCentreLevel = 0x55;
        values.doubleFeedLeftLevel = 0x56;
        values.doubleFeedRightLevel = 0x57;
        values.doubleFeedFrequencyCode = 2;
        // The qualifier is passed on every model; only model 13 carries it into CDB byte 3.
        ASSERT_EQ(WriteAdjustValues(haId, targetId, &values, c.qualifier), 1);
        EXPECT_EQ(LastWrite(0xE1, 0x31), c.written);
        EXPECT_EQ(LastCdb(0xE1, 0x31)[3], c.cdbByte3);
        CAdjustValues read(&context);
        read.paperEndPosition = 9.9;  // kept where the layout has no paper end
        ASSERT_EQ(ReadAdjustValues(haId, targetId, &read, c.qualifier), 1);
        // The read uses the same byte-3 rule as the write did.
        EXPECT_EQ(LastCdb(0xE0, 0x30)[3], c.cdbByte3);
        EXPECT_DOUBLE_EQ(read.backVerticalPosition, 1.3);
        // Only these three layouts return the paper end position (1.7); every other model keeps
        // the preset 9.9.
        const bool hasPaperEnd = c.model == 22 || c.model == 37 || c.model == 40;
        EXPECT_DOUBLE_EQ(read.paperEndPosition, hasPaperEnd ? 1.7 : 9.9);
    }
}

// Each row gives the model, the paper size set, the paper code expected in block byte 6, and the
// block length. Model 1 uses the 16-byte block; the others use 18.
TEST_F(CommandTest, TestModeBlockPaperCodes) {
    struct Case {
        uint8_t model;
        int32_t paper;
        uint8_t code;
        size_t length;
    } cases[] = {{1, 3, 5, 16}, {17, 7, 13, 18}, {26, 4, 5, 18}, {37, 3, 4, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        Attach(c.model);
        context.modelCode = c.model;
        CFeedTestSettings settings(&context);
        settings.paperSize = c.paper;
        settings.imprinterFlags = 0x10;
        // The expected length picks the writer, and the same choice picks the reader below.
        const int written = c.length == 16 ? WriteTestModeSettings16(haId, targetId, &settings, 1)
                                           : WriteTestModeSettings18(haId, targetId, &settings, 1);
        ASSERT_EQ(written, 1);
        const Bytes block = LastWrite(0xE1, 0x42);
        ASSERT_EQ(block.size(), c.length);
        EXPECT_EQ(block[0], 0x80);
        EXPECT_EQ(block[6], c.code);
        // Byte 11 carries the imprinter flags 0x10, except on model 26, which sends 1.
        EXPECT_EQ(block[11], c.model == 26 ? 1 : 0x10);
        CFeedTestSettings read(&context);
        const int got = c.length == 16 ? ReadTestModeSettings16(haId, targetId, &read)
                                       : ReadTestModeSettings18(haId, targetId, &read);
        ASSERT_EQ(got, 1);
        // Code 37 reads positions in the nine-size list: code 4 is A4 at position 2.
        EXPECT_EQ(read.paperSize, c.model == 37 ? 2 : c.paper);
    }
}

// Starting the level test holds the scanner. Stopping it still returns 1 and releases the hold
// even though its 0xE1 write fails, and no box is shown. The last block recorded for 0x45 is 0x06,
// 0.
TEST_F(CommandTest, StoppedLevelTestReleasesWithoutBox) {
    auto& scanner = Attach(41);
    ASSERT_EQ(SetTestMode(haId, targetId, kTestLevel, 1, 0, 0, 0), 1);
    EXPECT_EQ(IsScannerHeld(), 1);
    scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
    EXPECT_EQ(SetTestMode(haId, targetId, kTestLevel, 0, 0, 0, 0), 1);
    EXPECT_EQ(IsScannerHeld(), 0);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(LastWrite(0xE1, 0x45), (Bytes{0x06, 0}));
}

// The feed motor start sends 0x80 | 0x60 | 0x01 followed by 3. When the standby request then
// fails, the IDOK answer closes the error box, the call returns 0 and the earlier hold remains.
TEST_F(CommandTest, FailedStandbyKeepsAnotherTestsHold) {
    auto& scanner = Attach(41);
    ASSERT_EQ(SetTestMode(haId, targetId, kTestFeedMotor, 1, 3, 1, 1), 1);
    EXPECT_EQ(LastWrite(0xE1, 0x45), (Bytes{0x80 | 0x60 | 0x01, 3}));
    scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
    script.answers = {ui::IDOK};
    EXPECT_EQ(SetTestMode(haId, targetId, kTestStandby, 1, 0, 0, 0), 0);
    EXPECT_EQ(IsScannerHeld(), 1);
    // Releases the hold explicitly, since the test left it in place.
    ReleaseScanner();
}

// Once the shading write fails, the function returns 0, drops the hold and shows exactly one box,
// answered by the queued IDOK.
TEST_F(CommandTest, ShadingFailureReleasesBeforeTheBox) {
    auto& scanner = Attach(41);
    ASSERT_EQ(AcquireScanner(haId, targetId, 1, 0), 0);
    scanner.FailOpcode(0xE1, 1, emu::kSenseInvalidField);
    script.answers = {ui::IDOK};
    EXPECT_EQ(StartShading(haId, targetId, 1, 1), 0);
    EXPECT_EQ(IsScannerHeld(), 0);
    EXPECT_EQ(LastWrite(0xE1, 0x40), (Bytes{0x80, 1}));
    EXPECT_EQ(script.boxes.size(), 1u);
}

// An ILI sense with information 16 marks the reply as incomplete, so the read fails and both
// outputs are set to 0 from their preset 5.
TEST_F(CommandTest, ImageSizeNeedsTheWholeReply) {
    auto& scanner = Attach(41);
    uint32_t pixels = 5, lines = 5;
    emu::Sense noSense{};
    noSense.ili = true;
    noSense.information = 16;
    scanner.FailOpcode(0x28, 1, noSense);
    EXPECT_EQ(ReadImageSize(haId, targetId, &pixels, &lines, 0), 0);
    EXPECT_EQ(pixels, 0u);
    EXPECT_EQ(lines, 0u);
}

// One sheet is loaded and a window is sent. A SCAN is then issued directly, so the next SCAN meets
// an ongoing scan.
TEST_F(CommandTest, ScanPassedByTheCheckGoesOnToTheWait) {
    auto& scanner = Attach(41);
    scanner.Inspect([&](auto& state) { return state.feeder.SetSheets(1); });
    SendWindow(1);
    // A scan runs; the next SCAN is answered with CHECK CONDITION without sense, which the
    // check passes: the function must wait for the data, not send SCAN again.
    ASSERT_EQ(ScsiScan(haId, targetId), 0);
    // Clearing the log makes CountOpcode count only the commands sent by StartScanAndWait.
    scanner.ClearJournal();
    emu::Sense noSense{};
    scanner.FailOpcode(0x1B, 1, noSense);
    EXPECT_EQ(StartScanAndWait(haId, targetId), 1);
    EXPECT_EQ(scanner.CountOpcode(0x1B), 1u);
}

// With no sheets, the function asks with an OK/Cancel question box; IDCANCEL makes it return 0.
TEST_F(CommandTest, ScanWithoutPaperAsksAndRetries) {
    auto& scanner = Attach(41);
    scanner.Inspect([&](auto& state) { return state.feeder.SetSheets(0); });
    SendWindow(1);
    script.answers = {ui::IDCANCEL};
    EXPECT_EQ(StartScanAndWait(haId, targetId), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);

    // Second round: SCAN fails once with a no-paper sense, a sheet is added and IDOK is queued.
    // The log must show SCAN, TEST UNIT READY, then SCAN again.
    scanner.ClearJournal();
    script.boxes.clear();
    scanner.FailOpcode(0x1B, 1, emu::kSenseNoPaper);
    scanner.Inspect([&](auto& state) { return state.feeder.SetSheets(1); });
    script.answers = {ui::IDOK};
    EXPECT_EQ(StartScanAndWait(haId, targetId), 1);
    const auto journal = scanner.Journal();
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[0].cdb[0], 0x1B);
    EXPECT_EQ(journal[1].cdb[0], 0x00);
    EXPECT_EQ(journal[2].cdb[0], 0x1B);
}

// Each row sets bytes 0-2 of the reply to zero and byte 3 to the announced total, in a 100-byte
// buffer. Announcing 120 exceeds the buffer; announcing 50 exceeds the 10 bytes that came. Only 10
// of 10 succeeds and sets length to 10, while failures leave it at 100.
TEST_F(CommandTest, TextReplyLongerThanWhatArrivedFails) {
    auto& scanner = Attach(41);
    struct Case {
        size_t replyBytes;  // what the scanner sends
        uint8_t announced;  // the total in reply bytes 0-3
        int result;
    } cases[] = {
        {100, 120, 0},  // beyond the buffer
        {10, 50, 0},    // beyond the bytes that came
        {10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        Bytes reply(c.replyBytes, 'x');
        reply[0] = reply[1] = reply[2] = 0;
        reply[3] = c.announced;
        scanner.Inspect([&](auto& state) { return state.blocks.SetBlock(0x80, 0, reply); });
        uint8_t buffer[100] = {};
        uint32_t length = sizeof buffer;
        EXPECT_EQ(ReadTextCommandReply(haId, targetId, buffer, &length), c.result);
        EXPECT_EQ(length, c.result ? c.announced : 100u);
    }
}

// Delivers only the first bytes of one command's reply, with good status, as a scanner
// that had fewer bytes than were asked for; every other command goes to the scanner.
class ShortReplies : public aspi::ScsiTarget {
public:
    // Wraps a shared emulated scanner. Commands whose opcode and byte 2 match are clipped to keep
    // bytes.
    ShortReplies(std::shared_ptr<emu::EmulatedScanner> scanner, uint8_t opcode, uint8_t byte2,
                 size_t keep)
        : scanner_(std::move(scanner)), opcode_(opcode), byte2_(byte2), keep_(keep) {}
    // Matching commands run on the scanner into a full-size scratch buffer. Only the first keep_
    // bytes are copied out, transferred is lowered to match, and the status is kept. Checking the
    // CDB size first keeps cdb[2] in range.
    aspi::ScsiReply Execute(std::span<const uint8_t> cdb, aspi::DataDirection direction,
                            std::span<uint8_t> data) override {
        if (cdb.size() < 3 || cdb[0] != opcode_ || cdb[2] != byte2_) {
            return scanner_->Execute(cdb, direction, data);
        }
        // Sized to the caller's buffer so the scanner can write its whole reply; caller bytes
        // beyond keep_ stay as they were.
        std::vector<uint8_t> whole(data.size());
        aspi::ScsiReply reply = scanner_->Execute(cdb, direction, whole);
        reply.transferred = std::min(reply.transferred, keep_);
        std::copy_n(whole.begin(), reply.transferred, data.begin());
        return reply;
    }
    // Presence follows the wrapped scanner.
    bool Present() const override { return scanner_->Present(); }

private:
    std::shared_ptr<emu::EmulatedScanner> scanner_;
    uint8_t opcode_;
    uint8_t byte2_;
    size_t keep_;
};

// Both short reads run over the SCSI provider and over the still-image service. The image size
// check sums the return value and both outputs, so 0 means failure with pixels and lines cleared.
// The text row clips a 50-byte reply to 10.
TEST_F(CommandTest, ShortRepliesFailOnEveryPath) {
    struct Case {
        const char* name;
        uint8_t opcode;
        uint8_t byte2;
        size_t keep;
        std::function<int(uint8_t, uint8_t)> read;
    } cases[] = {
        {"image size", 0x28, 0x80, 8,
         [](uint8_t ha, uint8_t id) {
             uint32_t pixels = 5, lines = 5;
             return ReadImageSize(ha, id, &pixels, &lines, 0) + int(pixels) + int(lines);
         }},
        // The reply announces 50 bytes; 10 arrive.
        {"text reply", 0xE0, kDataTypeText, 10,
         [](uint8_t ha, uint8_t id) {
             uint8_t buffer[100] = {};
             uint32_t length = sizeof buffer;
             return ReadTextCommandReply(ha, id, buffer, &length);
         }},
    };
    emu::ModelProfile profile;
    ASSERT_TRUE(emu::FindModelByCode(41, &profile));
    for (bool stillImage : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (stillImage ? ", still image" : ", SCSI"));
            // A fresh scanner per round, seeded with a 50-byte text block that announces its full
            // length.
            auto scanner = std::make_shared<emu::EmulatedScanner>(profile);
            Bytes text(50, 'x');
            text[0] = text[1] = text[2] = 0;
            text[3] = 50;
            scanner->Inspect(
                [&](auto& state) { return state.blocks.SetBlock(kDataTypeText, 0, text); });
            const ScanWindow w = ScannableWindow();
            auto target = std::make_shared<ShortReplies>(scanner, c.opcode, c.byte2, c.keep);
            auto provider = std::make_shared<aspi::EmulatedProvider>();
            auto service = std::make_shared<sti::EmulatedService>();
            // The same target is registered either with the still-image service under a device
            // config, or with the provider at host adapter 0, target 0.
            if (stillImage) {
                sti::EmulatedDeviceConfig config;
                config.internalName = u"usb0";
                config.vendorDescription = u"Tarvelion";
                config.deviceDescription = u"QT-R7542C";
                service->AddDevice(target, config);
            } else {
                provider->Attach(target, 0, 0);
            }
            aspi::InstallProvider(provider);
            sti::InstallService(service);
            int availability = 0;
            // Opening the transports enumerates the installed device, which must come first in the
            // selection.
            OpenTransports(&availability);
            const testsupport::Selection selection = testsupport::SelectFirstDevice();
            ASSERT_EQ(selection.selected, 0);
            const uint8_t ha = selection.record.haId, id = selection.record.targetId;
            // The window has to be set before the reads; both must then fail without showing a
            // box.
            ASSERT_EQ(SetScanWindow(ha, id, &w), 1);
            EXPECT_EQ(c.read(ha, id), 0);
            EXPECT_TRUE(script.boxes.empty());
            // Tears down the emulated transports before the next round installs new ones.
            testsupport::CloseEmulated();
        }
    }
}

// With these arguments, CDB byte 4 is 0x90 and bytes 6-8 hold 20000 as a 24-bit big-endian length
// (0x00 0x4E 0x20).
TEST_F(CommandTest, ReferenceLineQualifier) {
    Attach(41);
    uint16_t line[kSensorLineLength];
    ReadReferenceLine(haId, targetId, line, 2, 1, 1, 1);
    const auto cdb = LastCdb(0xE0, 0xA5);
    ASSERT_EQ(cdb.size(), 10u);
    EXPECT_EQ(cdb[4], 0x90);
    EXPECT_EQ(cdb[8] | cdb[7] << 8 | cdb[6] << 16, 20000);
}

// The pattern i * 7 (kept to a byte) fills all 256 bytes, so a shifted or truncated read-back
// would show.
TEST_F(CommandTest, FlashRoundTrip) {
    Attach(41);
    Bytes data(256);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(WriteFlashRom(haId, targetId, 0x1000, 256, data.data()), 1);
    Bytes read(256);
    ASSERT_EQ(ReadFlashRom(haId, targetId, 0x1000, 256, read.data()), 1);
    EXPECT_EQ(read, data);
}

// In simulation mode with nothing attached, each read returns fixed values; the expected numbers
// are the ones the simulation supplies.
TEST_F(CommandTest, SimulatedValues) {
    g_bDummyDevice = 1;
    uint8_t bent[6] = {};
    ASSERT_EQ(ReadBentPaperLevels(0, 0, bent), 1);
    EXPECT_EQ(Bytes(bent, bent + 6), (Bytes{155, 156, 0, 153, 154, 0}));
    int on = 0;
    uint8_t minutes = 0;
    ASSERT_EQ(ReadSleepTimers2(0, 0, &on, &minutes), 1);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(minutes, 15);
    uint16_t line[kSensorLineLength];
    ASSERT_EQ(ReadReferenceLine(0, 0, line, 0, 0, 1, 1), 1);
    EXPECT_EQ(line[0], 0x7FFF);
    EXPECT_EQ(line[kSensorLineLength - 1], 0x7FFF);
    uint32_t pixels = 0, lines = 0;
    ASSERT_EQ(ReadImageSize(0, 0, &pixels, &lines, 0), 1);
    EXPECT_EQ(pixels, 2492u);
    EXPECT_EQ(StartScanAndWait(0, 0), 1);
    CRollerCounters counters;
    ASSERT_EQ(ReadRollerCounters16(0, 0, &counters, 1), 1);
    EXPECT_EQ(counters.afterCleanRoller, 14999999u);
    EXPECT_EQ(counters.cleanCaution, 1000000u);
}

}  // namespace

namespace {

// The 0xF6, 0x1D, 0x05 bytes decode as tenths to -1.0, 2.9 and 0.5, and byte 11 gives frequency
// code 4. The block is seeded under qualifier 1, and CDB byte 3 shows that the read asked for it.
TEST_F(CommandTest, BlockValuesThatOnlyOneSideCarries) {
    // Code 29 reads its flatbed values from bytes 5-7; the block seeded for the frequency
    // qualifier that its context sends is the one read.
    Attach(29);
    context.modelCode = 29;
    Scanner().Inspect([&](auto& state) {
        return state.blocks.SetBlock(0x30, 1,
                                     {0, 0, 0, 0, 0, 0xF6, 0x1D, 0x05, 0, 0, 0, 4, 0, 0, 0, 0});
    });
    CAdjustValues values(&context);
    ASSERT_EQ(ReadAdjustValues(haId, targetId, &values, 1), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x30)[3], 1);
    EXPECT_DOUBLE_EQ(values.flatbedLength, -1.0);
    EXPECT_DOUBLE_EQ(values.flatbedHorizontalPosition, 2.9);
    EXPECT_DOUBLE_EQ(values.flatbedVerticalPosition, 0.5);
    EXPECT_EQ(values.doubleFeedFrequencyCode, 4);

    // Image code 136 is no type of the 16-byte block.
    Attach(1);
    context.modelCode = 1;
    Bytes block(16, 0);
    block[4] = 136;
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x41, 0, block); });
    CFeedTestSettings settings(&context);
    settings.imageType = 2;
    ASSERT_EQ(ReadTestModeSettings16(haId, targetId, &settings), 1);
    EXPECT_EQ(settings.imageType, 0);
}

}  // namespace
