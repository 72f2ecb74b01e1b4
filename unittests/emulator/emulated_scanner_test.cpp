/*
 * Tests one EmulatedScanner's SCSI behaviour as an initiator sees it: INQUIRY data, unit attention
 * after power-on, fixed-format sense, injected faults by command number or by opcode occurrence,
 * busy periods on time or by command count, vanishing and returning, the command journal, buffer
 * bounds and button listeners. The fixture gives each test its own virtual clock and a fresh
 * scanner, so time only moves when a test calls Advance. Commands are sent through the test
 * helpers In, NoData, ReadBlock and WriteBlock, or straight through Execute with a caller-sized
 * buffer.
 */
#include "emulator/emulated_scanner.h"

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "unittests/emulator/test_util.h"

namespace emu {
namespace {

using test::In;
using test::NoData;
using test::TestUnitReady;

// A 6-byte INQUIRY CDB; byte 4 is the allocation length, which bounds how much the scanner
// returns.
std::vector<uint8_t> Inquiry(uint8_t length) {
    return {0x12, 0, 0, 0, length, 0};
}
// REQUEST SENSE asking for the 18 bytes of fixed-format sense.
std::vector<uint8_t> RequestSense() {
    return {0x03, 0, 0, 0, 18, 0};
}

class ScannerTest : public ::testing::Test {
protected:
    // Declared before scanner_, so the virtual clock is constructed before the scanner and
    // destroyed after it.
    os::ScopedVirtualClock clock_;
    EmulatedScanner scanner_{test::Model("Dapne", "Lumifold 2992")};
};

TEST_F(ScannerTest, InquiryCarriesTypeAndPaddedIdentity) {
    const test::Result r = In(scanner_, Inquiry(96), 96);
    ASSERT_EQ(r.reply.status, kStatusGood);
    ASSERT_EQ(r.data.size(), 96u);
    // The low five bits of byte 0 are the peripheral device type; 6 is the SCSI scanner type.
    EXPECT_EQ(r.data[0] & 0x1F, 6);
    // The vendor is space-padded to 8 bytes at offset 8, the product to 16 bytes at offset 16, and
    // the revision takes the 4 bytes at offset 32.
    EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 16), "Dapne   ");
    EXPECT_EQ(std::string(r.data.begin() + 16, r.data.begin() + 32), "Lumifold 2992   ");
    EXPECT_EQ(std::string(r.data.begin() + 32, r.data.begin() + 36), "1.00");

    // The allocation length bounds the transfer.
    EXPECT_EQ(In(scanner_, Inquiry(36), 96).data.size(), 36u);
}

TEST_F(ScannerTest, UnitAttentionAfterPowerOnUntilReportedOnce) {
    scanner_.PowerOn();
    // INQUIRY answers and leaves the attention pending.
    EXPECT_EQ(In(scanner_, Inquiry(96), 96).reply.status, kStatusGood);
    test::Result r = NoData(scanner_, TestUnitReady());
    ASSERT_EQ(r.reply.status, kStatusCheckCondition);
    EXPECT_EQ(r.SenseKey(), 0x06);
    EXPECT_EQ(r.Asc(), 0x29);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusGood);

    // REQUEST SENSE reports a pending attention and clears it too.
    scanner_.PowerOn();
    r = In(scanner_, RequestSense(), 18);
    EXPECT_EQ(r.reply.status, kStatusGood);
    EXPECT_EQ(r.data[2] & 0x0F, 0x06);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusGood);
}

TEST_F(ScannerTest, ChosenSenseTravelsWithCheckConditionAndRequestSense) {
    // Fields are sense key, ASC and ASCQ. In the expected bytes, byte 0 is 0xF0 (valid bit plus
    // fixed format 0x70), byte 2 is 0x23 (ILI 0x20 with key 0x03), bytes 3 to 6 hold the
    // information 0x01020304, byte 7 is 10 (18 minus 8), and bytes 12 and 13 carry 0x80 and 0x0D.
    Sense sense{0x03, 0x80, 0x0D};
    sense.ili = true;
    sense.information = 0x01020304;
    scanner_.FailNthCommand(1, sense);
    const test::Result failed = NoData(scanner_, TestUnitReady());
    ASSERT_EQ(failed.reply.status, kStatusCheckCondition);
    const std::vector<uint8_t> expected = {0xF0, 0, 0x23, 1,    2,    3, 4, 10, 0,
                                           0,    0, 0,    0x80, 0x0D, 0, 0, 0,  0};
    EXPECT_EQ(failed.reply.sense, expected);

    // The same sense once through REQUEST SENSE, then no sense.
    EXPECT_EQ(In(scanner_, RequestSense(), 18).data, expected);
    // The chosen sense is reported once; a second REQUEST SENSE finds sense key 0.
    EXPECT_EQ(In(scanner_, RequestSense(), 18).data[2], 0);
}

TEST_F(ScannerTest, FaultsStrikeTheNthCommandAndTheNthOccurrenceOfAnOpcode) {
    // FailNthCommand counts every command, while FailOpcode starts at the second INQUIRY and
    // strikes two occurrences. Trace: command 3 (a TUR) fails by number, and INQUIRYs 2 and 3
    // (commands 4 and 5) fail by opcode, but the fourth INQUIRY passes.
    scanner_.FailNthCommand(3, kSenseNotReady);
    scanner_.FailOpcode(0x12, 2, kSenseInvalidField, 2);
    std::vector<uint8_t> statuses;
    // TUR, INQUIRY, TUR (3rd command), INQUIRY (2nd), INQUIRY (3rd), INQUIRY (4th)
    for (int i = 0; i < 6; ++i) {
        const auto cdb = i == 0 || i == 2 ? TestUnitReady() : Inquiry(96);
        statuses.push_back(In(scanner_, cdb, 96).reply.status);
    }
    const std::vector<uint8_t> expected = {kStatusGood,           kStatusGood,
                                           kStatusCheckCondition, kStatusCheckCondition,
                                           kStatusCheckCondition, kStatusGood};
    EXPECT_EQ(statuses, expected);
}

TEST_F(ScannerTest, FaultWithCountZeroStrikesEveryMatchFromThere) {
    // A count of 0 strikes the first TUR and every later one, leaves other opcodes alone, and
    // stays in force until ClearFaults.
    scanner_.FailOpcode(0x00, 1, kSenseNotReady, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusCheckCondition);
    }
    EXPECT_EQ(In(scanner_, Inquiry(96), 96).reply.status, kStatusGood);
    scanner_.ClearFaults();
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusGood);
}

TEST_F(ScannerTest, BusyForAWhileOnTheProgramClock) {
    scanner_.SetBusyFor(500);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusBusy);
    // Busy lasts while less than 500 ms have passed: 499 ms is still busy, and the 500th
    // millisecond answers good.
    clock_->Advance(499);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusBusy);
    clock_->Advance(1);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusGood);

    // This busy form counts commands, not time: exactly two commands answer busy with the clock
    // standing still.
    scanner_.SetBusyCommands(2);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusBusy);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusBusy);
    EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusGood);
}

TEST_F(ScannerTest, VanishAndReturn) {
    EXPECT_TRUE(scanner_.Present());
    scanner_.SetPresent(false);
    EXPECT_FALSE(scanner_.Present());
    scanner_.SetPresent(true);
    EXPECT_TRUE(scanner_.Present());
    EXPECT_EQ(In(scanner_, Inquiry(96), 96).reply.status, kStatusGood);
}

// A scanner that vanished was switched off: it returns without its test mode, with what it
// keeps in flash and EEPROM, and as a new device (no unit attention).
TEST_F(ScannerTest, AReturningScannerComesBackAsAfterPowerOn) {
    enum class Away { SetAbsent, VanishingCommand };
    for (Away away : {Away::SetAbsent, Away::VanishingCommand}) {
        SCOPED_TRACE(static_cast<int>(away));
        // The 0xA4 write is what later shows as shadingSource 1, proving that the setting outlives
        // the power cycle.
        ASSERT_EQ(test::WriteBlock(scanner_, 0xA4, {1}).reply.status, kStatusGood);
        ASSERT_EQ(test::WriteBlock(scanner_, 0x45, {0x81, 0}).reply.status, kStatusGood);
        ASSERT_TRUE(
            scanner_.Inspect([](const ScannerState& s) { return s.Summary(); }).testModeRunning);
        const uint32_t returns = scanner_.Returns();
        if (away == Away::SetAbsent) {
            scanner_.SetPresent(false);
        } else {
            // VanishAt(1) makes the next command fail with check condition and leaves the scanner
            // absent.
            scanner_.VanishAt(1);
            EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusCheckCondition);
            EXPECT_FALSE(scanner_.Present());
        }
        EXPECT_EQ(scanner_.Returns(), returns) << "gone is not back";
        scanner_.SetPresent(true);
        scanner_.SetPresent(true);  // already back: no second power cycle
        EXPECT_EQ(scanner_.Returns(), returns + 1);
        const StateSummary after =
            scanner_.Inspect([](const ScannerState& s) { return s.Summary(); });
        EXPECT_FALSE(after.testModeRunning);
        EXPECT_EQ(after.shadingSource, 1) << "settings survive the power cycle";
        // A returning scanner counts as a new device, so no unit attention is pending.
        EXPECT_EQ(NoData(scanner_, TestUnitReady()).reply.status, kStatusGood);
        // Faults are cleared before the next pass so it starts with only its own setup.
        scanner_.ClearFaults();
    }
}

TEST_F(ScannerTest, JournalKeepsEveryCommandWithItsDataAndAnswer) {
    NoData(scanner_, TestUnitReady());
    test::WriteBlock(scanner_, 0xA1, {0, 0});
    // The read of an unknown block type still enters the journal, with check condition and sense
    // ASC 0x24.
    test::ReadBlock(scanner_, 0x77, 4);  // no such block

    const std::vector<JournalEntry> journal = scanner_.Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].cdb, TestUnitReady());
    EXPECT_EQ(journal[1].cdb, test::Cdb10(0xE1, 0xA1, 0, 2));
    EXPECT_EQ(journal[1].direction, DataDirection::Out);
    EXPECT_EQ(journal[1].dataOut, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(journal[1].transferred, 2u);
    EXPECT_EQ(journal[2].status, kStatusCheckCondition);
    ASSERT_TRUE(journal[2].sense.has_value());
    EXPECT_EQ(journal[2].sense->asc, 0x24);
    // CountOpcode counts the single block write, whose CDB begins with 0xE1.
    EXPECT_EQ(scanner_.CountOpcode(0xE1), 1u);
    scanner_.ClearJournal();
    EXPECT_TRUE(scanner_.Journal().empty());
}

TEST_F(ScannerTest, JournalKeepsTheLatestCommandsAndCountsTheRest) {
    // With a limit of 2, four commands keep only the last two (the 0xE0 read and the 0xE1 write)
    // and count the two TURs as dropped.
    scanner_.SetJournalLimit(2);
    NoData(scanner_, TestUnitReady());
    NoData(scanner_, TestUnitReady());
    test::ReadBlock(scanner_, 0x01, 12);
    test::WriteBlock(scanner_, 0xA1, {0, 0});

    const std::vector<JournalEntry> journal = scanner_.Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].cdb[0], 0xE0);
    EXPECT_EQ(journal[1].cdb[0], 0xE1);
    EXPECT_EQ(scanner_.JournalDropped(), 2u);
    // The counts by opcode still cover the commands the journal let go.
    EXPECT_EQ(scanner_.CountOpcode(0x00), 2u);
    // ClearJournal also resets the dropped count and the per-opcode counts.
    scanner_.ClearJournal();
    EXPECT_EQ(scanner_.JournalDropped(), 0u);
    EXPECT_EQ(scanner_.CountOpcode(0x00), 0u);
}

TEST_F(ScannerTest, NeverWritesPastTheInitiatorsBuffer) {
    // The CDB asks for 130 bytes of SPD, the buffer holds 10.
    std::vector<uint8_t> buffer(12, 0xCC);
    // The span exposes only the first 10 of the 12 bytes, so the transfer stops at 10 and the two
    // 0xCC bytes past it must stay untouched.
    const ScsiReply reply = scanner_.Execute(test::Cdb10(0xE0, 0xA3, 0, 130), DataDirection::In,
                                             std::span<uint8_t>(buffer).first(10));
    EXPECT_EQ(reply.transferred, 10u);
    EXPECT_EQ(buffer[10], 0xCC);
    EXPECT_EQ(buffer[11], 0xCC);
}

TEST_F(ScannerTest, ButtonPressReachesTheListener) {
    std::vector<uint32_t> pressed;
    // The listener receives each pressed button in press order.
    scanner_.SetButtonListener([&](uint32_t button) { pressed.push_back(button); });
    scanner_.PressButton(2);
    scanner_.PressButton(6);
    EXPECT_EQ(pressed, (std::vector<uint32_t>{2, 6}));
}

}  // namespace
}  // namespace emu
