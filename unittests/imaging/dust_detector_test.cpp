/*
 * Tests for CShadingDustDetector, which finds vertical streaks in a line of shading data. The
 * tests cover settings read from the [SHRevise] section of the ini file, buffers sized for one
 * line width, median filtering, the per-pixel band test, the margin search, deviation tables and
 * streak lists, the report that counts runs and sets flags, and the debug boxes, log and CSV
 * dumps. Each test builds a detector through Make, overwrites a few pixels or table entries, then
 * calls detection before reporting. The results are read back from the detector's public fields.
 */
#include "imaging/dust_detector.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "unittests/imaging/imaging_fixture.h"
#include "unittests/imaging/reference_median.h"
#include "unittests/support/fake_opener.h"

namespace {

// Fixture whose helpers address the detector's interleaved planes. Each pixel x occupies three
// consecutive entries, R, G and B, starting at 3 * x.
class DustDetector : public ImagingTest {
protected:
    // A line of n pixels whose white average and median read 200 everywhere.
    std::unique_ptr<CShadingDustDetector> Make(int n, const std::string& settings = "",
                                               uint8_t model = 20) {
        // The constructor reads its settings, so the ini file must be written before the detector
        // is built.
        WriteIni("[SHRevise]\r\n" + settings);
        auto detector = std::make_unique<CShadingDustDetector>(model);
        // AllocateBuffers returns 1 on success and 0 on refusal, as BuffersOfOneWidthOnly shows.
        EXPECT_EQ(detector->AllocateBuffers(n), 1);
        // Setting both averages and both medians to 200 makes every pixel normal, so only the
        // pixels a test overwrites can become streaks.
        for (auto* plane : {&detector->frontAverage, &detector->backAverage, &detector->frontMedian,
                            &detector->backMedian}) {
            std::fill(plane->begin(), plane->end(), 200);
        }
        return detector;
    }
    // Writes one RGB pixel. For example, x = 10 sets bytes 30, 31 and 32.
    static void SetPixel(std::vector<uint8_t>& plane, int x, int r, int g, int b) {
        plane[3 * x] = static_cast<uint8_t>(r);
        plane[3 * x + 1] = static_cast<uint8_t>(g);
        plane[3 * x + 2] = static_cast<uint8_t>(b);
    }
    // Reads the three channel values of deviation entry k, for example entries 60, 61 and 62 for k
    // = 20.
    static std::vector<int> Entry(const std::vector<int32_t>& table, int k) {
        return {table[3 * k], table[3 * k + 1], table[3 * k + 2]};
    }
};

// With an empty ini file, every field takes its default. reviceCoff depends on the model: 100 for
// models 37, 39, 42 and 43, and 110 for the others tried.
TEST_F(DustDetector, SettingsDefaultsValuesAndUnusableValues) {
    WriteIni("");
    CShadingDustDetector defaults(20);
    EXPECT_EQ(defaults.readCount, 3);
    EXPECT_EQ(defaults.medianPixel, 30);
    EXPECT_EQ(defaults.adjustThreshold, 2);
    EXPECT_EQ(defaults.dustDetectionStop, 0);
    EXPECT_EQ(defaults.maxNoiseWidth, 500);
    EXPECT_EQ(defaults.maxLevel, 0);
    EXPECT_EQ(defaults.maxNoiseNumbe, 1500);
    EXPECT_EQ(defaults.reviceType, 2);
    EXPECT_EQ(defaults.debugMode, 0);
    EXPECT_EQ(defaults.subScanMag, 2);
    EXPECT_EQ(defaults.dpiMode, 0);
    EXPECT_EQ(defaults.reviceCoff, 110);
    EXPECT_EQ(defaults.backSide, 1);
    for (uint8_t model : {37, 39, 42, 43}) {
        EXPECT_EQ(CShadingDustDetector(model).reviceCoff, 100) << int(model);
    }
    EXPECT_EQ(CShadingDustDetector(40).reviceCoff, 110);

    // Every value is taken as written here, including a negative MaxNoiseWidth and a zero
    // MaxNoiseNumbe.
    WriteIni(
        "[SHRevise]\r\nReadCount=5\r\nMedianPixel=10\r\nAdjustThreshold=3\r\n"
        "DustDetectionStop=1\r\nMaxNoiseWidth=-1\r\nMaxLevel=7\r\nMaxNoiseNumbe=0\r\n"
        "ReviceType=1\r\nDebugMode=1\r\nSubScanMag=4\r\nDpiMode=2\r\nReviceCoff=90\r\n");
    CShadingDustDetector read(20);
    EXPECT_EQ(read.readCount, 5);
    EXPECT_EQ(read.medianPixel, 10);
    EXPECT_EQ(read.adjustThreshold, 3);
    EXPECT_EQ(read.dustDetectionStop, 1);
    EXPECT_EQ(read.maxNoiseWidth, -1);
    EXPECT_EQ(read.maxLevel, 7);
    EXPECT_EQ(read.maxNoiseNumbe, 0);
    EXPECT_EQ(read.reviceType, 1);
    EXPECT_EQ(read.debugMode, 1);
    EXPECT_EQ(read.subScanMag, 4);
    EXPECT_EQ(read.dpiMode, 2);
    EXPECT_EQ(read.reviceCoff, 90);

    // A zero or negative ReadCount, SubScanMag, MedianPixel or ReviceCoff falls back to its
    // default. Model 42 is used so that the fallback coefficient is 100.
    for (const char* text :
         {"ReadCount=0\r\nSubScanMag=0\r\nMedianPixel=-2\r\nReviceCoff=0\r\n",
          "ReadCount=-3\r\nSubScanMag=-1\r\nMedianPixel=-30\r\nReviceCoff=-5\r\n"}) {
        WriteIni(std::string("[SHRevise]\r\n") + text);
        CShadingDustDetector fixed(42);
        EXPECT_EQ(fixed.readCount, 3);
        EXPECT_EQ(fixed.subScanMag, 2);
        EXPECT_EQ(fixed.medianPixel, 30);
        EXPECT_EQ(fixed.reviceCoff, 100);
    }
}

TEST_F(DustDetector, BuffersOfOneWidthOnly) {
    auto detector = Make(100);
    // Six sum planes of n entries each, and median planes of 3 * n bytes. The deviation tables
    // hold n + 24 entries: 124 entries of three values for n = 100.
    EXPECT_EQ(detector->sums[5].size(), 100u);
    EXPECT_EQ(detector->frontMedian.size(), 300u);
    EXPECT_EQ(detector->backDeviation.size(), 3u * 124);
    detector->sums[0][99] = 7;
    ASSERT_EQ(detector->AllocateBuffers(100), 1);  // a second read keeps the sums
    EXPECT_EQ(detector->sums[0][99], 7u);
    // While buffers exist, a different width is refused and pixelCount stays at the old width.
    EXPECT_EQ(detector->AllocateBuffers(200), 0);  // the old buffers would be too short
    EXPECT_EQ(detector->pixelCount, 100);
    EXPECT_EQ(detector->AllocateBuffers(0), 0);
    detector->FreeBuffers();
    EXPECT_EQ(detector->pixelCount, 0);
    // After FreeBuffers, a new width is accepted and the sums start from zero.
    ASSERT_EQ(detector->AllocateBuffers(200), 1);
    EXPECT_EQ(detector->sums[0].size(), 200u);
    EXPECT_EQ(detector->sums[0][99], 0u);
}

TEST_F(DustDetector, MediansEqualTheSortAlsoForWindowsWiderThanTheLine) {
    // A fixed seed keeps the random averages, and so any failure, reproducible.
    std::mt19937 random(3);
    // The cases are a full line, a window wider than the line (30 > 10 and 41 > 40), and a zero
    // window on a single pixel.
    for (auto [n, width] : {std::pair{5376, 30}, {10, 30}, {1, 0}, {40, 41}}) {
        SCOPED_TRACE(width);
        auto detector = Make(n, "MedianPixel=" + std::to_string(width) + "\r\n");
        for (auto* plane : {&detector->frontAverage, &detector->backAverage}) {
            for (uint8_t& value : *plane) {
                value = static_cast<uint8_t>(random());
            }
        }
        detector->ComputeMedians();
        for (auto [average, median] : {std::pair{&detector->frontAverage, &detector->frontMedian},
                                       {&detector->backAverage, &detector->backMedian}}) {
            for (int c = 0; c < 3; ++c) {
                std::vector<uint8_t> channel(n), filtered(n);
                for (int x = 0; x < n; ++x) {
                    channel[x] = (*average)[3 * x + c];
                    filtered[x] = (*median)[3 * x + c];
                }
                // Each channel is checked separately against the reference filter, with the same
                // window and a maximum value of 255.
                EXPECT_EQ(filtered, ReferenceMedian(channel, 1, n, width, 255));
            }
        }
    }
}

TEST_F(DustDetector, TestPixelBandAndLevels) {
    struct Case {
        int maxLevel, white, median, result, level, overLevel;
    };
    // Ratios are white * 1000 / median and levels are white * 100 / median. The band is open: 980
    // and 1020 already count as streaks. With maxLevel 5, overLevel is set at levels 94 and 105
    // but not at 95 or 104.
    const Case cases[] = {
        {0, 246, 250, 0, -1, 0},                        // r = 984: normal
        {0, 245, 250, 1, 98, 0},                        // r = 980: the band's edge is outside
        {0, 255, 250, 1, 102, 0}, {0, 9, 0, 0, -1, 0},  // a median of 0 counts as normal
        {5, 94, 100, 1, 94, 1},   {5, 95, 100, 1, 95, 0},
        {5, 104, 100, 1, 104, 0}, {5, 105, 100, 1, 105, 1},
    };
    auto detector = Make(10);
    for (const Case& c : cases) {
        detector->maxLevel = c.maxLevel;
        // The starting values show what TestPixel writes. level stays -1 for a normal pixel, while
        // overLevel is cleared to 0 on every case whose limit is not reached.
        int level = -1;
        int overLevel = 9;
        EXPECT_EQ(detector->TestPixel(c.white, c.median, level, overLevel), c.result) << c.white;
        EXPECT_EQ(level, c.level) << c.white;
        EXPECT_EQ(overLevel, c.overLevel) << c.white;
    }
}

TEST_F(DustDetector, FindsTheMarginsInTheMedianPlane) {
    auto detector = Make(5184);
    // Each margin lies 10 pixels inside the innermost dark pixel on its side: 500 + 10 = 510 on
    // the left and 4600 - 10 = 4590 on the right.
    for (int x : {200, 500, 4600, 5000}) {
        SetPixel(detector->frontMedian, x, 20, 20, 20);
    }
    SetPixel(detector->frontMedian, 700, 20, 20, 200);  // one bright channel: not dark
    SetPixel(detector->frontMedian, 100, 20, 20, 20);   // before the front's search range
    SetPixel(detector->backMedian, 300, 0, 0, 0);
    ASSERT_EQ(detector->DetectStreaks(), 1);
    EXPECT_EQ(detector->frontLeft, 510);
    EXPECT_EQ(detector->frontRight, 4590);
    EXPECT_EQ(detector->backLeft, 310);
    EXPECT_EQ(detector->backRight, 4590);  // no dark pixel: the front's value

    // With no dark pixel found, the left margin is 0 and the right margin is the line width.
    auto small = Make(600);  // too short to search the right edge
    ASSERT_EQ(small->DetectStreaks(), 1);
    EXPECT_EQ(small->frontLeft, 0);
    EXPECT_EQ(small->frontRight, 600);
    EXPECT_EQ(small->backRight, 600);
}

TEST_F(DustDetector, DifferenceAndRatioTypesWithLevelVerdicts) {
    // Type 0 stores the difference white - median (180 - 200 = -20). Type 1 stores the percentage
    // (180 * 100 / 200 = 90).
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        auto detector = Make(40, "ReviceType=" + std::to_string(type) + "\r\nMaxLevel=5\r\n");
        // Margins are set by hand, so only pixels 2 to 38 are examined on each face.
        detector->frontLeft = 2;
        detector->frontRight = 38;
        detector->backLeft = 2;
        detector->backRight = 38;
        SetPixel(detector->frontAverage, 10, 180, 200, 197);  // R 90 %: over the level limit
        SetPixel(detector->backAverage, 1, 100, 100, 100);    // left of the margin
        SetPixel(detector->backAverage, 20, 200, 208, 200);   // G 104 %
        ASSERT_EQ(detector->DetectStreaksInMargins(300), 1);
        EXPECT_EQ(Entry(detector->frontDeviation, 10),
                  (std::vector<int>{type == 0 ? -20 : 90, 0, 0}));
        EXPECT_EQ(Entry(detector->backDeviation, 20),
                  (std::vector<int>{0, type == 0 ? 8 : 104, 0}));
        EXPECT_EQ(Entry(detector->backDeviation, 1), (std::vector<int>{0, 0, 0}));
        // positions and levels are indexed by face, then by channel: [0][0] is front red and
        // [1][1] is back green.
        EXPECT_EQ(detector->positions[0][0], std::vector<int>{10});
        EXPECT_EQ(detector->levels[0][0], std::vector<int>{90});
        EXPECT_EQ(detector->positions[1][1], std::vector<int>{20});
        EXPECT_TRUE(detector->positions[0][2].empty());
        // Across these tests, 0x100 marks the front and 0x200 the back. The low bits 1, 2 and 4
        // mark the level, width and count verdicts. Here only the front red level of 90, which is
        // 10 away from 100, passes the limit of 5.
        EXPECT_EQ(detector->flags, 0x101);
    }
}

TEST_F(DustDetector, StreakShouldersOfTheDefaultType) {
    for (bool inMargins : {false, true}) {
        SCOPED_TRACE(inMargins);
        auto detector = Make(40, "MaxLevel=5\r\n");
        detector->frontLeft = 1;
        detector->frontRight = 39;
        // backSide 0 leaves the back face out, so only front entries matter.
        detector->backSide = 0;
        for (int x : {20, 21, 22}) {
            SetPixel(detector->frontAverage, x, 150, 150, 150);
        }
        for (int x : {17, 18, 19}) {
            SetPixel(detector->frontAverage, x, 203, 200, 200);  // normal but 3 off the band
        }
        for (int x : {23, 24}) {
            SetPixel(detector->frontAverage, x, 197, 200, 200);
        }
        SetPixel(detector->frontAverage, 30, 200, 202, 200);  // within 2: no shoulder
        inMargins ? detector->DetectStreaksInMargins(600) : detector->DetectStreaks();
        // DetectStreaks stores pixel x at deviation entry x + 24, while DetectStreaksInMargins
        // stores it at entry x.
        const int offset = inMargins ? 0 : 24;
        // The band average is the mean median: 200.
        EXPECT_EQ(Entry(detector->frontDeviation, 16 + offset), (std::vector<int>{0, 0, 0}));
        for (int x : {17, 18, 19}) {
            EXPECT_EQ(Entry(detector->frontDeviation, x + offset), (std::vector<int>{3, 0, 0}));
        }
        for (int x : {20, 21, 22}) {
            EXPECT_EQ(Entry(detector->frontDeviation, x + offset),
                      (std::vector<int>{-50, -50, -50}));
        }
        // The forward shoulder starts at the first normal pixel, or after it within margins.
        EXPECT_EQ(Entry(detector->frontDeviation, 23 + offset),
                  (std::vector<int>{inMargins ? 0 : -3, 0, 0}));
        EXPECT_EQ(Entry(detector->frontDeviation, 24 + offset), (std::vector<int>{-3, 0, 0}));
        EXPECT_EQ(Entry(detector->frontDeviation, 25 + offset), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(Entry(detector->frontDeviation, 30 + offset), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(detector->positions[0][1], (std::vector<int>{20, 21, 22}));
        // 150 * 100 / 200 gives level 75 for each streak pixel.
        EXPECT_EQ(detector->levels[0][1], (std::vector<int>{75, 75, 75}));
        EXPECT_EQ(detector->flags, 0);  // this type never gives the level verdict
    }
}

TEST_F(DustDetector, OtherTypesFillTheWholeBandUntested) {
    // With type 3, every pixel between the margins gets its difference stored, even inside the
    // band, but no position is listed.
    auto detector = Make(30, "ReviceType=3\r\nMaxNoiseNumbe=2\r\nDustDetectionStop=1\r\n");
    detector->frontLeft = 5;
    detector->frontRight = 10;
    detector->backSide = 0;
    SetPixel(detector->frontAverage, 6, 150, 200, 200);
    SetPixel(detector->frontAverage, 8, 201, 200, 200);
    SetPixel(detector->frontAverage, 20, 100, 100, 100);  // outside the band of pixels
    ASSERT_EQ(detector->DetectStreaksInMargins(600), 1);
    EXPECT_EQ(Entry(detector->frontDeviation, 6), (std::vector<int>{-50, 0, 0}));
    EXPECT_EQ(Entry(detector->frontDeviation, 8), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(detector->positions[0][0].empty());
    // ReportStreaksScaled counts the nonzero entries 6 and 8, so it flags only when the count
    // exceeds the limit.
    EXPECT_EQ(detector->ReportStreaksScaled(600), 0);  // two streak pixels: not more than 2
    detector->maxNoiseNumbe = 1;
    EXPECT_EQ(detector->ReportStreaksScaled(600), 1);
    // Only the count verdict is set, and only for the front, since backSide is 0.
    EXPECT_EQ(detector->flags, 0x104);
}

TEST_F(DustDetector, ReportCountsRunsAndJudges) {
    struct Case {
        const char* name;
        std::string settings;
        bool scaled;
        int dpi;
        uint16_t flags;
        int result;
    };
    // Entries 10-14 and 30-31 are nonzero: 7 streak pixels, the longest run 5.
    const Case cases[] = {
        {"within the limits", "", false, 0, 0, 0},
        {"too wide", "MaxNoiseWidth=4\r\nDustDetectionStop=1\r\n", false, 0, 0x302, 1},
        {"too many", "MaxNoiseNumbe=6\r\nDustDetectionStop=1\r\n", false, 0, 0x304, 1},
        {"no limits", "MaxNoiseWidth=0\r\nMaxNoiseNumbe=0\r\nDustDetectionStop=1\r\n", false, 0, 0,
         0},
        {"never stops without the switch", "MaxNoiseWidth=4\r\n", false, 0, 0x302, 0},
        {"300 dpi halves the width limit", "MaxNoiseWidth=9\r\nDustDetectionStop=1\r\n", true, 300,
         0x302, 1},
        {"600 dpi keeps it", "MaxNoiseWidth=9\r\nDustDetectionStop=1\r\n", true, 600, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = Make(40, c.settings);
        detector->frontLeft = 10;
        // With a right margin of 8, the unscaled range ends at entry 32. Entry 33 therefore stays
        // outside the count, as it also does with a right margin of 32 in the scaled cases.
        detector->frontRight = 8;  // the range runs up to the right margin + 24
        if (c.scaled) {
            detector->frontRight = 32;
        }
        // Both faces get the same entries, so every flagged case carries both face bits, 0x300.
        for (auto* table : {&detector->frontDeviation, &detector->backDeviation}) {
            for (int k : {10, 11, 12, 13, 14, 30, 31, 33}) {
                (*table)[3 * k + 2] = -1;
            }
        }
        // At 300 dpi, the width limit 9 halves to 4, which the run of 5 passes. At 600 dpi, the
        // limit stays 9.
        EXPECT_EQ(c.scaled ? detector->ReportStreaksScaled(c.dpi) : detector->ReportStreaks(),
                  c.result);
        EXPECT_EQ(detector->flags, c.flags);
    }
}

TEST_F(DustDetector, ReportBoxesAndLog) {
    // DebugMode turns on message boxes, and Shipment in the [Debug] section turns on the log file.
    auto detector = Make(40,
                         "DebugMode=1\r\nMaxNoiseWidth=2\r\nDustDetectionStop=1\r\n"
                         "ReviceType=0\r\nMaxLevel=5\r\n[Debug]\r\nShipment=1\r\n");
    detector->frontLeft = 3;
    detector->frontRight = 30;
    detector->backLeft = 3;
    detector->backRight = 30;
    SetPixel(detector->frontAverage, 9, 180, 200, 200);
    SetPixel(detector->frontAverage, 10, 180, 200, 200);
    SetPixel(detector->backAverage, 4, 200, 200, 230);
    // The fake opener records what would be handed to the desktop's viewer.
    testsupport::FakeXdgOpen opener(folder.File("bin"));
    // The headless driver answers each expected box in order with OK. AllMet later confirms that
    // each one appeared.
    ui::headless::TestDriver driver;
    // The right margin reads 10, which is the line's 40 pixels less frontRight 30.
    driver.ExpectBox("表面左余白:3 表面右余白：10\n", ui::IDOK)
        .ExpectBox("裏面左余白:3 裏面右余白：10\n", ui::IDOK);
    ASSERT_EQ(detector->DetectStreaksInMargins(300), 1);
    driver.ExpectBox("表面：連続した縦スジの最大幅[2]\n縦スジの合計[2]\n", ui::IDOK)
        .ExpectBox("表面の縦スジが規定レベル(5)を超えている。\n", ui::IDOK)
        .ExpectBox("表面の連続した縦スジ最大幅が制限(1)を超えている。\n", ui::IDOK)
        .ExpectBox("裏面：連続した縦スジの最大幅(1)\n　　　縦スジの合計(1)", ui::IDOK)
        .ExpectBox("裏面の縦スジが規定レベル(5)を超えている。\n", ui::IDOK)
        .ExpectBox("裏面の連続した縦スジ最大幅が制限(1)を超えている。\n", ui::IDOK);
    // At 300 dpi, MaxNoiseWidth 2 becomes the limit of 1 shown in the width boxes.
    EXPECT_EQ(detector->ReportStreaksScaled(300), 1);
    EXPECT_EQ(detector->flags, 0x303);  // the low bits are shared by both faces
    EXPECT_TRUE(driver.AllMet());
    // The log frames its pixel lines with rows of 78 hyphens.
    const std::string hyphens(78, '-');
    EXPECT_EQ(ScanLogFile("SHDustDetect.log"),
              "表面：連続した縦スジの最大幅[2]\r\n縦スジの合計[2]\r\n"
              "表面の縦スジが規定レベル(5)を超えている。\r\n"
              "表面の連続した縦スジ最大幅が制限(1)を超えている。\r\n"
              "メディアンを取る画素幅(30)\r\n"
              "スジと判定する割合下限(2)\r\n"
              "指定の幅分縦スジが連続したらゴミありと判定(1)\r\n"
              "スジと判定する割合上限(5)\r\n"
              "ゴミと判定するスジの画素数(1500)\r\n"
              "シェーディングデータの画素位置はPix+0\r\n"
              "スジ軽減方式(0)\r\n"
              "読み取り枚数(3)\r\n" +
                  hyphens +
                  "\r\n"
                  "[Front:Red   Pix:0010 Dust:0010 White:0180 Median:0200]\r\n"
                  "[Front:Red   Pix:0011 Dust:0010 White:0180 Median:0200]\r\n"
                  "[Back :Blue  Pix:0005 Dust:-015 White:0230 Median:0200]\r\n" +
                  hyphens + "\r\n");
    // The closed log goes to the desktop's viewer.
    EXPECT_EQ(opener.Args(), folder.File("ombrelay/ScanLog/SHDustDetect.log") + "\n");
}

TEST_F(DustDetector, NoLogWithoutShipmentAndNoBoxesWithoutDebugMode) {
    auto detector = Make(40, "MaxNoiseWidth=1\r\nDustDetectionStop=1\r\n");
    // The front red entries 5 and 6 form a run of 2, which the limit of 1 flags. The right margin
    // of 10 keeps them inside the range.
    detector->frontDeviation[3 * 5] = 1;
    detector->frontDeviation[3 * 6] = 1;
    detector->frontRight = 10;
    testsupport::FakeXdgOpen opener(folder.File("bin"));
    EXPECT_EQ(detector->ReportStreaks(), 1);
    EXPECT_FALSE(ScanLogHas("SHDustDetect.log"));
    // Without Shipment no log is written, so nothing is opened.
    EXPECT_EQ(opener.Args(), "");
}

TEST_F(DustDetector, DumpsWithDebugModeOnly) {
    auto detector = Make(4);
    // With debugMode still 0, no CSV file is created.
    detector->DumpAverageCsv();
    EXPECT_FALSE(ScanLogHas("DumpAve.csv"));
    detector->debugMode = 1;
    detector->sums[0][0] = 600;
    // The value prints in full, without wrapping, as 4000000000 in the dump.
    detector->sums[5][3] = 4000000000u;
    detector->frontDeviation[3 * 27 + 1] = -5;
    SetPixel(detector->backMedian, 0, 1, 2, 3);
    detector->DumpAverageCsv();
    detector->DumpAverageByteCsv();
    detector->DumpMedianCsv();
    detector->DumpReviseCsv();
    // One row per pixel: sum planes 0 to 5, followed by two zero columns.
    EXPECT_EQ(ScanLogFile("DumpAve.csv"),
              "600,0,0,0,0,0,0,0,\r\n0,0,0,0,0,0,0,0,\r\n0,0,0,0,0,0,0,0,\r\n"
              "0,0,0,0,0,4000000000,0,0,\r\n");
    EXPECT_EQ(ScanLogFile("DumpAveByte.csv").substr(0, 33), "200,200,200,200,200,200,0,0,\r\n200");
    // The median dump lists front RGB, then back RGB, then two zeros, so the back pixel 0 values
    // 1, 2, 3 follow the three 200s.
    EXPECT_EQ(ScanLogFile("DumpMedian.csv").substr(0, 27), "200,200,200,1,2,3,0,0,\r\n200");
    const std::string revise = ScanLogFile("DumpRevice.csv");
    // There are 28 rows, one for each of the 4 + 24 deviation entries. Entry 27's front green
    // value of -5 appears in the second column.
    EXPECT_EQ(std::count(revise.begin(), revise.end(), '\n'), 28);
    EXPECT_NE(revise.find("0,-5,0,0,0,0,\r\n"), std::string::npos);
    detector->FreeBuffers();
    // The old dump is removed first, so the check below can only see a file written after
    // FreeBuffers.
    std::filesystem::remove(folder.File("ombrelay/ScanLog/DumpRevice.csv"));
    detector->DumpReviseCsv();  // no buffer: no dump
    EXPECT_FALSE(ScanLogHas("DumpRevice.csv"));
}

}  // namespace
