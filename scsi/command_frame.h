// The frame every vendor command function shares: TEST UNIT READY first, one request,
// the result judged, and the block decoded only from a reply that really arrived.
#pragma once

#include <cstdint>

#include "scsi/scsi_request.h"

namespace scsi {

// Whether a block command sends TEST UNIT READY before its request.
enum class Wake : uint8_t { TestUnitReady, None };

// Functions with a silent argument test the raw result themselves while it is set; the
// others let CheckScsiResult judge (and show) it. Either way the request succeeded only
// with result 0: a result that the check passes for other reasons (errors suppressed, a
// CHECK CONDITION without sense) moved no block, so the caller must not take it as read.
int FrameSucceeded(ScsiStatus result, int silent);

// A vendor read by data-type code (opcode E0) into the cleared or preset block. raw, when
// given, receives the command result also on failure.
int ReadBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t* block, uint32_t length,
              int silent, uint8_t qualifier = 0, ScsiStatus* raw = nullptr,
              Wake wake = Wake::TestUnitReady);
// A vendor write by data-type code (opcode E1).
int WriteBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, const uint8_t* block,
               uint32_t length, uint8_t qualifier = 0, Wake wake = Wake::TestUnitReady);
// The flatbed option unit's pair (opcodes E8 and E9).
int ReadUnitBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t* block, uint32_t length,
                  int silent, ScsiStatus* raw = nullptr);
int WriteUnitBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, const uint8_t* block,
                   uint32_t length);

// A simulated-scanner value: [Debug] key of kpTrem.ini, read afresh at each use.
int DummyValue(const char* key, int defaultValue);

// Wakes the scanner from sleep before a read that needs it (test code 5, start clear,
// no result check).
void WakeScanner(uint8_t haId, uint8_t targetId);

}  // namespace scsi
