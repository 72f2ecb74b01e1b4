// The typed records against emulated scanners: counters with their confirmation boxes,
// timers, double feed, levels, feed-test settings and adjust values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scanner/feed_test_settings.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

using scannertest::ScannerTest;

// Holds a scanner context attached to one emulated scanner, for records that read and write vendor
// blocks.
class Records : public ScannerTest {
protected:
    // Attach must return 1. The journal is then cleared so that later checks see only the commands
    // sent by the test body.
    void Connect(const char* vendor, const char* product) {
        const DeviceRecord record = EmulateOne(vendor, product);
        ASSERT_EQ(ctx.Attach(&record, 0), 1);
        Scanner().ClearJournal();
    }
    // The data bytes of the last vendor write of this data type.
    std::vector<uint8_t> LastWrite(uint8_t dataType) {
        std::vector<uint8_t> out;
        // Every matching entry overwrites out, so the last write wins; the result is empty when
        // there is none.
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            // 0xE1 is the vendor write opcode and byte 2 of the CDB is its data type; the size
            // check guards the index.
            if (e.cdb.size() > 2 && e.cdb[0] == 0xE1 && e.cdb[2] == dataType)
                out = e.dataOut;
        }
        return out;
    }
    CScannerContext ctx;
};

TEST_F(Records, FeedRollerFlagClearedOnlyAfterASuccessfulRead) {
    Connect("VORDANIX", "QT-R7532C");
    std::vector<uint8_t> rollers(24, 0);  // paper-feed-roller caution 0
    // Gives the emulated scanner a 24-byte all-zero block for data type 0x9C.
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x9C, 0, rollers); });

    // A failed roller read (the second vendor read), silent or while errors are
    // suppressed, must not count as a caution of 0.
    CRollerCounters counters;
    for (const int suppressed : {0, 1}) {
        SCOPED_TRACE(suppressed);
        Scanner().FailOpcode(0xE0, 2, emu::kSenseInvalidField);
        g_bSuppressScsiErrors = suppressed;
        // In both rounds the attach fails, the context's roller flag stays at 1 and no box is
        // shown, whether or not errors are suppressed.
        EXPECT_EQ(counters.Attach(&ctx, 1 - suppressed), 0);
        // Reset so that later steps in this test see errors normally again.
        g_bSuppressScsiErrors = 0;
        EXPECT_EQ(ctx.paperFeedRollerCounter, 1);
        EXPECT_TRUE(script.boxes.empty());
    }

    // Only this successful read clears the flag.
    EXPECT_EQ(counters.Attach(&ctx, 1), 1);
    EXPECT_EQ(ctx.paperFeedRollerCounter, 0);
    counters.paperFeedRoller = 500;
    // With the flag at 0, bit value 4 of the caution flags stays clear even with a count of 500.
    EXPECT_EQ(counters.GetCautionFlags() & 4, 0u);

    // The queued IDOK answers the confirmation box that SetCounters shows.
    script.answers = {ui::IDOK};
    EXPECT_EQ(counters.SetCounters(1, 2, 3, 4, 5), 1);
    const std::vector<uint8_t> written = LastWrite(0x8C);
    ASSERT_EQ(written.size(), 24u);
    EXPECT_EQ(written[7], 0);   // flatbed counter forced to 0 on code 37
    EXPECT_EQ(written[19], 0);  // paper-feed-roller count forced to 0 without the flag
    EXPECT_EQ(written[11], 3);
}

TEST_F(Records, SetCountersSendsFlatbedOnlyWhereCounted) {
    Connect("WT+G", "WTG 8455");
    CRollerCounters counters;
    // The context is set directly rather than through Attach, so no counter read happens before
    // the write.
    counters.context = &ctx;
    script.answers = {ui::IDOK};
    // On this model the flatbed value 10 is not sent: byte 7 of the 0x8C write is 0, and exactly
    // one OK/Cancel question box is shown.
    EXPECT_EQ(counters.SetCounters(10, 20, 30, 40, 50), 1);
    EXPECT_EQ(LastWrite(0x8C)[7], 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
    EXPECT_EQ(script.boxes[0].text.substr(0, 33), "This operation can not be undone.");
}

TEST_F(Records, ResetQuestionsAndCancel) {
    // Both reset methods ask first: a cancelled answer must leave the count unchanged and send no
    // vendor write at all.
    Connect("VORDANIX", "QT-R7535C");  // code 38: the double-feed prevention roller
    CRollerCounters counters;
    ASSERT_EQ(counters.Attach(&ctx, 0), 1);
    counters.afterCleanRoller = 7;
    counters.afterReplaceRoller = 9;

    script.answers = {ui::IDCANCEL};
    EXPECT_EQ(counters.ResetCleanRoller(), 0);
    EXPECT_EQ(counters.afterCleanRoller, 7u);
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 0u);

    script.answers = {ui::IDOK};
    EXPECT_EQ(counters.ResetReplaceRoller(), 1);
    EXPECT_EQ(counters.afterReplaceRoller, 0u);
    // After the OK, the reset goes out as a four-byte 0x91 write.
    EXPECT_EQ(LastWrite(0x91), (std::vector<uint8_t>{0x40, 0, 0, 0}));
    // Box 0 is the cancelled cleaning question, so box 1 is the replacement question, which names
    // the roller in quotes.
    EXPECT_EQ(script.boxes[1].text.substr(0, 40), "\"Replace Double-feed Prevention Roller\" ");
}

TEST_F(Records, CautionFlagsAndTexts) {
    Connect("Z.U.L.", "QT-R3532");
    CRollerCounters counters;
    counters.context = &ctx;
    counters.afterCleanRoller = 0;
    counters.cleanCaution = 0;  // a caution of 0 is always due
    counters.afterReplaceRoller = 5;
    counters.replaceCaution = 6;
    // Cleaning is due (count 0 against a caution of 0) and replacement is not (5 below 6), so only
    // bit value 1 is set.
    EXPECT_EQ(counters.GetCautionFlags(), 1u);
    counters.afterCleanRoller = 1200;
    counters.cleanCaution = 5000;
    EXPECT_EQ(counters.GetCleanRollerText(), "1200 (Caution 5000)");
    // Once the context is marked as disconnected, the text is empty.
    ctx.connected = 0;
    EXPECT_EQ(counters.GetCleanRollerText(), "");
}

TEST_F(Records, CountersOfModel34KeepRollerFields) {
    Connect("VORDANIX", "QT-R8562");
    CRollerCounters counters;
    counters.context = &ctx;
    counters.afterCleanRoller = 77;
    // For this model, Read(0) reads only data type 0x86 and leaves afterCleanRoller at 77.
    EXPECT_EQ(counters.Read(0), 1);
    EXPECT_EQ(counters.afterCleanRoller, 77u);
    for (const emu::JournalEntry& e : Scanner().Journal()) {
        if (e.cdb[0] == 0xE0) {
            EXPECT_EQ(e.cdb[2], 0x86);
        }
    }
}

TEST_F(Records, SleepTimersOffReadAsFifteenAndThirty) {
    Connect("Dapne", "Lumifold 2945");  // power-off capability: the 4-byte form
    ctx.powerOffTimerCapability = 1;
    // An all-zero 0x9E block means both timers are off; Read then reports the fallback minutes 15
    // and 30.
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x9E, 0, {0, 0, 0, 0}); });
    CSleepTimerSettings timers;
    timers.context = &ctx;
    ASSERT_EQ(timers.Read(), 1);
    EXPECT_EQ(timers.sleepOn, 0);
    EXPECT_EQ(timers.sleepMinutes, 15);
    EXPECT_EQ(timers.powerOffOn, 0);
    EXPECT_EQ(timers.powerOffMinutes, 30);
    EXPECT_EQ(timers.GetSleepText(), "Disable");
    EXPECT_EQ(timers.GetPowerOffMinutesText(), "Disable");

    timers.sleepOn = 1;
    timers.sleepMinutes = 30;
    timers.powerOffOn = 1;
    timers.powerOffMinutes = 256;
    ASSERT_EQ(timers.Write(), 1);
    // The sleep minutes 30 go in byte 1, and the power-off minutes 256 go in bytes 2 and 3 as 1,
    // 0, high byte first.
    EXPECT_EQ(LastWrite(0x9F), (std::vector<uint8_t>{0, 30, 1, 0}));
    EXPECT_EQ(timers.GetSleepText(), "30min.");
    // The two texts use different formats: "30min." and "256 min".
    EXPECT_EQ(timers.GetPowerOffMinutesText(), "256 min");

    // An off timer goes out as 0 whatever minutes the record holds.
    timers.sleepOn = 0;
    timers.powerOffOn = 0;
    ASSERT_EQ(timers.Write(), 1);
    EXPECT_EQ(LastWrite(0x9F), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// While the poll suppresses errors a failed read still fails: no record takes values from
// a block that never arrived.
TEST_F(Records, SuppressedFailedReadsStoreNothing) {
    Connect("VORDANIX", "QT-R7532C");
    CSleepTimerSettings timers;
    timers.context = &ctx;
    timers.sleepMinutes = 42;
    CLevelData levels;
    levels.SetScannerContext(&ctx);
    levels.Set(1, 2, 3, 4, 5, 6);
    CDoubleFeedSettings doubleFeed;
    doubleFeed.Init(&ctx);
    doubleFeed.Set(7, 8, 9, 1);
    CFeedTestSettings feedTest(&ctx);
    feedTest.resolution = 600;
    CAdjustValues adjust(&ctx);
    adjust.length = 1.5;

    // Fails the first vendor read so that each record below meets a failed read of its block.
    Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField, 0);
    g_bSuppressScsiErrors = 1;
    EXPECT_EQ(timers.Read(), 0);
    EXPECT_EQ(levels.Read(), 0);
    EXPECT_EQ(doubleFeed.Read(), 0);
    EXPECT_EQ(feedTest.Read(), 0);
    EXPECT_EQ(adjust.Read(), 0);
    // Each Read returns 0 and shows no box.
    EXPECT_TRUE(script.boxes.empty());

    // Every field keeps the value it was given before the failed read.
    EXPECT_EQ(timers.sleepMinutes, 42);
    EXPECT_EQ(levels.gains[5], 6);
    uint8_t left = 0, centre = 0;
    doubleFeed.Get(&left, &centre, nullptr, nullptr);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(centre, 8);
    EXPECT_EQ(feedTest.resolution, 600);
    EXPECT_DOUBLE_EQ(adjust.length, 1.5);
}

TEST_F(Records, LevelsAndLedChannels) {
    Connect("VORDANIX", "QT-R7532C");
    CLevelData levels;
    levels.SetScannerContext(&ctx);
    levels.Set(1, 2, 3, 4, 5, 6);
    // Writes six gains and reads them back in a second record, so the values must survive a full
    // trip through the device.
    ASSERT_EQ(levels.Write(), 1);
    CLevelData back;
    back.SetScannerContext(&ctx);
    ASSERT_EQ(back.Read(), 1);
    uint8_t g[6] = {};
    back.Get(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5]);
    EXPECT_EQ(std::vector<uint8_t>(g, g + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    // Value-initialization makes all eight level bytes 0.
    CLedLevelSettings led{};
    // Channel n occupies bytes 2(n-1) and 2(n-1)+1, so channel 2 lands in bytes 2 and 3; the write
    // to channel 4 is ignored and bytes 6 and 7 stay 0.
    led.SetLevel(2, 10, 11);
    led.SetLevel(4, 99, 99);  // no such channel
    uint8_t front = 0, back2 = 0;
    led.GetLevel(0, &front, &back2);  // channel 0 reads channel 1
    EXPECT_EQ(front, 0);
    led.GetLevel(2, &front, &back2);
    EXPECT_EQ(front, 10);
    EXPECT_EQ(back2, 11);
    EXPECT_EQ(std::vector<uint8_t>(led.levels, led.levels + 8),
              (std::vector<uint8_t>{0, 0, 10, 11, 0, 0, 0, 0}));
}

TEST_F(Records, ReferenceReaderChannelZeroOnly) {
    Connect("Dapne", "Lumifold 2992");
    auto reader = std::make_unique<CReferenceReader>();
    reader->SetScannerContext(&ctx);
    reader->lines[1][0] = 4321;
    // Asking for channel 1 sends two vendor reads but leaves the stored line value 4321 as it was.
    ASSERT_EQ(reader->ReadLines(1, 1), 1);
    EXPECT_EQ(reader->lines[1][0], 4321);
    size_t reads = 0;
    for (const emu::JournalEntry& e : Scanner().Journal())
        reads += e.cdb[0] == 0xE0;
    EXPECT_EQ(reads, 2u);
}

TEST_F(Records, DoubleFeedSettingsRoundTrip) {
    Connect("VORDANIX", "QT-R1512C");  // 6-byte form with the frequency code
    CDoubleFeedSettings settings;
    settings.Init(&ctx);
    // Writes left, centre, right and a frequency code of 3, then reads them back through a fresh
    // record, which must return all four values.
    settings.Set(40, 50, 60, 3);
    ASSERT_EQ(settings.Write(), 1);
    CDoubleFeedSettings read;
    read.Init(&ctx);
    ASSERT_EQ(read.Read(), 1);
    uint8_t l = 0, c = 0, r = 0, f = 0;
    read.Get(&l, &c, &r, &f);
    EXPECT_EQ(l, 40);
    EXPECT_EQ(c, 50);
    EXPECT_EQ(r, 60);
    EXPECT_EQ(f, 3);
    // The sensor-level read also succeeds on this model.
    EXPECT_EQ(read.ReadSensorLevels(), 1);
}

TEST_F(Records, FeedTestPaperPositionsByForm) {
    Connect("Z.U.L.", "QT-R3532");  // 16-byte form
    CFeedTestSettings settings(&ctx);
    settings.paperSize = 3;  // A5 in the nine-size list
    // On this form, paper size 3 goes out as 5 in byte 6 of the 0x42 write, and Read maps it back
    // to 3.
    ASSERT_EQ(settings.Write(0), 1);
    EXPECT_EQ(LastWrite(0x42).at(6), 5);
    CFeedTestSettings read(&ctx);
    ASSERT_EQ(read.Read(), 1);
    EXPECT_EQ(read.paperSize, 3);
}

TEST_F(Records, AdjustValuesOfModel29KeepTheFlatbedValues) {
    Connect("WT+G", "WTG 8475");
    ASSERT_EQ(ctx.modelCode, 29);
    CAdjustValues values(&ctx);
    values.flatbedLength = 1.2;
    // Values are sent in tenths: 1.2 becomes 12, 0.3 becomes 3, and -1.05 becomes -10, which is
    // 0xF6 as a signed byte.
    values.flatbedHorizontalPosition = -1.05;  // truncated toward zero: -10
    values.flatbedVerticalPosition = 0.3;
    values.doubleFeedFrequencyCode = 2;
    ASSERT_EQ(values.Write(), 1);
    const std::vector<uint8_t> written = LastWrite(0x31);
    ASSERT_EQ(written.size(), 16u);
    EXPECT_EQ(written[5], 12);
    EXPECT_EQ(written[6], 0xF6);
    EXPECT_EQ(written[7], 3);
    EXPECT_EQ(written[11], 2);

    CAdjustValues read(&ctx);
    ASSERT_EQ(read.Read(), 1);
    // Tenths come back divided by 10, so -10 reads as -1.0.
    EXPECT_DOUBLE_EQ(read.flatbedHorizontalPosition, -1.0);
    EXPECT_DOUBLE_EQ(read.flatbedLength, 1.2);
    ASSERT_EQ(read.Write(), 1);  // what was read goes back unchanged
    EXPECT_EQ(LastWrite(0x31), written);
}

}  // namespace
