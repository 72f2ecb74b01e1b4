// Scans: SET WINDOW, the image size, SCAN, GET DATA BUFFER STATUS and READ of image data.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator/emulated_scanner.h"
#include "unittests/emulator/test_util.h"

namespace emu {
namespace {

using Bytes = std::vector<uint8_t>;

// The 72-byte SET WINDOW parameter list with one descriptor.
Bytes Window(uint8_t id, uint16_t dpi, uint32_t width, uint32_t length, uint8_t bits) {
    Bytes list(72, 0);
    PutBe16(list, 6, 64);
    list[8] = id;
    PutBe16(list, 10, dpi);
    PutBe16(list, 12, dpi);
    PutBe32(list, 22, width);
    PutBe32(list, 26, length);
    list[33] = bits == 24 ? 5 : bits == 8 ? 2 : 0;
    list[34] = bits;
    PutBe16(list, 38, 1);  // the bit ordering of every model but 42 and 43
    PutBe32(list, 56, width);
    PutBe32(list, 60, length);
    return list;
}

Bytes SetWindowCdb(uint8_t length) {
    Bytes cdb(10, 0);
    cdb[0] = 0x24;
    cdb[8] = length;
    return cdb;
}

Bytes Read10(uint8_t code, uint8_t q5, uint32_t length) {
    Bytes cdb(10, 0);
    cdb[0] = 0x28;
    cdb[2] = code;
    cdb[5] = q5;
    PutBe24(cdb, 6, length);
    return cdb;
}

const Bytes kScan = {0x1B, 0, 0, 0, 0, 0};
const Bytes kBufferStatus = {0x34, 0, 0, 0, 0, 0, 0, 0, 12, 0};

class ScanTest : public ::testing::Test {
protected:
    void SetWindows(EmulatedScanner& s, uint16_t dpi, uint32_t w, uint32_t l, uint8_t bits,
                    bool back) {
        ASSERT_EQ(test::Out(s, SetWindowCdb(72), Window(0, dpi, w, l, bits)).reply.status,
                  kStatusGood);
        if (back) {
            ASSERT_EQ(test::Out(s, SetWindowCdb(72), Window(0x80, dpi, w, l, bits)).reply.status,
                      kStatusGood);
        }
    }
    // Reads one side in blocks until end of medium; returns the bytes. A short read
    // before the end has incorrect length and its residue.
    Bytes ReadSide(EmulatedScanner& s, uint8_t side, uint32_t block) {
        Bytes all;
        for (int guard = 0; guard < 10000; ++guard) {
            const test::Result r = test::In(s, Read10(0, side, block), block);
            all.insert(all.end(), r.data.begin(), r.data.end());
            if (r.reply.status == kStatusCheckCondition && (r.reply.sense[2] & 0x40) == 0) {
                EXPECT_NE(r.reply.sense[2] & 0x20, 0);
                EXPECT_EQ(GetBe32(r.reply.sense, 3), block - r.data.size());
                EXPECT_FALSE(r.data.empty());
                continue;
            }
            if (r.reply.status == kStatusCheckCondition) {
                EXPECT_EQ(r.SenseKey(), 0);
                EXPECT_NE(r.reply.sense[2] & 0x40, 0);  // end of medium
                EXPECT_EQ(GetBe32(r.reply.sense, 3), block - r.data.size());
                break;
            }
        }
        return all;
    }
};

TEST_F(ScanTest, ImageSizeFirstNumberIsPixelsPerLine) {
    EmulatedScanner s(test::Model("Dapne", "Lumifold 2992"));
    SetWindows(s, 200, 9600, 2400, 8, false);  // 8 x 2 inch
    const Bytes size = test::In(s, Read10(0x80, 0, 16), 16).data;
    ASSERT_EQ(size.size(), 16u);
    EXPECT_EQ(GetBe32(size, 0), 1600u);
    EXPECT_EQ(GetBe32(size, 4), 400u);
}

TEST_F(ScanTest, DuplexScanDeliversBothSidesWholeAndEndsEachWithItsResidue) {
    EmulatedScanner s(test::Model("Dapne", "Lumifold 2992"));
    SetWindows(s, 100, 2400, 1200, 24, true);  // 200 pixels x 100 lines
    ASSERT_EQ(test::NoData(s, kScan).reply.status, kStatusGood);
    // Warming up first, then the whole image is buffered.
    EXPECT_EQ(GetBe24(test::In(s, kBufferStatus, 12).data, 9), 0u);
    EXPECT_EQ(GetBe24(test::In(s, kBufferStatus, 12).data, 9), 2u * 600 * 100);

    const Bytes front = ReadSide(s, 0, 600 * 16 + 7);
    const Bytes back = ReadSide(s, 0x80, 65536);
    EXPECT_EQ(front.size(), 600u * 100);
    EXPECT_EQ(back.size(), 600u * 100);
    // Row 50 is on the paper (white), its first pixel is the background.
    EXPECT_GT(front[50 * 600 + 300], 200);
    EXPECT_LT(front[50 * 600], 40);
}

// The faults of a short transfer: the chosen side's second READ brings 300 bytes less with
// good status and its next READ brings them first, so the side's bytes are those of a
// scan without the fault; a cut last line ends each side that many bytes early.
TEST_F(ScanTest, ShortReadFaultsKeepOrCutTheSidesBytes) {
    struct Case {
        const char* name;
        bool back;
        uint32_t cut;
    };
    for (const Case& c :
         {Case{"front", false, 0}, Case{"back", true, 0}, Case{"cut", false, 100}}) {
        SCOPED_TRACE(c.name);
        Bytes sides[2][2];  // without and with the fault
        for (const bool faulty : {false, true}) {
            EmulatedScanner s(test::Model("Dapne", "Lumifold 2992"));
            SetWindows(s, 100, 2400, 1200, 24, true);  // 200 pixels x 100 lines
            ScanFaults faults;
            if (faulty) {
                faults.shortRead = c.cut == 0 ? 2 : 0;
                faults.shortReadWithheld = 300;
                faults.shortReadBack = c.back;
                faults.lastLineCut = c.cut;
            }
            s.Inspect([&](ScannerState& state) {
                state.scan.SetFaults(faults);
                return 0;
            });
            ASSERT_EQ(test::NoData(s, kScan).reply.status, kStatusGood);
            for (const int side : {0, 1}) {
                const uint8_t q5 = side == 1 ? 0x80 : 0;
                if (faulty && c.cut == 0 && c.back == (side == 1)) {
                    // The short one: the first READ whole, the second 300 bytes short.
                    const uint32_t block = 600 * 16;
                    const test::Result first = test::In(s, Read10(0, q5, block), block);
                    const test::Result second = test::In(s, Read10(0, q5, block), block);
                    EXPECT_EQ(first.data.size(), block);
                    EXPECT_EQ(second.reply.status, kStatusGood);
                    EXPECT_EQ(second.data.size(), block - 300);
                    sides[1][side] = first.data;
                    sides[1][side].insert(sides[1][side].end(), second.data.begin(),
                                          second.data.end());
                    const Bytes rest = ReadSide(s, q5, block);
                    sides[1][side].insert(sides[1][side].end(), rest.begin(), rest.end());
                } else {
                    sides[faulty][side] = ReadSide(s, q5, 600 * 16);
                }
            }
        }
        for (const int side : {0, 1}) {
            const Bytes& whole = sides[0][side];
            ASSERT_EQ(whole.size(), 600u * 100);
            ASSERT_EQ(sides[1][side].size(), whole.size() - c.cut) << side;
            EXPECT_TRUE(std::equal(sides[1][side].begin(), sides[1][side].end(), whole.begin()))
                << side;
        }
    }
}

TEST_F(ScanTest, ChartScanHasItsBlackBands) {
    // A model that lays the chart at the window's edge (the centre-feed ones centre it).
    EmulatedScanner s(test::Model("Dapne", "Lumifold 9100"));
    SetWindows(s, 254, 4800, 4800, 1, false);  // 254 dpi: one pixel is 0.1 mm
    ASSERT_EQ(test::NoData(s, kScan).reply.status, kStatusGood);
    const Bytes image = ReadSide(s, 0, 65536);
    const uint32_t bpl = 1016 / 8;
    ASSERT_EQ(image.size(), bpl * 1016u);
    auto black = [&](uint32_t x, uint32_t y) {
        return (image[y * bpl + x / 8] & (0x80 >> (x % 8))) != 0;
    };
    EXPECT_TRUE(black(500, 300));   // the line across at 30 mm
    EXPECT_TRUE(black(251, 200));   // the left line along, 10 to 30 mm
    EXPECT_FALSE(black(251, 500));  // which ends at 30 mm
    EXPECT_FALSE(black(500, 500));  // white sheet
}

TEST_F(ScanTest, LinePairModelsInterleaveTheBackOnTheFrontStream) {
    EmulatedScanner s(test::Model("Z.U.L.", "QT-R3532"));
    SetWindows(s, 100, 2400, 1200, 1, true);
    ASSERT_EQ(test::NoData(s, kScan).reply.status, kStatusGood);
    EXPECT_EQ(ReadSide(s, 0, 65536).size(), 2u * 25 * 100);
}

TEST_F(ScanTest, NoPaperNoWindowAndBadWindowsAreRefused) {
    EmulatedScanner s(test::Model("Dapne", "Lumifold 142"));
    test::Result r = test::NoData(s, kScan);
    EXPECT_EQ(r.Asc(), 0x2C);  // no window yet

    Bytes bad = Window(0, 200, 9600, 2400, 3);  // no such depth
    EXPECT_EQ(test::Out(s, SetWindowCdb(72), bad).Asc(), 0x26);
    EXPECT_EQ(test::Out(s, SetWindowCdb(40), Bytes(40, 0)).Asc(), 0x1A);
    bad = Window(0, 200, 9600, 2400, 8);
    PutBe16(bad, 38, 0);  // bit ordering 0 is only for model codes 42 and 43
    EXPECT_EQ(test::Out(s, SetWindowCdb(72), bad).Asc(), 0x26);

    SetWindows(s, 200, 9600, 2400, 8, false);
    s.Inspect([&](auto& state) { return state.feeder.SetSheets(0); });
    r = test::NoData(s, kScan);
    EXPECT_EQ(r.SenseKey(), 0x03);
    EXPECT_EQ(r.Asc(), 0x3A);
    s.Inspect([&](auto& state) { return state.feeder.SetSheets(1); });
    EXPECT_EQ(test::NoData(s, kScan).reply.status, kStatusGood);
    EXPECT_EQ(s.Inspect([&](auto& state) { return state.feeder.Sheets(); }), 0u);
}

}  // namespace
}  // namespace emu
