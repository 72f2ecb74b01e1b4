/*
 * Checks how three shading-table classes revise their user arrays from per-pixel correction
 * entries, by difference or by ratio, for model codes 20, 40 and 42. The fixture initialises each
 * object with its own model code, allocates its tables and fills them with a known level. The
 * front and back entry vectors hold three colour entries per pixel, at index 3 * pixel + colour.
 * Each test sets a few entries, calls a revision method and checks the return value, the changed
 * output, the revised values and the text of SHRevice.log or the DumpShading2.csv dump, both of
 * which depend on the ini file and on debugFlag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "scanner/scanner_context.h"
#include "unittests/imaging/imaging_fixture.h"

namespace {

// Every user value starts at 512; the tables hold count pixels of zeros.
class Revision : public ImagingTest {
protected:
    // Pixels per revision call; each entry vector holds 3 * kCount values, so a count above kCount
    // reaches past them.
    static constexpr long kCount = 8;
    CScannerContext context;
    std::unique_ptr<CShadingData> base = std::make_unique<CShadingData>();
    std::unique_ptr<CShadingDataR7542C> r7542c = std::make_unique<CShadingDataR7542C>();
    std::unique_ptr<CShadingDataR7572C> r7572c = std::make_unique<CShadingDataR7572C>();
    // Correction entries, zero by default; a zero entry leaves its pixel alone, as the ratio tests
    // show.
    std::vector<int32_t> front = std::vector<int32_t>(3 * kCount);
    std::vector<int32_t> back = std::vector<int32_t>(3 * kCount);

    void SetUp() override {
        // Shipment=1 turns on the SHRevice.log written by each revision; a later test sets it to 0
        // to show that no log appears.
        WriteIni("[Debug]\r\nShipment=1\r\n");
        // Each object is initialised while the context carries its own model code, so the code is
        // set again before each Init.
        context.modelCode = 20;
        base->Init(&context);
        ASSERT_EQ(base->AllocArrays(), 1);
        for (ShadingTriple* t : {&base->user.front1, &base->user.back1}) {
            for (ShadingArray& a : t->colour) {
                std::fill(a.begin(), a.end(), 512);
            }
        }
        context.modelCode = 40;
        r7542c->Init(&context);
        ASSERT_EQ(r7542c->AllocBuffers(), 1);
        for (auto& block : r7542c->blocks) {
            for (auto* face : {&block.front, &block.back}) {
                for (ShadingArray& a : face->array) {
                    std::fill(a.begin(), a.end(), 512);
                }
            }
        }
        context.modelCode = 42;
        r7572c->Init(&context);
        ASSERT_EQ(r7572c->AllocBuffers(), 1);
        for (auto& block : r7572c->blocks) {
            for (ShadingArray& a : block.array) {
                // The family-42 tables hold 16-bit values and start at 4096 rather than 512.
                std::fill(a.begin(), a.end(), 4096);
            }
        }
    }
    std::string Log() const { return ScanLogFile("SHRevice.log"); }
};

TEST_F(Revision, DefaultFamilyDifferenceCases) {
    struct Case {
        int factor;
        int32_t entry;
        uint16_t value;
        uint16_t expected;
        const char* line;  // nullptr: no line
    };
    // Each case sets front red pixel 0 to value, revises it with the entry at the given factor and
    // checks the result and the single log line, if any; at factor 110, entry -255 pushes 512 to
    // the 1023 ceiling and entry 255 pushes it to the 0 floor.
    const Case cases[] = {
        {1, 10, 512, 511, "[Fr:00000][R:Dif:0010] 00512 -> 00511\r\n"},
        {1, -10, 512, 512, nullptr},  // d = -39: the gain moves too little
        {1, 0, 512, 512, nullptr},
        {110, -255, 512, 1023, "[Fr:00000][R:Dif:-255] 00512 -> 01023\r\n"},  // gain clamped
        {110, 255, 512, 0, "[Fr:00000][R:Dif:0255] 00512 -> 00000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        base->user.front1.colour[0][0] = c.value;
        front[0] = c.entry;
        // Back is passed empty, so only the front face is revised.
        ASSERT_EQ(base->ReviseByDifference(front, {}, kCount, c.factor, 1), 1);
        EXPECT_EQ(base->user.front1.colour[0][0], c.expected);
        EXPECT_EQ(Log(), c.line ? c.line : "");
    }
}

TEST_F(Revision, DefaultFamilyBackFaceColoursAndMissingTables) {
    back[3 * 5 + 2] = 10;  // pixel 5, B
    front[0] = 10;
    // front[0] is set but the front table is passed empty, so only the back entry at pixel 5 blue
    // is applied.
    ASSERT_EQ(base->ReviseByDifference({}, back, kCount, 1, 1), 1);
    EXPECT_EQ(Log(), "[Bk:00005][B:Dif:0010] 00512 -> 00511\r\n");
    EXPECT_EQ(base->user.front1.colour[0][0], 512);  // no front table: the face stays
    EXPECT_EQ(base->user.back1.colour[2][5], 511);
}

TEST_F(Revision, DefaultFamilyRatioLeavesUnflaggedPixelsAlone) {
    front[0] = 110;  // 110 % of the level: the gain grows by 110 / 100
    ASSERT_EQ(base->ReviseByRatio(front, back, kCount, 100, 1), 1);
    EXPECT_EQ(base->user.front1.colour[0][0], 418);
    EXPECT_EQ(base->user.front1.colour[1][0], 512);  // entry 0
    EXPECT_EQ(base->user.back1.colour[0][7], 512);
    EXPECT_EQ(Log(), "[Fr:00000:R] 00512 -> 00418\r\n");
    EXPECT_EQ(base->ReviseByRatio(front, back, kCount, 0, 1), 0);  // no factor to divide by
    EXPECT_EQ(base->user.front1.colour[0][0], 418);
}

TEST_F(Revision, CountBeyondTheArraysOrATableFails) {
    front[0] = 10;
    // Count 9 needs entries up to index 26 of 24, and a negative count fails too; both return 0.
    EXPECT_EQ(base->ReviseByDifference(front, back, kCount + 1, 1, 1), 0);
    EXPECT_EQ(base->ReviseByDifference(front, back, -1, 1, 1), 0);
    int changed = 7;
    // On failure this class resets changed to 0, even though it entered as 7.
    EXPECT_EQ(r7542c->ReviseByDifference(front, back, kCount + 1, 1, 0, changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(r7572c->ReviseByDifference(front, back, kCount + 1, 100, 0, changed, 0), 0);
    std::vector<int32_t> wide(3 * 10001, 10);
    // 10001 pixels, with entries to match, is still rejected.
    EXPECT_EQ(r7542c->ReviseByRatio(wide, wide, 10001, 100, 1, changed), 0);
    base->FreeBuffers();
    EXPECT_EQ(base->ReviseByDifference(front, back, 1, 1, 1), 0);  // no arrays at all
    EXPECT_EQ(base->user.front1.colour[0].size(), 0u);
    // Failed calls leave the tables as filled and write no log.
    EXPECT_EQ(r7542c->blocks[2].front.array[0][0], 512);
    EXPECT_FALSE(ScanLogHas("SHRevice.log"));
}

TEST_F(Revision, LogOnlyWithShipmentAndEachCallStartsItAfresh) {
    front[0] = 10;
    ASSERT_EQ(base->ReviseByDifference(front, back, kCount, 1, 1), 1);
    front[0] = 0;
    front[3] = 10;
    ASSERT_EQ(base->ReviseByDifference(front, back, kCount, 1, 1), 1);
    // The second call's log holds only pixel 1 (front[3]), so the first call's line is gone.
    EXPECT_EQ(Log(), "[Fr:00001][R:Dif:0010] 00512 -> 00511\r\n");
    // The log is removed so that its absence below shows Shipment=0 stops logging, while pixel 2
    // (front[6]) is still revised.
    std::filesystem::remove(folder.File("ombrelay/ScanLog/SHRevice.log"));
    WriteIni("[Debug]\r\nShipment=0\r\n");
    front[6] = 10;
    ASSERT_EQ(base->ReviseByDifference(front, back, kCount, 1, 1), 1);
    EXPECT_EQ(base->user.front1.colour[0][2], 511);
    EXPECT_FALSE(ScanLogHas("SHRevice.log"));
}

TEST_F(Revision, LogGoesToTheFolderOfTheLastShadingFile) {
    std::filesystem::create_directory(folder.File("csv"));
    // With ShadingDataPath set, the log goes beside that file instead of into the scan log folder.
    WriteIni("[Debug]\r\nShipment=1\r\n[Setup]\r\nShadingDataPath=" +
             folder.File("csv/SH0041.csv") + "\r\n");
    front[0] = 10;
    ASSERT_EQ(base->ReviseByDifference(front, back, kCount, 1, 1), 1);
    EXPECT_EQ(folder.Read("csv/SHRevice.log"), "[Fr:00000][R:Dif:0010] 00512 -> 00511\r\n");
    EXPECT_FALSE(ScanLogHas("SHRevice.log"));
}

TEST_F(Revision, DebugFlagDumpsTheRevisedArrays) {
    front[0] = 10;
    ASSERT_EQ(base->ReviseByDifference(front, back, kCount, 1, 1), 1);
    // With debugFlag at 0 no dump is written.
    EXPECT_FALSE(ScanLogHas("DumpShading2.csv"));
    base->debugFlag = 1;
    ASSERT_EQ(base->ReviseByRatio(front, back, kCount, 100, 1), 1);
    const std::string dump = ScanLogFile("DumpShading2.csv");
    // The default family dumps 6144 rows of 12 values; the first value, 1023, differs from the 512
    // fill after both revisions.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 6144);
    EXPECT_EQ(dump.substr(0, dump.find('\n') + 1), "1023,512,512,0,0,0,512,512,512,0,0,0\r\n");

    r7542c->debugFlag = 1;
    int changed = 0;
    ASSERT_EQ(r7542c->ReviseByDifference(front, back, kCount, 1, 0, changed), 1);
    // Each revision rewrites the dump: family 40 gives 2592 rows of 16 values, family 42 gives
    // 2592 rows of 20.
    const std::string dump40 = ScanLogFile("DumpShading2.csv");
    EXPECT_EQ(std::count(dump40.begin(), dump40.end(), '\n'), 2592);
    EXPECT_EQ(std::count(dump40.begin(), dump40.begin() + dump40.find('\n'), ','), 15);
    r7572c->debugFlag = 1;
    ASSERT_EQ(r7572c->ReviseByDifference(front, back, kCount, 100, 0, changed, 0), 1);
    const std::string dump42 = ScanLogFile("DumpShading2.csv");
    EXPECT_EQ(std::count(dump42.begin(), dump42.end(), '\n'), 2592);
    EXPECT_EQ(std::count(dump42.begin(), dump42.begin() + dump42.find('\n'), ','), 19);
}

TEST_F(Revision, Family40DifferenceIsWeightedByTheHighestGain) {
    auto& r = r7542c->blocks[3].front.array[0];
    r[1] = 0;  // gain 102300, the array's highest
    front[0] = 10;
    int changed = 0;
    // Resolution argument 1 selects block 3, while 0 selects block 2.
    ASSERT_EQ(r7542c->ReviseByDifference(front, back, kCount, 1, 1, changed), 1);
    EXPECT_EQ(r[0], 511);  // d = 40, weighted to 51150 * 40 / 102300 = 20
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Log(), "[Fr:00000][R:Dif:0010] 00512 -> 00511\r\n");
    EXPECT_EQ(r7542c->blocks[2].front.array[0][0], 512);  // the other resolution
}

TEST_F(Revision, Family40WeightingDoesNotOverflow) {
    // A streak of 48 levels at the highest gain: G * d is past 32 bits.
    auto& g = r7542c->blocks[2].back.array[1];
    g[4] = 0;
    back[3 * 4 + 1] = -48;
    int changed = 0;
    // Factor 110 with entry -48 on green pixel 4 of the back face of block 2.
    ASSERT_EQ(r7542c->ReviseByDifference(front, back, kCount, 110, 0, changed), 1);
    EXPECT_EQ(g[4], 133);  // G' = 102300 - 21182
    EXPECT_EQ(changed, 1);
}

TEST_F(Revision, Family40OutOfRangeValuesStayAndZeroEntriesChangeNothing) {
    auto& r = r7542c->blocks[2].front.array[0];
    front[0] = 1;  // ratio 1 %: the gain falls to its floor, whose value 1024 is not stored
    int changed = 0;
    ASSERT_EQ(r7542c->ReviseByRatio(front, back, kCount, 100, 0, changed), 1);
    EXPECT_EQ(r[0], 512);
    // changed stays 0 because no value was stored.
    EXPECT_EQ(changed, 0);
    front[0] = 110;
    ASSERT_EQ(r7542c->ReviseByRatio(front, back, kCount, 100, 0, changed), 1);
    EXPECT_EQ(r[0], 418);
    EXPECT_EQ(r[1], 512);  // entry 0
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Log(), "[Fr:00000:R] 00512 -> 00418\r\n");
}

TEST_F(Revision, ErasedUserDataIsNothingToRevise) {
    for (auto* face : {&r7542c->blocks[3].front, &r7542c->blocks[3].back}) {
        // 1023 over the first kCount pixels of the first array on both faces counts as erased
        // data.
        std::fill(face->array[0].begin(), face->array[0].begin() + kCount, 1023);
    }
    front[0] = 10;
    int changed = 1;
    // Nothing to revise returns 0, clears changed and writes no log.
    EXPECT_EQ(r7542c->ReviseByDifference(front, back, kCount, 1, 1, changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(r7542c->ReviseByRatio(front, {}, kCount, 100, 1, changed), 0);
    EXPECT_FALSE(ScanLogHas("SHRevice.log"));
    r7542c->blocks[3].back.array[0][kCount - 1] = 1022;  // one face not erased is enough
    EXPECT_EQ(r7542c->ReviseByDifference(front, back, kCount, 1, 1, changed), 1);

    for (int b : {10, 11}) {
        // For family 42 the erased value is 0xFFFF; filling array 0 of blocks 10 and 11 makes the
        // gray call at 600 dpi fail.
        std::fill(r7572c->blocks[b].array[0].begin(), r7572c->blocks[b].array[0].end(), 0xFFFF);
    }
    EXPECT_EQ(r7572c->ReviseByDifference(front, back, kCount, 100, 1, changed, 1), 0);
}

TEST_F(Revision, Family42DifferenceOnSixteenBitValues) {
    front[0] = 1;
    int changed = 0;
    // Colour at resolution 0 lands in block 8; entry 1 at factor 100 is logged as the scaled
    // difference and lowers 4096 by 32.
    ASSERT_EQ(r7572c->ReviseByDifference(front, back, kCount, 100, 0, changed, 0), 1);
    EXPECT_EQ(r7572c->blocks[8].array[0][0], 4064);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Log(), "[Fr:00000][R:Dif:2570] 04096 -> 04064\r\n");  // the scaled difference

    // Gray revises only the first array, of blocks 10 and 11 at 600 dpi.
    front[1] = 1;
    back[0] = -1;
    // With the last argument 1, front goes to block 10 and back to block 11; back -1 raises 4096
    // by 32, and front[1] leaves array 1 alone.
    ASSERT_EQ(r7572c->ReviseByDifference(front, back, kCount, 100, 1, changed, 1), 1);
    EXPECT_EQ(r7572c->blocks[10].array[0][0], 4064);
    EXPECT_EQ(r7572c->blocks[10].array[1][0], 4096);
    EXPECT_EQ(r7572c->blocks[11].array[0][0], 4128);
    EXPECT_EQ(r7572c->blocks[6].array[0][0], 4096);
    // The same entries as colour at resolution 1 revise block 6, where front[1] reaches array 1.
    ASSERT_EQ(r7572c->ReviseByDifference(front, back, kCount, 100, 1, changed, 0), 1);
    EXPECT_EQ(r7572c->blocks[6].array[1][0], 4064);
}

TEST_F(Revision, Family42RatioChangesNothing) {
    front[0] = 110;
    int changed = 1;
    // Ratio on family 42 returns 1 yet leaves the table, the changed flag and the log untouched.
    EXPECT_EQ(r7572c->ReviseByRatio(front, back, kCount, 100, 0, changed, 0), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(r7572c->blocks[8].array[0][0], 4096);
    EXPECT_FALSE(ScanLogHas("SHRevice.log"));
}

}  // namespace
