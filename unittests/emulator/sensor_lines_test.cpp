// The sensor lines of the reference-line and focus tests: gains, focus, dust, drift, the
// sensor width by option A, gray, 8 and 16 bits and the flattening under shading correction.
#include <gtest/gtest.h>

#include "emulator/emulated_scanner.h"
#include "unittests/emulator/test_util.h"

namespace emu {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Cdb10;
using test::ModelByCode;

constexpr uint8_t kFront = 0xA5, kBack = 0xA6;
constexpr uint32_t kPlateau = 2200;  // inside the white, away from the bars and the ends
constexpr uint32_t kBarEdge = 2300;  // where a bar begins

// The 16-bit samples of one read (channel in the qualifier's bits 6-7).
std::vector<uint16_t> WideChannel(EmulatedScanner& s, uint8_t type, int channel) {
    auto cdb = Cdb10(0xE0, type, 0, 20000);
    cdb[4] = static_cast<uint8_t>(channel << 6);
    const test::Result r = test::In(s, cdb, 20000);
    std::vector<uint16_t> out(10000);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint16_t>(GetBe16(r.data, 2 * i));
    return out;
}
std::vector<uint16_t> Wide(EmulatedScanner& s, uint8_t type) {
    return WideChannel(s, type, 0);
}

void StartTest(EmulatedScanner& s, uint8_t code, uint8_t options) {
    ASSERT_EQ(
        test::WriteBlock(s, 0x45, {static_cast<uint8_t>(0x80 | options | code), 0}).reply.status,
        0);
}

// The drift of the nth line read since power-on.
double Drift(uint64_t read) {
    const uint64_t phase = read % 64;
    return 8.0 * static_cast<double>(std::min(phase, 64 - phase));
}

TEST(SensorLines, HeightFollowsTheGainOfTheFaceAndChannel) {
    struct Case {
        uint8_t model;
        size_t gainByte;  // the level-block byte of the line read
        uint8_t type;
        int channel;
        uint16_t unitLevel;  // the plateau at gain 128
    };
    const Case cases[] = {
        {42, 0, kFront, 0, 0x7000},  // one gain per face: bytes 0 and 4
        {42, 4, kBack, 2, 0x6C00 + 0x800},
        {22, 2, kFront, 1, 0x7400},  // a gain per face and channel: front 2c, back 2c + 1
        {33, 5, kBack, 2, 0x7400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " byte " << c.gainByte);
        EmulatedScanner s(ModelByCode(c.model));
        Bytes levels(12, 128);
        levels[c.gainByte] = 64;
        ASSERT_EQ(test::WriteBlock(s, 0x44, levels).reply.status, 0);
        StartTest(s, 11, 0x40);
        const uint64_t read = s.Inspect([](ScannerState& st) { return st.lines.Reads(); });
        EXPECT_EQ(WideChannel(s, c.type, c.channel)[kPlateau], c.unitLevel / 2 + Drift(read));
        levels[c.gainByte] = 255;
        ASSERT_EQ(test::WriteBlock(s, 0x44, levels).reply.status, 0);
        EXPECT_EQ(WideChannel(s, c.type, c.channel)[kPlateau],
                  c.unitLevel * 255 / 128 + Drift(read + 1));
    }
}

TEST(SensorLines, FocusSetsTheSharpnessOfTheBarEdges) {
    // Pixels between 90 % and 70 % of the white: the width of an edge.
    auto edgeWidth = [](const std::vector<uint16_t>& line) {
        const double white = line[kPlateau];
        int n = 0;
        for (uint32_t i = kBarEdge - 60; i < kBarEdge + 60; ++i)
            n += line[i] < 0.9 * white && line[i] > 0.7 * white;
        return n;
    };
    EmulatedScanner s(ModelByCode(42));
    StartTest(s, 12, 0x40);
    s.Inspect([](ScannerState& st) { st.lines.SetFocus(100); });
    const auto sharp = Wide(s, kFront);
    EXPECT_EQ(edgeWidth(sharp), 0);
    EXPECT_LT(sharp[kBarEdge + 10], 0.61 * sharp[kPlateau]);
    s.Inspect([](ScannerState& st) { st.lines.SetFocus(0); });
    EXPECT_GE(edgeWidth(Wide(s, kFront)), 40);
}

TEST(SensorLines, DustDipsItsFaceOnlyAndTheLineDriftsFromReadToRead) {
    EmulatedScanner s(ModelByCode(40));
    StartTest(s, 11, 0x40);
    s.Inspect([](ScannerState& st) { st.lines.PlantDust(0, kPlateau, 10); });
    const auto front = Wide(s, kFront);
    const auto back = Wide(s, kBack);
    EXPECT_EQ(front[kPlateau], 0x7000 / 2);
    EXPECT_LT(front[kPlateau + 5], front[kPlateau + 11]);
    EXPECT_EQ(front[kPlateau + 11], 0x7000);
    EXPECT_EQ(back[kPlateau], 0x6C00 + Drift(1));

    s.Inspect([](ScannerState& st) { st.lines.ClearDust(); });
    std::vector<int> steps;
    uint16_t last = Wide(s, kFront)[kPlateau];
    for (int i = 0; i < 40; ++i) {
        const uint16_t v = Wide(s, kFront)[kPlateau];
        steps.push_back(v - last);
        last = v;
    }
    for (int step : steps)
        EXPECT_TRUE(step == 8 || step == -8) << step;  // slow: never past one 8-bit step
    EXPECT_NE(std::count(steps.begin(), steps.end(), -8), 0) << "it turns back";
}

TEST(SensorLines, WidthByOptionAGrayAndEightBitLines) {
    EmulatedScanner s(ModelByCode(42));
    StartTest(s, 11, 0);  // 300 dpi
    auto line = Wide(s, kFront);
    EXPECT_NE(line[2591], 0);
    EXPECT_EQ(line[2592], 0);
    test::WriteBlock(s, 0x45, {11, 0});
    StartTest(s, 11, 0x40);  // 600 dpi
    line = Wide(s, kFront);
    EXPECT_NE(line[5183], 0);
    EXPECT_EQ(line[5184], 0);
    EXPECT_LT(line[0], line[kPlateau] / 2) << "the sensor falls off at its ends";

    // 8 bits: the upper byte of each sample.
    const test::Result narrow = test::In(s, Cdb10(0xE0, kFront, 0, 10000), 10000);
    ASSERT_EQ(narrow.data.size(), 10000u);
    EXPECT_EQ(narrow.data[kPlateau], 0x70);
    EXPECT_EQ(narrow.data[6000], 0);

    // Option B: every channel reads channel 0.
    EXPECT_EQ(WideChannel(s, kFront, 2)[kPlateau] & 0xFF00, 0x7800);
    test::WriteBlock(s, 0x45, {11, 0});
    StartTest(s, 11, 0x60);
    EXPECT_EQ(WideChannel(s, kFront, 2)[kPlateau] & 0xFF00, 0x7000);
}

TEST(SensorLines, ShadingCorrectionFlattensTheSensorButKeepsTheChartAndDust) {
    EmulatedScanner s(ModelByCode(40));
    Bytes levels(12, 200);
    test::WriteBlock(s, 0x44, levels);
    StartTest(s, 11, 0x40);
    auto on = Cdb10(0xE1, 0xB1, 0, 0);
    on[5] = 1;
    ASSERT_EQ(test::NoData(s, on).reply.status, 0);
    s.Inspect([](ScannerState& st) { st.lines.PlantDust(1, 100, 0); });
    const auto front = Wide(s, kFront);
    EXPECT_EQ(front[kPlateau], 0xE000);
    // Past the white reference strip that the line starts with under this test.
    EXPECT_EQ(front[100], 0xE000) << "no fall-off";
    EXPECT_LT(front[kBarEdge + 10], 0xE000 * 0.61);
    const auto back = Wide(s, kBack);
    EXPECT_EQ(back[100], 0xE000 / 2 + Drift(1));
}

TEST(SensorLines, TheReferenceLineTestShowsTheWhiteReferenceStripAtTheLineStart) {
    struct Case {
        uint8_t model;
        uint8_t type;
        bool mirrored;  // read from the line's end
    };
    const Case cases[] = {{40, kFront, false}, {40, kBack, true}, {42, kBack, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " type " << int(c.type));
        EmulatedScanner s(ModelByCode(c.model));
        s.Inspect([](ScannerState& st) {
            st.whiteReference = WhiteReferenceStrip{{20, 20}, {30, 30}};
        });
        StartTest(s, 11, 0x40);
        const auto line = Wide(s, c.type);
        const auto at = [&](uint32_t k) { return line[c.mirrored ? 5183 - k : k]; };
        EXPECT_LT(at(0), 0.2 * 65535) << "the sensor's first pixel";
        EXPECT_GT(at(1), 0.7 * 65535);
        EXPECT_GT(at(19), 0.7 * 65535);
        EXPECT_GT(at(20), 0.2 * 65535);
        EXPECT_LT(at(20), 0.7 * 65535);
        EXPECT_GT(at(30), 0.2 * 65535);
        EXPECT_LT(at(31), 0.2 * 65535);
        EXPECT_LT(at(71), 0.2 * 65535);
        const uint16_t plateau = line[kPlateau];
        EXPECT_GT(plateau, 0x6000) << "the sensor's own line beyond the strip";

        // The focus test shows the sensor alone.
        test::WriteBlock(s, 0x45, {11, 0});
        StartTest(s, 12, 0x40);
        EXPECT_LT(Wide(s, c.type)[c.mirrored ? 5182 : 1], 0.2 * 65535);
    }
}

}  // namespace
}  // namespace emu
