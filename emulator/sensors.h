// The keys and paper sensors behind the key/sensor status (data type 0x32, status bytes S0
// to S5) and the key status of the models with a separate key panel (0x51, byte K). Keys,
// switches and detectors are set by bit; while a motor test runs with sheets in the
// feeder, the sheets pass the paper-path sensors one after another on the clock and are
// fed (counted) as they leave.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/feeder.h"
#include "emulator/jobs.h"

namespace emu {

// One bit of the sensor status: status byte S0 to S5 and bit 0 to 7.
struct SensorBit {
    uint8_t byte;
    uint8_t bit;
};

namespace sensor {
inline constexpr SensorBit kSkewRight{0, 0};
inline constexpr SensorBit kSkewLeft{0, 1};
inline constexpr SensorBit kEndingFront{0, 3};
inline constexpr SensorBit kStarting{0, 5};
inline constexpr SensorBit kWaiting{0, 6};
inline constexpr SensorBit kPaper{0, 7};
inline constexpr SensorBit kDoor{1, 7};
}  // namespace sensor

// How a sheet passes the sensors in a motor test: it enters the waiting sensor at the start
// of its period and has left the ending sensor, and is fed, at its end.
struct SheetPass {
    SensorBit bit;
    uint32_t fromMs;  // within the sheet's period
    uint32_t toMs;
};
inline constexpr uint32_t kSheetPeriodMs = 1000;
inline constexpr SheetPass kSheetPasses[] = {
    {sensor::kWaiting, 0, 300},    {sensor::kStarting, 200, 600},    {sensor::kSkewRight, 250, 550},
    {sensor::kSkewLeft, 250, 550}, {sensor::kEndingFront, 500, 900},
};

class Sensors {
public:
    explicit Sensors(BlockStore& blocks) : blocks_(blocks) {}

    // A key held or let go, a sensor covered or clear, a switch or detector on or off.
    void Set(SensorBit bit, bool on);
    // A key of the separate key status (byte 0 of data type 0x51).
    void SetKey(uint8_t bit, bool pressed);
    // The paper-size code of the size detector (status byte S3).
    void SetSizeCode(uint8_t code);
    // The bent-paper / size-detector bits 0 to 5 (status byte S4).
    void SetDetectorBits(uint8_t bits);

    // A running motor test's sheets move on to now: those that have left are fed.
    void Advance(Feeder& feeder, const Jobs& jobs);
    // The sensor status as read now: the bits set, and a motor test's sheet on its way.
    std::vector<uint8_t> Read(Feeder& feeder, const Jobs& jobs);

private:
    // Time into the current sheet's period; none when no sheet is on its way.
    std::optional<uint32_t> SheetAt(const Feeder& feeder) const;

    BlockStore& blocks_;
    uint32_t runStart_ = 0;  // the motor test the sheets below belong to
    bool running_ = false;
    uint32_t sheetsPassed_ = 0;
};

// The sensor-level adjustment's result: each response level of the 18-byte form is brought
// to the target, its illuminating level moved by a quarter of the change (the other form is
// left as it is).
inline constexpr uint16_t kSensorResponseTarget = 512;
void AdjustSensorLevels(BlockStore& blocks);

}  // namespace emu
