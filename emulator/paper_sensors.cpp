#include "emulator/paper_sensors.h"

#include "emulator/bytes.h"
#include "emulator/codes.h"
#include "emulator/layouts.h"
#include "scanner/model_sets.h"

namespace emu {
namespace {

constexpr uint8_t kDoubleFeedAdjust = 0x83;
constexpr uint8_t kBentPaperAdjust = 0x84;
constexpr size_t kBentPaperStatusByte = 4;

// Where each family's adjust values keep the double-feed send levels; -1: not there.
struct LevelPlaces {
    ModelSet models;
    int centre, left, right;
};
constexpr LevelPlaces kLevelPlaces[] = {
    {kFamilyA, 10, -1, -1},      {kFamilyB2 | kFrequencyModels, 10, 12, 14},
    {kFamilyBColor, 10, -1, -1}, {kFamilyD2, 8, -1, -1},
    {kFamilyE, 5, -1, -1},
};

// The double-feed settings block: centre, left, right send levels.
constexpr size_t kSendCentre = 0, kSendLeft = 1, kSendRight = 2;

}  // namespace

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
    for (const LevelPlaces& p : kLevelPlaces) {
        if (!InSet(p.models, model_))
            continue;
        std::vector<uint8_t>& values = blocks.Stored(type::kAdjustValues);
        const std::pair<int, uint8_t> levels[] = {{p.centre, doubleFeed_.centre},
                                                  {p.left, doubleFeed_.left},
                                                  {p.right, doubleFeed_.right}};
        for (const auto& [at, level] : levels) {
            if (at >= 0 && static_cast<size_t>(at) < values.size())
                values[static_cast<size_t>(at)] = level;
        }
        return;
    }
}

void PaperSensors::FollowSendLevels(BlockStore& blocks, bool testRunning) const {
    if (!testRunning)
        return;
    const std::vector<uint8_t>& send = blocks.Stored(type::kDoubleFeed);
    std::vector<uint8_t>& response = blocks.Stored(type::kResponseLevels);
    const auto level = [&](size_t at) {
        return at < send.size() ? send[at] * kResponsePerSendLevel : 0u;
    };
    // The centre first; the longer form adds left and right.
    const std::pair<size_t, size_t> places[] = {{0, kSendCentre}, {2, kSendLeft}, {4, kSendRight}};
    for (const auto& [at, from] : places) {
        if (at + 2 <= response.size())
            PutBe16(response, at, level(from));
    }
}

}  // namespace emu
