// Checksum bytes by unit: inserted into ".mot" images, recorded and checked for the other
// kinds, the slot that bounds the 16-bit sum.
#include <random>

#include "unittests/firmware/firmware_fixture.h"

namespace {

using fwtest::Blank;
using fwtest::Bytes;
using fwtest::FirmwareTest;
using fwtest::kWarning;
using fwtest::Put;
using fwtest::SumOf;

// `end` is exclusive and the slot is the byte at `end - 1`. `start` is only used by the Sum rule.
struct Block {
    enum Kind { Sum, Complement } kind;
    uint32_t end;
    uint32_t start = 0;
};

// Holds when the block's slot (its last byte) was set by the block's rule.
bool Holds(const Bytes& image, const Block& b) {
    // A Sum slot holds the 8-bit sum of its block's bytes before the slot, plus 0xFF, which is the
    // sum minus one. Bytes summing to 0x234 give the slot 0x33.
    if (b.kind == Block::Sum)
        return image[b.end - 1] == static_cast<uint8_t>(SumOf(image, b.start, b.end - 1) + 0xFF);
    // A Complement block always sums from 0, whatever `start` is. The 8-bit sum up to and
    // including the slot must be zero.
    return static_cast<uint8_t>(SumOf(image, 0, b.end)) == 0;
}

// `lastIndex` is the last address the S-records carry, and `unit` and `area` are what loading must
// report. `recordedSlot` may lie beyond `lastIndex`, as in the "unit 49, first main area" row.
struct Row {
    const char* what;
    fwtest::Texts texts;
    uint32_t lastIndex;
    uint8_t unit;
    uint8_t area;
    std::vector<Block> blocks;  // in the order they are inserted
    uint32_t recordedSlot;      // the kinds other than ".mot"
};

// This is a one-byte text holding a zero, put at address 0 only in the rows with a boot and a main
// area.
const std::string kCodeAt0(1, '\0');

// In every row with blocks, the first block starts at 0 and ends at 0x4000 or later, so address
// 0x1005 always falls inside a summed range.
std::vector<Row> Rows() {
    using B = Block;
    return {
        {"unit 1, all blocks",
         {{0x100, "QT-RR32 "}},
         0x7FFFF,
         1,
         5,
         {{B::Sum, 0x4000},
          {B::Sum, 0x1C000, 0x4000},
          {B::Sum, 0x20000, 0x1C000},
          {B::Sum, 0x70000, 0x20000}},
         0x1FFFF},
        {"unit 1, first block only",
         {{0x100, "QT-RR32 "}},
         0x3FFE,
         1,
         5,
         {{B::Sum, 0x4000}},
         0x1FFFF},
        {"unit 2",
         {{0x100, "QT-RR622"}, {0x400, "UNIT = ABCD"}},
         0x1FFFF,
         2,
         5,
         {{B::Sum, 0x20000}},
         0x1FFFF},
        {"unit 5",
         {{0x100, "QT-R3522"}, {0x200, "SCANNER QT-RR622"}, {0x400, "UNIT = MECHA-CONTROL"}},
         0x6FFFF,
         5,
         5,
         {{B::Sum, 0x70000}},
         0x6FFFF},
        {"unit 10",
         {{0x100, "GLT 3275"}, {0x400, "UNIT = MECHA-CONTROL"}},
         0x1DFFFF,
         10,
         5,
         {{B::Sum, 0x1E0000}},
         0x1DFFFF},
        {"unit 12",
         {{0x100, "GLT 3275"}, {0x400, "UNIT = MECHA-SERVICE"}},
         0xFFFF,
         12,
         5,
         {{B::Sum, 0x10000}},
         0xFFFF},
        {"unit 19",
         {{0x100, "QT-R3532"}, {0x400, "UNIT = MECHA-CONTROL"}},
         0x3FFFF,
         19,
         5,
         {{B::Sum, 0x40000}},
         0x3FFFF},
        {"unit 20, boot and main",
         {{0, kCodeAt0}, {0x100, "QT-R8542"}, {0x200, "VERSION = B100"}, {0x30000, "QT-R8542"}},
         0xBFFFF,
         20,
         5,
         {{B::Complement, 0x20000}, {B::Sum, 0xC0000}},
         0xBFFFF},
        {"unit 20, main without boot version",
         {{0, kCodeAt0}, {0x100, "QT-R8542"}, {0x30000, "QT-R8542"}},
         0xBFFFF,
         20,
         5,
         {{B::Sum, 0xC0000}},
         0xBFFFF},
        {"unit 22, boot area",
         {{0x100, "QT-R1542"}},
         0x1FFFF,
         22,
         3,
         {{B::Complement, 0x20000}},
         0x1FFFF},
        {"unit 34, main area",
         {{0x30000, "QT-R7532"}},
         0xBFFFF,
         34,
         4,
         {{B::Sum, 0xC0000}},
         0xBFFFF},
        {"unit 24, boot area",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = IF-CONTROL"}},
         0x1FFFF,
         24,
         3,
         {{B::Complement, 0x20000}},
         0x1FFFF},
        {"unit 29, boot and main",
         {{0, kCodeAt0},
          {0x100, "QT-R8752"},
          {0x400, "UNIT = IF-CONTROL"},
          {0x500, "VERSION = B100"},
          {0x30000, "QT-R8752"}},
         0xFFFFF,
         29,
         5,
         {{B::Complement, 0x20000}, {B::Sum, 0x100000}},
         0xFFFFF},
        {"unit 25",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = MECHA-CONTROL"}},
         0xDFFFF,
         25,
         5,
         {{B::Sum, 0xE0000}},
         0xDFFFF},
        {"unit 28",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = IMPRINTER"}},
         0x17FFF,
         28,
         5,
         {{B::Sum, 0x18000}},
         0x17FFF},
        {"unit 36, boot and main",
         {{0, kCodeAt0}, {0x100, "QT-R3596"}, {0x200, "VERSION = B100"}, {0x30000, "QT-R3596"}},
         0x7FFFF,
         36,
         5,
         {{B::Complement, 0x20000}, {B::Sum, 0x80000}},
         0x7FFFF},
        {"unit 49, boot area",
         {{0x100, "QT-R9542"}},
         0x1FFFF,
         49,
         3,
         {{B::Complement, 0x20000}},
         0x1FFFF},
        {"unit 49, first main area",
         {{0x100, "QT-R9542"}},
         0xFFFFF,
         49,
         6,
         {{B::Complement, 0x100000}},
         0x17FFFF},
        {"unit 49, second main area",
         {{0x100, "QT-R9542"}},
         0x17FFFF,
         49,
         7,
         {{B::Sum, 0x180000}},
         0x17FFFF},
        {"unit 50, boot and main",
         {{0, kCodeAt0}, {0x100, "QT-R1544"}, {0x200, "VERSION = B100"}, {0x30000, "QT-R1544"}},
         0xFFFFF,
         50,
         5,
         {{B::Complement, 0x20000}, {B::Sum, 0x100000}},
         0xFFFFF},
        // No checksum: the whole image is sent.
        {"unit 18",
         {{0x100, "QT-RR052"}, {0x400, "UNIT = IMPRINTER"}},
         0x12345,
         18,
         5,
         {},
         0x12345},
    };
}

// The image of a row: its texts, some scattered code bytes (never on a slot) and 0xFF.
Bytes ImageOf(const Row& row) {
    Bytes image = Blank();
    // Seeding with `lastIndex` makes each row's scattered bytes the same on every run.
    std::mt19937 random(row.lastIndex);
    // Written bytes sit at addresses ending in 0x005 or 0x805, while every slot ends in 0xFFF, so
    // no scattered byte lands on a slot. The loop stops at `lastIndex` to keep them inside the
    // file.
    for (size_t at = 0x1005; at <= row.lastIndex; at += 0x800)
        image[at] = static_cast<uint8_t>(random());
    // The texts go in after the scattered bytes, so a text wins where the two overlap.
    for (const auto& [at, text] : row.texts)
        Put(image, at, text);
    return image;
}

std::string AsText(const Bytes& image, size_t length) {
    return std::string(image.begin(), image.begin() + static_cast<long>(length));
}

// Each row goes through three loads of the same image: as ".mot", where the slots are filled; as
// ".sum", from the filled image; and as raw ".bin" with one byte flipped, which must be refused.
TEST_F(FirmwareTest, MotImagesGetTheirUnitsSumsAndOtherKindsAreChecked) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        const Bytes input = ImageOf(row);
        CFirmwareDownloader mot;
        mot.owner = owner.get();
        folder.Write("image.mot", fwtest::SparseSRecords(input, row.lastIndex));
        ASSERT_EQ(mot.LoadFile(folder.File("image.mot").c_str()), 1);
        EXPECT_EQ(mot.unitCode, row.unit);
        EXPECT_EQ(mot.downloadArea, row.area);
        EXPECT_EQ(mot.lastIndex, static_cast<int>(row.lastIndex));

        // Every block's slot holds its sum; nothing else changed.
        Bytes expected = input;
        for (const Block& b : row.blocks) {
            EXPECT_TRUE(Holds(mot.image, b)) << std::hex << b.end;
            // Slot bytes are copied from the loaded image into `expected`, so the comparison below
            // finds any change made outside the slots.
            expected[b.end - 1] = mot.image[b.end - 1];
        }
        EXPECT_TRUE(mot.image == expected);
        // For "unit 20, boot and main", the blocks end at 0x20000 and 0xC0000, giving slot
        // 0xBFFFF. With no blocks, as in "unit 18", the slot is `lastIndex` itself.
        const int slot = row.blocks.empty() ? static_cast<int>(row.lastIndex)
                                            : static_cast<int>(row.blocks.back().end - 1);
        EXPECT_EQ(mot.slot, slot);
        EXPECT_EQ(mot.slotByte, mot.image[static_cast<size_t>(slot)]);
        // `sum16` covers every byte from 0 through the slot, slot included.
        EXPECT_EQ(mot.sum16, static_cast<uint16_t>(SumOf(mot.image, 0, slot + 1)));

        // The same image as ".sum": the slot is recorded, the image left as it is. (A unit-1
        // image that ends before its last block keeps that slot outside the file.)
        if (!row.blocks.empty() && row.blocks.back().end - 1 > row.lastIndex)
            continue;
        CFirmwareDownloader sum;
        sum.owner = owner.get();
        // The ".sum" file is written from the filled image, so every block already holds its rule.
        folder.Write("image.sum", fwtest::SparseSRecords(mot.image, row.lastIndex));
        ASSERT_EQ(sum.LoadFile(folder.File("image.sum").c_str()), 1);
        EXPECT_TRUE(sum.image == mot.image);
        // The recorded slot can differ from the last block's slot. For "unit 1, all blocks", the
        // recorded slot is 0x1FFFF while the last block's slot is 0x6FFFF.
        EXPECT_EQ(sum.slot, static_cast<int>(row.recordedSlot));
        EXPECT_EQ(sum.slotByte, mot.image[row.recordedSlot]);
        EXPECT_EQ(sum.sum16, static_cast<uint16_t>(SumOf(mot.image, 0, row.recordedSlot + 1)));

        // One byte changed in a summed block: refused as raw file too.
        if (!row.blocks.empty()) {
            Bytes changed = mot.image;
            // Flipping the low bit at 0x1005 changes the first block's sum by one, so its slot no
            // longer holds.
            changed[0x1005] ^= 0x01;
            CFirmwareDownloader bin;
            bin.owner = owner.get();
            driver.ExpectBox("SUM value is bad !!", kWarning, ui::IDOK);
            // The raw file holds addresses 0 through `lastIndex`.
            folder.Write("image.bin", AsText(changed, row.lastIndex + 1));
            EXPECT_EQ(bin.LoadFile(folder.File("image.bin").c_str()), 0);
            EXPECT_EQ(bin.loadState, 0);
            EXPECT_EQ(driver.Boxes().back().caption, "SumCalc Error");
        }
    }
}

TEST_F(FirmwareTest, SlotsInUseRefuseTheMotImage) {
    struct Case {
        const char* what;
        fwtest::Texts texts;
        uint32_t lastIndex;
        size_t slot;
        // The negative values are chosen below, once the complement is known from the image.
        int value;        // -1: the complement the block needs, -2: one more
        const char* box;  // null: accepted
    };
    const Case cases[] = {
        {"unit 5",
         {{0x100, "QT-R3522"}, {0x200, "SCANNER QT-RR622"}, {0x400, "UNIT = MECHA-CONTROL"}},
         0x6FFFF,
         0x6FFFF,
         0x12,
         "Valid code exists in SUM address !!"},
        {"unit 1",
         {{0x100, "QT-RR32 "}},
         0x1FFFF,
         0x1BFFF,
         0x00,
         "Valid code exists in SUM address!!"},
        {"unit 22, a wrong complement",
         {{0x100, "QT-R1542"}},
         0x1FFFF,
         0x1FFFF,
         -2,
         "Valid code exists in SUM address !!"},
        {"unit 22, the right complement already there",
         {{0x100, "QT-R1542"}},
         0x1FFFF,
         0x1FFFF,
         -1,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = fwtest::ImageWith(c.texts);
        // This is the byte that brings the 8-bit total through the slot to zero. Bytes summing to
        // 0x2345 give 0xBB, since 0x45 + 0xBB = 0x100.
        const uint8_t complement = static_cast<uint8_t>(-SumOf(image, 0, c.slot));
        image[c.slot] = c.value >= 0    ? static_cast<uint8_t>(c.value)
                        : c.value == -1 ? complement
                                        : static_cast<uint8_t>(complement + 1);
        CFirmwareDownloader mot;
        mot.owner = owner.get();
        if (c.box)
            driver.ExpectBox(c.box, kWarning, ui::IDOK);
        folder.Write("image.mot", fwtest::SparseSRecords(image, c.lastIndex));
        // Only a case with no box is accepted: the load returns 1 and `loadState` is 1.
        EXPECT_EQ(mot.LoadFile(folder.File("image.mot").c_str()), c.box ? 0 : 1);
        EXPECT_EQ(mot.loadState, c.box ? 0 : 1);
        if (c.box) {
            EXPECT_EQ(driver.Boxes().back().caption, "SumCalc Error");
        } else {
            // The right complement was already in place, so an accepted image comes back
            // unchanged.
            EXPECT_TRUE(mot.image == image);
        }
    }
}

TEST(Sums, EightAndSixteenBitSumsAndPairSwap) {
    Bytes bytes = {0xFF, 0xFF, 0x03, 0x10};
    // 0xFF + 0xFF + 0x03 + 0x10 = 0x211, which keeps 0x11 in eight bits and 0x0211 in sixteen.
    EXPECT_EQ(Sum8(bytes.data(), bytes.size()), 0x11);
    EXPECT_EQ(CFirmwareDownloader::Sum16(bytes.data(), bytes.size()), 0x0211);
    Bytes many(0x20000, 0xFF);
    // 0x20000 × 0xFF = 0x1FE0000, which wraps to 0x0000 in sixteen bits. This checks that the sum
    // wraps rather than saturates.
    EXPECT_EQ(CFirmwareDownloader::Sum16(many.data(), many.size()),
              static_cast<uint16_t>(0x20000 * 0xFF));
    Bytes odd = {1, 2, 3, 4, 5};
    CFirmwareDownloader::SwapBytePairs(odd.data(), odd.size());
    // With an odd length, the trailing byte stays where it is.
    EXPECT_EQ(odd, (Bytes{2, 1, 4, 3, 5}));
}

}  // namespace
