/*
 * Sends the scanner's test-mode block and the start blocks of its own adjustments, and reads the
 * reference plates, the level block and the double-feed sensor levels. SetTestMode acquires the
 * scanner when most tests start and releases it when they stop or fail, so each start call must be
 * paired with a stop call using the same code. The five adjustment starts share StartAdjustment,
 * which writes a two-byte block and differs only in the release, TEST UNIT READY and wait flags.
 * On a dummy device, fixed or configured values replace the plate bits, and shading starts sleep
 * for five seconds.
 */
#include "scsi/test_commands.h"

#include <cstring>

#include "platform/os/clock.h"
#include "scsi/be_bytes.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"

namespace {

using scsi::ReadBlock;
using scsi::WriteBlock;

// Codes that neither acquire the scanner at their start nor release it at their stop: the
// feed test (its dialog acquires), sleep, standby and code 2.
bool HoldsNoScanner(uint8_t code) {
    return code == 2 || code == 4 || code == 5 || code == 16;
}

// True when SetTestMode must ignore the write's status and report success: always for codes 5, 9,
// 12, 13, 0xF0 and 0xFF, and only on the stop call for codes 6 and 11.
bool ResultNotJudged(uint8_t code, int start) {
    switch (code) {
        case 5:
        case 9:
        case 12:
        case 13:
        case 0xF0:
        case 0xFF:
            return true;
        case 6:
        case 11:
            return start == 0;
        default:
            return false;
    }
}

// An adjustment start (data type 0x40); releaseOnError gives the scanner back before the
// error is shown.
int StartAdjustment(uint8_t haId, uint8_t targetId, uint8_t byte0, uint8_t byte1,
                    bool releaseOnError, bool testUnitReady, bool simulatedWait) {
    const uint8_t block[2] = {byte0, byte1};
    if (testUnitReady) {
        ScsiTestUnitReady(haId, targetId);
    }
    const ScsiStatus result =
        VendorWriteData(kDataTypeAdjustment, haId, targetId, block, sizeof block, 0);
    // Any nonzero status triggers the release, whether or not FrameSucceeded accepts that status
    // on the next line.
    if (result != 0 && releaseOnError) {
        ReleaseScanner();
    }
    if (!scsi::FrameSucceeded(result, 0)) {
        return 0;
    }
    // Only the shading starts ask for this wait, and it runs only for a dummy device, after a
    // successful write.
    if (simulatedWait && g_bDummyDevice) {
        os::Sleep(5000);
    }
    return 1;
}

}  // namespace

int SetTestMode(uint8_t haId, uint8_t targetId, uint8_t code, int start, uint8_t parameter,
                int optionA, int optionB) {
    // Only a start of a code that holds the scanner acquires it; a failed acquisition returns
    // before any block is sent.
    if (!HoldsNoScanner(code) && start == 1) {
        const int acquired = AcquireScanner(haId, targetId, 5, 1000);
        if (!ReportAcquireError(haId, targetId, acquired, 0)) {
            return 0;
        }
    }
    // Bit 7 of byte 0 is start, bit 6 optionA and bit 5 optionB, ORed with the code's low six
    // bits; for example start=1, code 6, optionA=1, optionB=0 gives 0x80|0x06|0x40 = 0xC6.
    const uint8_t options = static_cast<uint8_t>(((optionA & 1) << 1 | (optionB & 1)) << 5);
    const uint8_t block[2] = {static_cast<uint8_t>((start ? 0x80 : 0) | (code & 0x3F) | options),
                              parameter};
    ScsiTestUnitReady(haId, targetId);
    const ScsiStatus result =
        VendorWriteData(kDataTypeTestMode, haId, targetId, block, sizeof block, 0);
    // This failure path releases on both start and stop, so a failed start does not leave the
    // scanner held.
    if (!ResultNotJudged(code, start) && !CheckScsiResult(result)) {
        // Only a test that acquired the scanner gives it back.
        if (!HoldsNoScanner(code)) {
            ReleaseScanner();
        }
        return 0;
    }
    // A successful stop gives back the hold taken by the matching start.
    if (!HoldsNoScanner(code) && start == 0) {
        ReleaseScanner();
    }
    return 1;
}

int StartShading(uint8_t haId, uint8_t targetId, int full, int option) {
    // full selects 0x80 and otherwise 0x81; only the low bit of option reaches byte 1.
    return StartAdjustment(haId, targetId, full ? 0x80 : 0x81, static_cast<uint8_t>(option & 1),
                           true, true, true);
}

int StartShadingEx(uint8_t haId, uint8_t targetId, uint8_t resolutions) {
    return StartAdjustment(haId, targetId, 0x80, resolutions, true, true, true);
}

// Unlike shading, a failure here keeps the scanner held and there is no simulated wait.
int StartSensorLevelAdjust(uint8_t haId, uint8_t targetId) {
    return StartAdjustment(haId, targetId, 0x82, 0, false, true, false);
}

int StartDoubleFeedAutoAdjust(uint8_t haId, uint8_t targetId) {
    return StartAdjustment(haId, targetId, 0x83, 0, true, true, false);
}

// This is the only start that skips the TEST UNIT READY before the write.
int StartBentPaperAdjust(uint8_t haId, uint8_t targetId) {
    return StartAdjustment(haId, targetId, 0x84, 0, false, false, false);
}

int ReadReferencePlates(uint8_t haId, uint8_t targetId, int* front, int* back) {
    uint8_t block[32] = {};
    // Byte 0 of the 32-byte unit configuration carries the plates: bit 7 front and bit 6 back, so
    // 0xC0 gives 1 and 1 and 0x40 gives front 0 and back 1.
    if (!scsi::FrameSucceeded(ScsiReadUnitConfiguration(haId, targetId, block), 0)) {
        return 0;
    }
    int frontPlate = (block[0] & 0x80) != 0 ? 1 : 0;
    int backPlate = (block[0] & 0x40) != 0 ? 1 : 0;
    // A dummy device ignores the reply's bits and reports the configured values, which default to
    // 0.
    if (g_bDummyDevice) {
        frontPlate = scsi::DummyValue("DummyPrateFront", 0);
        backPlate = scsi::DummyValue("DummyPrateBack", 0);
    }
    if (front != nullptr) {
        *front = frontPlate;
    }
    if (back != nullptr) {
        *back = backPlate;
    }
    return 1;
}

int SetShadingCorrection(uint8_t haId, uint8_t targetId, int on) {
    return scsi::FrameSucceeded(
        VendorWriteParameter(kDataTypeShadingCorrection, haId, targetId, on ? 1u : 0u), 0);
}

int SetShadingCorrectionEx(uint8_t haId, uint8_t targetId, int on, int keep) {
    // Bit 0 is on and bit 1 is set when keep is zero: on=1, keep=0 gives 3; on=0, keep=1 gives 0.
    const uint32_t parameter = (on ? 1u : 0u) | (keep ? 0u : 2u);
    return scsi::FrameSucceeded(
        VendorWriteParameter(kDataTypeShadingCorrection, haId, targetId, parameter), 0);
}

int ReadLevelBlock(uint8_t haId, uint8_t targetId, uint8_t block[kLevelBlockLength]) {
    // Reading into a local copy leaves the caller's block unchanged when the read fails.
    uint8_t reply[kLevelBlockLength] = {};
    if (!ReadBlock(kDataTypeLevelsRead, haId, targetId, reply, sizeof reply, 0)) {
        return 0;
    }
    std::memcpy(block, reply, sizeof reply);
    return 1;
}

int WriteLevelBlock(uint8_t haId, uint8_t targetId, const uint8_t block[kLevelBlockLength]) {
    return WriteBlock(kDataTypeLevelsWrite, haId, targetId, block, kLevelBlockLength);
}

int ReadDoubleFeedSensorLevels2(uint8_t haId, uint8_t targetId, uint16_t* centre) {
    // The 2-byte form returns only the centre level, which the 6-byte form also places first.
    scsi::WakeScanner(haId, targetId);
    uint8_t block[2] = {};
    if (!ReadBlock(kDataTypeDoubleFeedSensorLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (centre != nullptr) {
        *centre = static_cast<uint16_t>(scsi::GetBe16(block));
    }
    return 1;
}

int ReadDoubleFeedSensorLevels6(uint8_t haId, uint8_t targetId, uint16_t* left, uint16_t* centre,
                                uint16_t* right) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[6] = {};
    if (!ReadBlock(kDataTypeDoubleFeedSensorLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    // The big-endian words come in the order centre, left, right, which differs from the parameter
    // order.
    if (centre != nullptr) {
        *centre = static_cast<uint16_t>(scsi::GetBe16(block));
    }
    if (left != nullptr) {
        *left = static_cast<uint16_t>(scsi::GetBe16(block + 2));
    }
    if (right != nullptr) {
        *right = static_cast<uint16_t>(scsi::GetBe16(block + 4));
    }
    return 1;
}

int SendImprinterEndSequence(uint8_t haId, uint8_t targetId) {
    const uint8_t sequence[9] = {0, 0, 0, 0, 0, 0, 0, 0x1B, 0xFF};
    // The TEST UNIT READY status is ignored; only the imprinter write decides the result.
    ScsiTestUnitReady(haId, targetId);
    // Not judged: the feed test is over, nothing is shown; the caller learns the outcome.
    return scsi::FrameSucceeded(VendorWriteImprinterData(haId, targetId, sequence, sizeof sequence),
                                1);
}
