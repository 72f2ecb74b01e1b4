// The flash ROM: programming and erasing, the journal of writes, and faults at the Nth
// write that refuse it or tear it after k bytes.
#include "emulator/flash_memory.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "emulator/emulated_scanner.h"
#include "unittests/emulator/test_util.h"

namespace emu {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case compares c.contents.size() bytes from here, so the trailing 0xFF entries show that a
// write stopped where it should and touched nothing past its end.
constexpr uint32_t kAt = 0x1000;  // an erased stretch of the user area

// One flash-programming command; refused holds the sense key and ASC the command must fail with,
// and an empty one expects GOOD status.
struct Step {
    uint32_t address;
    Bytes bytes;
    std::optional<Sense> refused;  // none: GOOD status
};

// One expected journal entry; the size of before is also the expected length (checked below), and
// written is how many bytes actually landed.
struct Written {
    uint64_t order;
    uint32_t address;
    Bytes before;
    FlashResult result;
    uint32_t written;
};

// The fault, if any, is armed before the first step, so its write count starts with the case's
// first write.
struct FlashCase {
    const char* name;
    std::optional<FlashFault> fault;
    std::vector<Step> steps;
    Bytes contents;  // the flash from kAt afterwards
    std::vector<Written> journal;
};

// Flash writes sent as vendor commands (0xE1, data type 0xA9).
void Program(EmulatedScanner& scanner, const Step& step) {
    // The transfer length is the size of the data; PutBe24 then puts step.address at offset 3 of
    // the CDB.
    std::vector<uint8_t> cdb = test::Cdb10(0xE1, 0xA9, 0, static_cast<uint32_t>(step.bytes.size()));
    PutBe24(cdb, 3, step.address);
    const test::Result r = test::Out(scanner, cdb, step.bytes);
    // With no expected refusal only the status is checked; a refusal must also carry the expected
    // sense key and ASC.
    if (!step.refused) {
        EXPECT_EQ(r.reply.status, kStatusGood);
        return;
    }
    EXPECT_EQ(r.reply.status, kStatusCheckCondition);
    EXPECT_EQ(r.SenseKey(), step.refused->key);
    EXPECT_EQ(r.Asc(), step.refused->asc);
}

// For example, "torn after 3 bytes at the 2nd write": the first write leaves 1 to 5 at kAt, and
// the torn second lands only 9, 9, 9, giving 9, 9, 9, 4, 5 with before = 1 to 5 and written = 3.
// In the last case, the write at 0x1FFFFF is rejected with an invalid field and never journalled,
// so the fault for write 1 falls on the kAt write.
TEST(FlashMemoryTest, WritesJournalAndFaultsAsDescribed) {
    const Bytes kErased4(4, 0xFF);
    const FlashCase cases[] = {
        {"a write lands",
         std::nullopt,
         {{kAt, {1, 2, 3, 4}, std::nullopt}},
         {1, 2, 3, 4, 0xFF, 0xFF},
         {{1, kAt, kErased4, FlashResult::Done, 4}}},
        {"a later write replaces what it covers",
         std::nullopt,
         {{kAt, {1, 2, 3, 4}, std::nullopt}, {kAt + 2, {9, 9}, std::nullopt}},
         {1, 2, 9, 9, 0xFF, 0xFF},
         {{1, kAt, kErased4, FlashResult::Done, 4}, {2, kAt + 2, {3, 4}, FlashResult::Done, 2}}},
        {"refused at the 2nd write: nothing of it lands, the 3rd does",
         FlashFault{2, FlashResult::Refused, 0},
         {{kAt, {1, 2, 3, 4}, std::nullopt},
          {kAt + 2, {9, 9}, kSenseWriteError},
          {kAt + 4, {7}, std::nullopt}},
         {1, 2, 3, 4, 7, 0xFF},
         {{1, kAt, kErased4, FlashResult::Done, 4},
          {2, kAt + 2, {3, 4}, FlashResult::Refused, 0},
          {3, kAt + 4, {0xFF}, FlashResult::Done, 1}}},
        {"torn after 1 byte at the 1st write",
         FlashFault{1, FlashResult::Torn, 1},
         {{kAt, {1, 2, 3, 4}, kSenseWriteError}},
         {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {{1, kAt, kErased4, FlashResult::Torn, 1}}},
        {"torn after 3 bytes at the 2nd write, over earlier data",
         FlashFault{2, FlashResult::Torn, 3},
         {{kAt, {1, 2, 3, 4, 5}, std::nullopt}, {kAt, {9, 9, 9, 9, 9}, kSenseWriteError}},
         {9, 9, 9, 4, 5, 0xFF},
         {{1, kAt, Bytes(5, 0xFF), FlashResult::Done, 5},
          {2, kAt, {1, 2, 3, 4, 5}, FlashResult::Torn, 3}}},
        {"torn after more bytes than it has: all land, still reported torn",
         FlashFault{1, FlashResult::Torn, 9},
         {{kAt, {1, 2}, kSenseWriteError}},
         {1, 2, 0xFF, 0xFF, 0xFF, 0xFF},
         {{1, kAt, {0xFF, 0xFF}, FlashResult::Torn, 2}}},
        {"past the end: refused before it is a write, the fault waits for the next",
         FlashFault{1, FlashResult::Refused, 0},
         {{0x1FFFFF, {1, 2}, kSenseInvalidField}, {kAt, {5}, kSenseWriteError}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {{1, kAt, {0xFF}, FlashResult::Refused, 0}}},
    };
    // Each case gets a new scanner, so no fault, journal entry or byte carries from one case to
    // the next.
    for (const FlashCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2992"));
        if (c.fault) {
            scanner.Inspect([&](ScannerState& state) { state.flash.AddFault(*c.fault); });
        }
        for (const Step& step : c.steps) {
            Program(scanner, step);
        }
        // The flash slice and the journal entries are copied out inside Inspect, so they are
        // compared after it returns.
        const auto [contents, journal] = scanner.Inspect([&](const ScannerState& state) {
            const std::span<const uint8_t> flash = state.flash.Contents();
            return std::pair(Bytes(flash.begin() + kAt, flash.begin() + kAt + c.contents.size()),
                             state.flash.Journal().Entries());
        });
        EXPECT_EQ(contents, c.contents);
        // ASSERT, not EXPECT, so the loop below never indexes past either journal.
        ASSERT_EQ(journal.size(), c.journal.size());
        for (size_t i = 0; i < journal.size(); ++i) {
            SCOPED_TRACE(i);
            const FlashWrite& entry = journal[i];
            const Written& expected = c.journal[i];
            EXPECT_EQ(entry.order, expected.order);
            // Every write in these cases is a program command, so no case lists the operation.
            EXPECT_EQ(entry.operation, FlashOperation::Program);
            EXPECT_EQ(entry.address, expected.address);
            EXPECT_EQ(entry.length, expected.before.size());
            EXPECT_EQ(entry.before, expected.before);
            EXPECT_EQ(entry.result, expected.result);
            EXPECT_EQ(entry.written, expected.written);
        }
    }
}

TEST(FlashMemoryTest, EraseSetsTheSectorAndIsAWrite) {
    // Three sectors with the other two layout fields zero.
    FlashMemory flash(FlashLayout{3 * kFlashSectorSize, 0, 0});
    ASSERT_EQ(flash.SectorCount(), 3u);
    // The four bytes straddle the sector boundary: 1 and 2 end sector 0, while 3 and 4 begin
    // sector 1.
    ASSERT_EQ(flash.Program(kFlashSectorSize - 2, Bytes{1, 2, 3, 4}), FlashResult::Done);
    ASSERT_EQ(flash.Erase(0), FlashResult::Done);
    // Only sector 0 is erased; the bytes that spilled into sector 1 stay.
    const std::span<const uint8_t> bytes = flash.Contents();
    EXPECT_EQ(Bytes(bytes.begin() + kFlashSectorSize - 2, bytes.begin() + kFlashSectorSize + 2),
              (Bytes{0xFF, 0xFF, 3, 4}));
    const std::vector<FlashWrite> journal = flash.Journal().Entries();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].operation, FlashOperation::Erase);
    EXPECT_EQ(journal[1].order, 2u);
    EXPECT_EQ(journal[1].address, 0u);
    EXPECT_EQ(journal[1].length, kFlashSectorSize);
    // before holds the sector as it was before the erase, so its last byte is the 2 programmed
    // above.
    EXPECT_EQ(journal[1].before[kFlashSectorSize - 1], 2);

    // A torn erase clears only its first bytes; a sector past the end is no write.
    flash.Program(0, Bytes{1, 2, 3, 4});
    // The erase is the first write after this fault is added, and it is the one torn after 2
    // bytes.
    flash.AddFault(FlashFault{1, FlashResult::Torn, 2});
    EXPECT_EQ(flash.Erase(0), FlashResult::Torn);
    EXPECT_EQ(Bytes(flash.Contents().begin(), flash.Contents().begin() + 4),
              (Bytes{0xFF, 0xFF, 3, 4}));
    // Sectors are 0 to 2, so sector 3 is past the end and is refused without a journal entry.
    EXPECT_EQ(flash.Erase(3), FlashResult::Refused);
    // Program, erase, program and torn erase: the refused erase adds nothing.
    EXPECT_EQ(flash.Journal().Size(), 4u);
}

TEST(FlashMemoryTest, JournalKeepsTheLatestWrites) {
    FlashMemory flash(FlashLayout{kFlashSectorSize, 0, 0});
    // With room for two entries, the five programs below keep only orders 4 and 5 and count 3 as
    // dropped.
    flash.SetJournalLimit(2);
    for (uint8_t i = 0; i < 5; ++i) {
        flash.Program(i, Bytes{i});
    }
    const std::vector<FlashWrite> journal = flash.Journal().Entries();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].order, 4u);
    EXPECT_EQ(journal[1].order, 5u);
    EXPECT_EQ(flash.Journal().Dropped(), 3u);
}

}  // namespace
}  // namespace emu
