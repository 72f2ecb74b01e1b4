// The read loops against the emulator's transfer families: chart reads with a line offset,
// short reads that switch sides, the block sizes, surplus data and the final size.
#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixel_order.h"
#include "unittests/imaging/scan_fixture.h"

namespace imagingtest {
namespace {

// The wire's red, green, blue become the image's blue, green, red in every way this
// processor has, at every length up to past three wide rounds (the pixels the rounds leave
// to the end included), in place and into another range; nothing is read or written past
// the pixels (the buffers are exact, one guard byte after the output).
TEST(CopyRgbAsBgr, EveryWayAndLengthSwapsRedAndBlueOnly) {
    for (const imaging::SwapWay way :
         {imaging::SwapWay::OneByOne, imaging::SwapWay::Shuffles, imaging::SwapWay::Permutes}) {
        if (!imaging::HasSwapWay(way)) {
            continue;
        }
        for (size_t pixels = 0; pixels <= 200; ++pixels) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(way) << ", " << pixels
                                                << " pixels, in place " << inPlace);
                std::vector<uint8_t> in(3 * pixels);
                std::iota(in.begin(), in.end(), uint8_t{1});
                std::vector<uint8_t> out(3 * pixels + 1, 0xEE);
                if (inPlace) {
                    std::copy(in.begin(), in.end(), out.begin());
                    imaging::CopyRgbAsBgr(way, out.data(), out.data(), pixels);
                } else {
                    imaging::CopyRgbAsBgr(way, in.data(), out.data(), pixels);
                }
                for (size_t p = 0; p < pixels; ++p) {
                    ASSERT_EQ(out[3 * p], in[3 * p + 2]) << p;
                    ASSERT_EQ(out[3 * p + 1], in[3 * p + 1]) << p;
                    ASSERT_EQ(out[3 * p + 2], in[3 * p]) << p;
                }
                EXPECT_EQ(out.back(), 0xEE);
            }
        }
    }
}

// A chart whose faces differ, so a side read in place of the other shows.
emu::Sheet Chart() {
    emu::Sheet sheet;
    sheet.kind = emu::SheetKind::Chart;
    sheet.chart.face[0].dxTenths = 12;
    sheet.chart.face[1].dxTenths = -30;
    sheet.chart.face[1].dyTenths = 25;
    sheet.chart.face[1].skew = 40;
    return sheet;
}

struct ChartCase {
    const char* name;
    uint8_t model;
    int frontOnly;
    int duplexAdjust;  // a bilevel scan of both sides into two images
    uint32_t lag;      // back lines behind the front at 400 dpi (block 0x9B: 120/1200 inch)
};

class ChartReadTest : public ScanTest, public ::testing::WithParamInterface<ChartCase> {};

TEST_P(ChartReadTest, RowsEqualTheOracle) {
    const ChartCase& c = GetParam();
    auto& scanner = Use(c.model);
    scanner.Inspect([](auto& state) {
        state.feeder.Load({Chart()});
        return 0;
    });
    int result = 0;
    if (c.duplexAdjust) {
        reader.duplexAdjust = 1;
        result = reader.ScanBilevel(0, 0);
    } else {
        result = reader.ScanForPositionAdjust(c.frontOnly);
    }
    ASSERT_EQ(result, 1);
    EXPECT_TRUE(Shown().empty());
    const emu::ScanWindow w = Window();
    const emu::Sheet sheet = LastSheet();
    const uint32_t lines = std::min(w.Lines(), emu::SheetLines(sheet, w));
    EXPECT_EQ(reader.lineOffset, c.frontOnly || c.duplexAdjust ? 0 : c.lag);

    const imaging::ImageView front(reader.FrontImage());
    ASSERT_TRUE(front.Valid());
    // The kept side: the front, or the back shifted by the line offset.
    const bool keptBack = !c.frontOnly && !c.duplexAdjust;
    ASSERT_EQ(front.Height(), lines - (keptBack ? c.lag : 0));
    for (uint32_t y = 0; y < front.Height(); ++y) {
        ASSERT_EQ(Row(reader.FrontImage(), y, w.BytesPerLine()), OracleRow(sheet, w, keptBack, y))
            << "row " << y;
    }
    if (c.duplexAdjust) {
        const imaging::ImageView back(reader.BackImage());
        ASSERT_TRUE(back.Valid());
        ASSERT_EQ(back.Height(), lines);
        for (uint32_t y = 0; y < back.Height(); ++y) {
            ASSERT_EQ(Row(reader.BackImage(), y, w.BytesPerLine()), OracleRow(sheet, w, true, y))
                << "back row " << y;
        }
    } else {
        EXPECT_TRUE(reader.BackImage().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ChartReadTest,
                         ::testing::Values(ChartCase{"LinePair", 6, 0, 0, 40},
                                           ChartCase{"AlternatingBlocks", 4, 0, 0, 40},
                                           ChartCase{"LinePairFrontOnly", 6, 1, 0, 40},
                                           ChartCase{"DuplexAdjust", 40, 0, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartReadTest, ChartShorterThanTheWindowEndsEarlyAndTheHeaderSaysSo) {
    Use(41);
    reader.duplexAdjust = 1;
    ASSERT_EQ(reader.ScanBilevel(1, 0), 1);
    const emu::ScanWindow w = Window();
    const uint32_t delivered = emu::SheetLines(LastSheet(), w);
    ASSERT_LT(delivered, w.Lines());  // 297 mm of chart in a 326.7 mm window
    EXPECT_EQ(reader.GetLineCount(), delivered);
    EXPECT_EQ(imaging::ImageView(reader.FrontImage()).Height(), delivered);
    EXPECT_EQ(imaging::ImageView(reader.BackImage()).Height(), delivered);
}

// Image READs (data type 0) of the journal: (side qualifier, length).
std::vector<std::pair<int, uint32_t>> ImageReads(emu::EmulatedScanner& scanner) {
    std::vector<std::pair<int, uint32_t>> out;
    for (const emu::JournalEntry& e : scanner.Journal()) {
        if (e.cdb[0] == 0x28 && e.cdb[2] == 0)
            out.emplace_back(e.cdb[5], emu::GetBe24(e.cdb, 6));
    }
    return out;
}

TEST_F(ChartReadTest, ShortReadsSwitchSidesAndKeepEveryLine) {
    // The sheet moves 5 lines a read: blocks of 24 lines come back short, with their residue.
    auto& scanner = Use(41);
    scanner.Inspect([](auto& state) {
        state.scan.SetLinesPerRead(5);
        return 0;
    });
    reader.debug = 0;
    ASSERT_EQ(reader.ScanGrayAndMeasure(100), 1);
    EXPECT_TRUE(Shown().empty());
    const auto reads = ImageReads(scanner);
    ASSERT_GE(reads.size(), 4u);
    const uint32_t bpl = 896;  // 10752 / 1200 * 100 pixels, 8 bits
    EXPECT_EQ(reads[0], std::make_pair(0, 72 * bpl));
    EXPECT_EQ(reads[1].first, 0x80);  // incorrect length mid-page: the other side
    EXPECT_EQ(reads[2].first, 0);
    const emu::ScanWindow w = Window();
    const emu::Sheet sheet = LastSheet();
    for (bool back : {false, true}) {
        const auto image = back ? reader.BackImage() : reader.FrontImage();
        ASSERT_EQ(imaging::ImageView(image).Height(), w.Lines());
        for (uint32_t y = 0; y < w.Lines(); ++y)
            ASSERT_EQ(Row(image, y, bpl), OracleRow(sheet, w, back, y)) << back << " row " << y;
    }
}

TEST_F(ChartReadTest, LargeBlocksHoldWholeLinesOddOrEven) {
    auto& scanner = Use(42);
    ASSERT_EQ(reader.ScanColorAndMeasure(100), 1);
    // 864 pixels of 3 bytes: 262144 / 2592 = 101 lines a block.
    const auto reads = ImageReads(scanner);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].second, 101u * 2592);
    const emu::ScanWindow w = Window();
    const emu::Sheet sheet = LastSheet();
    for (bool back : {false, true}) {
        const auto image = back ? reader.BackImage() : reader.FrontImage();
        ASSERT_EQ(imaging::ImageView(image).Height(), w.Lines());
        for (uint32_t y = 0; y < w.Lines(); ++y)
            ASSERT_EQ(Row(image, y, 2592), OracleRow(sheet, w, back, y)) << back << " row " << y;
    }
}

TEST_F(ChartReadTest, FreeFormScanIsFlippedUpright) {
    Use(44);
    ASSERT_EQ(reader.ScanImage(100, 100, 10368, 2400, 24), 1);
    const emu::ScanWindow w = Window();
    const uint32_t h = imaging::ImageView(reader.FrontImage()).Height();
    ASSERT_EQ(h, w.Lines());
    for (uint32_t y = 0; y < h; ++y)
        ASSERT_EQ(Row(reader.FrontImage(), y, 2592), OracleRow(LastSheet(), w, false, h - 1 - y));
}

TEST_F(ChartReadTest, OtherCodesBlockBytesAreEvenLineCounts) {
    auto& scanner = Use(44);
    ASSERT_EQ(reader.ScanImage(100, 100, 10368, 2400, 24), 1);
    const auto reads = ImageReads(scanner);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].second, 24u * 2592);  // 65536 / 2592 = 25, even: 24
}

// Window mode on the flatbed models and every scan of the flatbed unit read the glass; the
// feeder keeps its sheet. Elsewhere window mode changes nothing: the feeder's sheet is read.
struct GlassCase {
    const char* name;
    uint8_t model;
    bool glass;
    bool flipped;  // free-form scans are turned upright
    std::function<int(CUScanRead&)> scan;
};

class GlassTest : public ScanTest, public ::testing::WithParamInterface<GlassCase> {};

TEST_P(GlassTest, TheFlatbedGlassHoldsTheChart) {
    const GlassCase& c = GetParam();
    auto& scanner = Use(c.model);
    emu::Sheet onGlass = Chart();
    onGlass.chart.face[0].dxTenths = 77;
    scanner.Inspect([&](auto& state) {
        state.scan.SetGlass(onGlass);
        state.feeder.Load({Chart()});
        return 0;
    });
    reader.resolution = 100;
    ASSERT_EQ(c.scan(reader), 1);
    EXPECT_TRUE(Shown().empty());
    const emu::Sheet sheet = LastSheet();
    ASSERT_EQ(sheet.kind, emu::SheetKind::Chart);
    EXPECT_EQ(sheet.chart.face[0].dxTenths, c.glass ? 77 : 12);
    EXPECT_EQ(scanner.Inspect([](auto& state) { return state.feeder.Sheets(); }),
              c.glass ? 1u : 0u);
    const emu::ScanWindow w = Window();
    const imaging::ImageView front(reader.FrontImage());
    ASSERT_TRUE(front.Valid());
    const uint32_t h = front.Height();
    ASSERT_EQ(h, std::min(w.Lines(), emu::SheetLines(sheet, w)));
    for (uint32_t y = 0; y < h; ++y) {
        ASSERT_EQ(Row(reader.FrontImage(), y, w.BytesPerLine()),
                  OracleRow(sheet, w, false, c.flipped ? h - 1 - y : y))
            << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, GlassTest,
    ::testing::Values(GlassCase{"WindowModeOn12", 12, true, false,
                                [](CUScanRead& r) { return r.ScanBilevel(1, 1); }},
                      GlassCase{"WindowModeOn28", 28, true, false,
                                [](CUScanRead& r) { return r.ScanBilevel(1, 1); }},
                      GlassCase{
                          "FlatbedUnit44", 44, true, true,
                          [](CUScanRead& r) { return r.ScanImage(100, 100, 10368, 9600, 8); }},
                      GlassCase{"WindowModeElsewhereReadsTheFeeder", 17, false, false,
                                [](CUScanRead& r) { return r.ScanBilevel(1, 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A scanner that reads lines past the window: an overscan it announces (40 lines) or
// surplus it does not (more than a transfer block of them), or both; or a final size of
// more lines than announced, up to the block's 80 spare rows (one more fails the scan:
// failures_test). The scan goes through with every announced line in its image; the
// surplus is dropped block by block with the debug box until the side ends. The chart
// read keeps the lines announced (less the line offset), the other reads the final size;
// rows past the delivered lines are zero.
struct OverscanCase {
    const char* name;
    uint8_t model;
    bool chart;
    bool keptBack;  // the chart read keeps the back
    bool both;      // front and back images
    bool flipped;   // free-form scans are turned upright
    uint32_t overscan;
    uint32_t surplus;
    uint32_t finalAbove;  // lines of the final size past the announced ones
    std::function<int(CUScanRead&)> scan;
};

class OverscanTest : public ScanTest, public ::testing::WithParamInterface<OverscanCase> {};

TEST_P(OverscanTest, LinesPastTheWindowAreRead) {
    const OverscanCase& c = GetParam();
    auto& scanner = Use(c.model);
    scanner.Inspect([&](auto& state) {
        state.scan.SetOverscanLines(c.overscan);
        state.scan.SetSurplusLines(c.surplus);
        emu::ScanFaults faults;
        faults.finalLinesAbove = c.finalAbove;
        state.scan.SetFaults(faults);
        return 0;
    });
    reader.resolution = 100;
    AnswerOk(1000);
    ASSERT_EQ(c.scan(reader), 1);
    const auto shown = Shown();
    if (c.surplus == 0) {
        EXPECT_TRUE(shown.empty());
    } else {
        // More than one block of surplus: more than one box.
        EXPECT_GT(shown.size(), 1u);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].text, "Read Data is Overflow \n") << i;
        }
    }
    const emu::ScanWindow w = Window();
    const emu::Sheet sheet = LastSheet();
    const uint32_t lag = c.keptBack ? reader.lineOffset : 0;
    EXPECT_EQ(lag > 0, c.keptBack);
    const uint32_t delivered = emu::SheetLines(sheet, w) + c.overscan + c.surplus - lag;
    const uint32_t finalLines = c.finalAbove > 0 ? w.Lines() + c.overscan + c.finalAbove
                                                 : emu::SheetLines(sheet, w) + c.overscan;
    const uint32_t height = c.chart ? w.Lines() + c.overscan - lag : finalLines;
    EXPECT_EQ(reader.GetLineCount(), c.chart ? w.Lines() + c.overscan : height);
    for (const bool back : {false, true}) {
        const auto block = back ? reader.BackImage() : reader.FrontImage();
        if (back && !c.both) {
            EXPECT_TRUE(block.empty());
            continue;
        }
        const imaging::ImageView image(block);
        ASSERT_TRUE(image.Valid());
        ASSERT_EQ(image.Height(), height);
        const Bytes zero(w.BytesPerLine(), 0);
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t line = c.flipped ? height - 1 - y : y;
            ASSERT_EQ(Row(block, y, w.BytesPerLine()),
                      line < delivered ? OracleRow(sheet, w, back || c.keptBack, line) : zero)
                << "back " << back << " row " << y;
        }
    }
}

// The scans of the cases.
const std::function<int(CUScanRead&)> kChartFront = [](CUScanRead& r) {
    return r.ScanForPositionAdjust(1);
};
const std::function<int(CUScanRead&)> kChartBack = [](CUScanRead& r) {
    return r.ScanForPositionAdjust(0);
};
const std::function<int(CUScanRead&)> kColourMeasured = [](CUScanRead& r) {
    return r.ScanColorAndMeasure(100);
};
const std::function<int(CUScanRead&)> kFreeFormColour = [](CUScanRead& r) {
    return r.ScanImage(100, 100, 2400, 2400, 24);
};
const std::function<int(CUScanRead&)> kBilevelBothSides = [](CUScanRead& r) {
    r.duplexAdjust = 1;
    return r.ScanBilevel(1, 0);
};

// Transfer blocks at 100 dpi: 636 chart lines, 318 line pairs, 24 colour lines of the
// white sheet, 108 free-form colour lines.
INSTANTIATE_TEST_SUITE_P(
    Scans, OverscanTest,
    ::testing::Values(
        OverscanCase{"ChartFront", 6, true, false, false, false, 40, 0, 0, kChartFront},
        OverscanCase{"ChartBackPastTheLineOffset", 6, true, true, false, false, 40, 0, 0,
                     kChartBack},
        OverscanCase{"ColourMeasured", 40, false, false, true, false, 40, 0, 0, kColourMeasured},
        OverscanCase{"FreeFormColour", 44, false, false, false, true, 40, 0, 0, kFreeFormColour},
        OverscanCase{"ChartFrontSurplus", 6, true, false, false, false, 0, 700, 0, kChartFront},
        OverscanCase{"ChartLinePairSurplus", 6, true, true, false, false, 0, 400, 0, kChartBack},
        OverscanCase{"ChartAlternatingSurplus", 4, true, true, false, false, 0, 700, 0, kChartBack},
        OverscanCase{"ColourMeasuredSurplus", 40, false, false, true, false, 0, 60, 0,
                     kColourMeasured},
        OverscanCase{"FreeFormColourOverscanAndSurplus", 44, false, false, false, true, 40, 150, 0,
                     kFreeFormColour},
        OverscanCase{"FreeFormFinalSizeOneLineMore", 44, false, false, false, true, 0, 0, 1,
                     kFreeFormColour},
        OverscanCase{"FreeFormFinalSizeInTheSpareRows", 44, false, false, false, true, 0, 0, 80,
                     kFreeFormColour},
        OverscanCase{"BilevelBothSidesFinalSizeInTheSpareRows", 41, false, false, true, false, 0, 0,
                     80, kBilevelBothSides}),
    [](const auto& info) { return std::string(info.param.name); });

// Surplus past a short window. A side that ends takes its surplus in its last block, or in
// as many blocks as it needs, and the scan goes through with the window's lines in the
// image: 21 and 80 lines more than a 20-line window, 6000 over some twenty blocks, on one
// side and on both. A long window keeps room for as much surplus again as it has lines,
// though that takes more blocks than a short one is given. A side that never ends is
// stopped, short window or long, with one message of its own after the debug boxes of the
// blocks it dropped, and the scanner is released. Gray lines of 200 bytes travel in blocks
// of 326 lines, colour lines of 3600 bytes in blocks of 18.
struct SurplusCase {
    const char* name;
    uint8_t model;
    bool twoSided;   // front and back images, through the reader's steps
    uint32_t width;  // of the window, 1/1200 inch
    uint32_t length;
    int dpi;
    int bits;
    uint32_t surplus;  // lines past the announced ones before the end of medium
    bool ends;         // false: the sides send blank data after them, without end
};

class SurplusTest : public ScanTest, public ::testing::WithParamInterface<SurplusCase> {};

// The chart moved up 28 mm and left 10 mm: its first cross line and the end of a line
// along it lie in the first 5 mm, so rows out of place show in a short window too.
emu::Sheet TopOfChart() {
    emu::Sheet sheet = Chart();
    for (emu::ChartTransform& face : sheet.chart.face) {
        face.dxTenths -= 100;
        face.dyTenths -= 280;
    }
    return sheet;
}

TEST_P(SurplusTest, SideThatEndsKeepsItsImageAndOneThatDoesNotIsStopped) {
    const SurplusCase& c = GetParam();
    auto& scanner = Use(c.model);
    scanner.Inspect([&](auto& state) {
        state.scan.SetGlass(TopOfChart());
        state.feeder.Load({TopOfChart()});
        state.scan.SetSurplusLines(c.surplus);
        emu::ScanFaults faults;
        faults.noEndOfMedium = !c.ends;
        state.scan.SetFaults(faults);
        return 0;
    });
    AnswerOk(1000);
    int result = 0;
    if (c.twoSided) {
        int retry = 0;
        result = reader.SendWindows(c.dpi, c.dpi, c.width, c.length, c.bits, 1, 0) &&
                 reader.StartScan(&retry, c.bits) && reader.ReadImage(c.dpi, c.bits, 1);
    } else {
        result = reader.ScanImage(c.dpi, c.dpi, c.width, c.length, c.bits);
    }
    const auto captions = boxes.captions;
    const auto shown = Shown();
    EXPECT_EQ(IsScannerHeld(), 0);
    ASSERT_FALSE(shown.empty());
    const size_t overflows = c.ends ? shown.size() : shown.size() - 1;
    for (size_t i = 0; i < overflows; ++i) {
        EXPECT_EQ(shown[i].text, "Read Data is Overflow \n") << i;
        EXPECT_EQ(captions[i], "debug") << i;
    }
    if (!c.ends) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(shown.back().text,
                  "The image data of the scanner are not valid: the data do not end.");
        // Stopped, but not at the first surplus past a short window: the surplus of more
        // than two blocks is dropped first.
        EXPECT_GT(overflows, 2u);
        EXPECT_LT(ImageReads(scanner).size(), 1000u);
        return;
    }
    ASSERT_EQ(result, 1);
    const emu::ScanWindow w = Window();
    const emu::Sheet sheet = LastSheet();
    const uint32_t lines = emu::SheetLines(sheet, w);
    ASSERT_EQ(lines, w.Lines());
    EXPECT_EQ(reader.GetLineCount(), lines);
    for (const bool back : {false, true}) {
        const auto block = back ? reader.BackImage() : reader.FrontImage();
        if (back && !c.twoSided) {
            EXPECT_TRUE(block.empty());
            continue;
        }
        ASSERT_EQ(imaging::ImageView(block).Height(), lines);
        for (uint32_t y = 0; y < lines; ++y) {
            // Free-form scans are turned upright.
            const uint32_t line = c.twoSided ? y : lines - 1 - y;
            ASSERT_EQ(Row(block, y, w.BytesPerLine()), OracleRow(sheet, w, back, line))
                << "back " << back << " row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SurplusTest,
    ::testing::Values(
        SurplusCase{"TwentyOneMoreInTheLastBlock", 44, false, 2400, 240, 100, 8, 21, true},
        SurplusCase{"EightyMoreInTheLastBlock", 44, false, 2400, 240, 100, 8, 80, true},
        SurplusCase{"ManyMoreOverManyBlocks", 44, false, 2400, 240, 100, 8, 6000, true},
        SurplusCase{"EightyMoreOnBothSides", 41, true, 2400, 240, 100, 8, 80, true},
        SurplusCase{"ManyMoreOnBothSides", 41, true, 2400, 240, 100, 8, 6000, true},
        SurplusCase{"LongWindowAsMuchAgain", 44, false, 1200, 2400, 1200, 24, 2400, true},
        SurplusCase{"ShortWindowNeverEnds", 44, false, 2400, 240, 100, 8, 0, false},
        SurplusCase{"LongWindowNeverEnds", 44, false, 2400, 9600, 100, 8, 0, false},
        SurplusCase{"BothSidesNeverEnd", 41, true, 2400, 240, 100, 8, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A READ that comes short with good status, neither end of medium nor incorrect length in
// its sense, only the transport's residue telling; the scanner sends what it withheld first
// in the side's next READ. Whatever part of a line (or of a line pair) the short block cut,
// every line lands whole in its row: the scan equals a fresh reader's scan of the same
// sheet without the fault byte for byte, images, levels and margins. The reader has just
// scanned another sheet with the same window, so a row it did not write holds that sheet's
// line. The sheet moves more than a block a read: the other blocks come whole. A block
// that brings nothing fails a scan of one side and only makes a scan of two read that side
// again; a side whose data end within a line fails the scan with one message.
//
// The fault: what the short READ withholds (all but half a line of what it would bring, or
// everything, the last two), or no short READ and every side's data ending half a line
// early.
enum class Fault {
    HalfALine,
    ALineAndAHalf,
    TenLines,
    AllButHalfALine,
    Everything,
    EndWithinALine
};

struct ShortReadCase {
    const char* name;
    uint8_t model;
    std::function<int(CUScanRead&)> scan;
    bool back;      // the back's READ comes short, else the front's
    bool lastRead;  // the side's last READ, else its second
    Fault fault;
    const char* failure;  // the one box of a scan that fails; null: it goes through
};

class ShortReadTest : public ScanTest, public ::testing::WithParamInterface<ShortReadCase> {};

// Where two image blocks first differ; empty when they are alike.
std::string FirstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) {
        return "blocks of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    }
    const auto [at, _] = std::ranges::mismatch(a, b);
    if (at == a.end()) {
        return {};
    }
    const imaging::ImageView view(a);
    const size_t offset = static_cast<size_t>(at - a.begin());
    if (!view.Valid() || offset < view.PixelOffset()) {
        return "header byte " + std::to_string(offset);
    }
    return "row " + std::to_string((offset - view.PixelOffset()) / view.Stride());
}

// The column levels a reader holds, colour planes then gray.
std::vector<std::vector<uint32_t>> Levels(CUScanRead& r) {
    uint32_t* p[8] = {};
    uint32_t width = 0;
    r.GetColorColumnLevels(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &width);
    r.GetGrayColumnLevels(&p[6], &p[7], &width);
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t* plane : p) {
        out.emplace_back(plane, plane == nullptr ? plane : plane + width);
    }
    return out;
}

// Chart windows see a chart, the others a white sheet. The chart lies 42 mm lower than
// Chart() puts it, so that its black lines cross the second and the last blocks of the
// reads at 200 and 400 dpi; the sheet read before puts the chart elsewhere and the white
// sheet at other levels and another offset.
emu::Sheet ShortReadSheet(bool before) {
    emu::Sheet sheet = before ? TopOfChart() : Chart();
    sheet.kind = emu::SheetKind::Default;
    if (before) {
        sheet.white.level = {200, 190, 180};
        sheet.white.offsetTenths = 90;
    } else {
        for (emu::ChartTransform& face : sheet.chart.face) {
            face.dyTenths += 420;
        }
    }
    return sheet;
}

TEST_P(ShortReadTest, EveryLineLandsWholeInItsRow) {
    const ShortReadCase& c = GetParam();
    auto& scanner = Use(c.model);
    const auto scan = [&](CUScanRead& r, bool before, const emu::ScanFaults& faults) {
        const emu::Sheet sheet = ShortReadSheet(before);
        scanner.Inspect([&](auto& state) {
            state.scan.SetGlass(sheet);
            state.feeder.Load({sheet});
            state.scan.SetLinesPerRead(4000);
            state.scan.SetFaults(faults);
            return 0;
        });
        scanner.ClearJournal();
        return c.scan(r);
    };
    CUScanRead fresh(&context, nullptr);
    ASSERT_EQ(scan(fresh, false, {}), 1);
    ASSERT_TRUE(Shown().empty());
    // The bytes each image READ of the short side brought without the fault.
    std::vector<uint32_t> brought;
    for (const emu::JournalEntry& e : scanner.Journal()) {
        if (e.cdb[0] == 0x28 && e.cdb[2] == 0 && e.cdb[5] == (c.back ? 0x80 : 0)) {
            brought.push_back(static_cast<uint32_t>(e.transferred));
        }
    }
    ASSERT_GT(brought.size(), 2u);
    const uint32_t bpl = Window().BytesPerLine();

    ASSERT_EQ(scan(reader, true, {}), 1);
    ASSERT_TRUE(Shown().empty());

    emu::ScanFaults faults;
    if (c.fault == Fault::EndWithinALine) {
        faults.lastLineCut = bpl / 2;
    } else {
        faults.shortRead = c.lastRead ? static_cast<uint32_t>(brought.size()) : 2;
        faults.shortReadBack = c.back;
        const uint32_t bytes = brought[faults.shortRead - 1];
        // In the order of Fault.
        const uint32_t withheld[] = {bpl / 2, bpl + bpl / 2, 10 * bpl, bytes - bpl / 2, bytes};
        faults.shortReadWithheld = withheld[static_cast<int>(c.fault)];
    }
    AnswerOk(c.failure != nullptr ? 1 : 0);
    const int result = scan(reader, false, faults);
    const auto shown = Shown();
    EXPECT_EQ(IsScannerHeld(), 0);
    if (c.failure != nullptr) {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.failure);
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(FirstDifference(reader.FrontImage(), fresh.FrontImage()), "");
    EXPECT_EQ(FirstDifference(reader.BackImage(), fresh.BackImage()), "");
    EXPECT_EQ(reader.GetLineCount(), fresh.GetLineCount());
    EXPECT_TRUE(Levels(reader) == Levels(fresh));
    for (const auto& [a, b] : {std::pair{reader.frontMargins, fresh.frontMargins},
                               std::pair{reader.backMargins, fresh.backMargins}}) {
        EXPECT_EQ(std::tie(a.top, a.bottom, a.left, a.right),
                  std::tie(b.top, b.bottom, b.left, b.right));
    }
}

// Chart reads at 200 dpi: lines of 206 bytes in blocks of 318, pairs in blocks of 158.
// Measuring scans at 100 dpi: colour lines of 2688 bytes in blocks of 24 (101 of 2592 on
// 42 and 43), gray lines of 896 in blocks of 72. Free-form windows of 200 x 800 pixels:
// colour lines of 600 bytes in blocks of 108, gray of 200 in blocks of 326; a 1-bit one of
// 3304 x 3200 pixels: lines of 413 bytes in rows of 416, in blocks of 158.
const std::function<int(CUScanRead&)> kShortChartFront = [](CUScanRead& r) {
    r.resolution = 200;
    return r.ScanForPositionAdjust(1);
};
const std::function<int(CUScanRead&)> kShortChartBack = [](CUScanRead& r) {
    r.resolution = 200;
    return r.ScanForPositionAdjust(0);
};
const std::function<int(CUScanRead&)> kShortBilevelBothSides = [](CUScanRead& r) {
    r.resolution = 200;
    r.duplexAdjust = 1;
    return r.ScanBilevel(1, 0);
};
const std::function<int(CUScanRead&)> kShortColour = [](CUScanRead& r) {
    return r.ScanColorAndMeasure(100);
};
const std::function<int(CUScanRead&)> kShortGray = [](CUScanRead& r) {
    return r.ScanGrayAndMeasure(100);
};
std::function<int(CUScanRead&)> ShortFreeForm(int bits) {
    return [bits](CUScanRead& r) { return r.ScanImage(100, 100, 2400, 9600, bits); };
}

const std::function<int(CUScanRead&)> kShortFreeFormBilevel = [](CUScanRead& r) {
    return r.ScanImage(400, 400, 9922, 9600, 1);
};

const char* const kNoSideDelivers =
    "The image data of the scanner are not valid: no side delivers data.";
const char* const kEndsWithinALine =
    "The image data of the scanner are not valid: a side ends within a line.";

INSTANTIATE_TEST_SUITE_P(
    Readers, ShortReadTest,
    ::testing::Values(
        ShortReadCase{"FreeFormColour20", 20, ShortFreeForm(24), false, false, Fault::HalfALine,
                      nullptr},
        ShortReadCase{"FreeFormGray20", 20, ShortFreeForm(8), false, false, Fault::ALineAndAHalf,
                      nullptr},
        ShortReadCase{"FreeFormColour38LastRead", 38, ShortFreeForm(24), false, true,
                      Fault::HalfALine, nullptr},
        ShortReadCase{"FreeFormGray38HalfALineArrives", 38, ShortFreeForm(8), false, false,
                      Fault::AllButHalfALine, nullptr},
        ShortReadCase{"FreeFormBilevel", 20, kShortFreeFormBilevel, false, false, Fault::HalfALine,
                      nullptr},
        ShortReadCase{"ColourMeasured20", 20, kShortColour, false, false, Fault::HalfALine,
                      nullptr},
        ShortReadCase{"ColourMeasured38Back", 38, kShortColour, true, false, Fault::ALineAndAHalf,
                      nullptr},
        ShortReadCase{"ColourMeasured38BackLastRead", 38, kShortColour, true, true,
                      Fault::HalfALine, nullptr},
        ShortReadCase{"ColourMeasured42Front", 42, kShortColour, false, false, Fault::HalfALine,
                      nullptr},
        ShortReadCase{"ColourMeasured43BackLastRead", 43, kShortColour, true, true,
                      Fault::ALineAndAHalf, nullptr},
        ShortReadCase{"GrayMeasured41Back", 41, kShortGray, true, false, Fault::HalfALine, nullptr},
        ShortReadCase{"GrayMeasured42FrontLastRead", 42, kShortGray, false, true, Fault::HalfALine,
                      nullptr},
        ShortReadCase{"BilevelBothSidesBack", 41, kShortBilevelBothSides, true, false,
                      Fault::HalfALine, nullptr},
        ShortReadCase{"ChartFront6", 6, kShortChartFront, false, false, Fault::HalfALine, nullptr},
        ShortReadCase{"ChartFront6LastReadHalfALineArrives", 6, kShortChartFront, false, true,
                      Fault::AllButHalfALine, nullptr},
        // A pair is a front and a back line: the cut falls in either.
        ShortReadCase{"ChartBack6CutInTheBackLine", 6, kShortChartBack, false, false,
                      Fault::HalfALine, nullptr},
        ShortReadCase{"ChartBack6CutInTheFrontLine", 6, kShortChartBack, false, false,
                      Fault::ALineAndAHalf, nullptr},
        ShortReadCase{"ChartBack6LastReadHalfALineArrives", 6, kShortChartBack, false, true,
                      Fault::AllButHalfALine, nullptr},
        ShortReadCase{"ChartBack4", 4, kShortChartBack, true, false, Fault::HalfALine, nullptr},
        // Whole lines withheld, as before.
        ShortReadCase{"FreeFormTenLines", 44, ShortFreeForm(8), false, false, Fault::TenLines,
                      nullptr},
        ShortReadCase{"ColourMeasuredTenLinesLastRead", 41, kShortColour, false, true,
                      Fault::TenLines, nullptr},
        ShortReadCase{"ChartTenLines", 6, kShortChartFront, false, true, Fault::TenLines, nullptr},
        ShortReadCase{"NothingArrivesOnTheOnlySide", 44, ShortFreeForm(8), false, false,
                      Fault::Everything, kNoSideDelivers},
        ShortReadCase{"NothingArrivesOnOneOfTwoSides", 41, kShortGray, false, false,
                      Fault::Everything, nullptr},
        // The data cannot be completed.
        ShortReadCase{"FreeFormEndsWithinALine", 20, ShortFreeForm(24), false, false,
                      Fault::EndWithinALine, kEndsWithinALine},
        ShortReadCase{"ColourMeasuredEndsWithinALine", 38, kShortColour, false, false,
                      Fault::EndWithinALine, kEndsWithinALine},
        ShortReadCase{"ChartEndsWithinALine", 6, kShortChartFront, false, false,
                      Fault::EndWithinALine, kEndsWithinALine}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader keeps its image storage from scan to scan: after a larger colour scan has
// filled it, a scan's blocks are byte for byte those of a fresh reader's - rows the scanner
// never delivered, row padding and a back image the scan does not read zero, on a failed
// read too.
struct ReuseCase {
    const char* name;
    uint8_t model;
    bool emptyReads;  // the second scan's reads deliver nothing
    std::function<int(CUScanRead&)> scan;
};

class ReuseTest : public ScanTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(ReuseTest, SecondScanEqualsAFreshReadersScan) {
    const ReuseCase& c = GetParam();
    auto& scanner = Use(c.model);
    ASSERT_EQ(reader.ScanColorAndMeasure(100), 1);
    ASSERT_FALSE(reader.BackImage().empty());
    auto second = [&](CUScanRead& r) {
        scanner.Inspect([&](auto& state) {
            state.feeder.Load({Chart()});
            emu::ScanFaults faults;
            faults.emptyReads = c.emptyReads;
            state.scan.SetFaults(faults);
            return 0;
        });
        AnswerOk(4);
        const int result = c.scan(r);
        Shown();
        return result;
    };
    const int reused = second(reader);
    CUScanRead fresh(&context, nullptr);
    EXPECT_EQ(reused, second(fresh));
    const auto bytes = [](std::span<const uint8_t> block) {
        return Bytes(block.begin(), block.end());
    };
    EXPECT_EQ(bytes(reader.FrontImage()), bytes(fresh.FrontImage()));
    EXPECT_EQ(bytes(reader.BackImage()), bytes(fresh.BackImage()));
}

INSTANTIATE_TEST_SUITE_P(
    Scans, ReuseTest,
    ::testing::Values(ReuseCase{"ShortChartWithAnUnreadBack", 41, false,
                                [](CUScanRead& r) { return r.ScanBilevel(1, 0); }},
                      ReuseCase{"ChartBackPastTheLineOffset", 4, false,
                                [](CUScanRead& r) { return r.ScanForPositionAdjust(0); }},
                      ReuseCase{"FreeFormGrayWithAnUnreadBack", 41, false,
                                [](CUScanRead& r) { return r.ScanImage(100, 100, 2400, 2400, 8); }},
                      ReuseCase{"ColourReadThatFails", 41, true,
                                [](CUScanRead& r) { return r.ScanColorAndMeasure(100); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The measuring scans sum the rows as they arrive and take the skipped top and bottom rows
// back off: the margins and levels are those of the same images loaded and measured. A
// short chart moved up puts all its black lines in the skipped rows, so rows summed or
// taken off wrongly show.
TEST_F(ReuseTest, LevelsSummedDuringTheReadAreThoseOfTheImages) {
    auto& scanner = Use(41);
    emu::Sheet chart;
    chart.kind = emu::SheetKind::Chart;
    chart.chart.lengthTenths = 2600;
    chart.chart.face[0].dyTenths = -50;
    chart.chart.face[1].dyTenths = -60;
    scanner.Inspect([&](auto& state) {
        state.feeder.Load({chart});
        return 0;
    });
    ASSERT_EQ(reader.ScanColorAndMeasure(100), 1);
    CUScanRead loaded(&context, nullptr);
    uint32_t dpi[2] = {};
    for (int front : {1, 0}) {
        const auto image = front ? reader.FrontImage() : reader.BackImage();
        const std::string path =
            SaveImage(work, front ? "f.bmp" : "b.bmp", Bytes(image.begin(), image.end()));
        ASSERT_EQ(loaded.LoadBitmapFile(path, &dpi[0], &dpi[1], front), 1);
    }
    ASSERT_EQ(loaded.AllocateColumnLevels(1), 1);
    ASSERT_EQ(loaded.MeasureMarginsAndLevels(1, 100, 100, 0), 1);
    uint32_t* levels[2][6] = {};
    uint32_t width[2] = {};
    CUScanRead* readers[2] = {&reader, &loaded};
    for (int r = 0; r < 2; ++r) {
        uint32_t** l = levels[r];
        readers[r]->GetColorColumnLevels(&l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &width[r]);
    }
    ASSERT_EQ(width[0], width[1]);
    for (int k = 0; k < 6; ++k) {
        for (uint32_t x = 0; x < width[0]; ++x)
            ASSERT_EQ(levels[0][k][x], levels[1][k][x]) << "plane " << k << " column " << x;
    }
    for (const auto& [a, b] : {std::pair{reader.frontMargins, loaded.frontMargins},
                               std::pair{reader.backMargins, loaded.backMargins}}) {
        EXPECT_EQ(a.top, b.top);
        EXPECT_EQ(a.bottom, b.bottom);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
}

}  // namespace
}  // namespace imagingtest
