// Full shading passes: what the end of the status sequence rebuilds in the flash's shading
// area, and what a pass that never gets there leaves alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator/codes.h"
#include "emulator/emulated_scanner.h"
#include "platform/os/clock.h"
#include "unittests/emulator/test_util.h"

namespace emu {
namespace {

using Bytes = std::vector<uint8_t>;

// A streak on the front: 600 dpi pixels 2000 to 2003 respond 5 % less.
const ResponseStreak kStreak{0, 2000, 4, -5};

class ShadingPassTest : public ::testing::Test {
protected:
    void Use(uint8_t model) {
        scanner_ = std::make_unique<EmulatedScanner>(test::ModelByCode(model));
    }
    Bytes Area() {
        return scanner_->Inspect([](ScannerState& s) {
            const FlashLayout layout = FlashLayoutOf(s.profile.modelCode);
            const auto area = s.flash.Contents().subspan(layout.shadingAddress, layout.shadingSize);
            return Bytes(area.begin(), area.end());
        });
    }
    void Prepare(uint8_t source, bool streak, uint32_t sheets = 1) {
        ASSERT_EQ(test::WriteBlock(*scanner_, type::kShadingSource, {source, 0}).reply.status,
                  kStatusGood);
        scanner_->Inspect([&](ScannerState& s) {
            s.responseStreaks.clear();
            if (streak) {
                s.responseStreaks.push_back(kStreak);
            }
            s.feeder.SetSheets(sheets);
            return 0;
        });
    }
    test::Result StartPass(uint8_t parameter) {
        return test::WriteBlock(*scanner_, type::kAdjustment, {0x80, parameter});
    }
    // Status reads until the job reports idle (at most `reads`): status bytes 4 and 8-11.
    struct End {
        bool idle = false;
        uint8_t error = 0xFF;
        uint32_t word = 0xFFFFFFFF;
    };
    End ReadToEnd(int reads = 5) {
        End end;
        for (int i = 0; i < reads; ++i) {
            const test::Result r = test::ReadBlock(*scanner_, type::kStatus, 12);
            if (r.reply.status != kStatusGood || r.data.size() < 12) {
                continue;
            }
            if (r.data[0] == 0) {
                end.idle = true;
                end.error = r.data[4];
                end.word = GetBe32(r.data, 8);
                break;
            }
        }
        return end;
    }
    os::ScopedVirtualClock clock_;
    std::unique_ptr<EmulatedScanner> scanner_;
};

TEST_F(ShadingPassTest, APassRebuildsTheSelectedHalfInTheResolutionsOfItsModel) {
    struct Case {
        const char* name;
        uint8_t model;
        uint8_t source;               // the half the pass rebuilds
        uint8_t parameter;            // byte 1 of the start
        std::vector<size_t> rebuilt;  // blocks of the area that change
    };
    // The user half of 20 and 38 is blocks 2 and 3; of 40 block 2 (300 dpi) and 3 (600);
    // of 42 blocks 6-11: 600 dpi front, back, 300 dpi front, back, gray front, back.
    const Case cases[] = {
        {"segments", 20, 1, 0, {2, 3}},
        {"pixel words", 38, 1, 0, {2, 3}},
        {"40 at 300 dpi", 40, 1, 0, {2}},
        {"40 at 600 dpi", 40, 1, 1, {3}},
        {"41 at 600 dpi", 41, 1, 1, {3}},
        {"42 at 300 dpi and gray", 42, 1, 0x05, {8, 9, 10, 11}},
        {"43 at 600 dpi", 43, 1, 0x02, {6, 7}},
        {"40's factory half", 40, 0, 1, {1}},
        {"42's factory half", 42, 0, 0x07, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.model);
        // With the response as clean as at the factory, a rebuilt block is the factory's.
        Prepare(c.source, false);
        const Bytes before = Area();
        const size_t halfBlocks = before.size() / 0x20000;
        ASSERT_EQ(StartPass(c.parameter).reply.status, kStatusGood);
        const End end = ReadToEnd();
        EXPECT_TRUE(end.idle);
        EXPECT_EQ(end.error, 0);
        EXPECT_EQ(end.word, 1u);
        const Bytes clean = Area();
        for (size_t b = 0; b < before.size() / 0x10000; ++b) {
            const auto block = [&](const Bytes& area, size_t i) {
                return Bytes(area.begin() + static_cast<ptrdiff_t>(i * 0x10000),
                             area.begin() + static_cast<ptrdiff_t>((i + 1) * 0x10000));
            };
            const bool rebuilt = std::ranges::find(c.rebuilt, b) != c.rebuilt.end();
            if (rebuilt && c.source == 1) {
                EXPECT_TRUE(block(clean, b) == block(before, b - halfBlocks)) << b;
            } else {
                EXPECT_TRUE(block(clean, b) == block(before, b)) << b;
            }
        }

        // The streak is measured into the rebuilt blocks only.
        Prepare(c.source, true);
        ASSERT_EQ(StartPass(c.parameter).reply.status, kStatusGood);
        EXPECT_EQ(ReadToEnd().error, 0);
        const Bytes streaked = Area();
        for (size_t b = 0; b < before.size() / 0x10000; ++b) {
            const bool same = std::equal(clean.begin() + static_cast<ptrdiff_t>(b * 0x10000),
                                         clean.begin() + static_cast<ptrdiff_t>((b + 1) * 0x10000),
                                         streaked.begin() + static_cast<ptrdiff_t>(b * 0x10000));
            const bool rebuilt = std::ranges::find(c.rebuilt, b) != c.rebuilt.end();
            // A block of 40 and 41 holds both faces; the others keep the front in even blocks.
            const bool holdsFront = c.model == 40 || c.model == 41 || b % 2 == 0;
            if (!rebuilt || !holdsFront) {
                EXPECT_TRUE(same) << b;
            } else {
                EXPECT_FALSE(same) << b;
            }
        }
    }
}

// A pass that does not come to its own end rebuilds nothing.
TEST_F(ShadingPassTest, APassThatDoesNotEndRebuildsNothing) {
    struct Case {
        const char* name;
        uint32_t sheets;
        bool failingEnd;  // the job ends with an error code a test chose
        bool vanish;      // the scanner goes on the second status read and comes back power-cycled
        uint8_t error;    // what the status then reads
    };
    const Case cases[] = {
        {"no shading paper", 0, false, false, 0x10},
        {"failed", 1, true, false, 0x50},
        {"vanished", 1, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(40);
        Prepare(1, true, c.sheets);
        if (c.failingEnd) {
            TestEnding ending;
            ending.statusReads = 3;
            ending.bytes[0] = c.error;
            scanner_->Inspect([&](ScannerState& s) {
                s.jobs.SetTestEnding(ending);
                return 0;
            });
        }
        const Bytes before = Area();
        ASSERT_EQ(StartPass(1).reply.status, kStatusGood);
        if (c.vanish) {
            scanner_->VanishAt(2, 0xE0);
            ReadToEnd(4);
            scanner_->SetPresent(true);
            scanner_->PowerOn();
            scanner_->ClearFaults();
            test::NoData(*scanner_, test::TestUnitReady());
        }
        const End end = ReadToEnd();
        EXPECT_TRUE(end.idle);
        EXPECT_EQ(end.error, c.error);
        EXPECT_TRUE(Area() == before);
    }
}

// Simple shading reads no paper and rebuilds nothing.
TEST_F(ShadingPassTest, SimpleShadingRebuildsNothing) {
    Use(38);
    Prepare(1, true);
    const Bytes before = Area();
    ASSERT_EQ(test::WriteBlock(*scanner_, type::kAdjustment, {0x81, 0}).reply.status, kStatusGood);
    EXPECT_EQ(ReadToEnd().error, 0);
    EXPECT_TRUE(Area() == before);
}

}  // namespace
}  // namespace emu
