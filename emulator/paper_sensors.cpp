/*
 * Plays the sensors' part in two automatic adjustments and the double-feed test, all on the shared
 * block store. The bent-paper adjustment clears the sensor bits and then restores them. The
 * double-feed adjustment writes its send levels into the adjust values. While the test runs, the
 * response levels are rewritten from the send levels.
 */
#include "emulator/paper_sensors.h"

#include "emulator/bytes.h"
#include "emulator/codes.h"
#include "emulator/layouts.h"
#include "scanner/adjust_layout.h"

namespace emu {
namespace {

constexpr uint8_t kDoubleFeedAdjust = 0x83;
constexpr uint8_t kBentPaperAdjust = 0x84;
constexpr size_t kBentPaperStatusByte = 4;

// The double-feed settings block: centre, left, right send levels.
constexpr size_t kSendCentre = 0, kSendLeft = 1, kSendRight = 2;

}  // namespace

// Only the bent-paper adjustment touches a block at its start: the sensor bits read 0 until it
// finishes.
void PaperSensors::OnAdjustmentStarted(uint8_t adjustment, BlockStore& blocks) const {
    if (adjustment == kBentPaperAdjust)
        blocks.Stored(type::kSensorStatus)[kBentPaperStatusByte] = 0;
}

void PaperSensors::OnAdjustmentFinished(uint8_t adjustment, BlockStore& blocks) const {
    if (adjustment == kBentPaperAdjust) {
        blocks.Stored(type::kSensorStatus)[kBentPaperStatusByte] = bentPaper_.sensorBits;
        return;
    }
    if (adjustment != kDoubleFeedAdjust)
        return;
    // The levels land where the model's adjust-value layout keeps them.
    std::vector<uint8_t>& values = blocks.Stored(type::kAdjustValues);
    // A slot placed past the end of the stored block is skipped, so a short block keeps only the
    // levels that fit.
    for (const AdjustPlace& place : AdjustLayoutFor(model_).Places()) {
        if (place.byte >= values.size())
            continue;
        switch (place.slot) {
            case AdjustSlot::DfCentre:
                values[place.byte] = doubleFeed_.centre;
                break;
            case AdjustSlot::DfLeft:
                values[place.byte] = doubleFeed_.left;
                break;
            case AdjustSlot::DfRight:
                values[place.byte] = doubleFeed_.right;
                break;
            default:
                break;
        }
    }
}

void PaperSensors::FollowSendLevels(BlockStore& blocks, bool testRunning) const {
    if (!testRunning)
        return;
    const std::vector<uint8_t>& send = blocks.Stored(type::kDoubleFeed);
    std::vector<uint8_t>& response = blocks.Stored(type::kResponseLevels);
    const auto level = [&](size_t at) {
        // A send byte missing from the block answers 0.
        return at < send.size() ? send[at] * kResponsePerSendLevel : 0u;
    };
    // The centre first; the longer form adds left and right.
    const std::pair<size_t, size_t> places[] = {{0, kSendCentre}, {2, kSendLeft}, {4, kSendRight}};
    // Each level is written big-endian into two bytes, only where both fit, so a 2-byte response
    // block gets the centre alone. A send level of 0x92 (146) reports 146 × 8 = 1168.
    for (const auto& [at, from] : places) {
        if (at + 2 <= response.size())
            PutBe16(response, at, level(from));
    }
}

}  // namespace emu
