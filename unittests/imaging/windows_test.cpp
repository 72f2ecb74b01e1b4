// The SET WINDOW parameter lists of every scan, byte for byte, and the empty window that
// ends a free-form scan.
#include <functional>

#include "unittests/imaging/scan_fixture.h"

namespace imagingtest {
namespace {

// Values the test packs into one SET WINDOW list. byte41, byte44 and byte47 are descriptor
// offsets, so List writes them 8 bytes further on, at 49, 52 and 55.
struct ListFields {
    uint8_t id;
    uint16_t x, y;
    uint32_t width, length;
    uint8_t bits;
    uint16_t bitOrdering;
    uint8_t byte41, byte44, byte47;
};

// The 72 bytes as they travel: header, then the descriptor; multi-byte values big-endian.
Bytes List(const ListFields& f) {
    Bytes list(72, 0);
    // Bytes 6 and 7 of the 8-byte header hold the descriptor length, and 64 is what follows the
    // header: 72 − 8.
    list[7] = 64;
    list[8] = f.id;
    emu::PutBe16(list, 10, f.x);
    emu::PutBe16(list, 12, f.y);
    emu::PutBe32(list, 22, f.width);
    emu::PutBe32(list, 26, f.length);
    // The composition byte follows the depth. 8 bits gives 2 and 24 bits gives 5; anything else
    // gives 0, such as the 1-bit lists of the chart and bilevel rows.
    list[33] = f.bits == 8 ? 2 : f.bits == 24 ? 5 : 0;
    list[34] = f.bits;
    emu::PutBe16(list, 38, f.bitOrdering);
    list[49] = f.byte41;
    list[52] = f.byte44;
    list[55] = f.byte47;
    // Width and length are written a second time after the offset-47 byte, so a row that changes
    // either one must match both copies.
    emu::PutBe32(list, 56, f.width);
    emu::PutBe32(list, 60, f.length);
    return list;
}

struct WindowCase {
    const char* name;
    uint8_t model;
    uint8_t sides;
    std::function<int(CUScanRead&)> scan;
    ListFields front;
    bool backWindow;  // the same list again with identifier 0x80
};

class WindowTest : public ScanTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTest, ListsAreExactAndTheBackWindowFollowsTheRule) {
    const WindowCase& c = GetParam();
    Use(c.model);
    context.numberOfSides = c.sides;
    // Each row's scan must return 1 and show nothing. Commands(0x24) then yields every SET WINDOW
    // it sent, in the order sent.
    EXPECT_EQ(c.scan(reader), 1);
    EXPECT_TRUE(Shown().empty());
    std::vector<Bytes> lists;
    for (const emu::JournalEntry& e : Commands(0x24)) {
        // Only windows that carried data are compared, so the empty window a free-form scan sends
        // at its end is not counted here.
        if (!e.dataOut.empty())
            lists.push_back(e.dataOut);
    }
    std::vector<Bytes> expected = {List(c.front)};
    // The back list is the front one with only the identifier changed to 0x80, and it must come
    // second. ColorLargeBlocks, for example, expects two lists, with identifiers 0 and then 0x80.
    if (c.backWindow) {
        ListFields back = c.front;
        back.id = 0x80;
        expected.push_back(List(back));
    }
    EXPECT_EQ(lists, expected);
}

// Resolution 400 and scan width 9922 are the reader's defaults.
INSTANTIATE_TEST_SUITE_P(
    Entries, WindowTest,
    ::testing::Values(WindowCase{"ChartFrontOnly",
                                 40,
                                 2,
                                 [](CUScanRead& r) { return r.ScanForPositionAdjust(1); },
                                 {0, 400, 400, 9922, 14032, 1, 1, 0, 0, 0x40},
                                 false},
                      WindowCase{"ChartBothSidesLinePair",
                                 6,
                                 2,
                                 [](CUScanRead& r) { return r.ScanForPositionAdjust(0); },
                                 {0, 400, 400, 9922, 14032, 1, 1, 0, 0, 0},
                                 true},
                      WindowCase{"BilevelWindowMode",
                                 12,
                                 2,
                                 [](CUScanRead& r) { return r.ScanBilevel(1, 1); },
                                 {0, 400, 400, 9922, 15435, 1, 1, 0x80, 0, 0},
                                 false},
                      WindowCase{"BilevelDuplexAdjust",
                                 41,
                                 2,
                                 [](CUScanRead& r) {
                                     // duplexAdjust is set on the reader before the call. With it,
                                     // ScanBilevel(1, 0) must send a back window and 0x40 at
                                     // offset 47, where ScanBilevel(1, 1) in BilevelWindowMode
                                     // sends 0x80 at offset 41 and no back window.
                                     r.duplexAdjust = 1;
                                     return r.ScanBilevel(1, 0);
                                 },
                                 {0, 400, 400, 9922, 15435, 1, 1, 0, 0, 0x40},
                                 true},
                      WindowCase{"BilevelBackKept",
                                 17,
                                 2,
                                 [](CUScanRead& r) { return r.ScanBilevel(0, 0); },
                                 {0, 400, 400, 9922, 15435, 1, 1, 0, 0, 0},
                                 true},
                      WindowCase{"ColorLargeBlocks",
                                 42,
                                 2,
                                 [](CUScanRead& r) { return r.ScanColorAndMeasure(200); },
                                 {0, 200, 250, 10368, 14030, 24, 0, 0, 0, 0x40},
                                 true},
                      WindowCase{"ColorDivisorSingleSided",
                                 13,
                                 1,
                                 [](CUScanRead& r) {
                                     // With divisor 2 the row's y is 200 / 2 = 100. One side in
                                     // the context means no back window is expected.
                                     r.subScanDivisor = 2;
                                     return r.ScanColorAndMeasure(200);
                                 },
                                 {0, 200, 100, 10752, 14030, 24, 1, 0, 0, 0x40},
                                 false},
                      WindowCase{"ColorDivisorBelowOneCountsAsOne",
                                 41,
                                 2,
                                 [](CUScanRead& r) {
                                     // A divisor of 0 must act as 1, so y stays at the 200 asked
                                     // for.
                                     r.subScanDivisor = 0;
                                     return r.ScanColorAndMeasure(200);
                                 },
                                 {0, 200, 200, 10368, 14030, 24, 1, 0, 0, 0x40},
                                 true},
                      WindowCase{"Gray",
                                 43,
                                 2,
                                 [](CUScanRead& r) { return r.ScanGrayAndMeasure(200); },
                                 {0, 200, 250, 10752, 14030, 8, 0, 0, 0, 0x40},
                                 true},
                      WindowCase{"FreeFormFlatbed",
                                 44,
                                 1,
                                 [](CUScanRead& r) { return r.ScanImage(300, 150, 9922, 7016, 8); },
                                 {0, 300, 150, 9922, 7016, 8, 1, 0x80, 2, 0},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A free-form scan on model 44 must end with a SET WINDOW whose cdb byte 8 is 0 and that carries
// no data, whether the scan succeeds or fails.
TEST_F(WindowTest, FreeFormScanClearsTheWindowOnSuccessAndFailure) {
    auto& scanner = Use(44);
    auto lastWindowIsEmpty = [&] {
        const auto windows = Commands(0x24);
        return !windows.empty() && windows.back().cdb[8] == 0 && windows.back().dataOut.empty();
    };
    ASSERT_EQ(reader.ScanImage(200, 200, 2400, 2400, 24), 1);
    EXPECT_TRUE(lastWindowIsEmpty());
    // The window itself refused, and SCAN refused.
    for (uint8_t opcode : {uint8_t{0x24}, uint8_t{0x1B}}) {
        // The journal is cleared first, so lastWindowIsEmpty looks only at this round's commands.
        scanner.ClearJournal();
        // The first round fails the SET WINDOW opcode itself and the second fails SCAN. In both,
        // the empty window must still be the last 0x24 sent.
        scanner.FailOpcode(opcode, 1, emu::Sense{0x04, 0x44, 0x00});
        AnswerOk(1);
        EXPECT_EQ(reader.ScanImage(200, 200, 2400, 2400, 24), 0) << int{opcode};
        // A failed scan must return 0, show exactly one message and leave the scanner not held.
        EXPECT_EQ(Shown().size(), 1u);
        EXPECT_TRUE(lastWindowIsEmpty()) << int{opcode};
        EXPECT_EQ(IsScannerHeld(), 0);
        // Faults are removed so this round's failure does not carry into the next opcode's round.
        scanner.ClearFaults();
    }
}

}  // namespace
}  // namespace imagingtest
