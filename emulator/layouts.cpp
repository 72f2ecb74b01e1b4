/*
 * Looks up the length of each data block by model, access direction and data-type code, with 0
 * meaning the model has no such block. BlockLength scans the model table in order through Serves.
 * For a row used both ways, Serves finds the write code in the write-to-read pairs. Flatbed-unit
 * blocks come from a separate table with no model filter, open only to the flatbed-unit family.
 * ReadTypeOfWrite uses the same pairs in reverse.
 */
#include "emulator/layouts.h"

#include <array>

#include "emulator/codes.h"

namespace emu {
namespace {

using family::kAll;

// A block read and written in the same form has one row for both: the write goes by the
// block's write code where it has its own (kWriteToRead below).
enum class Use : uint8_t { Read, Write, ReadWrite };

// One table row: its read or write code, the models it holds for, and the block length those
// models use.
struct LayoutRow {
    Use use;
    uint8_t dataType;  // the read code of a ReadWrite row
    ModelSet models;
    uint32_t length;
};

// Short names so each table row stays on one line.
constexpr Use R = Use::Read;
constexpr Use W = Use::Write;
constexpr Use RW = Use::ReadWrite;

// First matching row wins; a row of length 0 says the models have no such block.
constexpr std::array kLayouts = {
    LayoutRow{R, type::kStatus, kAll, 12},
    LayoutRow{R, type::kBoards, form::kLongBoards, 16},
    LayoutRow{R, type::kBoards, kAll, 4},
    LayoutRow{R, type::kFirmware, family::kB, 28},
    LayoutRow{R, type::kFirmware, kAll, 24},
    LayoutRow{R, type::kSystemCounters, form::kFlatbedCounter, 20},
    LayoutRow{R, type::kSystemCounters, kAll, 14},
    LayoutRow{R, type::kRollerCounters, family::kC, 0},
    LayoutRow{R, type::kRollerCounters, family::kD, 24},
    LayoutRow{R, type::kRollerCounters, kAll, 16},
    LayoutRow{W, type::kRollerCautions, family::kC, 0},
    LayoutRow{W, type::kRollerCautions, family::kD, 12},
    LayoutRow{W, type::kRollerCautions, kAll, 8},
    LayoutRow{W, type::kResetRollerCounters, kAll, 4},
    LayoutRow{W, type::kCounters, kAll, 24},
    LayoutRow{R, type::kMaintenanceCautions, kAll, 12},
    LayoutRow{RW, type::kSleepTimers, kAll, 4},  // the 2-byte form reads less
    LayoutRow{RW, type::kPaperDetectSize, kAll, 2},
    LayoutRow{RW, type::kBuzzer, kAll, 2},
    LayoutRow{RW, type::kCompatibleMode, kAll, 2},
    LayoutRow{RW, type::kUsbId, kAll, 16},
    LayoutRow{W, type::kCleanImprinter, kAll, 2},
    LayoutRow{RW, type::kShadingSource, kAll, 2},
    LayoutRow{RW, type::kFeedSpeed, kAll, 8},
    // Special functions, or the double-feed length on 37 and 38.
    LayoutRow{R, type::kSpecialFunctions, form::kLongSpecialFunctions, 4},
    LayoutRow{R, type::kSpecialFunctions, form::kDoubleFeedLength, 2},
    LayoutRow{R, type::kSpecialFunctions, form::kNoSpecialFunctionRead, 0},
    LayoutRow{R, type::kSpecialFunctions, kAll, 2},
    LayoutRow{W, type::kSpecialFunctions, form::kNoSpecialFunctionWrite, 0},
    LayoutRow{W, type::kSpecialFunctions, kAll, 2},
    LayoutRow{R, type::kSpd, kAll, 130},
    // Tests and adjustments.
    LayoutRow{W, type::kTestMode, kAll, 2},
    LayoutRow{W, type::kAdjustment, kAll, 2},
    LayoutRow{RW, type::kGainsAndLevels, form::kLongGains, 12},
    LayoutRow{RW, type::kGainsAndLevels, kAll, 8},
    LayoutRow{RW, type::kDoubleFeed, form::kDoubleFeed6, 6},
    LayoutRow{RW, type::kDoubleFeed, form::kDoubleFeed4, 4},
    LayoutRow{RW, type::kDoubleFeed, kAll, 2},
    LayoutRow{R, type::kResponseLevels, form::kLongResponseLevels, 6},
    LayoutRow{R, type::kResponseLevels, kAll, 2},
    LayoutRow{RW, type::kFeedTestSettings, form::kLongFeedTest, 18},
    LayoutRow{RW, type::kFeedTestSettings, kAll, 16},
    LayoutRow{RW, type::kAdjustValues, form::kAdjustValues12, 12},
    LayoutRow{RW, type::kAdjustValues, form::kAdjustValues16, 16},
    LayoutRow{RW, type::kAdjustValues, kAll, 8},
    // Sensors and levels.
    LayoutRow{R, type::kSensorStatus, kAll, 6},
    LayoutRow{R, type::kKeyStatus, form::kKeyStatus, 2},
    LayoutRow{R, type::kSensorLevels, form::kLongSensorLevels, 36},
    LayoutRow{R, type::kSensorLevels, kAll, 18},
    LayoutRow{R, type::kPeakLevels, kAll, 16},
    LayoutRow{R, type::kSlipCounters, kAll, 6},
    LayoutRow{W, type::kSlipCounters, kAll, 2},
    LayoutRow{R, type::kRollerPressure, kAll, 4},
    LayoutRow{RW, type::kBentPaperLevels, kAll, 8},
    LayoutRow{R, type::kPaperPosition, kAll, 12},
    LayoutRow{R, type::kLineOffset, kAll, 2},
    LayoutRow{W, type::kLedTestPattern, kAll, 2},
    LayoutRow{W, type::kLcdTestPattern, kAll, 2},
};

// A flatbed-unit block, the same for every model in the flatbed-unit family, so it has no model
// set.
struct UnitRow {
    Access access;
    uint8_t dataType;
    uint32_t length;
};

// Unit reads and writes use separate codes, so each row names its own access and no write-to-read
// pairing applies.
constexpr std::array kUnitLayouts = {
    UnitRow{Access::Read, unit::kStatus, 12},         UnitRow{Access::Read, unit::kSleepTime, 2},
    UnitRow{Access::Write, unit::kWriteSleepTime, 2}, UnitRow{Access::Write, unit::kTestMode, 2},
    UnitRow{Access::Read, unit::kButton, 8},          UnitRow{Access::Read, unit::kLedState, 8},
    UnitRow{Access::Write, unit::kWriteLedState, 8},
};

// A block written with a code other than the one that reads it.
struct WriteToRead {
    uint8_t write;
    uint8_t read;
};

constexpr std::array kWriteToRead = {
    WriteToRead{type::kWriteSleepTimers, type::kSleepTimers},
    WriteToRead{type::kWriteUsbId, type::kUsbId},
    WriteToRead{type::kWriteGainsAndLevels, type::kGainsAndLevels},
    WriteToRead{type::kWriteDoubleFeed, type::kDoubleFeed},
    WriteToRead{type::kWriteFeedTestSettings, type::kFeedTestSettings},
    WriteToRead{type::kWriteAdjustValues, type::kAdjustValues},
};

// The write code of a block, where it has one of its own.
uint8_t WriteTypeOfRead(uint8_t dataType) {
    // Linear scan; each read code is expected to appear in at most one pair, so the first match is
    // the one used.
    for (const WriteToRead& pair : kWriteToRead) {
        if (pair.read == dataType) {
            return pair.write;
        }
    }
    // No pair: the block is written with the same code that reads it, e.g. the buzzer row's code
    // serves both directions.
    return dataType;
}

bool Serves(const LayoutRow& row, Access access, uint8_t dataType) {
    // A ReadWrite row serves reads by its own code and writes by that code's write partner, e.g. a
    // write of type::kWriteUsbId matches the kUsbId row and gets length 16, while a read of
    // kWriteUsbId matches nothing there.
    switch (row.use) {
        case Use::Read:
            return access == Access::Read && row.dataType == dataType;
        case Use::Write:
            return access == Access::Write && row.dataType == dataType;
        case Use::ReadWrite:
            return dataType ==
                   (access == Access::Read ? row.dataType : WriteTypeOfRead(row.dataType));
    }
    // Reached only if row.use holds a value outside the enum.
    return false;
}

}  // namespace

uint32_t BlockLength(uint8_t modelCode, Access access, uint8_t dataType) {
    // The Merro models are the scanners of model codes 28 and 29 under another name, and
    // their blocks are those models' blocks.
    const uint8_t code = modelCode == 30 ? 28 : modelCode == 31 ? 29 : modelCode;
    // Order matters: a form- or family-specific row must stay above the kAll row for the same
    // code, or the kAll row would answer for those models too. A length-0 row also ends the
    // search, so family kC gets 0 for roller counters, not the kAll row's 16.
    for (const LayoutRow& row : kLayouts) {
        if (Serves(row, access, dataType) && InSet(row.models, code)) {
            return row.length;
        }
    }
    // No matching row gives the same 0 as an explicit length-0 row.
    return 0;
}

uint32_t UnitBlockLength(uint8_t modelCode, Access access, uint8_t dataType) {
    // Models outside the flatbed-unit family have no unit blocks at all, whatever the code.
    if (!InSet(family::kFlatbedUnit, modelCode)) {
        return 0;
    }
    for (const UnitRow& row : kUnitLayouts) {
        if (row.access == access && row.dataType == dataType) {
            return row.length;
        }
    }
    return 0;
}

// The inverse of WriteTypeOfRead: a paired write code maps to its read code, any other code maps
// to itself.
uint8_t ReadTypeOfWrite(uint8_t dataType) {
    for (const WriteToRead& pair : kWriteToRead) {
        if (pair.write == dataType) {
            return pair.read;
        }
    }
    return dataType;
}

}  // namespace emu
