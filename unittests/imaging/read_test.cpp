// The read loops against the emulator's transfer families: chart reads with a line offset,
// short reads that switch sides, the block sizes, surplus data and the final size.
#include <algorithm>
#include <functional>
#include <numeric>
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

// A block that comes short with good status, neither end of medium nor incorrect length
// in its sense, only the transport's residue telling: the reader takes the whole lines that
// arrived, not the part of a line, and reads on; what the block withheld comes in the next.
// The reader has just scanned a chart placed elsewhere with the same window, so a row
// taken from what did not arrive holds that scan's lines. The sheet moves more than a
// block a read: the other blocks come whole. Nothing arriving is an empty block: it fails
// a scan of one side and only makes a scan of two read that side again.
enum class Withheld { TenLines, HalfALine, Everything };

struct ShortTransferCase {
    const char* name;
    uint8_t model;
    bool both;      // front and back images, through the reader's steps
    bool chart;     // a front chart read at 200 dpi; else a gray 2 x 8 inch window at 100 dpi
    bool lastRead;  // the front's last read comes short, else its second
    Withheld withheld;
    const char* failure;  // the one box of a scan that fails; null: it goes through
};

class ShortTransferTest : public ScanTest,
                          public ::testing::WithParamInterface<ShortTransferCase> {};

TEST_P(ShortTransferTest, OnlyTheLinesThatArrivedAreTaken) {
    const ShortTransferCase& c = GetParam();
    auto& scanner = Use(c.model);
    reader.resolution = 200;
    const auto scan = [&](const emu::Sheet& sheet, const emu::ScanFaults& faults) {
        scanner.Inspect([&](auto& state) {
            state.scan.SetGlass(sheet);
            state.feeder.Load({sheet});
            state.scan.SetLinesPerRead(4000);
            state.scan.SetFaults(faults);
            return 0;
        });
        AnswerOk(4);
        if (c.chart) {
            return reader.ScanForPositionAdjust(1);
        }
        if (c.both) {
            int retry = 0;
            return static_cast<int>(reader.SendWindows(100, 100, 2400, 9600, 8, 1, 0) &&
                                    reader.StartScan(&retry, 8) && reader.ReadImage(100, 8, 1));
        }
        return reader.ScanImage(100, 100, 2400, 9600, 8);
    };
    ASSERT_EQ(scan(TopOfChart(), {}), 1);
    ASSERT_TRUE(Shown().empty());
    const auto reads = ImageReads(scanner);
    const auto frontReads = std::ranges::count_if(reads, [](auto r) { return r.first == 0; });
    ASSERT_GT(frontReads, 2);
    const emu::ScanWindow w = Window();
    const uint32_t bpl = w.BytesPerLine();
    const uint32_t blockLines = reads[0].second / bpl;

    emu::ScanFaults faults;
    faults.shortRead = c.lastRead ? static_cast<uint32_t>(frontReads) : 2;
    faults.shortReadWithheld = c.withheld == Withheld::TenLines    ? 10 * bpl
                               : c.withheld == Withheld::HalfALine ? bpl / 2
                                                                   : reads[0].second;
    const int result = scan(Chart(), faults);
    const auto shown = Shown();
    EXPECT_EQ(IsScannerHeld(), 0);
    const emu::Sheet sheet = LastSheet();
    const uint32_t delivered = std::min(w.Lines(), emu::SheetLines(sheet, w));
    // The front lines in the image: all, all but the line the block cut, or the first
    // block's before the scan failed.
    uint32_t arrived = delivered;
    if (c.failure != nullptr) {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.failure);
        arrived = blockLines;
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(shown.empty());
        arrived -= c.withheld == Withheld::HalfALine ? 1 : 0;
    }
    const bool flipped = result == 1 && !c.chart && !c.both;
    const Bytes zero(bpl, 0);
    for (const bool back : {false, true}) {
        const auto block = back ? reader.BackImage() : reader.FrontImage();
        if (back && !c.both) {
            continue;
        }
        const uint32_t height = imaging::ImageView(block).Height();
        ASSERT_GE(height, delivered);
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t line = flipped ? height - 1 - y : y;
            ASSERT_EQ(Row(block, y, bpl),
                      line < (back ? delivered : arrived) ? OracleRow(sheet, w, back, line) : zero)
                << "back " << back << " row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ShortTransferTest,
    ::testing::Values(
        ShortTransferCase{"MidSide", 44, false, false, false, Withheld::TenLines, nullptr},
        ShortTransferCase{"LastBlock", 44, false, false, true, Withheld::TenLines, nullptr},
        ShortTransferCase{"LastBlockCutsALine", 44, false, false, true, Withheld::HalfALine,
                          nullptr},
        ShortTransferCase{"NothingArrivesOnTheOnlySide", 44, false, false, false,
                          Withheld::Everything,
                          "The image data of the scanner are not valid: no side delivers data."},
        ShortTransferCase{"NothingArrivesOnOneOfTwoSides", 41, true, false, false,
                          Withheld::Everything, nullptr},
        ShortTransferCase{"BothSidesLastBlockCutsALine", 41, true, false, true, Withheld::HalfALine,
                          nullptr},
        ShortTransferCase{"ChartMidSide", 6, false, true, false, Withheld::TenLines, nullptr},
        ShortTransferCase{"ChartLastBlockCutsALine", 6, false, true, true, Withheld::HalfALine,
                          nullptr}),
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
