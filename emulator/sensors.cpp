/*
 * Sets key, switch and detector bits in the stored sensor-status and key-status blocks, and moves
 * sheets past the paper-path sensors while the conveyor or feed motor test runs. Advance counts
 * whole sheet periods since the test's start tick and feeds one sheet per period from the feeder.
 * Read advances first, then sets the passing sheet's bits on a copy of the stored status, so the
 * stored block keeps only the bits set explicitly. AdjustSensorLevels works on the sensor-level
 * block alone.
 */
#include "emulator/sensors.h"

#include <algorithm>

#include "emulator/bytes.h"
#include "emulator/codes.h"
#include "platform/os/clock.h"

namespace emu {
namespace {

// The motor tests that move paper: the conveyor and the feed motor.
constexpr uint8_t kConveyorMotorTest = 0;
constexpr uint8_t kFeedMotorTest = 1;
constexpr size_t kSizeCodeByte = 3;
constexpr size_t kDetectorByte = 4;
constexpr uint8_t kDetectorBits = 0x3F;

void SetBit(std::vector<uint8_t>& block, SensorBit bit, bool on) {
    const uint8_t mask = static_cast<uint8_t>(1u << bit.bit);
    // Changes only the one bit and keeps the rest of the byte.
    block[bit.byte] = static_cast<uint8_t>(on ? block[bit.byte] | mask : block[bit.byte] & ~mask);
}

// Response words 0 to 2, illuminating words 3 to 5.
constexpr size_t kShortLevelsLength = 18;
constexpr size_t kLevelPairs = 3;

}  // namespace

void Sensors::Set(SensorBit bit, bool on) {
    SetBit(blocks_.Stored(type::kSensorStatus), bit, on);
}

void Sensors::SetKey(uint8_t bit, bool pressed) {
    SetBit(blocks_.Stored(type::kKeyStatus), SensorBit{0, bit}, pressed);
}

void Sensors::SetSizeCode(uint8_t code) {
    blocks_.Stored(type::kSensorStatus)[kSizeCodeByte] = code;
}

void Sensors::SetDetectorBits(uint8_t bits) {
    std::vector<uint8_t>& block = blocks_.Stored(type::kSensorStatus);
    // Only bits 0 to 5 are replaced; bits 6 and 7 of the byte are kept.
    block[kDetectorByte] =
        static_cast<uint8_t>((block[kDetectorByte] & ~kDetectorBits) | (bits & kDetectorBits));
}

void Sensors::Advance(Feeder& feeder, const Jobs& jobs) {
    const uint8_t code = jobs.RunningTestMode();
    const bool motor =
        jobs.TestModeRunning() && (code == kConveyorMotorTest || code == kFeedMotorTest);
    if (!motor) {
        running_ = false;
        return;
    }
    // A different start tick means a new motor test, whose sheet count starts again at 0.
    if (!running_ || runStart_ != jobs.TestStartTick()) {
        running_ = true;
        runStart_ = jobs.TestStartTick();
        sheetsPassed_ = 0;
    }
    // For example, 2500 ms after the start gives 2 periods, so up to 2 sheets are fed.
    const uint32_t passed = (os::GetTickCount() - runStart_) / kSheetPeriodMs;
    while (sheetsPassed_ < passed && feeder.Sheets() > 0) {
        feeder.FeedSheet(blocks_);
        ++sheetsPassed_;
    }
    // An empty feeder: the motor runs on with nothing to move, and an operator loads the
    // feeder again, so the test that comes next has its sheets.
    if (feeder.FoundEmpty())
        sheetsPassed_ = passed;
}

std::optional<uint32_t> Sensors::SheetAt(const Feeder& feeder) const {
    if (!running_ || feeder.Sheets() == 0)
        return std::nullopt;
    // For example, 2350 ms into the run gives 350, which lies within the starting and both skew
    // windows.
    return (os::GetTickCount() - runStart_) % kSheetPeriodMs;
}

std::vector<uint8_t> Sensors::Read(Feeder& feeder, const Jobs& jobs) {
    Advance(feeder, jobs);
    blocks_.Stored(type::kSensorStatus);
    std::vector<uint8_t> status = blocks_.Block(type::kSensorStatus);
    const std::optional<uint32_t> at = SheetAt(feeder);
    if (!at)
        return status;
    SetBit(status, sensor::kPaper, true);
    for (const SheetPass& pass : kSheetPasses) {
        if (*at >= pass.fromMs && *at < pass.toMs)
            SetBit(status, pass.bit, true);
    }
    return status;
}

void AdjustSensorLevels(BlockStore& blocks) {
    std::vector<uint8_t>& levels = blocks.Stored(type::kSensorLevels);
    // A block of any other length is left unchanged.
    if (levels.size() != kShortLevelsLength)
        return;
    for (size_t i = 0; i < kLevelPairs; ++i) {
        const int response = static_cast<int>(GetBe16(levels, 2 * i));
        const int illuminating = static_cast<int>(GetBe16(levels, 2 * (i + kLevelPairs)));
        // Response 480 with illuminating 1000 gives 1000 + 32/4 = 1008; response 600 gives 1000 -
        // 88/4 = 978.
        const int moved =
            std::clamp(illuminating + (kSensorResponseTarget - response) / 4, 0, 0xFFFF);
        PutBe16(levels, 2 * i, kSensorResponseTarget);
        PutBe16(levels, 2 * (i + kLevelPairs), static_cast<uint32_t>(moved));
    }
}

}  // namespace emu
