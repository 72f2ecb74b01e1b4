// The peak levels (data type 0x46) that the level test measures. While it runs they follow
// what was written: the gains of the colour or CIS models (test parameter 0), or the LED
// levels of the channel under test and the black offset (parameter 1 to 3 or 255). A
// one-sided scanner reports 0 for the back. Without the test the stored block is read.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/jobs.h"

namespace emu {

// What a level of 1 reads as: a colour's CIS peak, the digital-gain peak.
inline constexpr uint16_t kRedPeakPerLevel = 16;
inline constexpr uint16_t kGreenPeakPerLevel = 15;
inline constexpr uint16_t kBluePeakPerLevel = 14;
inline constexpr uint16_t kDigitalGainPeakPerLevel = 8;

std::vector<uint8_t> PeakLevels(const BlockStore& blocks, uint8_t modelCode, const Jobs& jobs);

}  // namespace emu
