// What a command left behind, read in one call after it: the scanner's own state (test
// mode, sleep, shading source and correction), this program's hold on it, and which device
// the transport talks to now.
#pragma once

#include <cstring>
#include <ostream>

#include "emulator/emulate_env.h"
#include "emulator/emulated_scanner.h"
#include "scsi/scanner_lock.h"
#include "transport/transport.h"

namespace testsupport {

struct AfterCommand {
    emu::StateSummary scanner;
    bool held = false;       // this program holds the scanner (AcquireScanner)
    bool stiLocked = false;  // the still-image lock of the device is taken
    bool current = false;    // the device is the transport's current device
};

inline bool SameDevice(const DeviceRecord& a, const DeviceRecord& b) {
    return a.kind == b.kind && a.haId == b.haId && a.targetId == b.targetId &&
           std::memcmp(a.internalName, b.internalName, sizeof a.internalName) == 0;
}

// The summary of `scanner`, with `record` its device record.
inline AfterCommand SummarizeAfterCommand(const emu::EmulatedScanners& emulated,
                                          emu::EmulatedScanner& scanner,
                                          const DeviceRecord& record) {
    AfterCommand after;
    after.scanner = scanner.Inspect([](const emu::ScannerState& s) { return s.Summary(); });
    after.held = IsScannerHeld() != 0;
    after.stiLocked = record.kind != kDeviceKindAspi && emulated.service &&
                      emulated.service->Locked(std::u16string(record.internalName));
    DeviceRecord current;
    after.current = GetCurrentDevice(&current) && SameDevice(current, record);
    return after;
}

inline std::ostream& operator<<(std::ostream& out, const AfterCommand& a) {
    return out << "{test mode " << int(a.scanner.testMode)
               << (a.scanner.testModeRunning ? " running" : "")
               << (a.scanner.feedTest ? ", feed test" : "")
               << (a.scanner.sleeping ? ", asleep" : "") << ", shading source "
               << int(a.scanner.shadingSource)
               << (a.scanner.shadingCorrection ? ", correction on" : "") << (a.held ? ", held" : "")
               << (a.stiLocked ? ", locked" : "") << (a.current ? ", current" : ", NOT current")
               << "}";
}

}  // namespace testsupport
