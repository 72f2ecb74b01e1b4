#include "emulator/white_reference.h"

#include <algorithm>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/codes.h"
#include "scanner/model_sets.h"

namespace emu {

namespace {

constexpr ModelSet kWhiteReferenceModels = Range(40, 43);
constexpr ModelSet kMirroredBack = Codes({40, 41});
constexpr uint32_t kMirrorLast = 5183;
constexpr uint8_t kReferenceLineTest = 11;
// Samples of the strip's side of the line, counted from the strip: its first pixel lies
// outside the strip, and all after the last belong to the sensor's ordinary line.
constexpr uint32_t kDarkFirst = 1;
constexpr uint32_t kStripSide = 72;

// Per cent of full scale: dark, the strip's dimmer part, its bright part. Each lies between
// the thresholds the utility uses on 8-bit (12 %, 38 %) and 16-bit (20 %, 70 %) lines.
constexpr uint32_t kDark = 5;
constexpr uint32_t kDim = 30;
constexpr uint32_t kBright = 80;

}  // namespace

bool ShowsWhiteReference(uint8_t modelCode, uint8_t runningTestMode) {
    return InSet(kWhiteReferenceModels, modelCode) && runningTestMode == kReferenceLineTest;
}

void OverlayWhiteReference(const WhiteReferenceStrip& strip, uint8_t modelCode, BlockStore& blocks,
                           const Command& command) {
    const int face = command.Type() == type::kBackLine ? 1 : 0;
    const size_t n = command.MovedIn();
    const bool wide = command.TransferLength() > 10000;
    const size_t samples = wide ? n / 2 : n;
    const uint32_t full = wide ? 65535 : 255;
    const std::vector<uint8_t>& levels = blocks.Stored(type::kGainsAndLevels);
    const size_t levelAt = face == 0 ? 0 : 4;
    const uint32_t gain = levels.size() > levelAt ? levels[levelAt] : 128;
    const bool mirrored = face == 1 && InSet(kMirroredBack, modelCode);
    for (uint32_t k = 0; k < kStripSide; ++k) {
        const size_t i = mirrored ? kMirrorLast - k : k;
        if (i >= samples) {
            continue;
        }
        const uint32_t percent = k < kDarkFirst              ? kDark
                                 : k < strip.brightEnd[face] ? kBright
                                 : k <= strip.end[face]      ? kDim
                                                             : kDark;
        const uint32_t level = std::min<uint32_t>(full, full * percent / 100 * gain / 128);
        if (wide) {
            PutBe16(command.in, 2 * i, level);
        } else {
            command.in[i] = static_cast<uint8_t>(level);
        }
    }
}

}  // namespace emu
