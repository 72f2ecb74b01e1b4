// The command set as one table: operation code and data type to the module that answers,
// with the layout check a block command passes first.
#include <array>
#include <optional>

#include "emulator/codes.h"
#include "emulator/layouts.h"
#include "emulator/level_peaks.h"
#include "emulator/scanner_state.h"
#include "emulator/white_reference.h"
#include "scanner/model_sets.h"

namespace emu {
namespace {

constexpr int kAnyType = -1;
constexpr uint8_t kDoubleFeedTest = 9;

// What a command passes before its handler runs.
enum class Check : uint8_t {
    None,
    Block,  // the model has the block; a write moves 1 to the block's length bytes
    Unit,   // a flatbed unit with the block; a write moves exactly the block's length
};

using Handler = Outcome (*)(ScannerState&, const Command&);

// The memory's faces as the unit configuration sizes them (megabytes at bytes 2-3, the back
// face's own size at bytes 16-17 where given) and the address unit of the model.
MemoryLayout MemoryLayoutOf(const ScannerState& s) {
    const std::vector<uint8_t>& config = s.blocks.UnitConfiguration();
    const auto megabytes = [&](size_t at) -> uint64_t {
        return config.size() >= at + 2 ? uint64_t{config[at]} << 8 | config[at + 1] : 0;
    };
    const uint64_t front = megabytes(2) << 20;
    const uint64_t back = megabytes(16) != 0 ? megabytes(16) << 20 : front;
    MemoryLayout layout;
    layout.unit = InSet(kByteAddressedMemory, s.profile.modelCode) ? 1 : 256;
    layout.faceBytes[0] = front;
    layout.faceBytes[1] = back;
    return layout;
}

// A data type without a row of its own: invalid field (the flatbed unit's layout check
// already refuses it).
Outcome RejectType(ScannerState&, const Command&) {
    return Fail(kSenseInvalidField);
}

// A sensor line as the scanner's gains, shading switch and running test make it; under the
// reference-line test the models with a white reference strip show it at the line's start.
Outcome ReadSensorLine(ScannerState& s, const Command& c) {
    LineConditions conditions;
    conditions.modelCode = s.profile.modelCode;
    conditions.levels = s.blocks.Stored(type::kGainsAndLevels);
    conditions.shading = s.scan.ShadingApplied();
    conditions.testOptions = s.jobs.RunningTestOptions();
    const Outcome read = s.lines.Read(conditions, c);
    if (ShowsWhiteReference(s.profile.modelCode, s.jobs.RunningTestMode())) {
        OverlayWhiteReference(s.whiteReference, s.profile.modelCode, s.blocks, c);
    }
    return read;
}

// The bent-paper adjustment ends by the time its sensors take, unless a test chose how the
// next one ends.
Outcome StartAdjustment(ScannerState& s, const Command& c) {
    constexpr uint8_t kBentPaperAdjust = 0x84;
    const uint8_t adjustment = c.out.empty() ? 0 : c.out[0];
    if (adjustment == kBentPaperAdjust && !s.jobs.EndingPending()) {
        TestEnding ending;
        ending.milliseconds = s.paperSensors.BentPaper().milliseconds;
        s.jobs.SetTestEnding(ending);
    }
    const Outcome outcome = s.jobs.Adjustment(s.blocks, c);
    if (outcome.status == kStatusGood) {
        s.paperSensors.OnAdjustmentStarted(adjustment, s.blocks);
    }
    return outcome;
}

struct Route {
    uint8_t opcode;
    int dataType;  // byte 2 of the CDB, or kAnyType
    Check check;
    Handler handler;
};

// First matching row wins; an operation code without a row is not supported.
constexpr std::array kRoutes = {
    // Vendor reads by data type.
    Route{op::kVendorRead, type::kFlashRead, Check::None,
          [](ScannerState& s, const Command& c) { return s.flash.Read(c); }},
    Route{op::kVendorRead, type::kFrontLine, Check::None, ReadSensorLine},
    Route{op::kVendorRead, type::kBackLine, Check::None, ReadSensorLine},
    Route{op::kVendorRead, type::kText, Check::None,
          [](ScannerState& s, const Command& c) { return s.blocks.ReadText(c); }},
    Route{op::kVendorRead, type::kStatus, Check::Block,
          [](ScannerState& s, const Command& c) {
              s.sensors.Advance(s.feeder, s.jobs);
              s.jobs.OnStatusRead(s.blocks, s.feeder);
              s.paperSensors.OnAdjustmentFinished(s.jobs.TakeFinishedAdjustment(), s.blocks);
              if (const std::optional<uint8_t> pass = s.jobs.TakeFinishedShadingPass()) {
                  RebuildShading(s, *pass);
              }
              return s.blocks.Read(c);
          }},
    Route{op::kVendorRead, type::kResponseLevels, Check::Block,
          [](ScannerState& s, const Command& c) {
              s.paperSensors.FollowSendLevels(s.blocks, s.jobs.RunningTestMode() == kDoubleFeedTest);
              return s.blocks.Read(c);
          }},
    Route{op::kVendorRead, type::kSensorStatus, Check::Block,
          [](ScannerState& s, const Command& c) {
              return Deliver(s.sensors.Read(s.feeder, s.jobs), c.in, c.MovedIn());
          }},
    Route{op::kVendorRead, type::kPeakLevels, Check::Block,
          [](ScannerState& s, const Command& c) {
              s.blocks.Stored(type::kPeakLevels);
              return Deliver(PeakLevels(s.blocks, s.profile.modelCode, s.jobs), c.in, c.MovedIn());
          }},
    Route{op::kVendorRead, kAnyType, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.Read(c); }},
    // Vendor writes by data type.
    Route{op::kVendorWrite, type::kFlashWrite, Check::None,
          [](ScannerState& s, const Command& c) { return s.flash.Write(c); }},
    Route{op::kVendorWrite, type::kShadingCorrection, Check::None,
          [](ScannerState& s, const Command& c) { return s.scan.WriteShadingCorrection(c); }},
    Route{op::kVendorWrite, type::kText, Check::None,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteText(c); }},
    Route{op::kVendorWrite, type::kTestMode, Check::Block,
          [](ScannerState& s, const Command& c) { return s.jobs.TestMode(s.blocks, c); }},
    Route{op::kVendorWrite, type::kAdjustment, Check::Block, StartAdjustment},
    Route{op::kVendorWrite, type::kPaperDetectSize, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.EepromCommand(c); }},
    Route{op::kVendorWrite, type::kRollerCautions, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteRollerCautions(c); }},
    Route{op::kVendorWrite, type::kResetRollerCounters, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.ResetRollerCounters(c); }},
    Route{op::kVendorWrite, type::kCounters, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteCounters(c); }},
    Route{op::kVendorWrite, type::kSlipCounters, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.ResetSlipCounters(c); }},
    Route{op::kVendorWrite, type::kCompatibleMode, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteCompatibleMode(c); }},
    // Imprinter cleaning runs on its own.
    Route{op::kVendorWrite, type::kCleanImprinter, Check::Block,
          [](ScannerState&, const Command& c) { return Done(c.out.size()); }},
    Route{op::kVendorWrite, type::kWriteFeedTestSettings, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteFeedTestSettings(c); }},
    Route{op::kVendorWrite, kAnyType, Check::Block,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteStored(c); }},
    // The flatbed option unit.
    Route{op::kUnitRead, kAnyType, Check::Unit,
          [](ScannerState& s, const Command& c) { return s.blocks.ReadUnit(c); }},
    Route{op::kUnitWrite, unit::kWriteSleepTime, Check::Unit,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteUnitSleepTime(c); }},
    Route{op::kUnitWrite, unit::kTestMode, Check::Unit,
          [](ScannerState& s, const Command& c) { return s.jobs.FlatbedTestMode(s.blocks, c); }},
    Route{op::kUnitWrite, unit::kWriteLedState, Check::Unit,
          [](ScannerState& s, const Command& c) { return s.blocks.WriteUnitLedState(c); }},
    Route{op::kUnitWrite, kAnyType, Check::Unit, RejectType},
    // READ(10) by data type.
    Route{op::kRead10, read10::kUnitConfiguration, Check::None,
          [](ScannerState& s, const Command& c) { return s.blocks.ReadConfiguration(c); }},
    Route{op::kRead10, read10::kImageSize, Check::None,
          [](ScannerState& s, const Command& c) { return s.scan.ReadImageSize(c); }},
    Route{op::kRead10, read10::kImageData, Check::None,
          [](ScannerState& s, const Command& c) { return s.scan.ReadImage(c); }},
    Route{op::kRead10, kAnyType, Check::None, RejectType},
    // Memory, scans, firmware.
    Route{op::kReadMemory, kAnyType, Check::None,
          [](ScannerState& s, const Command& c) { return s.memory.Read(c, MemoryLayoutOf(s)); }},
    Route{op::kWriteMemory, kAnyType, Check::None,
          [](ScannerState& s, const Command& c) { return s.memory.Write(c, MemoryLayoutOf(s)); }},
    Route{
        op::kSetWindow, kAnyType, Check::None,
        [](ScannerState& s, const Command& c) { return s.scan.SetWindow(s.profile.modelCode, c); }},
    Route{op::kScan, kAnyType, Check::None,
          [](ScannerState& s, const Command&) {
              const Outcome outcome = s.scan.Scan(s.profile.modelCode, s.blocks, s.feeder);
              if (outcome.status == kStatusGood) {
                  ShadeWhiteSheet(s);
              }
              return outcome;
          }},
    Route{op::kGetDataBufferStatus, kAnyType, Check::None,
          [](ScannerState& s, const Command& c) { return s.scan.GetDataBufferStatus(c); }},
    Route{op::kWriteBuffer, kAnyType, Check::None,
          [](ScannerState& s, const Command& c) { return s.firmware->WriteBuffer(c); }},
    // Imprinter data are taken and not kept.
    Route{op::kImprinterData, kAnyType, Check::None,
          [](ScannerState&, const Command& c) { return Done(c.MovedOut()); }},
};

const Route* FindRoute(uint8_t opcode, uint8_t dataType) {
    for (const Route& route : kRoutes) {
        if (route.opcode == opcode && (route.dataType == kAnyType || route.dataType == dataType)) {
            return &route;
        }
    }
    return nullptr;
}

// The layout check of a block command; on success a write's data are trimmed to the
// bytes it moves.
std::optional<Outcome> CheckLayout(Check check, uint8_t modelCode, Command& command) {
    const uint8_t opcode = command.cdb[0];
    const bool write = opcode == op::kVendorWrite || opcode == op::kUnitWrite;
    const Access access = write ? Access::Write : Access::Read;
    const size_t n = command.MovedOut();
    if (check == Check::Block) {
        const uint32_t length = BlockLength(modelCode, access, command.Type());
        if (length == 0) {
            return Fail(kSenseInvalidField);
        }
        if (write && n > length) {
            return Fail(kSenseParameterLength);
        }
        if (write && n == 0) {
            return Fail(kSenseInvalidField);
        }
    } else {
        if (!InSet(family::kFlatbedUnit, modelCode)) {
            return Fail(kSenseInvalidOpcode);
        }
        const uint32_t length = UnitBlockLength(modelCode, access, command.Type());
        if (length == 0) {
            return Fail(kSenseInvalidField);
        }
        if (write && n != length) {
            return Fail(kSenseParameterLength);
        }
    }
    if (write) {
        command.out = command.out.first(n);
    }
    return std::nullopt;
}

}  // namespace

Outcome ScannerState::Execute(std::span<const uint8_t> cdb, DataDirection direction,
                              std::span<uint8_t> data) {
    const uint8_t opcode = cdb[0];
    const bool tenByte = opcode >= 0x20;
    if (cdb.size() < (tenByte ? 10u : 6u)) {
        return Fail(kSenseInvalidField);
    }
    const Route* route = FindRoute(opcode, cdb[2]);
    if (route == nullptr) {
        return Fail(kSenseInvalidOpcode);
    }
    Command command{cdb, {}, {}};
    if (direction == DataDirection::In) {
        command.in = data;
    } else if (direction == DataDirection::Out) {
        command.out = data;
    }
    if (route->check != Check::None) {
        if (std::optional<Outcome> refused =
                CheckLayout(route->check, profile.modelCode, command)) {
            return *refused;
        }
    }
    return route->handler(*this, command);
}

}  // namespace emu
