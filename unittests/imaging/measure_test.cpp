// Margins and column levels: exact on the emulator's white sheets, and on synthetic images
// for the edge rules (the dark border from column 45, the run carried between rows, the
// dark columns at an edge, a narrow area, gray).
#include <functional>

#include "unittests/imaging/scan_fixture.h"

namespace imagingtest {
namespace {

emu::Sheet WhiteSheet() {
    emu::Sheet sheet;
    sheet.kind = emu::SheetKind::White;
    sheet.white.columns = {{1000, 0, {-20, 10, -5}}, {1200, 1, {6, -30, 15}}};
    return sheet;
}

struct SheetCase {
    const char* name;
    uint8_t model;
    int resolution;
    int divisor;
    uint32_t d;  // lines skipped at top and bottom
};

class SheetMeasureTest : public ScanTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetMeasureTest, MarginsAndLevelsAreThoseOfTheSheet) {
    const SheetCase& c = GetParam();
    auto& scanner = Use(c.model);
    scanner.Inspect([](auto& state) {
        state.feeder.Load({WhiteSheet()});
        return 0;
    });
    reader.subScanDivisor = c.divisor;
    ASSERT_EQ(reader.ScanColorAndMeasure(c.resolution), 1);
    EXPECT_TRUE(Shown().empty());
    const emu::ScanWindow w = Window();
    const emu::Sheet sheet = LastSheet();
    const uint32_t width = w.Pixels();
    const uint32_t height = w.Lines();
    uint32_t* levels[6] = {};
    uint32_t measured = 0;
    reader.GetColorColumnLevels(&levels[0], &levels[1], &levels[2], &levels[3], &levels[4],
                                &levels[5], &measured);
    ASSERT_EQ(measured, width);
    // The paper's first and last column on the oracle's row.
    uint32_t first = width;
    uint32_t last = 0;
    for (uint32_t x = 0; x < width; ++x) {
        if (emu::SheetPixel(sheet, w, false, x, c.d)[1] >= 128) {
            first = std::min(first, x);
            last = x;
        }
    }
    const ScanMargins expectFront{c.d, height - c.d, first - 1 + 10, last + 1 - 10};
    const ScanMargins expectBack{c.d, height - c.d, first - 1 + 10,
                                 last + 1 - static_cast<uint32_t>(c.resolution * 10 / 600)};
    for (const auto& [got, expect] :
         {std::pair{reader.frontMargins, expectFront}, std::pair{reader.backMargins, expectBack}}) {
        EXPECT_EQ(got.top, expect.top);
        EXPECT_EQ(got.bottom, expect.bottom);
        EXPECT_EQ(got.left, expect.left);
        EXPECT_EQ(got.right, expect.right);
    }
    for (int side = 0; side < 2; ++side) {
        for (uint32_t x = 0; x < width; ++x) {
            const emu::Rgb p = emu::SheetPixel(sheet, w, side == 1, x, c.d);
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(levels[3 * side + ch][x], p[ch]) << side << " column " << x;
        }
    }
    // The planted columns are there, on their own face.
    EXPECT_EQ(levels[0][2363], 216u);
    EXPECT_EQ(levels[3][2363], 236u);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetMeasureTest,
    ::testing::Values(SheetCase{"At600Dpi", 41, 600, 1, 708},
                      SheetCase{"SubScanDivisor2", 40, 600, 2, 354},
                      // Extra top 300/600 inch (paper position block), Y = 600 + 50.
                      SheetCase{"ExtraTopOfLargeBlockModels", 42, 600, 1, 1092}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader whose READs serve lines drawn by `pixel(x, y)` (0xRRGGBB; gray from the green)
// at the size the scanner announced, both faces alike: unlike the emulator's white sheets,
// every row can differ.
class DrawnReader : public CUScanRead {
public:
    using Pixel = std::function<uint32_t(uint32_t x, uint32_t y)>;
    DrawnReader(CScannerContext* context, int bits, Pixel pixel)
        : CUScanRead(context, nullptr), bits_(bits), pixel_(std::move(pixel)) {}

protected:
    int ReadBlock(uint32_t length, uint8_t* buffer, uint8_t side, SenseInfo* sense,
                  uint32_t* arrived) override {
        const int face = side == 0x80 ? 1 : 0;
        const uint32_t pixels = GetPixelsPerLine();
        const uint32_t channels = bits_ == 24 ? 3 : 1;
        const uint32_t bytes = pixels * channels;
        const uint32_t n = std::min(length / bytes, GetLineCount() - served_[face]);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* line = buffer + size_t{i} * bytes;
            for (uint32_t x = 0; x < pixels; ++x) {
                const uint32_t v = pixel_(x, served_[face] + i);
                if (channels == 1) {
                    line[x] = static_cast<uint8_t>(v >> 8);
                } else {
                    line[3 * x] = static_cast<uint8_t>(v >> 16);
                    line[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                    line[3 * x + 2] = static_cast<uint8_t>(v);
                }
            }
        }
        served_[face] += n;
        *arrived = n * bytes;
        *sense = SenseInfo{};
        if (served_[face] == GetLineCount()) {
            sense->endOfMedium = 1;
            sense->incorrectLength = n * bytes < length;
            sense->information = length - n * bytes;
        }
        return 1;
    }

private:
    int bits_;
    Pixel pixel_;
    uint32_t served_[2] = {0, 0};
};

struct DrawnCase {
    const char* name;
    uint8_t model;
    int bits;
    uint32_t firstUsed;  // the measurement's first row at 100 dpi
};

class DrawnMeasureTest : public ScanTest, public ::testing::WithParamInterface<DrawnCase> {};

// The margins and levels that a measuring scan takes from its rows as they are read are
// those of its image measured afterwards: rows outside the used ones drawn apart, the
// scanner's extra top rows (code 42), borders that change from row to row (the widest
// left one on the last used row, the widest right one on the first) and levels that
// differ by column and channel.
TEST_P(DrawnMeasureTest, TheReadMeasuresAsItsImageDoes) {
    const DrawnCase& c = GetParam();
    auto& scanner = Use(c.model);
    scanner.Inspect([](auto& state) {
        state.feeder.Load({WhiteSheet()});
        return 0;
    });
    const int color = c.bits == 24;
    DrawnReader drawn(&context, c.bits, [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t w = drawn.GetPixelsPerLine();
        const uint32_t lastUsed = drawn.GetLineCount() - c.firstUsed - 1;
        if (y < c.firstUsed || y > lastUsed) {
            return (x * 5 + y * 3) % 256 * 0x010101u;
        }
        const uint32_t left = y == lastUsed ? 115 : 45 + y % 50;
        const uint32_t right = y == c.firstUsed ? 120 : 60 + y % 30;
        if (x < left || x + right >= w) {
            return 0x121212u;
        }
        return (150 + (x + 3 * y) % 100) << 16 | (140 + (2 * x + y) % 100) << 8 |
               (130 + (x + y) % 110);
    });
    ASSERT_EQ(color ? drawn.ScanColorAndMeasure(100) : drawn.ScanGrayAndMeasure(100), 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(drawn.frontMargins.top, c.firstUsed);
    EXPECT_EQ(drawn.frontMargins.left, 114u + 10);
    EXPECT_EQ(drawn.frontMargins.right, drawn.GetPixelsPerLine() - 120 - 10);

    // The same images measured from their files by a reader that did not read them.
    CUScanRead later;
    later.Init(&context, nullptr);
    uint32_t dpiX = 0;
    uint32_t dpiY = 0;
    const auto saved = [&](const char* name, std::span<const uint8_t> image) {
        return SaveImage(work, name, Bytes(image.begin(), image.end()));
    };
    ASSERT_EQ(later.LoadBitmapFile(saved("front.bmp", drawn.FrontImage()), &dpiX, &dpiY, 1), 1);
    ASSERT_EQ(later.LoadBitmapFile(saved("back.bmp", drawn.BackImage()), &dpiX, &dpiY, 0), 1);
    ASSERT_EQ(later.AllocateColumnLevels(color), 1);
    // The read's top margin again: 708 rows at 600 dpi and the extra ones.
    const int extraTop = static_cast<int>(drawn.frontMargins.top) - 708;
    ASSERT_EQ(later.MeasureMarginsAndLevels(color, 100, 600, extraTop), 1);
    for (const auto& [got, expect] : {std::pair{drawn.frontMargins, later.frontMargins},
                                      std::pair{drawn.backMargins, later.backMargins}}) {
        EXPECT_EQ(got.top, expect.top);
        EXPECT_EQ(got.bottom, expect.bottom);
        EXPECT_EQ(got.left, expect.left);
        EXPECT_EQ(got.right, expect.right);
    }
    uint32_t* levels[2][6] = {};
    uint32_t width[2] = {};
    for (int r = 0; r < 2; ++r) {
        CUScanRead& reader = r == 0 ? static_cast<CUScanRead&>(drawn) : later;
        if (color) {
            reader.GetColorColumnLevels(&levels[r][0], &levels[r][1], &levels[r][2], &levels[r][3],
                                        &levels[r][4], &levels[r][5], &width[r]);
        } else {
            reader.GetGrayColumnLevels(&levels[r][0], &levels[r][3], &width[r]);
        }
    }
    ASSERT_EQ(width[0], width[1]);
    for (int k = 0; k < 6; ++k) {
        if (levels[0][k] != nullptr) {
            ASSERT_NE(levels[1][k], nullptr);
            EXPECT_EQ(std::vector<uint32_t>(levels[0][k], levels[0][k] + width[0]),
                      std::vector<uint32_t>(levels[1][k], levels[1][k] + width[1]))
                << "levels " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drawn, DrawnMeasureTest,
                         ::testing::Values(DrawnCase{"Colour", 41, 24, 118},
                                           DrawnCase{"Gray", 41, 8, 118},
                                           DrawnCase{"ColourWithExtraTopRows", 42, 24, 252}),
                         [](const auto& info) { return std::string(info.param.name); });

// A synthetic 600-dpi colour image: dark (18) or paper (230) by `dark(x, y)`.
constexpr uint32_t kW = 1900;
constexpr uint32_t kH = 2130;
constexpr uint32_t kD = 708;

Bytes Synthetic(uint32_t bits, const std::function<bool(uint32_t, uint32_t)>& dark) {
    return MakeImage(kW, kH, bits, [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t level = dark(x, y) ? 18 : 230;
        return bits == 8 ? level : level << 16 | level << 8 | level;
    });
}

struct EdgeCase {
    const char* name;
    uint32_t bits;
    std::function<bool(uint32_t, uint32_t)> dark;
    int result;
    uint32_t left, right;
};

class EdgeMeasureTest : public ScanTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeMeasureTest, Edges) {
    const EdgeCase& c = GetParam();
    const int color = c.bits == 24;
    uint32_t x = 0, y = 0;
    ASSERT_EQ(reader.LoadBitmapFile(SaveImage(work, "s.bmp", Synthetic(c.bits, c.dark)), &x, &y, 1),
              1);
    ASSERT_EQ(reader.AllocateColumnLevels(color), 1);
    EXPECT_EQ(reader.MeasureMarginsAndLevels(color, 600, 600, 0), c.result);
    if (c.result) {
        EXPECT_EQ(reader.frontMargins.top, kD);
        EXPECT_EQ(reader.frontMargins.bottom, kH - kD);
        EXPECT_EQ(reader.frontMargins.left, c.left);
        EXPECT_EQ(reader.frontMargins.right, c.right);
    }
}

// Right border: dark from kW - 60 on, so right = kW - 60 - 10.
bool RightBorder(uint32_t x) {
    return x >= kW - 60;
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, EdgeMeasureTest,
    ::testing::Values(
        EdgeCase{"DarkFromColumn45StopsTheRow", 24,
                 [](uint32_t x, uint32_t) { return (x >= 45 && x < 100) || RightBorder(x); }, 1, 0,
                 kW - 70},
        // The first used row starts a run; later rows begin with it on, so a bright column
        // 0 ends them at once, while rows dark from column 0 extend the edge.
        EdgeCase{"RunCarriesOverRows", 24,
                 [](uint32_t x, uint32_t y) {
                     if (RightBorder(x))
                         return true;
                     if (y == kD)
                         return x < 100;
                     if (y < kD + 10)
                         return x >= 45 && x < 300;
                     return x < 150;
                 },
                 1, 159, kW - 70},
        EdgeCase{"EightyDarkColumnsAtTheEdgePass", 24,
                 [](uint32_t x, uint32_t) {
                     return x < 40 || (x >= 49 && x < 49 + 80) || RightBorder(x);
                 },
                 1, 49, kW - 70},
        EdgeCase{"EightyOneDarkColumnsFail", 24,
                 [](uint32_t x, uint32_t) {
                     return x < 40 || (x >= 49 && x < 49 + 81) || RightBorder(x);
                 },
                 0, 0, 0},
        // Borders that end on a multiple of 8 columns, and one past the searched 628.
        EdgeCase{"RightBorderOf64Columns", 24, [](uint32_t x, uint32_t) { return x >= kW - 64; }, 1,
                 0, kW - 74},
        EdgeCase{"LeftBorderBeyondTheSearch", 24,
                 [](uint32_t x, uint32_t) { return x < 640 || RightBorder(x); }, 1, 637, kW - 70},
        EdgeCase{"NarrowAreaFails", 24,
                 [](uint32_t x, uint32_t) { return x < 628 || x >= kW - 628; }, 0, 0, 0},
        EdgeCase{"Gray", 8, [](uint32_t x, uint32_t) { return x < 100 || RightBorder(x); }, 1, 109,
                 kW - 70},
        // No border at all: the edges stay at the image's sides.
        EdgeCase{"GrayAllPaper", 8, [](uint32_t, uint32_t) { return false; }, 1, 0, kW - 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EdgeMeasureTest, ColumnLevelsAverageTheUsedRowsOnly) {
    // Column 500 alternates 200 and 101 over the used rows and is 0 in the skipped ones.
    const Bytes image = MakeImage(kW, kH, 8, [](uint32_t x, uint32_t y) -> uint32_t {
        if (x != 500)
            return 230;
        if (y < kD || y >= kH - kD)
            return 0;
        return y % 2 == 0 ? 200 : 101;
    });
    uint32_t dx = 0, dy = 0;
    ASSERT_EQ(reader.LoadBitmapFile(SaveImage(work, "g.bmp", image), &dx, &dy, 1), 1);
    ASSERT_EQ(reader.AllocateColumnLevels(0), 1);
    ASSERT_EQ(reader.MeasureMarginsAndLevels(0, 600, 600, 0), 1);
    uint32_t* front = nullptr;
    uint32_t* back = nullptr;
    uint32_t width = 0;
    reader.GetGrayColumnLevels(&front, &back, &width);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(width, kW);
    const uint32_t used = kH - 2 * kD;  // 714 rows, half of each
    EXPECT_EQ(front[500], (200 * (used / 2) + 101 * (used / 2)) / used);
    EXPECT_EQ(front[499], 230u);
    // Too short for a colour measurement (3 D rows needed), enough for gray.
    const Bytes shortImage =
        MakeImage(kW, 3 * kD - 1, 24, [](uint32_t, uint32_t) { return 0xE6E6E6u; });
    ASSERT_EQ(reader.LoadBitmapFile(SaveImage(work, "c.bmp", shortImage), &dx, &dy, 1), 1);
    ASSERT_EQ(reader.AllocateColumnLevels(1), 1);
    EXPECT_EQ(reader.MeasureMarginsAndLevels(1, 600, 600, 0), 0);
}

// At 200 dpi an image 628 to 637 columns wide is just wide enough (3 E = 627) for its
// right edge to lie in its first ten columns: a sheet dark all over has no white area.
TEST_F(EdgeMeasureTest, ARightEdgeInTheFirstTenColumnsLeavesNoArea) {
    for (uint32_t bits : {8u, 24u}) {
        for (uint32_t width : {628u, 632u, 637u}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " columns");
            const Bytes image =
                MakeImage(width, 400, bits, [](uint32_t, uint32_t) { return 0x121212u; });
            uint32_t dx = 0, dy = 0;
            ASSERT_EQ(reader.LoadBitmapFile(SaveImage(work, "dark.bmp", image), &dx, &dy, 1), 1);
            ASSERT_EQ(reader.AllocateColumnLevels(bits == 24), 1);
            EXPECT_EQ(reader.MeasureMarginsAndLevels(bits == 24, 200, 100, 0), 0);
        }
    }
}

// Band searches over one 1-bit image: rows 10-14 and 60-63 black, columns 40-43 black.
class BandTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        const Bytes image = MakeImage(64, 64, 1, [](uint32_t x, uint32_t y) -> uint32_t {
            return (y >= 10 && y <= 14) || y >= 60 || (x >= 40 && x <= 43);
        });
        uint32_t dx = 0, dy = 0;
        ASSERT_EQ(reader.LoadBitmapFile(SaveImage(work, "b.bmp", image), &dx, &dy, 1), 1);
    }
};

TEST_F(BandTest, Searches) {
    enum Kind { CenterRow, LastRow, CenterColumn, ColumnFromRight };
    struct Case {
        const char* name;
        Kind kind;
        ScanRect rect;
        int found;
        int at;
    };
    const Case cases[] = {
        {"row band", CenterRow, {0, 0, 63, 30}, 1, 12},
        {"row run reaching the bottom", CenterRow, {0, 50, 30, 63}, 0, 0},
        {"rows bottom above top", CenterRow, {0, 30, 63, 20}, 0, 0},
        {"rows, empty range: every row black", CenterRow, {20, 0, 10, 30}, 0, 0},
        {"rows partly outside", CenterRow, {-10, -5, 100, 30}, 1, 12},
        {"rows wholly outside", CenterRow, {100, 100, 200, 200}, 0, 0},
        {"no run", CenterRow, {0, 20, 30, 50}, 0, 0},
        {"last black row", LastRow, {0, 0, 30, 40}, 1, 14},
        {"last black row, empty range", LastRow, {20, 0, 10, 30}, 1, 30},
        {"last black row partly outside", LastRow, {0, 20, 63, 90}, 1, 63},
        {"last black row, bottom above top", LastRow, {0, 40, 63, 30}, 0, 0},
        {"last black row, none", LastRow, {0, 20, 30, 50}, 0, 0},
        {"column band", CenterColumn, {0, 0, 63, 63}, 1, 41},
        {"column band partly outside", CenterColumn, {30, -5, 80, 70}, 1, 41},
        {"column band wholly outside", CenterColumn, {70, 0, 90, 63}, 0, 0},
        {"column run reaching the edge", CenterColumn, {42, 0, 43, 63}, 0, 0},
        {"column from the right", ColumnFromRight, {0, 0, 63, 63}, 1, 41},
        {"column from the right partly outside", ColumnFromRight, {-20, 20, 200, 50}, 1, 41},
        {"column from the right, bottom above top", ColumnFromRight, {0, 50, 63, 20}, 0, 0},
    };
    for (const Case& c : cases) {
        int at = -1;
        int found = 0;
        switch (c.kind) {
            case CenterRow:
                found = reader.FindBlackBandCenterRow(c.rect, &at);
                break;
            case LastRow:
                found = reader.FindLastBlackRow(c.rect, &at);
                break;
            case CenterColumn:
                found = reader.FindBlackBandCenterColumn(c.rect, &at);
                break;
            case ColumnFromRight:
                found = reader.FindBlackBandCenterColumnFromRight(c.rect, &at);
                break;
        }
        EXPECT_EQ(found, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(at, c.at) << c.name;
        }
    }
}

}  // namespace
}  // namespace imagingtest
