// Data blocks: the length of each block per model family, what a read returns after a
// write, counters, flash, memory, test modes and the status sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "emulator/emulated_scanner.h"
#include "emulator/sensors.h"
#include "emulator/shading_area.h"
#include "platform/os/clock.h"
#include "unittests/emulator/test_util.h"

namespace emu {
namespace {

using test::Cdb10;
using test::ReadBlock;
using test::WriteBlock;

using Bytes = std::vector<uint8_t>;

// One row of the length table: a model code, a block type and the byte count a 64-byte read must
// return; 64 exceeds every expected length, so the size seen is the block's own.
struct LengthCase {
    uint8_t model;
    uint8_t type;
    size_t expected;  // 0: the model has no such block
};

TEST(BlockLayoutTest, EachFamilyAnswersItsOwnBlockLength) {
    // The same type answers differently per family: type 0x86 gives 20 bytes on code 32 and 14 on
    // code 21, and type 0x9C gives 24 on code 40 and 16 on code 21 but is refused on code 33.
    const LengthCase cases[] = {
        {32, 0x86, 20}, {21, 0x86, 14}, {40, 0x9C, 24}, {21, 0x9C, 16}, {33, 0x9C, 0},
        {32, 0x30, 12}, {21, 0x30, 16}, {22, 0x30, 16}, {1, 0x30, 8},   {41, 0x30, 12},
        {21, 0x83, 28}, {32, 0x83, 24}, {41, 0x81, 16}, {1, 0x81, 4},   {41, 0x41, 18},
        {1, 0x41, 16},  {13, 0x47, 6},  {17, 0x47, 4},  {32, 0x47, 2},  {21, 0xAA, 4},
        {37, 0xAA, 2},  {41, 0xAA, 0},  {42, 0x51, 2},  {41, 0x51, 0},  {32, 0x33, 36},
        {41, 0x33, 18}, {23, 0x43, 12}, {32, 0x43, 8},  {23, 0x49, 6},  {32, 0x49, 2},
    };
    for (const LengthCase& c : cases) {
        // A fresh scanner per row, so no earlier row's reads can affect the length seen.
        EmulatedScanner scanner(test::ModelByCode(c.model));
        const test::Result r = ReadBlock(scanner, c.type, 64);
        SCOPED_TRACE(testing::Message()
                     << "model " << int(c.model) << " type 0x" << std::hex << int(c.type));
        // A missing type answers check condition with sense key 0x05 and ASC 0x24 and is given no
        // length to compare.
        if (c.expected == 0) {
            EXPECT_EQ(r.reply.status, kStatusCheckCondition);
            EXPECT_EQ(r.SenseKey(), 0x05);
            EXPECT_EQ(r.Asc(), 0x24);
        } else {
            EXPECT_EQ(r.reply.status, kStatusGood);
            EXPECT_EQ(r.data.size(), c.expected);
        }
    }
}

// A write of one type followed by a read of the same or another type; the read's allocation is
// read.size(), so only those leading bytes are compared.
struct RoundTrip {
    const char* name;
    uint8_t model;
    uint8_t writeType;
    Bytes written;
    uint8_t readType;
    Bytes read;  // the read's first bytes
};

TEST(BlockStateTest, AReadReturnsWhatTheWriteStored) {
    // Most rows read back through the type one below the write type (0x9F to 0x9E, 0x93 to 0x92,
    // 0x44 to 0x43, 0x48 to 0x47, 0x31 to 0x30). The exceptions: {0, 2} written to 0x8A on code 32
    // reads back {0, 0}, sub-code 5 written to 0xA2 on code 25 reads back 16 in byte 0, and the
    // 8-byte feed-speed and bent-paper writes are compared on their first 2 and 6 bytes.
    const RoundTrip cases[] = {
        {"power-off 256 minutes", 40, 0x9F, {0, 20, 0x01, 0x00}, 0x9E, {0, 20, 0x01, 0x00}},
        {"USB ID", 41, 0x93, Bytes{'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x92,
         Bytes{'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"gains", 32, 0x44, {0xC8, 0, 0, 0, 0x96, 0, 0, 0}, 0x43, {0xC8, 0, 0, 0, 0x96, 0, 0, 0}},
        {"double feed with frequency",
         13,
         0x48,
         {10, 20, 30, 2, 0, 0},
         0x47,
         {10, 20, 30, 2, 0, 0}},
        {"adjust values",
         40,
         0x31,
         {0xF6, 29, 0, 0, 0, 0, 0, 0, 0x90, 0, 0, 0},
         0x30,
         {0xF6, 29, 0, 0, 0, 0, 0, 0, 0x90, 0, 0, 0}},
        {"buzzer", 32, 0xA1, {0, 0}, 0xA1, {0, 0}},
        {"paper-detect size by EEPROM command", 32, 0x8A, {0, 2}, 0x8A, {0, 0}},
        {"compatible mode keeps the real sub-code", 25, 0xA2, {0, 5}, 0xA2, {16, 5}},
        {"feed speed", 21, 0xA7, {0, 3, 0, 0, 0, 0, 0, 0}, 0xA7, {0, 3}},
        {"bent-paper levels", 22, 0x4C, {1, 2, 3, 4, 5, 6, 0, 0}, 0x4C, {1, 2, 3, 4, 5, 6}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedScanner scanner(test::ModelByCode(c.model));
        // ASSERT returns from the whole test, so a refused write skips every later row.
        ASSERT_EQ(WriteBlock(scanner, c.writeType, c.written).reply.status, kStatusGood);
        const test::Result r = ReadBlock(scanner, c.readType, static_cast<uint32_t>(c.read.size()));
        EXPECT_EQ(r.data, c.read);
    }
}

TEST(BlockStateTest, OnlyTheMemoryModuleBlockIsKeptPerQualifier) {
    // Code 13 reads its adjust values with the frequency flag in CDB byte 3.
    EmulatedScanner scanner(test::ModelByCode(13));
    const Bytes adjust = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    scanner.Inspect([&](auto& state) { return state.blocks.SetBlock(0x30, 1, adjust); });
    // The fourth argument is the qualifier; the 0x30 block set under qualifier 1 reads the same
    // under 1 and 0.
    EXPECT_EQ(ReadBlock(scanner, 0x30, 16, 1).data, adjust);
    EXPECT_EQ(ReadBlock(scanner, 0x30, 16, 0).data, adjust);
    // The store itself holds the block under qualifier 0, so the qualifier does not key this type.
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.blocks.Block(0x30, 0); }), adjust);
    // The front and the back board each have their memory module.
    scanner.Inspect(
        [&](auto& state) { return state.blocks.SetBlock(0xA3, 0x80, Bytes(130, 0xBB)); });
    EXPECT_EQ(ReadBlock(scanner, 0xA3, 130, 0x80).data, Bytes(130, 0xBB));
    // Qualifier 0 does not see the 130 bytes set under 0x80, so the two boards keep separate
    // contents.
    EXPECT_NE(ReadBlock(scanner, 0xA3, 130, 0).data, Bytes(130, 0xBB));
}

TEST(BlockStateTest, TestModeSettingsDropTheStartByte) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2945"));
    Bytes block(18, 0);
    // 0x80 in byte 0 marks the write; the read of 0x41 returns the same 18 bytes with byte 0
    // cleared, while bytes 1 and 6 keep 3 and 13.
    block[0] = 0x80;
    block[1] = 3;
    block[6] = 13;
    ASSERT_EQ(WriteBlock(scanner, 0x42, block).reply.status, kStatusGood);
    block[0] = 0;
    EXPECT_EQ(ReadBlock(scanner, 0x41, 18).data, block);
}

TEST(BlockStateTest, WritesLongerThanTheBlockOrOfUnknownTypesAreRefused) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 142"));
    // The 0xA1 block is 2 bytes on this model, so a 3-byte write is refused with ASC 0x1A.
    test::Result r = WriteBlock(scanner, 0xA1, {0, 0, 0});
    EXPECT_EQ(r.reply.status, kStatusCheckCondition);
    EXPECT_EQ(r.Asc(), 0x1A);
    // Type 0x77 is unknown: ASC 0x24, the same as a read of a missing type.
    r = WriteBlock(scanner, 0x77, {0, 0});
    EXPECT_EQ(r.Asc(), 0x24);
    EXPECT_EQ(ReadBlock(scanner, 0xA1, 2).data, (Bytes{1, 0}));  // unchanged
}

TEST(CounterTest, WriteResetAndCautionsShowInTheCounterBlocks) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 142"));  // 20-byte counters
    // 24 bytes hold five big-endian counters at offsets 0 to 16 followed by four zero bytes.
    Bytes counters(24, 0);
    PutBe32(counters, 0, 1000);
    PutBe32(counters, 4, 200);
    PutBe32(counters, 8, 30);
    PutBe32(counters, 12, 40);
    PutBe32(counters, 16, 50);
    ASSERT_EQ(WriteBlock(scanner, 0x8C, counters).reply.status, kStatusGood);
    // Two big-endian words, 100 and 0x00000100 = 256, which read back at roller offsets 8 and 12.
    ASSERT_EQ(WriteBlock(scanner, 0x9D, {0, 0, 0, 100, 0, 0, 1, 0}).reply.status, kStatusGood);
    // 0x80 in byte 0 resets the counter at roller offset 0, while the counter at offset 4 keeps
    // 40.
    ASSERT_EQ(WriteBlock(scanner, 0x91, {0x80, 0, 0, 0}).reply.status, kStatusGood);

    // The system block lays the counters out differently from the write: the word written at
    // offset 4 (200) reads at offset 16.
    const Bytes system = ReadBlock(scanner, 0x86, 20).data;
    EXPECT_EQ(GetBe32(system, 0), 1000u);
    EXPECT_EQ(GetBe32(system, 16), 200u);
    const Bytes rollers = ReadBlock(scanner, 0x9C, 16).data;
    EXPECT_EQ(GetBe32(rollers, 0), 0u);  // reset
    EXPECT_EQ(GetBe32(rollers, 4), 40u);
    EXPECT_EQ(GetBe32(rollers, 8), 100u);
    EXPECT_EQ(GetBe32(rollers, 12), 256u);
}

TEST(CounterTest, PaperFeedRollerOnlyInTheLongForm) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2992"));
    // Three cautions, 1, 2 and 3; the long 24-byte roller block shows the third at offset 20.
    ASSERT_EQ(WriteBlock(scanner, 0x9D, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}).reply.status,
              kStatusGood);
    // 0x20 resets the counter at offset 16, which only the 24-byte form of 0x9C has.
    ASSERT_EQ(WriteBlock(scanner, 0x91, {0x20, 0, 0, 0}).reply.status, kStatusGood);
    const Bytes rollers = ReadBlock(scanner, 0x9C, 24).data;
    ASSERT_EQ(rollers.size(), 24u);
    EXPECT_EQ(GetBe32(rollers, 16), 0u);
    EXPECT_EQ(GetBe32(rollers, 20), 3u);
}

// The EEPROM command's operations as the scanner's settings, counters and USB ID show them.
TEST(EepromCommandTest, ShipmentRestoresTheSettingsAndRefreshAlsoErasesTheCounters) {
    struct Case {
        const char* name;
        uint8_t operation;
        bool erases;  // counters, cautions and the USB ID too
    };
    // 0x00 runs the shipment operation and 0xFF the refresh, both written as byte 1 of the 0x8A
    // block that also holds the paper-detect size.
    for (const Case& c : {Case{"shipment", 0x00, false}, Case{"refresh", 0xFF, true}}) {
        SCOPED_TRACE(c.name);
        EmulatedScanner scanner(test::Model("Dapne", "Lumifold 142"));           // model code 32
        ASSERT_EQ(WriteBlock(scanner, 0xA1, {0, 0}).reply.status, kStatusGood);  // buzzer off
        ASSERT_EQ(WriteBlock(scanner, 0x8A, {0, 2}).reply.status, kStatusGood);  // Letter
        ASSERT_EQ(WriteBlock(scanner, 0xA2, {0, 5}).reply.status, kStatusGood);  // posing
        ASSERT_EQ(WriteBlock(scanner, 0x9F, {1, 60, 0, 0}).reply.status, kStatusGood);
        ASSERT_EQ(WriteBlock(scanner, 0xA7, {0, 3, 0, 0, 0, 0, 0, 0}).reply.status, kStatusGood);
        // Snapshots taken after the setting writes, so the shipment case can show the counters
        // unchanged by the operation.
        const Bytes systemBefore = ReadBlock(scanner, 0x86, 20).data;
        const Bytes rollersBefore = ReadBlock(scanner, 0x9C, 16).data;

        // Writing {0, op} to 0x8A runs the operation instead of storing a size; 0x8A then reads
        // {1, 0}, not the {0, 2} written above.
        ASSERT_EQ(WriteBlock(scanner, 0x8A, {0, c.operation}).reply.status, kStatusGood);
        EXPECT_EQ(ReadBlock(scanner, 0xA1, 2).data, (Bytes{1, 0}));
        EXPECT_EQ(ReadBlock(scanner, 0x8A, 2).data, (Bytes{1, 0}));
        EXPECT_EQ(ReadBlock(scanner, 0xA2, 2).data, (Bytes{0, 0}));
        // 0x9F took {1, 60, 0, 0}; after either operation 0x9E reads {0, 15, 0, 0}.
        EXPECT_EQ(ReadBlock(scanner, 0x9E, 4).data, (Bytes{0, 15, 0, 0}));
        // The feed speed is no shipment setting; the refresh restores it too (800, the top).
        EXPECT_EQ(ReadBlock(scanner, 0xA7, 2).data, c.erases ? (Bytes{0x03, 0x20}) : (Bytes{0, 3}));
        const Bytes system = ReadBlock(scanner, 0x86, 20).data;
        const Bytes rollers = ReadBlock(scanner, 0x9C, 16).data;
        const Bytes usbId = ReadBlock(scanner, 0x92, 16).data;
        if (c.erases) {
            EXPECT_EQ(system, Bytes(20, 0));
            EXPECT_EQ(rollers, Bytes(16, 0));
            EXPECT_EQ(usbId, Bytes(16, 0));
        } else {
            EXPECT_EQ(system, systemBefore);
            EXPECT_EQ(rollers, rollersBefore);
            // The shipment keeps the USB ID, which on this scanner, never written, begins with
            // '0'.
            EXPECT_EQ(usbId[0], '0');
        }
    }
}

TEST(PresetTest, StatesTheDefaultsDoNotGive) {
    EmulatedScanner scanner(test::Model("NORELLIA", "HK-3555"));
    scanner.Inspect([](ScannerState& s) {
        // Presets reach states a fresh scanner lacks: PresetNoUsbId makes 0x92 read 16 zero bytes.
        s.blocks.PresetNoUsbId();
        s.blocks.PresetTimerCapabilities(true, true);
        s.blocks.PresetFrontImprinter(true, "B.20");
        return 0;
    });
    EXPECT_EQ(ReadBlock(scanner, 0x92, 16).data, Bytes(16, 0));
    const Bytes configuration = test::In(scanner, Cdb10(0x28, 0x93, 0, 32), 32).data;
    ASSERT_EQ(configuration.size(), 32u);
    EXPECT_EQ(configuration[0] & 0x02, 0x02);
    // The two low bits of byte 24 follow the timer capabilities: (true, true) sets both, and
    // (false, true) later leaves only 0x02.
    EXPECT_EQ(configuration[24] & 0x03, 0x03);
    const Bytes firmware = ReadBlock(scanner, 0x83, 24).data;
    // The imprinter version string takes bytes 4 to 7 of the 0x83 block.
    EXPECT_EQ(std::string(firmware.begin() + 4, firmware.begin() + 8), "B.20");
    scanner.Inspect([](ScannerState& s) {
        s.blocks.PresetTimerCapabilities(false, true);
        s.blocks.PresetFrontImprinter(false, "");
        return 0;
    });
    const Bytes after = test::In(scanner, Cdb10(0x28, 0x93, 0, 32), 32).data;
    EXPECT_EQ(after[0] & 0x02, 0);
    EXPECT_EQ(after[24] & 0x03, 0x02);

    EmulatedScanner flags(test::ModelByCode(21));  // the 4-byte special-function block
    flags.Inspect([](ScannerState& s) {
        s.blocks.PresetSpecialFunctionBits(0xA0);
        return 0;
    });
    // The preset value fills byte 0; bytes 1 and 2 stay 0 and byte 3 reads 0x3F.
    EXPECT_EQ(ReadBlock(flags, 0xAA, 4).data, (Bytes{0xA0, 0, 0, 0x3F}));
}

TEST(FlashTest, ShadingAreaAndWritesReadBack) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2992"));  // area at 0x1B0000
    auto readPiece = [&](uint32_t address, uint32_t length) {
        // A 24-bit big-endian flash address overwrites bytes 3 to 5 of the 0xE0 type-0x96 CDB.
        std::vector<uint8_t> cdb = Cdb10(0xE0, 0x96, 0, length);
        PutBe24(cdb, 3, address);
        return test::In(scanner, cdb, length);
    };
    // This family's flash is read in 256-byte pieces: the first `length` bytes of one.
    auto read = [&](uint32_t address, uint32_t length) {
        // Always asks for a full 256-byte piece, then trims, because readPiece with any other
        // length is refused.
        test::Result r = readPiece(address, 256);
        // min keeps resize from padding a short or empty reply with zero bytes.
        r.data.resize(std::min<size_t>(r.data.size(), length));
        return r;
    };
    // Word 0 of the factory 300 dpi front array R: pixels 0, 864 and 1728.
    const uint32_t word = FlatShadingValue10(0, 0, 0) | FlatShadingValue10(0, 0, 864) << 10 |
                          FlatShadingValue10(0, 0, 1728) << 20;
    // The flash stores the word low byte first.
    EXPECT_EQ(read(0x1B0000, 4).data,
              (Bytes{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                     static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)}));
    // The parameter area starts with the partner product's record version.
    EXPECT_EQ(read(0x1BF400, 2).data, (Bytes{0x00, kPartnerShadingVersion}));
    EXPECT_EQ(read(0x1D0000, 2).data, (Bytes{0xFF, 0xFF}));  // user half erased

    Bytes written(256);
    // Bytes 0 to 255 in order, so any shift or truncation of the written piece shows.
    for (size_t i = 0; i < written.size(); ++i) {
        written[i] = static_cast<uint8_t>(i);
    }
    // The write uses opcode 0xE1 with type 0xA9 and the same 24-bit address in bytes 3 to 5 as the
    // read.
    std::vector<uint8_t> cdb = Cdb10(0xE1, 0xA9, 0, 256);
    PutBe24(cdb, 3, 0x1D0000);
    ASSERT_EQ(test::Out(scanner, cdb, written).reply.status, kStatusGood);
    EXPECT_EQ(read(0x1D0000, 256).data, written);

    // Past the end of the flash, or of another length than the piece: refused, nothing
    // copied.
    for (const auto& [address, length] :
         {std::pair{0x1FFF80u, 256u}, std::pair{0x1B0000u, 4u}, std::pair{0x1B0000u, 0x20000u}}) {
        // The three rows: 0x1FFF80 plus 256 reaches 0x200080, past the end; 4 bytes is not the
        // piece length; 0x20000 is far longer than a piece.
        const test::Result refused = readPiece(address, length);
        EXPECT_EQ(refused.reply.status, kStatusCheckCondition) << address << " " << length;
        EXPECT_TRUE(refused.data.empty());
    }
}

TEST(MemoryTest, WritesReadBackPerBoard) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 9100"));
    // Memory CDB: opcode, board flag in byte 1, 32-bit big-endian address in bytes 2 to 5, 24-bit
    // length in bytes 6 to 8.
    auto cdb = [](uint8_t opcode, uint8_t flag, uint32_t address, uint32_t length) {
        std::vector<uint8_t> c(10, 0);
        c[0] = opcode;
        c[1] = flag;
        PutBe32(c, 2, address);
        PutBe24(c, 6, length);
        return c;
    };
    const Bytes pattern = {0x55, 0xAA, 0x01, 0x02};
    // Four bytes written at 0xFFFE cross into 0x10000, so the store must span that boundary.
    ASSERT_EQ(test::Out(scanner, cdb(0xE3, 0, 0x0000FFFE, 4), pattern).reply.status, kStatusGood);
    EXPECT_EQ(test::In(scanner, cdb(0xE2, 0, 0x0000FFFE, 4), 4).data, pattern);
    // Flag 1 reads the other board, which the write to flag 0 did not touch.
    EXPECT_EQ(test::In(scanner, cdb(0xE2, 1, 0x0000FFFE, 4), 4).data, (Bytes{0, 0, 0, 0}));
    // 0xFFFF is one past the write's start, so its two bytes are pattern bytes 1 and 2.
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.memory.At(0xFFFF, 2); }),
              (Bytes{0xAA, 0x01}));
}

Bytes Status(EmulatedScanner& scanner) {
    // The 12-byte status: byte 0 stays nonzero while a job runs, byte 4 carries the end code, and
    // bytes 8 to 11 hold a big-endian count.
    return ReadBlock(scanner, 0x01, 12).data;
}

TEST(StatusSequenceTest, AdjustmentRunsForAFewStatusReadsThenReportsDone) {
    // The virtual clock stands still here, so only status reads move the adjustment on: two reads
    // show it busy, the third shows it done.
    os::ScopedVirtualClock clock;
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 9105"));
    ASSERT_EQ(WriteBlock(scanner, 0x40, {0x81, 0}).reply.status, kStatusGood);
    EXPECT_NE(Status(scanner)[0], 0);
    EXPECT_NE(Status(scanner)[0], 0);
    const Bytes done = Status(scanner);
    EXPECT_EQ(done[0], 0);
    EXPECT_EQ(done[4], 0);
    EXPECT_EQ(GetBe32(done, 8), 1u);
}

TEST(StatusSequenceTest, FeedTestFeedsAtItsPaceAndEndsWithNoPaper) {
    struct Case {
        uint32_t pace;  // 0: the default
        uint32_t readEvery;
        std::vector<uint32_t> counts;  // the feed count at each read until the end
    };
    // Worked row 2: reads every 500 ms with a 2000 ms pace find sheet 1 at the fourth read (2000
    // ms) and sheet 2 at the eighth (4000 ms). In row 3 three sheets fed within 1500 ms all count
    // at the single read.
    const Case cases[] = {
        {0, 500, {1, 2}},                       // a sheet every half second, read as often
        {2000, 500, {0, 0, 0, 1, 1, 1, 1, 2}},  // reads between the sheets find none new
        {500, 1500, {3}},                       // sheets fed between reads count at the next one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pace);
        os::ScopedVirtualClock clock;
        EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2945"));
        scanner.Inspect([&](auto& state) {
            // The feeder holds exactly the last expected count, so the next sheet due after the
            // final read finds it empty.
            state.feeder.SetSheets(c.counts.back());
            if (c.pace != 0)
                state.jobs.SetFeedPace(c.pace);
            return 0;
        });
        // 0x84 in byte 0 of a 0x45 write starts the feed test.
        ASSERT_EQ(WriteBlock(scanner, 0x45, {0x84, 0}).reply.status, kStatusGood);
        for (uint32_t count : c.counts) {
            clock->Advance(c.readEvery);
            EXPECT_EQ(GetBe32(Status(scanner), 8), count);
        }
        // The next sheet due finds the feeder empty: the test ends with the count so far.
        clock->Advance(c.readEvery * 4);
        const Bytes ended = Status(scanner);
        EXPECT_EQ(ended[0], 0);
        // A feed test that found the feeder empty ends with 0x10 in byte 4, where the finished
        // adjustment showed 0.
        EXPECT_EQ(ended[4], 0x10);
        EXPECT_EQ(GetBe32(ended, 8), c.counts.back());
        EXPECT_EQ(scanner.Inspect([](auto& state) { return state.feeder.Sheets(); }), 0u);
    }
}

// A program's emulated scanner has an operator who loads paper when it runs out: the
// test that found the feeder empty ends for the paper, the next job has its sheets.
TEST(StatusSequenceTest, AnOperatorLoadsTheFeederThatAJobFoundEmpty) {
    os::ScopedVirtualClock clock;
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2945"));
    scanner.Inspect([](auto& state) {
        state.feeder.SetSheets(1);
        state.feeder.SetOperator(true);
        return 0;
    });
    ASSERT_EQ(WriteBlock(scanner, 0x45, {0x84, 0}).reply.status, kStatusGood);
    clock->Advance(3000);
    const Bytes ended = Status(scanner);
    EXPECT_EQ(ended[4], 0x10);
    EXPECT_EQ(GetBe32(ended, 8), 1u);
    // The operator reloads the feeder after the test ended for paper, to kDefaultSheets.
    EXPECT_EQ(scanner.Inspect([](auto& state) { return state.feeder.Sheets(); }),
              Feeder::kDefaultSheets);
    // A second feed test runs through the loaded sheets before it ends for paper again.
    ASSERT_EQ(WriteBlock(scanner, 0x45, {0x84, 0}).reply.status, kStatusGood);
    clock->Advance(30000);
    // 30 seconds lets the second test feed every loaded sheet, and its count equals
    // kDefaultSheets, so the reload took place between the two tests.
    EXPECT_EQ(GetBe32(Status(scanner), 8), Feeder::kDefaultSheets);
}

// The feed motor test moves the sheets out of the feeder; an operator loads it again, so a
// feed test after it has paper. Without one the feeder stays empty.
TEST(StatusSequenceTest, AFeedMotorRunEmptiesTheFeederUnlessAnOperatorLoadsIt) {
    for (const bool operated : {false, true}) {
        SCOPED_TRACE(operated);
        os::ScopedVirtualClock clock;
        EmulatedScanner scanner(test::Model("Dapne", "Lumifold 142"));
        scanner.Inspect([&](auto& state) {
            state.feeder.SetSheets(2);
            state.feeder.SetOperator(operated);
            return 0;
        });
        // 0x81 starts the motor test; five sheet periods with status reads let it move the two
        // loaded sheets.
        ASSERT_EQ(WriteBlock(scanner, 0x45, {0x81, 0}).reply.status, kStatusGood);
        for (int read = 0; read < 5; ++read) {
            clock->Advance(kSheetPeriodMs);
            Status(scanner);
        }
        // The reply is not checked; this write ends the motor test before the feeder is inspected.
        WriteBlock(scanner, 0x45, {0x01, 0});
        EXPECT_EQ(scanner.Inspect([](auto& state) { return state.feeder.Sheets(); }) > 0,
                  operated);
    }
}

TEST(StatusSequenceTest, TestModeRunsUntilItsOwnStop) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 142"));
    // In byte 0 of the 0x45 block, 0x81 starts the motor test, 0x85 puts the scanner to sleep,
    // 0x05 wakes it and 0x01 stops the test.
    ASSERT_EQ(WriteBlock(scanner, 0x45, {0x81, 0}).reply.status, kStatusGood);
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.jobs.RunningTestMode(); }), 1);
    WriteBlock(scanner, 0x45, {0x85, 0});
    EXPECT_TRUE(scanner.Inspect([&](auto& state) { return state.jobs.Sleeping(); }));
    WriteBlock(scanner, 0x45, {0x05, 0});  // waking up does not stop the motor test
    EXPECT_FALSE(scanner.Inspect([&](auto& state) { return state.jobs.Sleeping(); }));
    // The motor test still runs after waking: status byte 0 stays nonzero until the 0x01 stop.
    EXPECT_NE(Status(scanner)[0], 0);
    WriteBlock(scanner, 0x45, {0x01, 0});
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.jobs.RunningTestMode(); }), 0);
    EXPECT_EQ(Status(scanner)[0], 0);
}

TEST(TextCommandTest, ReplyAnnouncesItsTotalLength) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 9100"));
    const std::string text = "linecycle 5\r";
    ASSERT_EQ(WriteBlock(scanner, 0x80, Bytes(text.begin(), text.end())).reply.status, kStatusGood);
    // A reply longer than the 100 bytes asked for would be cut short, and its announced length
    // would then exceed the size read.
    const Bytes reply = ReadBlock(scanner, 0x80, 100).data;
    ASSERT_GE(reply.size(), 4u);
    // The first four bytes give the reply's total length, those four included.
    EXPECT_EQ(GetBe32(reply, 0), reply.size());
    // The scanner keeps the raw text written, carriage return included.
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.blocks.TextCommands(); }),
              Bytes(text.begin(), text.end()));
}

TEST(WriteBufferTest, DownloadBlocksLandAtTheirOffsets) {
    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2992"));
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = 0x3B;
    cdb[1] = 5;
    cdb[2] = 1;
    // The 24-bit offset 4 in bytes 3 to 5 and the 24-bit length 2 in bytes 6 to 8; the mode is in
    // byte 1 and the buffer in byte 2.
    PutBe24(cdb, 3, 4);
    PutBe24(cdb, 6, 2);
    ASSERT_EQ(test::Out(scanner, cdb, {0xAB, 0xCD}).reply.status, kStatusGood);
    // Bytes before the offset are filled with zeros, so buffer 1 reads four zeros and then the two
    // bytes written.
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.firmware->Download(1); }),
              (Bytes{0, 0, 0, 0, 0xAB, 0xCD}));
    cdb[1] = 4;  // only "download and save" is understood
    EXPECT_EQ(test::Out(scanner, cdb, {0xAB, 0xCD}).reply.status, kStatusCheckCondition);
}

TEST(FlatbedUnitTest, UnitBlocksOnTheUnitOnly) {
    EmulatedScanner unit(test::Model("VORDANIX", "QT-RR565"));
    // On the unit, a write of type 2 is read back through type 1.
    ASSERT_EQ(test::Out(unit, Cdb10(0xE9, 2, 0, 2), {0, 30}).reply.status, kStatusGood);
    EXPECT_EQ(test::In(unit, Cdb10(0xE8, 1, 0, 2), 2).data, (Bytes{0, 30}));
    // Writing {0x81, 0} as type 3 starts a job that the 12-byte type-0 status shows as running in
    // byte 0.
    ASSERT_EQ(test::Out(unit, Cdb10(0xE9, 3, 0, 2), {0x81, 0}).reply.status, kStatusGood);
    EXPECT_NE(test::In(unit, Cdb10(0xE8, 0, 0, 12), 12).data[0], 0);

    EmulatedScanner scanner(test::Model("Dapne", "Lumifold 2992"));
    const test::Result r = test::In(scanner, Cdb10(0xE8, 0, 0, 12), 12);
    EXPECT_EQ(r.reply.status, kStatusCheckCondition);
    // A model without the unit refuses the unit status with ASC 0x20.
    EXPECT_EQ(r.Asc(), 0x20);
}

TEST(ConfigurationTest, SplitMemoryAndCapabilitiesByFamily) {
    EmulatedScanner scanner(test::Model("VORDANIX", "QT-R1512C"));  // model code 13
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = 0x28;
    cdb[2] = 0x93;
    cdb[8] = 32;
    const Bytes config = test::In(scanner, cdb, 32).data;
    ASSERT_EQ(config.size(), 32u);
    // Two 16-bit fields give this family's split memory: 128 at byte 2 and 64 at byte 16.
    EXPECT_EQ(GetBe16(config, 2), 128u);
    EXPECT_EQ(GetBe16(config, 16), 64u);
    EXPECT_EQ(config[24], 0x06);   // standby timer, counter setting
    EXPECT_EQ(config[25] & 1, 1);  // double-feed frequency
}

}  // namespace
}  // namespace emu
