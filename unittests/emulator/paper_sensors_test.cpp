// The emulator's double-feed adjustment: where each family's adjust values receive the
// levels it leaves.
#include <gtest/gtest.h>

#include "emulator/codes.h"
#include "unittests/emulator/test_util.h"

namespace emu::test {
namespace {

TEST(PaperSensors, TheDoubleFeedAdjustmentLeavesItsLevelsInEachFamilysAdjustValues) {
    struct Case {
        uint8_t model;
        // Offsets into the stored adjust-values block, each with the level expected there.
        std::vector<std::pair<size_t, uint8_t>> bytes;  // offset, level
    };
    // Default levels; the test only needs them to be the values the adjustment writes.
    const DoubleFeedAdjustment levels;
    const Case cases[] = {
        {12, {{10, levels.centre}}},
        {20, {{10, levels.centre}, {12, levels.left}, {14, levels.right}}},
        {13, {{10, levels.centre}, {12, levels.left}, {14, levels.right}}},
        {22, {{10, levels.centre}}},
        {40, {{8, levels.centre}}},
        {5, {{5, levels.centre}}},
        {37, {}},  // no double-feed levels in its adjust values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        EmulatedScanner scanner(ModelByCode(c.model));
        const std::vector<uint8_t> before =
            scanner.Inspect([](ScannerState& s) { return s.blocks.Stored(type::kAdjustValues); });
        // A vendor write of {0x83, 0} to the adjustment type starts the double-feed adjustment.
        ASSERT_EQ(
            Out(scanner, Cdb10(op::kVendorWrite, type::kAdjustment, 0, 2), {0x83, 0}).reply.status,
            kStatusGood);
        // Five status reads come before the check.
        for (int i = 0; i < 5; ++i)
            In(scanner, Cdb10(op::kVendorRead, type::kStatus, 0, 12), 12);
        // Only the listed offsets may differ from before, so a change anywhere else fails; model
        // 37 expects the block unchanged.
        std::vector<uint8_t> expected = before;
        for (const auto& [at, level] : c.bytes)
            expected.at(at) = level;
        EXPECT_EQ(
            scanner.Inspect([](ScannerState& s) { return s.blocks.Stored(type::kAdjustValues); }),
            expected);
    }
}

}  // namespace
}  // namespace emu::test
