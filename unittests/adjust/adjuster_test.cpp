// The adjuster's rules one at a time: conversions and rounding, the [Debug] keys, single
// items, several reads with their prompt and progress, both faces from one read, the
// white-reference correction, and a scanner that fails at each command of a run.
#include <filesystem>

#include "emulator/emulated_scanner.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "unittests/adjust/adjust_fixture.h"

namespace adjusttest {
namespace {

// The sense that every injected failure in this file answers with: key 4, ASC 0x44, ASCQ 0.
const emu::Sense kHardwareError{0x04, 0x44, 0x00};

// Each row checks both conversions of pixels × 254 / resolution tenths of a millimetre. For
// example, 21 px at 400 dpi is 13.335, which gives 13 nearest and 14 upward. The negative rows
// show that the upward version goes toward plus infinity: -1.27 gives -1, not -2.
TEST(Conversions, PixelsToTenthsRoundAsTheChartNeeds) {
    struct {
        int pixels, resolution, rounded, ceil;
    } rows[] = {
        {2, 400, 1, 2},                           // 1.27: nearest 1, upward 2
        {-2, 400, -1, -1},                        // -1.27: half away from zero, then toward zero
        {0, 400, 0, 0},       {21, 400, 13, 14},  // 13.335
        {-21, 400, -13, -13}, {3, 300, 3, 3},     // 2.54
    };
    for (const auto& r : rows) {
        // The pixel count names the failing row.
        EXPECT_EQ(PixelsToTenthMm(r.pixels, r.resolution), r.rounded) << r.pixels;
        EXPECT_EQ(PixelsToTenthMmCeil(r.pixels, r.resolution), r.ceil) << r.pixels;
    }
}

// The step of the rounding depends on the model code. Codes 5 and 10 round to halves: 0.75 → 1.0,
// -0.74 → -0.5, 0.24 → 0. Code 37 rounds to tenths: 0.75 → 0.8, -0.75 → -0.8, 0.04 → 0.
TEST(Conversions, RoundValueByModel) {
    CScannerContext context;
    CUScanRead reader;
    struct {
        uint8_t model;
        double value, rounded;
    } rows[] = {
        {5, 0.75, 1.0},    {37, 0.75, 0.8}, {5, -0.74, -0.5},
        {37, -0.75, -0.8}, {37, 0.04, 0.0}, {10, 0.24, 0.0},
    };
    for (const auto& r : rows) {
        context.modelCode = r.model;
        // A new adjuster is built for every row, after the row's model code is set, so RoundValue
        // sees that model.
        const CAutoAdjuster adjuster(&context, &reader);
        EXPECT_NEAR(adjuster.RoundValue(r.value), r.rounded, 1e-9)
            << int{r.model} << " " << r.value;
    }
}

// Every [Debug] key gets its own value, so a key read into the wrong field shows in the index that
// fails. The values of AdjustResolution and of the equal top-line columns test the fallbacks
// instead of being copied.
TEST_F(AdjustTest, EveryDebugKeyIsReadAndDivisorsFallBack) {
    UseModel(42);
    WriteIni(
        "[Debug]\nAdjustPaperWidth=2000\nAdjustPaperLenght=2800\nAdjustTopLine_Y=310\n"
        "AdjustBottomLine_Y=2470\nAdjustLeftLine_X=240\nAdjustLeftLine_Y1=110\n"
        "AdjustLeftLine_Y2=290\nAdjustRightLine_X=1840\nAdjustReadNum=4\n"
        "AdjudtLengthOffset=3\nAdjudtFrontWidthOffset=-2\nAdjudtBackWidthOffset=-4\n"
        "doAdjustXPos=0\ndoAdjustYPos=0\ndoAdjustLength=0\ndoAdjustWidth=0\n"
        "doAdjustPaperEnd=0\nbEffectiveSkew=0\nbEffectiveSkewForLength=0\ndoDupAdjust=1\n"
        "bAdjustDebugMode=1\nAdjustResolution=0\nAdjustTopLine_X1=900\nAdjustTopLine_X2=900\n");
    // The fields are checked straight after construction, so the ini must be written before the
    // adjuster is built.
    const CAutoAdjuster a(&context, &reader);
    const int got[] = {
        a.adjustResolution, a.adjustPaperWidth,       a.adjustPaperLength, a.adjustTopLineY,
        a.adjustTopLineX1,  a.adjustTopLineX2,        a.adjustBottomLineY, a.adjustLeftLineX,
        a.adjustLeftLineY1, a.adjustLeftLineY2,       a.adjustRightLineX,  a.adjustReadNum,
        a.lengthOffset,     a.frontWidthOffset,       a.backWidthOffset,   a.doAdjustXPos,
        a.doAdjustYPos,     a.doAdjustLength,         a.doAdjustWidth,     a.doAdjustPaperEnd,
        a.effectiveSkew,    a.effectiveSkewForLength, a.doDupAdjust,       a.adjustDebugMode};
    // The resolution falls back to the model's 300 dpi and equal skew columns to theirs.
    const int expect[] = {300, 2000, 2800, 310, 800, 1300, 2470, 240, 110, 290, 1840, 4,
                          3,   -2,   -4,   0,   0,   0,    0,    0,   0,   0,   1,    1};
    for (size_t i = 0; i < std::size(got); ++i) {
        // The index points into both parallel arrays.
        EXPECT_EQ(got[i], expect[i]) << i;
    }
}

// Item 3 is the back horizontal position. A front horizontal error of 12 is set as well, so a run
// that measured more than its own item would change a second byte.
TEST_F(AdjustTest, ASingleItemChangesOnlyItsOwnValue) {
    UseModel(22);
    CAdjustValues preset(&context);
    preset.frontHorizontalPosition = 0.4;
    preset.frontVerticalPosition = -0.3;
    preset.backHorizontalPosition = 2.0;
    preset.length = 0.2;
    preset.frontPaperWidth = -0.5;
    preset.paperEndPosition = 0.6;
    SetHeld(preset);
    emu::MechanicalError e;
    e.backHorizontal = -7;
    e.frontHorizontal = 12;
    SetError(e);
    const Bytes before = HeldBlock();
    CAutoAdjuster adjuster(&context, &reader);
    PrepareReader(adjuster);
    ASSERT_EQ(adjuster.Run(3), 1);
    const Bytes after = HeldBlock();
    for (size_t i = 0; i < before.size(); ++i) {
        // Byte 2 of the held block is the back horizontal value, a signed count of tenths. The
        // preset 2.0 (20) gives way to the measured -7, give or take one tenth.
        if (i == 2) {
            EXPECT_NEAR(static_cast<int8_t>(after[i]), -7, 1);
        } else {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    // Only the back was scanned.
    EXPECT_EQ(Scanner().CountOpcode(0x1B), 1u);
}

// The length and the width items at a fine resolution as at the usual ones: at 1200 dpi the
// distance between the chart lines in thousandths of a pixel is past an int.
TEST_F(AdjustTest, LengthAndWidthAreMeasuredAtAFineResolutionToo) {
    const int items[] = {5, 12};  // the length, the front width
    for (const int item : items) {
        SCOPED_TRACE(item);
        UseModel(22);
        // The fine resolution comes from the ini; the assertion after construction proves it was
        // taken.
        WriteIni("[Debug]\nAdjustResolution=1200\n");
        emu::MechanicalError e;
        e.length = 6;
        e.frontWidth = -11;
        SetError(e);
        CAutoAdjuster adjuster(&context, &reader);
        ASSERT_EQ(adjuster.adjustResolution, 1200);
        PrepareReader(adjuster);
        ASSERT_EQ(adjuster.Run(static_cast<uint8_t>(item)), 1);
        // No box opens, so neither item reported an error at 1200 dpi.
        EXPECT_TRUE(Shown().empty());
        if (item == 5) {
            // The length error of 6 must come back as 0.6, within one tenth.
            EXPECT_NEAR(Tenths(Held().length), 6, 1);
        } else {
            EXPECT_NEAR(Tenths(Held().frontPaperWidth), -11, 1);
        }
    }
}

// Chart lines configured at one place leave no distance to divide by: the scale check fails
// instead of reporting a scale.
TEST_F(AdjustTest, ScalesFromLinesAtOnePlaceFail) {
    // Each ini places the pair of lines of one axis at the same coordinate: top and bottom both at
    // Y 300, or left and right both at X 250.
    const char* const inis[] = {
        "[Debug]\nAdjustTopLine_Y=300\nAdjustBottomLine_Y=300\n",
        "[Debug]\nAdjustLeftLine_X=250\nAdjustRightLine_X=250\n",
    };
    for (const char* ini : inis) {
        SCOPED_TRACE(ini);
        UseModel(38);
        WriteIni(ini);
        CAutoAdjuster adjuster(&context, &reader);
        // The resolution is set after construction, and PrepareReader then copies it into the
        // reader.
        adjuster.adjustResolution = 200;
        PrepareReader(adjuster);
        // Only the front is read, since MeasureFrontScale measures that face alone.
        reader.duplexAdjust = 0;
        double horizontal = -1, vertical = -1;
        // The result 0 reports the failure, and both outputs must still be finite numbers rather
        // than the result of dividing by zero.
        EXPECT_EQ(adjuster.MeasureFrontScale(&horizontal, &vertical), 0);
        EXPECT_FALSE(std::isnan(horizontal) || std::isinf(horizontal));
        EXPECT_FALSE(std::isnan(vertical) || std::isinf(vertical));
    }
}

// Records the progress that each image read sees.
class ProgressReader : public CUScanRead {
public:
    using CUScanRead::CUScanRead;
    // Holds one entry per change of read index or face, not one per block.
    std::vector<AdjustProgressValues> seen;

protected:
    int ReadBlock(uint32_t length, uint8_t* buffer, uint8_t side, SenseInfo* sense,
                  uint32_t* arrived) override {
        // Comparing with the last entry keeps a read made of many blocks down to a single entry.
        if (seen.empty() || seen.back().current != AdjustProgress.current ||
            seen.back().frontFace != AdjustProgress.frontFace) {
            seen.push_back(AdjustProgress);
        }
        return CUScanRead::ReadBlock(length, buffer, side, sense, arrived);
    }
};

TEST_F(AdjustTest, ThreeReadsAskOnceShowProgressAndAverage) {
    UseModel(37);
    // Three reads at the coarse 200 dpi keep the six scans cheap.
    WriteIni("[Debug]\nAdjustReadNum=3\nAdjustResolution=200\n");
    emu::MechanicalError e;
    e.frontHorizontal = 5;
    e.backVertical = -6;
    SetError(e);
    ProgressReader progress(&context, nullptr);
    CAutoAdjuster adjuster(&context, &progress);
    progress.resolution = adjuster.adjustResolution;
    progress.scanWidth = (adjuster.adjustPaperWidth / 10) * 12000 / 254;
    // The only box, the paper prompt, is answered OK.
    AnswerOk(1);
    ASSERT_EQ(adjuster.Run(0), 1);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "The front face adjustment. (1 / 3)\r\nPlease set the adjustment paper!");
    // Six entries are three reads times two faces: indices 0, 1, 2 on the front, then 0, 1, 2 on
    // the back.
    ASSERT_EQ(progress.seen.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(progress.seen[i].total, 3);
        EXPECT_EQ(progress.seen[i].current, i % 3);
        EXPECT_EQ(progress.seen[i].frontFace, i < 3 ? 1 : 0);
        EXPECT_EQ(progress.seen[i].bothFaces, 0);
    }
    // The progress total is back at 0 once the run is over.
    EXPECT_EQ(AdjustProgress.total, 0);
    EXPECT_EQ(Scanner().CountOpcode(0x1B), 6u);
    // The three reads are averaged, and each face keeps its own error: 5 on the front horizontal,
    // -6 on the back vertical.
    EXPECT_NEAR(Tenths(Held().frontHorizontalPosition), 5, 1);
    EXPECT_NEAR(Tenths(Held().backVerticalPosition), -6, 1);
}

TEST_F(AdjustTest, ThePaperPromptCancelledRestoresTheValues) {
    UseModel(37);
    WriteIni("[Debug]\nAdjustReadNum=3\n");
    CAdjustValues preset(&context);
    preset.frontHorizontalPosition = 1.5;
    SetHeld(preset);
    const Bytes before = HeldBlock();
    CAutoAdjuster adjuster(&context, &reader);
    PrepareReader(adjuster);
    // Cancel answers the one paper prompt. The run then returns 0, leaves the held block as it was
    // and scans nothing.
    boxes.answers = {ui::IDCANCEL};
    EXPECT_EQ(adjuster.Run(0), 0);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(HeldBlock(), before);
    EXPECT_EQ(Scanner().CountOpcode(0x1B), 0u);
}

struct DupCase {
    const char* name;
    uint8_t model;
    uint32_t scans;  // chart scans of a run of all items
    const char* prompt;
};

// Runs the same body for each DupCase listed in the instantiation below.
class DupTest : public AdjustTest, public ::testing::WithParamInterface<DupCase> {};

TEST_P(DupTest, BothFacesFromOneReadWhereTheReadKeepsThem) {
    const DupCase& c = GetParam();
    UseModel(c.model);
    // doDupAdjust asks for both faces from one read, done twice.
    WriteIni("[Debug]\ndoDupAdjust=1\nAdjustReadNum=2\n");
    emu::MechanicalError e;
    e.frontHorizontal = 4;
    e.backHorizontal = -9;
    e.backVertical = 8;
    SetError(e);
    CAutoAdjuster adjuster(&context, &reader);
    PrepareReader(adjuster);
    AnswerOk(1);
    ASSERT_EQ(adjuster.Run(0), 1);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.prompt);
    // The scans are reads times scanned faces: 2 × 1 on code 37 and 2 × 2 on code 3.
    EXPECT_EQ(Scanner().CountOpcode(0x1B), c.scans);
    // The back values are the back's, not the front's.
    EXPECT_NEAR(Tenths(Held().backHorizontalPosition), -9, 1);
    EXPECT_NEAR(Tenths(Held().backVerticalPosition), 8, 1);
    EXPECT_NEAR(Tenths(Held().frontHorizontalPosition), 4, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Models, DupTest,
    ::testing::Values(
        DupCase{"Code37ReusesTheFrontRead", 37, 2,
                "The both face adjustment. (1 / 2)\r\nPlease set the adjustment paper!"},
        // The chart read below code 12 keeps one face: the back is scanned.
        DupCase{"Code3ScansTheBack", 3, 4,
                "The both face adjustment. (1 / 2)\r\nPlease set the adjustment paper!"}),
    [](const auto& info) { return info.param.name; });

TEST_F(AdjustTest, OneSidedBackItemWritesTheValuesUnchanged) {
    // A one-sided scanner: UseModel sets the one-side bit in the unit configuration.
    UseModel(22, 1);
    CAdjustValues preset(&context);
    preset.backHorizontalPosition = 1.2;
    preset.frontVerticalPosition = 0.7;
    SetHeld(preset);
    CAutoAdjuster adjuster(&context, &reader);
    PrepareReader(adjuster);
    ASSERT_EQ(adjuster.Run(3), 1);
    // Run still returns 1 without a single chart scan, and the other value is left as preset.
    EXPECT_EQ(Scanner().CountOpcode(0x1B), 0u);
    EXPECT_NEAR(Held().frontVerticalPosition, 0.7, 1e-9);
    // The item's own value was zeroed for the scan that a one-sided scanner never makes.
    EXPECT_NEAR(Held().backHorizontalPosition, 0.0, 1e-9);
}

// ---- the white-reference correction ----------------------------------------------------

class WhiteReferenceTest : public AdjustTest {
protected:
    // Sets where the emulated white-reference strip ends on a face: 0 is the front, 1 the back.
    void Strip(uint32_t brightEnd, uint32_t end, int face = 0) {
        Scanner().Inspect([&](emu::ScannerState& state) {
            state.whiteReference.brightEnd[face] = brightEnd;
            state.whiteReference.end[face] = end;
            return 0;
        });
    }
    Bytes Levels() {
        return Scanner().Inspect(
            [](emu::ScannerState& state) { return state.blocks.Stored(kDataTypeLevelsRead); });
    }
    // Bytes 0 and 4 of the levels block hold the front and back levels.
    void SetLevels(uint8_t front, uint8_t back) {
        Scanner().Inspect([&](emu::ScannerState& state) {
            std::vector<uint8_t>& levels = state.blocks.Stored(kDataTypeLevelsRead);
            levels[0] = front;
            levels[4] = back;
            return 0;
        });
    }
    // Restored means shading correction is off and no test-mode job is left running.
    bool ScannerRestored() {
        return Scanner().Inspect([](emu::ScannerState& state) {
            return !state.scan.ShadingCorrection() && !state.jobs.TestModeRunning();
        });
    }
};

TEST_F(WhiteReferenceTest, AShortMarginMovesThePositionAndRoundsIt) {
    UseModel(40);
    // Levels of a quarter: the correction must read the strip at the level block's 128.
    SetLevels(0x20, 0x20);
    // This snapshot of the levels shows later that the correction put them back after changing
    // them.
    const Bytes levels = Levels();
    Strip(30, 50);
    CAdjustValues values(&context);
    values.frontHorizontalPosition = 1.0;
    values.backHorizontalPosition = 0.5;
    // Item 0 corrects both faces in one call.
    values.CorrectHorizontalPosition(0);
    // Edge limit 59 - 24 = 35, margin -15, shortfall 28 pixels: 1.185 mm.
    EXPECT_NEAR(values.frontHorizontalPosition, -0.2, 1e-9);
    ASSERT_EQ(values.Write(), 1);
    // The write stores -2 tenths as the signed byte 0xFE.
    EXPECT_EQ(HeldBlock()[0], 0xFE);
    // The back strip ends at 41 (mirrored), limit 70 - 12 = 58: margin 17, no correction.
    EXPECT_NEAR(values.backHorizontalPosition, 0.5, 1e-9);
    EXPECT_EQ(Levels(), levels);
    EXPECT_TRUE(ScannerRestored());
}

TEST_F(WhiteReferenceTest, SixteenBitLinesOnlyTheItemsFace) {
    UseModel(42);
    Strip(30, 40, 0);
    Strip(20, 40, 1);
    CAdjustValues values(&context);
    values.frontHorizontalPosition = 0.5;
    // The back: limit 59, margin 19 against m = 14: no change; the front is not analysed.
    values.CorrectHorizontalPosition(3);
    EXPECT_NEAR(values.frontHorizontalPosition, 0.5, 1e-9);
    EXPECT_NEAR(values.backHorizontalPosition, 0.0, 1e-9);
    // The front: limit 59 - 12 = 47, margin 7, shortfall 7 pixels = 0.296 mm.
    values.CorrectHorizontalPosition(1);
    // 0.5 - 0.296 = 0.204, which rounds to 0.2.
    EXPECT_NEAR(values.frontHorizontalPosition, 0.2, 1e-9);
    EXPECT_TRUE(ScannerRestored());
}

TEST_F(WhiteReferenceTest, ACorrectionPastTheDialogsRangeIsHeldAtItsEnd) {
    UseModel(41);
    WriteIni("[Debug]\nnReqMinMargineFromWhiteRef=20000\n");  // 200 mm: always short
    CAdjustValues values(&context);
    values.frontHorizontalPosition = -9.5;
    values.backHorizontalPosition = -9.5;
    values.CorrectHorizontalPosition(0);
    // -9.5 minus a shortfall of up to 200 mm stops at -10.0, the lowest value the dialog allows.
    EXPECT_NEAR(values.frontHorizontalPosition, -10.0, 1e-9);
    EXPECT_NEAR(values.backHorizontalPosition, -10.0, 1e-9);
}

TEST_F(WhiteReferenceTest, SwitchedOffOrAnotherItemDoesNothing) {
    auto& scanner = UseModel(40);
    Strip(30, 50);
    CAdjustValues values(&context);
    values.frontHorizontalPosition = 1.0;
    // Item 2 is not a horizontal item, so the call sends no command at all.
    values.CorrectHorizontalPosition(2);
    EXPECT_TRUE(scanner.Journal().empty());
    // values was built before this ini existed, so the switch must be read by each correction
    // call, not at construction.
    WriteIni("[Debug]\nbNotAutoCorrectHPosition=1\n");
    values.CorrectHorizontalPosition(0);
    EXPECT_TRUE(scanner.Journal().empty());
    EXPECT_NEAR(values.frontHorizontalPosition, 1.0, 1e-9);
}

TEST_F(WhiteReferenceTest, EachCommandFailingLeavesThePositionsAndRestoresTheScanner) {
    auto& scanner = UseModel(40);
    Strip(30, 50);
    CAdjustValues values(&context);
    values.frontHorizontalPosition = 1.0;
    values.CorrectHorizontalPosition(1);
    ASSERT_NEAR(values.frontHorizontalPosition, -0.2, 1e-9);
    const size_t commands = scanner.Journal().size();
    // The restoring commands close the correction in this order, whatever failed before.
    const auto restoring = [](const std::vector<emu::JournalEntry>& journal) {
        std::vector<std::pair<uint8_t, uint8_t>> last;
        for (const emu::JournalEntry& e : journal) {
            if (e.cdb[0] != 0x03 && e.cdb[0] != 0x00) {
                last.emplace_back(e.cdb[0], e.cdb[2]);
            }
        }
        last.erase(last.begin(), last.end() - std::min<ptrdiff_t>(3, std::ssize(last)));
        return last;
    };
    const auto order = restoring(scanner.Journal());
    const Bytes levels = Levels();
    size_t unchanged = 0;
    // Fails each command of the reference correction in turn, one per pass.
    for (size_t n = 1; n <= commands; ++n) {
        scanner.ClearFaults();
        scanner.ClearJournal();
        scanner.FailNthCommand(static_cast<uint32_t>(n), kHardwareError);
        const auto failed = [&] { return scanner.Journal()[n - 1]; };
        values.frontHorizontalPosition = 1.0;
        // Two OK answers are ready for any error boxes the failure opens.
        boxes.answers.assign(2, ui::IDOK);
        values.CorrectHorizontalPosition(1);
        Shown();
        SCOPED_TRACE(testing::Message() << "command " << n << " opcode " << int{failed().cdb[0]}
                                        << " type " << int{failed().cdb[2]});
        // A command whose frame retries it (unit attention, TEST UNIT READY) leaves the
        // correction whole; any that fails its step leaves the position as it was.
        const double position = values.frontHorizontalPosition;
        // Only two outcomes are allowed, the untouched 1.0 or the full correction to -0.2: never a
        // partial change.
        EXPECT_TRUE(std::abs(position - 1.0) < 1e-9 || std::abs(position + 0.2) < 1e-9);
        unchanged += std::abs(position - 1.0) < 1e-9 ? 1 : 0;
        // The restoring commands run all the same; the one that failed cannot restore.
        const auto journal = scanner.Journal();
        size_t lastLine = 0;
        for (size_t i = 0; i < journal.size(); ++i) {
            const uint8_t type = journal[i].cdb[2];
            // lastLine ends up just after the last read of a front or back line. A failure beyond
            // it falls in the restoring commands.
            if (journal[i].cdb[0] == 0xE0 &&
                (type == kDataTypeFrontLine || type == kDataTypeBackLine))
                lastLine = i + 1;
        }
        // When a restoring command itself failed, the scanner state and the levels are not
        // checked.
        const bool restoreFailed = lastLine != 0 && n > lastLine;
        if (!restoreFailed) {
            EXPECT_TRUE(ScannerRestored());
            EXPECT_EQ(Levels(), levels);
        }
        if (lastLine != 0) {
            EXPECT_EQ(restoring(journal), order);
        }
    }
    // More than half of the failure points must leave the position untouched.
    EXPECT_GT(unchanged, commands / 2);
}

// ---- a run against a failing scanner ---------------------------------------------------

TEST_F(AdjustTest, EachCommandOfARunFailingLeavesTheValuesAsBefore) {
    auto& scanner = UseModel(41);
    // The failures need no fine chart: the coarsest resolution that still measures.
    WriteIni("[Debug]\nAdjustResolution=100\n");
    CAdjustValues preset(&context);
    preset.frontHorizontalPosition = 1.5;
    preset.backVerticalPosition = -2.0;
    preset.length = 0.4;
    preset.paperEndPosition = 0.9;
    SetHeld(preset);
    emu::MechanicalError e;
    e.frontHorizontal = 3;
    SetError(e);
    const Bytes before = HeldBlock();
    const auto run = [&] {
        CAutoAdjuster adjuster(&context, &reader);
        PrepareReader(adjuster);
        return adjuster.Run(0);
    };
    // A run with no failure first counts the commands that the loop then fails one at a time.
    scanner.ClearJournal();
    ASSERT_EQ(run(), 1);
    ASSERT_TRUE(Shown().empty());
    const size_t commands = scanner.Journal().size();
    ASSERT_GT(commands, 20u);
    for (size_t n = 1; n <= commands; ++n) {
        // Each pass starts from the preset block, an empty journal, one fault and a feeder with
        // ten sheets in it.
        SetHeld(preset);
        scanner.ClearFaults();
        scanner.ClearJournal();
        scanner.Inspect([](auto& state) {
            state.feeder.SetSheets(10);
            return 0;
        });
        scanner.FailNthCommand(static_cast<uint32_t>(n), kHardwareError);
        // Three OK answers are ready for the error boxes of a failed run.
        boxes.answers.assign(3, ui::IDOK);
        const int result = run();
        const auto shown = Shown();
        const auto journal = scanner.Journal();
        // The run got at least as far as the failing command.
        ASSERT_GE(journal.size(), n);
        SCOPED_TRACE(testing::Message()
                     << "command " << n << " opcode " << int{journal[n - 1].cdb[0]});
        EXPECT_LE(shown.size(), 2u);
        // A run that reports failure must leave the held block exactly as preset.
        if (result == 0) {
            EXPECT_EQ(HeldBlock(), before);
            // The run stops at the failure: no chart is scanned after it, and once the zeros
            // were written the saved values follow them.
            size_t firstWrite = 0, lastWrite = 0;
            for (size_t i = 0; i < journal.size(); ++i) {
                const emu::JournalEntry& e = journal[i];
                if (i >= n) {
                    EXPECT_NE(e.cdb[0], 0x1B) << "scan after the failure at " << i;
                }
                if (e.cdb[0] == 0xE1 && e.cdb[2] == kDataTypeAdjustValuesWrite) {
                    firstWrite = firstWrite ? firstWrite : i + 1;
                    lastWrite = i + 1;
                }
            }
            // Only when the zeros went out before the failing command must a later write of the
            // saved values follow it.
            if (firstWrite != 0 && firstWrite < n) {
                EXPECT_GT(lastWrite, n);
            }
        }
        // The scanner is released whatever the run returned.
        EXPECT_EQ(IsScannerHeld(), 0);
    }
}

TEST_F(AdjustTest, ARestoreThatFailsToolListsTheSavedValues) {
    auto& scanner = UseModel(22, 1);
    CAdjustValues preset(&context);
    preset.frontHorizontalPosition = 1.5;
    SetHeld(preset);
    // Every write from the second on fails: the zeros went out, nothing else does.
    emu::Fault fault;
    // skip 1 lets the first adjust-values write, the zeros, go through.
    fault.opcode = 0xE1;
    fault.dataType = kDataTypeAdjustValuesWrite;
    fault.skip = 1;
    fault.count = 0;
    fault.sense = kHardwareError;
    scanner.AddFault(fault);
    CAutoAdjuster adjuster(&context, &reader);
    PrepareReader(adjuster);
    boxes.answers.assign(4, ui::IDOK);
    // Item 1 fails, because restoring the saved values is one of the writes that fail.
    EXPECT_EQ(adjuster.Run(1), 0);
    const auto shown = Shown();
    ASSERT_FALSE(shown.empty());
    // The last box names the preset value with its item title and unit.
    EXPECT_NE(shown.back().text.find("Front Horizontal Position 1.5 mm"), std::string::npos)
        << shown.back().text;
}

}  // namespace
}  // namespace adjusttest
