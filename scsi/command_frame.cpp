/*
 * Wraps the raw vendor requests in one frame: an optional TEST UNIT READY, the request itself, and
 * FrameSucceeded to reduce its ScsiStatus to 1 or 0. The block functions send TEST UNIT READY
 * unless Wake::None is passed. The unit-block functions always send it.
 */
#include "scsi/command_frame.h"

#include "platform/os/ini.h"
#include "scsi/debug_settings.h"
#include "scsi/test_commands.h"

namespace scsi {

int FrameSucceeded(ScsiStatus result, int silent) {
    // The silent path tests only the low 16 bits and shows nothing, while the other path lets
    // CheckScsiResult show a message. Either way the whole result, high bits included, must still
    // be 0.
    const int passed = silent != 0 ? (result & 0xFFFF) == 0 : CheckScsiResult(result);
    return passed && result == 0 ? 1 : 0;
}

int ReadBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t* block, uint32_t length,
              int silent, uint8_t qualifier, ScsiStatus* raw, Wake wake) {
    if (wake == Wake::TestUnitReady) {
        // Its result is discarded; only the read's result is judged.
        ScsiTestUnitReady(haId, targetId);
    }
    const ScsiStatus result = VendorReadData(dataType, haId, targetId, block, length, qualifier);
    if (raw != nullptr) {
        *raw = result;
    }
    return FrameSucceeded(result, silent);
}

int WriteBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, const uint8_t* block,
               uint32_t length, uint8_t qualifier, Wake wake) {
    if (wake == Wake::TestUnitReady) {
        ScsiTestUnitReady(haId, targetId);
    }
    return FrameSucceeded(VendorWriteData(dataType, haId, targetId, block, length, qualifier), 0);
}

int ReadUnitBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t* block, uint32_t length,
                  int silent, ScsiStatus* raw) {
    ScsiTestUnitReady(haId, targetId);
    const ScsiStatus result = VendorReadUnitData(dataType, haId, targetId, block, length, 0);
    if (raw != nullptr) {
        *raw = result;
    }
    return FrameSucceeded(result, silent);
}

int WriteUnitBlock(uint8_t dataType, uint8_t haId, uint8_t targetId, const uint8_t* block,
                   uint32_t length) {
    ScsiTestUnitReady(haId, targetId);
    return FrameSucceeded(VendorWriteUnitData(dataType, haId, targetId, block, length), 0);
}

int DummyValue(const char* key, int defaultValue) {
    return os::GetPrivateProfileInt("Debug", key, defaultValue, GetKpTremIniPath().c_str());
}

void WakeScanner(uint8_t haId, uint8_t targetId) {
    SetTestMode(haId, targetId, kTestSleep, 0, 0, 0, 0);
}

}  // namespace scsi
