// The blocks, counters and unit configuration a scanner starts with, as data per model
// family. A row applies to the models of its set whose block has the row's length (0: any
// length the model has); later rows overwrite earlier ones.
#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/bytes.h"
#include "emulator/codes.h"
#include "emulator/layouts.h"
#include "scanner/factory_defaults.h"

namespace emu {
namespace {

using family::kAll;

struct DefaultRow {
    uint8_t dataType;
    uint8_t qualifier;
    ModelSet models;
    uint32_t form;  // the block length the row is for; 0: every length
    uint8_t offset;
    uint8_t size;  // 0: the block only comes to be, zero-filled
    std::array<uint8_t, 18> bytes;
};

constexpr std::array kBlockDefaults = {
    DefaultRow{type::kStatus, 0, kAll, 0, 0, 0, {}},
    DefaultRow{type::kMaintenanceCautions, 0, kAll, 0, 0, 0, {}},
    // Firmware versions: interface boot, firmware, (24-byte form) mechanism control.
    DefaultRow{type::kFirmware, 0, kAll, 0, 0, 8, {'0', '1', '0', '5', '0', '2', '3', '0'}},
    DefaultRow{type::kFirmware, 0, kAll, 24, 12, 4, {'0', '1', '1', '0'}},
    // Board versions: one pattern that every family's layout reads sensibly.
    DefaultRow{type::kBoards,
               0,
               kAll,
               16,
               0,
               16,
               {1, 0, 3, 2, 1, 1, 1, 0x21, 0x11, 2, 0x12, 3, 'A', 'B', 'C', 1}},
    DefaultRow{type::kBoards, 0, kAll, 4, 0, 4, {1, 3, 0x50, 'A'}},
    // Byte 0 of the compatible-mode block is the model's own sub-code.
    DefaultRow{type::kCompatibleMode, 0, kAll, 0, 1, 1, {0}},
    DefaultRow{type::kUsbId,
               0,
               kAll,
               0,
               0,
               16,
               {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'}},
    // Memory module: bytes used, size of the device, SDRAM (after the generated pattern).
    DefaultRow{type::kSpd, 0, kAll, 0, 2, 3, {0x80, 0x08, 0x04}},
    DefaultRow{type::kSpd, 0x80, kAll, 0, 2, 3, {0x80, 0x08, 0x04}},
    DefaultRow{
        type::kGainsAndLevels, 0, kAll, 0, 0, 8, {0x80, 0x80, 0x70, 0x70, 0x80, 0x80, 0x10, 0x10}},
    DefaultRow{type::kResponseLevels, 0, kAll, 0, 0, 2, {0x03, 0x00}},
    DefaultRow{type::kResponseLevels, 0, kAll, 6, 2, 4, {0x03, 0x10, 0x02, 0xF0}},
    // Feed-test settings: feed test, 200 sheets, A4 (long form) or Letter, both sides.
    DefaultRow{type::kFeedTestSettings,
               0,
               kAll,
               16,
               0,
               16,
               {0, 1, 0, 200, 1, 0, 7, 1, 1, 0, 1, 0, 0, 10, 0, 100}},
    DefaultRow{type::kFeedTestSettings,
               0,
               kAll,
               18,
               0,
               18,
               {0, 1, 0, 200, 24, 0, 4, 1, 1, 0, 1, 0, 0, 10, 0, 100, 17, 0}},
    DefaultRow{type::kAdjustValues, 0, kAll, 0, 0, 0, {}},
    DefaultRow{type::kSensorStatus, 0, kAll, 0, 0, 0, {}},
    DefaultRow{type::kKeyStatus, 0, kAll, 0, 0, 0, {}},
    DefaultRow{
        type::kSensorLevels, 0, kAll, 36, 0, 8, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}},
    DefaultRow{
        type::kSensorLevels, 0, kAll, 36, 18, 8, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}},
    DefaultRow{type::kSensorLevels,
               0,
               kAll,
               18,
               0,
               12,
               {0x02, 0x00, 0x02, 0x01, 0x02, 0x02, 0x01, 0x03, 0x01, 0x04, 0x01, 0x05}},
    DefaultRow{type::kPeakLevels,
               0,
               kAll,
               0,
               0,
               16,
               {0x0E, 0x00, 0x0E, 0x10, 0x0E, 0x20, 0x0E, 0x30, 0x00, 0x44, 0x00, 0x45, 0x00, 0x46,
                0x00, 0x47}},
    DefaultRow{type::kRollerPressure, 0, kAll, 0, 0, 2, {0x01, 0x2C}},  // 300
    // Bent-paper levels R3 R2 R1 L3 L2 L1.
    DefaultRow{type::kBentPaperLevels, 0, kAll, 0, 0, 8, {158, 154, 153, 157, 156, 155, 0, 0}},
    DefaultRow{type::kPaperPosition, 0, kAll, 0, 0, 6, {0, 100, 0, 200, 0x01, 0x2C}},
    DefaultRow{type::kLineOffset, 0, kAll, 0, 0, 2, {0, 120}},
};

// The settings an EEPROM reset restores.
constexpr std::array kSettingDefaults = {
    DefaultRow{type::kSleepTimers, 0, kAll, 0, 0, 4, {0, factory_defaults::kSleepMinutes, 0, 0}},
    DefaultRow{type::kPaperDetectSize, 0, kAll, 0, 0, 2, {1, 0}},  // A4
    DefaultRow{type::kBuzzer, 0, kAll, 0, 0, 2, {1, 0}},           // on
    DefaultRow{type::kShadingSource, 0, kAll, 0, 0, 2, {0, 0}},    // factory shading
    // The models with a feed-speed setting then take the speed they ship with.
    DefaultRow{type::kFeedSpeed, 0, kAll, 0, 0, 8, {0, 1, 0, 0, 0, 0, 0, 0}},
    DefaultRow{type::kSpecialFunctions, 0, kAll, 2, 0, 2, {0, 0}},
    // The 4-byte form ends in the supported-function mask.
    DefaultRow{type::kSpecialFunctions, 0, kAll, 4, 0, 4, {0, 0, 0, 0x3F}},
    DefaultRow{type::kDoubleFeed, 0, kAll, 2, 0, 2, {0x80, 0}},
    DefaultRow{type::kDoubleFeed, 0, kAll, 4, 0, 4, {0x80, 0x80, 0x80, 0}},
    DefaultRow{type::kDoubleFeed, 0, kAll, 6, 0, 6, {0x80, 0x80, 0x80, 0, 0, 0}},
    DefaultRow{type::kDoubleFeed, 0, family::kFrequency, 6, 3, 1, {2}},
    DefaultRow{type::kCompatibleMode, 0, kAll, 0, 1, 1, {0}},  // the emulated model
};

// The unit configuration (READ(10) 0x93); rows with a set of their own are disjoint.
constexpr std::array kConfigurationDefaults = {
    DefaultRow{read10::kUnitConfiguration, 0, family::kFlatbedUnit, 0, 0, 1, {0x08}},  // one side
    DefaultRow{read10::kUnitConfiguration, 0, kAll, 0, 2, 2, {0, 64}},                 // memory, MB
    DefaultRow{read10::kUnitConfiguration, 0, family::kFrequency, 0, 2, 2, {0, 128}},
    DefaultRow{read10::kUnitConfiguration, 0, family::kFrequency, 0, 16, 2, {0, 64}},
    // Capabilities: power-off timer 0x01, standby timer 0x02, counter setting 0x04.
    DefaultRow{read10::kUnitConfiguration, 0, kAll, 0, 24, 1, {0x04}},
    DefaultRow{read10::kUnitConfiguration, 0, family::kPowerOffTimer, 0, 24, 1, {0x05}},
    DefaultRow{read10::kUnitConfiguration, 0, family::kStandbyTimer, 0, 24, 1, {0x06}},
    DefaultRow{read10::kUnitConfiguration, 0, family::kFrequency, 0, 25, 1, {0x01}},
};

constexpr std::array kUnitDefaults = {
    DefaultRow{unit::kStatus, 0, family::kFlatbedUnit, 0, 0, 0, {}},
    DefaultRow{unit::kSleepTime, 0, family::kFlatbedUnit, 0, 0, 2, {0, 15}},
    DefaultRow{unit::kButton, 0, family::kFlatbedUnit, 0, 0, 0, {}},
    DefaultRow{unit::kLedState, 0, family::kFlatbedUnit, 0, 0, 0, {}},
};

struct CounterDefaults {
    ModelSet models;
    uint32_t counters[5];
    uint32_t cautions[3];
    uint8_t slips[2];
};

// First matching row: the flatbed unit has no flatbed scans of its own yet.
constexpr std::array kCounterDefaults = {
    CounterDefaults{
        family::kFlatbedUnit, {12345, 0, 1200, 34000, 5600}, {5000, 200000, 200000}, {3, 5}},
    CounterDefaults{kAll, {12345, 678, 1200, 34000, 5600}, {5000, 200000, 200000}, {3, 5}},
};

// Applies the rows that fit the model to blocks of the given lengths.
template <typename LengthOf, typename BlockOf>
void Apply(std::span<const DefaultRow> rows, uint8_t code, LengthOf lengthOf, BlockOf blockOf) {
    for (const DefaultRow& row : rows) {
        const uint32_t length = lengthOf(row.dataType);
        if (!InSet(row.models, code) || length == 0 || (row.form != 0 && row.form != length)) {
            continue;
        }
        std::vector<uint8_t>& block = blockOf(row);
        if (block.size() < length) {
            block.resize(length, 0);
        }
        std::copy_n(row.bytes.begin(), row.size, block.begin() + row.offset);
    }
}

// Setting rows into the blocks as the model reads them.
void ApplySettings(BlockStore& store, uint8_t code, std::span<const DefaultRow> rows) {
    Apply(
        rows, code, [&](uint8_t dataType) { return BlockLength(code, Access::Read, dataType); },
        [&](const DefaultRow& row) -> std::vector<uint8_t>& {
            return store.Stored(row.dataType, row.qualifier);
        });
}

}  // namespace

void BlockStore::LoadDefaults() {
    const uint8_t code = profile_.modelCode;
    for (const CounterDefaults& row : kCounterDefaults) {
        if (InSet(row.models, code)) {
            std::copy_n(row.counters, 5, counters_);
            std::copy_n(row.cautions, 3, cautions_);
            countsPaperFeedRoller_ = cautions_[2] != 0;
            std::copy_n(row.slips, 2, slipCounts_);
            break;
        }
    }
    // The memory modules answer a pattern that tells the boards apart.
    for (uint8_t qualifier : {uint8_t{0}, uint8_t{0x80}}) {
        std::vector<uint8_t>& spd = Stored(type::kSpd, qualifier);
        for (size_t i = 2; i < spd.size(); ++i) {
            spd[i] = static_cast<uint8_t>(i * 7 + qualifier);
        }
    }
    Stored(type::kCompatibleMode)[0] = profile_.subCode;
    auto blockLength = [&](uint8_t dataType) { return BlockLength(code, Access::Read, dataType); };
    auto block = [&](const DefaultRow& row) -> std::vector<uint8_t>& {
        return Stored(row.dataType, row.qualifier);
    };
    Apply(kBlockDefaults, code, blockLength, block);
    LoadSettingDefaults();

    configuration_.assign(32, 0);
    Apply(
        kConfigurationDefaults, code, [](uint8_t) { return uint32_t{32}; },
        [&](const DefaultRow&) -> std::vector<uint8_t>& { return configuration_; });
    Apply(
        kUnitDefaults, code,
        [&](uint8_t dataType) { return UnitBlockLength(code, Access::Read, dataType); },
        [&](const DefaultRow& row) -> std::vector<uint8_t>& { return unitBlocks_[row.dataType]; });
}

void BlockStore::LoadSettingDefaults() {
    ApplySettings(*this, profile_.modelCode, kSettingDefaults);
    if (const unsigned speed = GetFeedSpeedRange(IdentifiedModelCode(profile_)).fallback;
        speed != 0) {
        PutBe16(Stored(type::kFeedSpeed), 0, speed);
    }
}

void BlockStore::LoadFactoryDefaults() {
    LoadSettingDefaults();
    // The defaults of the model the utility takes the scanner for. A scanner that counts its
    // paper-feed roller has a caution for it; one that does not keeps none.
    const FactoryDefaults factory =
        GetFactoryDefaults(IdentifiedModelCode(profile_), profile_.product, countsPaperFeedRoller_);
    cautions_[0] = factory.cleanCaution;
    cautions_[1] = factory.replaceCaution;
    if (factory.paperFeedCaution != 0) {
        cautions_[2] = factory.paperFeedCaution;
    }
    std::vector<uint8_t>& timers = Stored(type::kSleepTimers);
    timers[1] = factory.sleepMinutes;
    PutBe16(timers, 2, factory.powerOffMinutes);
}

void BlockStore::LoadShipmentDefaults() {
    std::vector<DefaultRow> rows;
    std::copy_if(kSettingDefaults.begin(), kSettingDefaults.end(), std::back_inserter(rows),
                 [](const DefaultRow& row) {
                     return row.dataType == type::kSleepTimers ||
                            row.dataType == type::kPaperDetectSize ||
                            row.dataType == type::kBuzzer || row.dataType == type::kCompatibleMode;
                 });
    ApplySettings(*this, profile_.modelCode, rows);
}

}  // namespace emu
