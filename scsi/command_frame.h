// The frame every vendor command function shares: TEST UNIT READY first, one request,
// the result judged, and the block decoded only from a reply that really arrived.
#pragma once

#include <cstdint>
#include <string>

#include "scsi/scsi_request.h"

namespace scsi {

// Functions with a silent argument test the raw result themselves while it is set.
inline int JudgeResult(ScsiStatus result, int silent) {
    if (silent != 0) {
        return (result & 0xFFFF) == 0 ? 1 : 0;
    }
    return CheckScsiResult(result);
}

// A block is decoded only after result 0: a result that the check passes for other
// reasons (errors suppressed, no sense) delivered no block, and the caller's values stay.
inline bool BlockArrived(ScsiStatus result) {
    return result == 0;
}

// A simulated-scanner value: [Debug] key of kpTrem.ini, read afresh at each use.
int DummyValue(const char* key, int defaultValue);

// Wakes the scanner from sleep before a read that needs it (test code 5, start clear,
// no result check).
void WakeScanner(uint8_t haId, uint8_t targetId);

}  // namespace scsi
