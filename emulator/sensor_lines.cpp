#include "emulator/sensor_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "emulator/codes.h"
#include "scanner/model_sets.h"

namespace emu {
namespace {

// Models with one gain per face (level-block bytes 0 front, 4 back); the others keep a gain
// per face and channel, front and back in turn (bytes 2c and 2c + 1).
constexpr ModelSet kOneGainPerFace =
    Codes({13}) | Range(17, 21) | Codes({24, 28, 29}) | Range(40, 43);
// Models whose sensor width follows option A (600 dpi) of the test mode.
constexpr ModelSet kResolutionOption = Range(40, 43);
// Models whose option B makes every channel read channel 0 (gray).
constexpr ModelSet kGrayOption = Codes({42, 43});
constexpr uint8_t kOptionA = 0x40;
constexpr uint8_t kOptionB = 0x20;
constexpr uint32_t kPixels600 = 5184;
constexpr uint32_t kPixels300 = 2592;

constexpr uint32_t kUnitGain = 128;
// The sensor's fall-off towards each end of the line.
constexpr uint32_t kFallOff = 300;
// The level of every pixel under shading correction.
constexpr double kShadedSensorLevel = 0xE000;
// The chart: a dark bar over the last quarter of every period, at 60 % of the white.
constexpr double kBarPeriod = 400;
constexpr double kBarStart = 300;
constexpr double kBarDepth = 0.4;
// The drift: a triangle of this many reads, up to 256 (one step of an 8-bit sample).
constexpr uint64_t kDriftPeriod = 64;
constexpr double kDriftStep = 8;

// The gain of a face and channel (0 to 2); a byte the block lacks counts as unit gain.
uint32_t Gain(const LineConditions& c, int face, uint32_t channel) {
    const size_t at = InSet(kOneGainPerFace, c.modelCode)
                          ? (face == 0 ? 0 : 4)
                          : 2 * std::min<uint32_t>(channel, 2) + face;
    return at < c.levels.size() ? c.levels[at] : kUnitGain;
}

// How much of the pixel the bars cover once blurred over `half` pixels to each side.
double BarCoverage(uint32_t pixel, double half) {
    const double x = pixel;
    if (half < 0.5) {
        return std::fmod(x, kBarPeriod) >= kBarStart ? 1 : 0;
    }
    const double k0 = std::floor(x / kBarPeriod);
    double covered = 0;
    for (double k = k0 - 1; k <= k0 + 1; ++k) {
        const double lo = k * kBarPeriod + kBarStart, hi = (k + 1) * kBarPeriod;
        covered += std::max(0.0, std::min(hi, x + half) - std::max(lo, x - half));
    }
    return covered / (2 * half);
}

}  // namespace

void SensorLines::PlantDust(int face, uint32_t pixel, uint32_t width) {
    dust_.push_back(Dust{face, pixel, width});
}

uint32_t SensorLines::Pixels(const LineConditions& c) {
    if (InSet(kResolutionOption, c.modelCode)) {
        return (c.testOptions & kOptionA) != 0 ? kPixels600 : kPixels300;
    }
    return kMaxSamples;
}

uint16_t SensorLines::Sample(const LineConditions& c, int face, uint32_t channel, uint32_t pixel,
                             uint64_t read) const {
    const uint32_t pixels = Pixels(c);
    if (pixel >= pixels) {
        return 0;
    }
    if (InSet(kGrayOption, c.modelCode) && (c.testOptions & kOptionB) != 0) {
        channel &= 3;  // the sub-channel stays
    }
    double level = kShadedSensorLevel;
    if (!c.shading) {
        uint32_t white = (face == 0 ? 0x7000u : 0x6C00u) + channel * 0x100;
        white = white * Gain(c, face, channel >> 2) / kUnitGain;
        const uint32_t edge = std::min(pixel, pixels - 1 - pixel);
        if (edge < kFallOff) {
            white = white * (edge + 100) / (kFallOff + 100);
        }
        level = white;
    }
    level *= 1 - kBarDepth * BarCoverage(pixel, (100.0 - focus_) / 2);
    for (const Dust& d : dust_) {
        const uint32_t distance = pixel > d.pixel ? pixel - d.pixel : d.pixel - pixel;
        if (d.face == face && distance <= d.width) {
            level *= 0.5 + 0.5 * distance / (d.width + 1.0);
        }
    }
    const uint64_t phase = read % kDriftPeriod;
    level += kDriftStep * static_cast<double>(std::min(phase, kDriftPeriod - phase));
    return static_cast<uint16_t>(std::clamp(std::lround(level), 0L, 0xFFFFL));
}

Outcome SensorLines::Read(const LineConditions& c, const Command& command) {
    const int face = command.Type() == type::kBackLine ? 1 : 0;
    const size_t n = command.MovedIn();
    const bool wide = command.TransferLength() > kMaxSamples;
    const size_t samples = std::min<size_t>(wide ? n / 2 : n, kMaxSamples);
    const uint32_t channel = command.cdb[4] >> 4;  // the qualifier's upper half
    const uint64_t read = reads_++;
    for (size_t i = 0; i < samples; ++i) {
        const uint16_t v = Sample(c, face, channel, static_cast<uint32_t>(i), read);
        if (wide) {
            PutBe16(command.in, 2 * i, v);
        } else {
            command.in[i] = static_cast<uint8_t>(v >> 8);
        }
    }
    return Done(n);
}

}  // namespace emu
