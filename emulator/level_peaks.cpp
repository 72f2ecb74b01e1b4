#include "emulator/level_peaks.h"

#include "emulator/bytes.h"
#include "emulator/codes.h"
#include "scanner/model_sets.h"

namespace emu {
namespace {

constexpr uint8_t kLevelTest = 6;
constexpr size_t kPeakWords = 8;
// Unit configuration byte 0, bit 3: the scanner reads one side only.
constexpr uint8_t kOneSidedBit = 0x08;

uint8_t At(const std::vector<uint8_t>& block, size_t i) {
    return i < block.size() ? block[i] : 0;
}

// Front red, green, blue, back red, green, blue from the gains: the colour models keep a
// gain per colour and face (red, green, blue, front before back), the others byte 0 for
// the front and byte 4 for the back.
void ColorPeaks(const std::vector<uint8_t>& gains, uint8_t modelCode, uint16_t words[kPeakWords]) {
    constexpr uint16_t kPerLevel[3] = {kRedPeakPerLevel, kGreenPeakPerLevel, kBluePeakPerLevel};
    const bool perColor = InSet(kColorGains, modelCode);
    for (size_t face = 0; face < 2; ++face) {
        for (size_t color = 0; color < 3; ++color) {
            const uint8_t gain = perColor ? At(gains, 2 * color + face) : At(gains, 4 * face);
            words[3 * face + color] = static_cast<uint16_t>(gain * kPerLevel[color]);
        }
    }
}

// Front CIS, back CIS, front digital gain, back digital gain of one (front, back) pair.
void PairPeaks(uint8_t front, uint8_t back, uint16_t* words) {
    words[0] = static_cast<uint16_t>(front * kRedPeakPerLevel);
    words[1] = static_cast<uint16_t>(back * kRedPeakPerLevel);
    words[2] = static_cast<uint16_t>(front * kDigitalGainPeakPerLevel);
    words[3] = static_cast<uint16_t>(back * kDigitalGainPeakPerLevel);
}

}  // namespace

std::vector<uint8_t> PeakLevels(const BlockStore& blocks, uint8_t modelCode, const Jobs& jobs) {
    std::vector<uint8_t> block = blocks.Block(type::kPeakLevels);
    if (!jobs.TestModeRunning() || jobs.RunningTestMode() != kLevelTest)
        return block;
    const std::vector<uint8_t> levels = blocks.Block(type::kGainsAndLevels);
    const uint8_t parameter = jobs.RunningTestParameter();
    uint16_t words[kPeakWords] = {};
    if (parameter == 0) {
        ColorPeaks(levels, modelCode, words);
    } else {
        // The black offset is measured with every LED; the black test (255) lights none.
        if (parameter >= 1 && parameter <= 3) {
            const size_t at = 2 * (parameter - 1u);
            PairPeaks(At(levels, at), At(levels, at + 1), words);
        }
        PairPeaks(At(levels, 6), At(levels, 7), words + 4);
    }
    if ((At(blocks.UnitConfiguration(), 0) & kOneSidedBit) != 0) {
        // Colour words 3 to 5 are the back's; the LED and black words 1, 3, 5, 7.
        for (size_t i = 0; i < kPeakWords; ++i) {
            if (parameter == 0 ? (i >= 3 && i < 6) : (i % 2 == 1))
                words[i] = 0;
        }
    }
    block.assign(2 * kPeakWords, 0);
    for (size_t i = 0; i < kPeakWords; ++i)
        PutBe16(block, 2 * i, words[i]);
    return block;
}

}  // namespace emu
