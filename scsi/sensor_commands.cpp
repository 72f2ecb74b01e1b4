/*
 * Wraps the request layer's vendor and standard commands into calls that return 1 on success and 0
 * on failure: sensor and key status, slip counters, sensor levels, sensor and reference lines,
 * scanner memory, flash ROM, text commands, image size and data, and the scan start. Fixed-size
 * replies land in a local block, and only the meaningful bytes are copied or decoded, big-endian
 * through GetBe16 and GetBe32. Several readers put fixed values in place of the reply when
 * g_bDummyDevice is set. Some readers also look at g_ScsiRequestBlock.residue and the last sense
 * summary, so no other request may start between their own request and those reads. A scan is SCAN
 * followed by PollForData, which polls the buffer status with short random delays for at most a
 * minute.
 */
#include "scsi/sensor_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/pump.h"
#include "scsi/be_bytes.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"

namespace {

using scsi::ReadBlock;
using scsi::Wake;
using scsi::WriteBlock;

// The status reads: the first count bytes of the block.
int ReadStatusBytes(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t* out, uint32_t count,
                    uint32_t length, int silent) {
    // The block holds 8 bytes, so length stays at most 8 and count at most length; the callers
    // here ask for 4 of 4, 5 of 6 and 1 of 2 bytes.
    uint8_t block[8] = {};
    if (!ReadBlock(dataType, haId, targetId, block, length, silent)) {
        return 0;
    }
    // A null out only reports whether the read succeeded.
    if (out != nullptr) {
        std::memcpy(out, block, count);
    }
    return 1;
}

// A panel test pattern: the scanner is woken first, and a failed write is shown.
int WriteTestPattern(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t pattern) {
    scsi::WakeScanner(haId, targetId);
    // The pattern goes in the first of two bytes; the second is always zero.
    const uint8_t block[2] = {pattern, 0};
    return WriteBlock(dataType, haId, targetId, block, sizeof block);
}

}  // namespace

int ReadSensorStatus4(uint8_t haId, uint8_t targetId, uint8_t status[4], int silent) {
    return ReadStatusBytes(kDataTypeSensorStatus, haId, targetId, status, 4, 4, silent);
}

// Six bytes are read, but only the first five are copied, matching the five-byte array.
int ReadSensorStatus6(uint8_t haId, uint8_t targetId, uint8_t status[5], int silent) {
    scsi::WakeScanner(haId, targetId);
    return ReadStatusBytes(kDataTypeSensorStatus, haId, targetId, status, 5, 6, silent);
}

// Two bytes are read, and only the first is returned as the key.
int ReadKeyStatus(uint8_t haId, uint8_t targetId, uint8_t* key, int silent) {
    return ReadStatusBytes(kDataTypeKeyStatus, haId, targetId, key, 1, 2, silent);
}

int ReadSlipDetectCounters(uint8_t haId, uint8_t targetId, uint8_t* roller1, uint8_t* roller2) {
    uint8_t block[6] = {};
    if (!ReadBlock(kDataTypeSlipDetectCounters, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    // Bytes 0 and 1 of the six-byte reply are the two counters; a null pointer skips its counter,
    // and the other bytes are ignored.
    if (roller1 != nullptr) {
        *roller1 = block[0];
    }
    if (roller2 != nullptr) {
        *roller2 = block[1];
    }
    return 1;
}

int ResetSlipDetectCounters(uint8_t haId, uint8_t targetId, int roller1, int roller2) {
    // Bit 0 selects roller 1 and bit 1 selects roller 2; any nonzero argument counts, so resetting
    // both sends 3.
    const uint8_t block[2] = {static_cast<uint8_t>((roller1 ? 1 : 0) | (roller2 ? 2 : 0)), 0};
    return WriteBlock(kDataTypeSlipDetectCounters, haId, targetId, block, sizeof block, 0,
                      Wake::None);
}

int ReadRollerPressureLevel(uint8_t haId, uint8_t targetId, uint16_t* level) {
    uint8_t block[4] = {};
    if (!ReadBlock(kDataTypeRollerPressureLevel, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    // The level is the first two bytes, read big-endian: 0x01 0x2C gives 300.
    if (level != nullptr) {
        *level = static_cast<uint16_t>(scsi::GetBe16(block));
    }
    return 1;
}

int ReadBentPaperLevels(uint8_t haId, uint8_t targetId, uint8_t levels[6]) {
    uint8_t block[8] = {};
    if (!ReadBlock(kDataTypeBentPaperLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    // The read still has to succeed; its bytes are then replaced by the simulated levels.
    if (g_bDummyDevice) {
        const uint8_t simulated[6] = {155, 156, 0, 153, 154, 0};
        std::memcpy(levels, simulated, sizeof simulated);
        return 1;
    }
    // Left sensors 1-3 lie in bytes 5, 4, 3, right sensors 1-3 in bytes 2, 1, 0.
    for (int i = 0; i < 3; ++i) {
        levels[i] = block[5 - i];
        levels[3 + i] = block[2 - i];
    }
    return 1;
}

int WriteBentPaperLevels(uint8_t haId, uint8_t targetId, uint8_t l1, uint8_t l2, uint8_t l3,
                         uint8_t r1, uint8_t r2, uint8_t r3) {
    // The layout mirrors the read, so levels read and written back land in the same bytes: r3 goes
    // to byte 0 and l1 to byte 5. Bytes 6 and 7 are zero.
    const uint8_t block[8] = {r3, r2, r1, l3, l2, l1, 0, 0};
    return WriteBlock(kDataTypeBentPaperLevels, haId, targetId, block, sizeof block, 0, Wake::None);
}

int ReadPaperPositionValues(uint8_t haId, uint8_t targetId, uint16_t values[3], int silent) {
    uint8_t block[12] = {};
    if (!ReadBlock(kDataTypePaperPosition, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    if (values != nullptr) {
        for (int i = 0; i < 3; ++i) {
            // Three big-endian values fill bytes 0-5 of the twelve-byte reply; bytes 6-11 are
            // ignored.
            values[i] = static_cast<uint16_t>(scsi::GetBe16(block + 2 * i));
        }
    }
    return 1;
}

int ReadFrontBackLineOffset(uint8_t haId, uint8_t targetId, uint16_t* offset) {
    uint8_t block[2] = {};
    // Unlike the other readers here, this one passes Wake::None to ReadBlock.
    if (!ReadBlock(kDataTypeFrontBackLineOffset, haId, targetId, block, sizeof block, 0, 0, nullptr,
                   Wake::None)) {
        return 0;
    }
    if (offset != nullptr) {
        *offset = static_cast<uint16_t>(scsi::GetBe16(block));
    }
    return 1;
}

int WriteLedTestPattern(uint8_t haId, uint8_t targetId, uint8_t pattern) {
    return WriteTestPattern(kDataTypeLedTestPattern, haId, targetId, pattern);
}

int WriteLcdTestPattern(uint8_t haId, uint8_t targetId, uint8_t pattern) {
    return WriteTestPattern(kDataTypeLcdTestPattern, haId, targetId, pattern);
}

int ReadSensorLine(uint8_t haId, uint8_t targetId, uint8_t buffer[kSensorLineLength], int front) {
    // Zeroing first means a failed or short read leaves zeros rather than old bytes. The TEST UNIT
    // READY result is ignored, and only the read decides the return.
    std::memset(buffer, 0, kSensorLineLength);
    ScsiTestUnitReady(haId, targetId);
    return scsi::FrameSucceeded(VendorReadData(front ? kDataTypeFrontLine : kDataTypeBackLine, haId,
                                               targetId, buffer, kSensorLineLength, 0),
                                0);
}

int ReadSensorLineEx(uint8_t haId, uint8_t targetId, uint8_t buffer[kSensorLineLength], int front) {
    std::memset(buffer, 0, kSensorLineLength);
    ScsiTestUnitReady(haId, targetId);
    return scsi::FrameSucceeded(
        VendorReadDataQualified(front ? kDataTypeFrontLine : kDataTypeBackLine, haId, targetId,
                                buffer, 0xC0, kSensorLineLength),
        0);
}

int ReadReferenceLine(uint8_t haId, uint8_t targetId, uint16_t output[kSensorLineLength],
                      int channel, int subChannel, int front, int wide) {
    std::memset(output, 0, kSensorLineLength * sizeof(uint16_t));
    // A wide line carries two big-endian bytes per pixel, so it needs twice the buffer.
    const uint32_t length = wide ? 2 * kSensorLineLength : kSensorLineLength;
    std::vector<uint8_t> line(length);
    // The channel goes in bits 6-7 and the low two bits of subChannel in bits 4-5: channel 2 with
    // subChannel 1 gives 0x80 | 0x10 = 0x90. A channel above 3 loses its high bits in the cast.
    const uint8_t qualifier = static_cast<uint8_t>(channel << 6 | (subChannel & 3) << 4);
    const ScsiStatus result =
        VendorReadDataQualified(front ? kDataTypeFrontLine : kDataTypeBackLine, haId, targetId,
                                line.data(), qualifier, length);
    if (!scsi::FrameSucceeded(result, 0)) {
        return 0;
    }
    // Simulated front lines are flat at 0x7FFF or 0x7F; simulated back lines keep the zeros from
    // the memset.
    if (g_bDummyDevice) {
        if (front) {
            for (uint32_t i = 0; i < kSensorLineLength; ++i) {
                output[i] = wide ? 0x7FFF : 0x7F;
            }
        }
        return 1;
    }
    for (uint32_t i = 0; i < kSensorLineLength; ++i) {
        // A wide pixel with bytes 0x12 0x34 becomes 0x1234; a narrow pixel is the byte itself.
        output[i] = wide ? static_cast<uint16_t>(scsi::GetBe16(line.data() + 2 * i)) : line[i];
    }
    return 1;
}

int ReadScannerMemory(uint8_t haId, uint8_t targetId, uint32_t address, void* buffer,
                      uint32_t length, uint8_t flag) {
    return scsi::FrameSucceeded(VendorReadMemory(haId, targetId, address, buffer, length, flag), 0);
}

int WriteScannerMemory(uint8_t haId, uint8_t targetId, uint32_t address, const void* buffer,
                       uint32_t length, uint8_t flag) {
    return scsi::FrameSucceeded(VendorWriteMemory(haId, targetId, address, buffer, length, flag),
                                0);
}

int ReadFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, uint32_t length, void* buffer) {
    // The TEST UNIT READY result is ignored here, as it is before the flash write.
    ScsiTestUnitReady(haId, targetId);
    return scsi::FrameSucceeded(VendorReadFlashRom(haId, targetId, address, buffer, length), 0);
}

int WriteFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, uint32_t length,
                  const void* buffer) {
    ScsiTestUnitReady(haId, targetId);
    return scsi::FrameSucceeded(VendorWriteFlashRom(haId, targetId, address, buffer, length), 0);
}

int SendTextCommand(uint8_t haId, uint8_t targetId, const char* text) {
    // The text must be NUL-terminated; its terminator is not sent.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    return scsi::FrameSucceeded(VendorWriteData(kDataTypeText, haId, targetId, text, length, 0), 0);
}

int ReadTextCommandReply(uint8_t haId, uint8_t targetId, uint8_t* buffer, uint32_t* length) {
    // On entry, *length is the buffer size; on success it becomes the total the reply announces,
    // and on failure it is left unchanged.
    const ScsiStatus result = VendorReadData(kDataTypeText, haId, targetId, buffer, *length, 0);
    if (!CheckScsiResult(result)) {
        return 0;
    }
    // A reply shorter than the buffer may end in a CHECK CONDITION without sense; any
    // other result that the check passed (errors suppressed) brought no reply.
    SenseInfo sense;
    GetLastSenseInfo(&sense);
    const bool shortReply = (result & kScsiResultKindMask) == kScsiResultCheckCondition &&
                            sense.readable && sense.senseKey == 0;
    if (result != 0 && !shortReply) {
        return 0;
    }
    // The reply announces its own total; one beyond the bytes that arrived is refused.
    const uint32_t residue = std::min(g_ScsiRequestBlock.residue, *length);
    const uint32_t arrived = *length - residue;
    if (arrived < 4) {
        return 0;
    }
    const uint32_t total = scsi::GetBe32(buffer);
    if (total > arrived) {
        return 0;
    }
    *length = total;
    return 1;
}

int SetScanWindow(uint8_t haId, uint8_t targetId, const ScanWindow* window) {
    return CheckScsiResult(ScsiSetWindow(haId, targetId, window));
}

int ReadImageSize(uint8_t haId, uint8_t targetId, uint32_t* pixelsPerLine, uint32_t* lines,
                  uint8_t qualifier) {
    *pixelsPerLine = 0;
    *lines = 0;
    // Both outputs are zeroed first, so every failure path leaves them at 0.
    if (g_bDummyDevice) {
        // The size of the simulated scanner's test images.
        *pixelsPerLine = 2492;
        *lines = 1744;
        return 1;
    }
    uint32_t pixels = 0;
    uint32_t count = 0;
    const ScsiStatus result = ScsiReadImageSize(haId, targetId, &pixels, &count, qualifier);
    // A CHECK CONDITION without sense passes the check but delivers no size, and a short
    // reply leaves part of it unfilled.
    if (!scsi::FrameSucceeded(result, 0) || g_ScsiRequestBlock.residue != 0) {
        return 0;
    }
    *pixelsPerLine = pixels;
    *lines = count;
    return 1;
}

int ReadImageData(uint8_t haId, uint8_t targetId, uint32_t length, void* buffer, uint8_t qualifier4,
                  uint8_t qualifier5, uint32_t* arrived) {
    const ScsiStatus result =
        ScsiReadImageData(haId, targetId, length, buffer, qualifier4, qualifier5);
    // A refused request was never sent: the request block is another's.
    *arrived =
        result == kScsiResultRefused ? 0 : length - std::min(g_ScsiRequestBlock.residue, length);
    return CheckScsiResult(result);
}

void RandomPollDelay() {
    // rand() % 10 is 0-9, so each delay is 11 to 20 ms.
    os::Sleep(static_cast<uint32_t>(20 - std::rand() % 10));
}

namespace {

// A scanner that never delivers is given up: a scan's first data come within seconds.
constexpr uint32_t kDataWaitLimitMs = 60 * 1000;

// Polls GET DATA BUFFER STATUS until data is there. 1 ready; 0 failed (retry tells whether
// the user asked to scan again; not after the wait ran out).
int PollForData(uint8_t haId, uint8_t targetId, int* retry, bool pumping) {
    // The optional keeps the scope alive for the whole function, so every return ends the pumping.
    std::optional<ScopedPumpingRequests> pumpingRequests;
    if (pumping) {
        // The window stays responsive also while a status read is out.
        pumpingRequests.emplace();
    }
    const uint32_t start = os::GetTickCount();
    for (;;) {
        if (pumping) {
            // Every waiting message up to 0x380; a right click on a frame is dropped.
            ui::PumpMessages();
        }
        DataBufferStatus status;
        const ScsiStatus result = ScsiGetDataBufferStatus(haId, targetId, &status);
        // A good reply with no filled data falls through to the time check and polls again.
        if (result == 0) {
            // The simulated scanner has its data at once.
            if (g_bDummyDevice || status.filledData > 0) {
                return 1;
            }
        } else {
            // In the pumping form the scanner is released before the check, so it is also released
            // when the check lets polling go on.
            if (pumping) {
                ReleaseScanner();
            }
            if (!CheckScsiResult(result, retry)) {
                return 0;
            }
        }
        // Whatever the reply, the clock ends the wait: a reply the check lets through
        // (a CHECK CONDITION without an error) brings no data either.
        if (os::GetTickCount() - start >= kDataWaitLimitMs) {
            if (pumping) {
                ReleaseScanner();
            }
            if (retry != nullptr) {
                *retry = 0;
            }
            return 0;
        }
        RandomPollDelay();
    }
}

}  // namespace

int StartScanAndWait(uint8_t haId, uint8_t targetId) {
    int retry = 1;
    for (;;) {
        retry = 1;
        ScsiStatus result = ScsiScan(haId, targetId);
        // SCAN goes again only after the user chose to retry; a result that the check
        // passes goes on to the wait.
        while (!CheckScsiResult(result, &retry)) {
            if (retry == 0) {
                return 0;
            }
            // Before SCAN is repeated, TEST UNIT READY is sent and its result ignored.
            ScsiTestUnitReady(haId, targetId);
            result = ScsiScan(haId, targetId);
        }
        // Clearing retry before the wait means a failed wait starts SCAN again only when the check
        // inside PollForData set retry to 1.
        retry = 0;
        if (PollForData(haId, targetId, &retry, false)) {
            return 1;
        }
        if (retry == 0) {
            return 0;
        }
        // The user set the paper: SCAN again.
    }
}

int StartScanAndWaitPumping(uint8_t haId, uint8_t targetId, int* retry) {
    // choice starts at 0, so *retry reports 1 only when a check set it; this form never repeats on
    // its own and leaves the decision to the caller.
    int choice = 0;
    if (retry != nullptr) {
        *retry = 0;
    }
    const ScsiStatus result = ScsiScan(haId, targetId);
    // The scanner is released on any nonzero SCAN result before the check runs, even when the
    // check then passes it.
    if (result != 0) {
        ReleaseScanner();
    }
    if (!CheckScsiResult(result, &choice)) {
        if (retry != nullptr) {
            *retry = choice;
        }
        return 0;
    }
    if (PollForData(haId, targetId, &choice, true)) {
        return 1;
    }
    if (retry != nullptr) {
        *retry = choice;
    }
    return 0;
}

int DownloadFirmwareBlock(uint8_t haId, uint8_t targetId, const uint8_t* block, uint32_t offset,
                          uint8_t bufferId, uint32_t length) {
    // The result is judged by FrameSucceeded rather than CheckScsiResult, like the memory and
    // flash wrappers.
    return scsi::FrameSucceeded(
        ScsiWriteBufferDownload(haId, targetId, block, offset, bufferId, length), 0);
}
