// The bent-paper sensors and the ultrasonic double-feed detector: what their automatic
// adjustments leave in the blocks, and the response levels the detector reports while the
// double-feed test (code 9) runs.
#pragma once

#include <array>
#include <cstdint>

#include "emulator/block_store.h"
#include "emulator/command.h"

namespace emu {

// How the bent-paper adjustment (0x84) ends: after this much time, with these sensor bits
// (byte 4 of the sensor status, left 1 in bit 0 to right 3 in bit 5) set.
struct BentPaperAdjustment {
    uint32_t milliseconds = 3000;
    uint8_t sensorBits = 0x3F;
};

// The send levels the double-feed adjustment (0x83) leaves in the adjust values.
struct DoubleFeedAdjustment {
    uint8_t centre = 0x92;
    uint8_t left = 0x8A;
    uint8_t right = 0x9A;
};

class PaperSensors {
public:
    explicit PaperSensors(uint8_t modelCode) : model_(modelCode) {}

    void SetBentPaperAdjustment(const BentPaperAdjustment& a) { bentPaper_ = a; }
    const BentPaperAdjustment& BentPaper() const { return bentPaper_; }
    void SetDoubleFeedAdjustment(const DoubleFeedAdjustment& a) { doubleFeed_ = a; }

    // An adjustment (its byte 0) started or ended with error code 0: the sensor bits go
    // while the bent-paper sensors adjust and come back as chosen; the double-feed levels
    // land in the adjust values.
    void OnAdjustmentStarted(uint8_t adjustment, BlockStore& blocks) const;
    void OnAdjustmentFinished(uint8_t adjustment, BlockStore& blocks) const;

    // The response levels as a read finds them: under the double-feed test each detector
    // answers its send level times kResponsePerSendLevel.
    void FollowSendLevels(BlockStore& blocks, bool testRunning) const;
    static constexpr uint32_t kResponsePerSendLevel = 8;

private:
    uint8_t model_;
    BentPaperAdjustment bentPaper_;
    DoubleFeedAdjustment doubleFeed_;
};

}  // namespace emu
