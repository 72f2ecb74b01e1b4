#include "emulator/layouts.h"

#include <array>

namespace emu {
namespace {

using family::kA;
using family::kAll;
using family::kB;
using family::kD;

struct LayoutRow {
    Access access;
    uint8_t dataType;
    ModelCodes models;
    uint32_t length;
};

// First matching row wins; a row of length 0 says the models have no such block.
constexpr std::array kLayouts = {
    LayoutRow{Access::Read, 0x01, kAll, 12},                                    // scanner status
    LayoutRow{Access::Read, 0x81, kA | kB | family::kC | kD | family::kE, 16},  // boards
    LayoutRow{Access::Read, 0x81, kAll, 4},
    LayoutRow{Access::Read, 0x83, kB, 28},  // firmware information
    LayoutRow{Access::Read, 0x83, kAll, 24},
    LayoutRow{Access::Read, 0x86,
              ModelCodes::Range(12, 16) | ModelCodes::Range(25, 29) | ModelCodes{32},
              20},  // system and flatbed counters
    LayoutRow{Access::Read, 0x86, kAll, 14},
    LayoutRow{Access::Read, 0x9C, family::kC, 0},  // roller counters
    LayoutRow{Access::Read, 0x9C, kD, 24},
    LayoutRow{Access::Read, 0x9C, kAll, 16},
    LayoutRow{Access::Write, 0x9D, family::kC, 0},  // roller cautions
    LayoutRow{Access::Write, 0x9D, kD, 12},
    LayoutRow{Access::Write, 0x9D, kAll, 8},
    LayoutRow{Access::Write, 0x91, kAll, 4},   // reset roller counters
    LayoutRow{Access::Write, 0x8C, kAll, 24},  // counters
    LayoutRow{Access::Read, 0x90, kAll, 12},   // maintenance cautions
    LayoutRow{Access::Read, 0x9E, kAll, 4},    // sleep timers (the 2-byte form reads less)
    LayoutRow{Access::Write, 0x9F, kAll, 4},
    LayoutRow{Access::Read, 0x8A, kAll, 2},  // paper-detect size / EEPROM command
    LayoutRow{Access::Write, 0x8A, kAll, 2},
    LayoutRow{Access::Read, 0xA1, kAll, 2},  // buzzer
    LayoutRow{Access::Write, 0xA1, kAll, 2},
    LayoutRow{Access::Read, 0xA2, kAll, 2},  // compatible mode
    LayoutRow{Access::Write, 0xA2, kAll, 2},
    LayoutRow{Access::Read, 0x92, kAll, 16},  // USB ID
    LayoutRow{Access::Write, 0x93, kAll, 16},
    LayoutRow{Access::Write, 0xA0, kAll, 2},  // clean imprinter
    LayoutRow{Access::Read, 0xA4, kAll, 2},   // shading source
    LayoutRow{Access::Write, 0xA4, kAll, 2},
    LayoutRow{Access::Read, 0xA7, kAll, 8},  // feed speed
    LayoutRow{Access::Write, 0xA7, kAll, 8},
    // Special functions, or the double-feed length on 37 and 38.
    LayoutRow{Access::Read, 0xAA, ModelCodes{13, 17, 18, 19, 20, 21, 24}, 4},
    LayoutRow{Access::Read, 0xAA, ModelCodes{37, 38}, 2},
    LayoutRow{Access::Read, 0xAA, ModelCodes{7, 9, 10, 25, 26, 27, 28, 29, 32} | kD, 0},
    LayoutRow{Access::Read, 0xAA, kAll, 2},
    LayoutRow{Access::Write, 0xAA,
              ModelCodes{7, 9, 10, 25, 26, 27, 28, 29, 32} | ModelCodes::Range(39, 43), 0},
    LayoutRow{Access::Write, 0xAA, kAll, 2},
    LayoutRow{Access::Read, 0xA3, kAll, 130},  // memory-module SPD
    // Tests and adjustments.
    LayoutRow{Access::Write, 0x45, kAll, 2},
    LayoutRow{Access::Write, 0x40, kAll, 2},
    LayoutRow{Access::Read, 0x43, kB | ModelCodes{22, 23} | kD, 12},  // gains and levels
    LayoutRow{Access::Read, 0x43, kAll, 8},
    LayoutRow{Access::Write, 0x44, kB | ModelCodes{22, 23} | kD, 12},
    LayoutRow{Access::Write, 0x44, kAll, 8},
    LayoutRow{Access::Read, 0x47, ModelCodes{13, 22, 23, 28, 29} | ModelCodes::Range(39, 43),
              6},  // double-feed settings
    LayoutRow{Access::Read, 0x47, ModelCodes{17, 18, 19, 20, 21, 24}, 4},
    LayoutRow{Access::Read, 0x47, kAll, 2},
    LayoutRow{Access::Write, 0x48, ModelCodes{13, 22, 23, 28, 29} | ModelCodes::Range(39, 43), 6},
    LayoutRow{Access::Write, 0x48, ModelCodes{17, 18, 19, 20, 21, 24}, 4},
    LayoutRow{Access::Write, 0x48, kAll, 2},
    LayoutRow{Access::Read, 0x49, kB | ModelCodes::Range(39, 43), 6},  // response levels
    LayoutRow{Access::Read, 0x49, kAll, 2},
    // Feed-test settings (the test-mode block).
    LayoutRow{Access::Read, 0x41, ModelCodes::Range(12, 29) | ModelCodes{32} | kD, 18},
    LayoutRow{Access::Read, 0x41, kAll, 16},
    LayoutRow{Access::Write, 0x42, ModelCodes::Range(12, 29) | ModelCodes{32} | kD, 18},
    LayoutRow{Access::Write, 0x42, kAll, 16},
    // Adjust values.
    LayoutRow{Access::Read, 0x30, kA | kD, 12},
    LayoutRow{Access::Read, 0x30, kB, 16},
    LayoutRow{Access::Read, 0x30, kAll, 8},
    LayoutRow{Access::Write, 0x31, kA | kD, 12},
    LayoutRow{Access::Write, 0x31, kB, 16},
    LayoutRow{Access::Write, 0x31, kAll, 8},
    // Sensors and levels.
    LayoutRow{Access::Read, 0x32, kAll, 6},
    LayoutRow{Access::Read, 0x51, ModelCodes{42, 43}, 2},
    LayoutRow{Access::Read, 0x33, ModelCodes::Range(12, 29) | ModelCodes{32}, 36},
    LayoutRow{Access::Read, 0x33, kAll, 18},
    LayoutRow{Access::Read, 0x46, kAll, 16},
    LayoutRow{Access::Read, 0x4A, kAll, 6},
    LayoutRow{Access::Write, 0x4A, kAll, 2},
    LayoutRow{Access::Read, 0x4B, kAll, 4},
    LayoutRow{Access::Read, 0x4C, kAll, 8},
    LayoutRow{Access::Write, 0x4C, kAll, 8},
    LayoutRow{Access::Read, 0xAF, kAll, 12},
    LayoutRow{Access::Read, 0x9B, kAll, 2},
    LayoutRow{Access::Write, 0x34, kAll, 2},
    LayoutRow{Access::Write, 0x4D, kAll, 2},
};

struct UnitRow {
    Access access;
    uint8_t dataType;
    uint32_t length;
};

constexpr std::array kUnitLayouts = {
    UnitRow{Access::Read, 0, 12}, UnitRow{Access::Read, 1, 2}, UnitRow{Access::Write, 2, 2},
    UnitRow{Access::Write, 3, 2}, UnitRow{Access::Read, 5, 8}, UnitRow{Access::Read, 6, 8},
    UnitRow{Access::Write, 7, 8},
};

struct WriteToRead {
    uint8_t write;
    uint8_t read;
};

constexpr std::array kWriteToRead = {
    WriteToRead{0x9F, 0x9E}, WriteToRead{0x93, 0x92}, WriteToRead{0x44, 0x43},
    WriteToRead{0x48, 0x47}, WriteToRead{0x42, 0x41}, WriteToRead{0x31, 0x30},
};

}  // namespace

uint32_t BlockLength(uint8_t modelCode, Access access, uint8_t dataType) {
    for (const LayoutRow& row : kLayouts) {
        if (row.access == access && row.dataType == dataType && row.models.Has(modelCode)) {
            return row.length;
        }
    }
    return 0;
}

uint32_t UnitBlockLength(uint8_t modelCode, Access access, uint8_t dataType) {
    if (!family::kFlatbedUnit.Has(modelCode)) {
        return 0;
    }
    for (const UnitRow& row : kUnitLayouts) {
        if (row.access == access && row.dataType == dataType) {
            return row.length;
        }
    }
    return 0;
}

uint8_t ReadTypeOfWrite(uint8_t dataType) {
    for (const WriteToRead& pair : kWriteToRead) {
        if (pair.write == dataType) {
            return pair.read;
        }
    }
    return dataType;
}

}  // namespace emu
