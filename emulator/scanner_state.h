// Everything the emulated scanner keeps, one module each, and the command set that works
// on it. EmulatedScanner wraps it with presence, faults and the command journal; tests
// reach it under the scanner's lock through EmulatedScanner::Inspect.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/feeder.h"
#include "emulator/firmware_receiver.h"
#include "emulator/flash_memory.h"
#include "emulator/jobs.h"
#include "emulator/memory.h"
#include "emulator/models.h"
#include "emulator/paper_sensors.h"
#include "emulator/scan_engine.h"
#include "emulator/sensor_lines.h"
#include "emulator/sensors.h"
#include "emulator/white_reference.h"
#include "emulator/white_shading.h"

namespace emu {

// What a command may leave behind on the scanner, in one place for the checks after it.
struct StateSummary {
    uint8_t testMode = 0;         // code of the running test mode, 0 when none
    bool testModeRunning = false;  // a test mode runs (the conveyor motor's code 0 too)
    bool feedTest = false;
    bool sleeping = false;
    uint8_t shadingSource = 0;  // 0 the factory shading, 1 the user shading
    bool shadingCorrection = false;

    bool operator==(const StateSummary&) const = default;
};

struct ScannerState {
    explicit ScannerState(const ModelProfile& model);
    ScannerState(const ScannerState&) = delete;
    ScannerState& operator=(const ScannerState&) = delete;

    // Executes every command but INQUIRY, REQUEST SENSE and TEST UNIT READY, which the
    // scanner itself answers: the dispatch table of emulator/dispatch.cpp.
    Outcome Execute(std::span<const uint8_t> cdb, DataDirection direction, std::span<uint8_t> data);
    // Power cycle: test modes, adjustments and a scan in progress end.
    void PowerOn();
    StateSummary Summary() const;

    const ModelProfile profile;
    BlockStore blocks;
    Feeder feeder;
    Jobs jobs;
    Memory memory;
    FlashMemory flash;
    ScanEngine scan;
    WhiteReferenceStrip whiteReference;
    SensorLines lines;
    Sensors sensors;
    PaperSensors paperSensors;
    // Streaks planted in the sensor's response, seen through the shading of white sheets.
    std::vector<ResponseStreak> responseStreaks;
    std::unique_ptr<FirmwareReceiver> firmware;
};

}  // namespace emu
