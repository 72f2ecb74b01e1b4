// The SCSI request layer: one process-wide request block, one builder per command form,
// submission through the transport and the 16-bit command result with its sense summary.
// The vendor command functions judge every result with CheckScsiResult.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/aspi/aspi.h"

using aspi::SRB_ExecSCSICmd;

// 0 good; 0x00nn target status nn; 0x01nn request status nn without CHECK CONDITION;
// 0x02nn CHECK CONDITION with request status nn (SenseInfo holds the summary).
using ScsiStatus = uint16_t;

inline constexpr ScsiStatus kScsiResultTargetMask = 0x00FF;
inline constexpr ScsiStatus kScsiResultRequestFailed = 0x0100;
inline constexpr ScsiStatus kScsiResultCheckCondition = 0x0200;
inline constexpr ScsiStatus kScsiResultKindMask = 0x0F00;
// "No current device" and "locked by another program" as the layer reports them.
inline constexpr ScsiStatus kScsiResultNoDevice = 0x0182;
inline constexpr ScsiStatus kScsiResultBusy = 0x01E5;
// A request started while another is in flight (from a handler that a pumping wait
// dispatched): it is not sent and the block in flight is left alone.
inline constexpr ScsiStatus kScsiResultRefused = 0x0100 | aspi::kStatusInvalidRequest;

// Summary of the fixed-format sense data of the last CHECK CONDITION.
struct SenseInfo {
    uint8_t endOfMedium = 0;      // sense byte 2 & 0x40
    uint8_t incorrectLength = 0;  // sense byte 2 & 0x20
    uint8_t senseKey = 0;         // sense byte 2 & 0x0F
    uint8_t asc = 0;              // sense byte 12
    uint8_t ascq = 0;             // sense byte 13
    uint32_t information = 0;     // sense bytes 3-6; the residue of a short read
    uint8_t readable = 0;         // sense byte 0 is a fixed-format response (0x70, 0x71)
};

// Reply of GET DATA BUFFER STATUS.
struct DataBufferStatus {
    uint32_t dataLength = 0;
    uint8_t windowId = 0;
    uint32_t availableBuffer = 0;
    uint32_t filledData = 0;
};

// The host-order scan window that SET WINDOW sends (descriptor laid out in the builder).
struct ScanWindow {
    uint8_t windowId = 0;
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    uint32_t upperLeftX = 0;
    uint32_t upperLeftY = 0;
    uint32_t width = 0;
    uint32_t length = 0;
    uint8_t brightness = 0;
    uint8_t threshold = 0;
    uint8_t contrast = 0;
    uint8_t imageComposition = 0;
    uint8_t bitsPerPixel = 0;
    uint16_t halftonePattern = 0;
    uint8_t paddingType = 0;
    uint16_t bitOrdering = 0;
    uint8_t compressionType = 0;
    uint8_t compressionArgument = 0;
    // The scanner's own descriptor bytes 41, 44 and 47 (window mode and scan settings).
    uint8_t vendorByte41 = 0;
    uint8_t vendorByte44 = 0;
    uint8_t vendorByte47 = 0;
};

// Four process-wide values of the running chart adjustment; they word the no-paper prompt.
struct AdjustProgressValues {
    int32_t total = 0;  // chart reads of the running adjustment, 0 = none runs
    int32_t current = 0;
    int32_t frontFace = 1;
    int32_t bothFaces = 0;
};

// One row of the sense message table: a sense key and ASC with a range of qualifiers.
struct SenseMessageRow {
    uint32_t key;       // sense key << 16 | ASC << 8 | first ASCQ
    uint32_t stringId;  // the string of the first ASCQ
    uint8_t lastAscq;   // the last ASCQ of the range (the first for a row of one)
    uint8_t idStep;     // 1: each further ASCQ takes the next string; 0: all share one
};

// The string id the row gives the key (sense key << 16 | ASC << 8 | ASCQ); 0 when the row
// does not cover it.
constexpr uint32_t SenseRowStringId(const SenseMessageRow& row, uint32_t key) {
    const uint32_t first = row.key & 0xFF;
    const uint32_t ascq = key & 0xFF;
    if ((key & ~0xFFu) != (row.key & ~0xFFu) || ascq < first || ascq > row.lastAscq) {
        return 0;
    }
    return row.stringId + row.idStep * (ascq - first);
}

extern SRB_ExecSCSICmd g_ScsiRequestBlock;
extern SenseInfo g_LastSenseInfo;
extern int g_bDummyDevice;         // 1: a simulated scanner, no I/O
extern int g_bSuppressScsiErrors;  // nonzero: CheckScsiResult shows nothing and passes all
extern AdjustProgressValues AdjustProgress;
// Ended by a row whose string id is 0.
extern const SenseMessageRow SenseMessageTable[];

// Length of the sense area every builder asks for.
inline constexpr uint8_t kScsiSenseLength = 14;

ScsiStatus ExecuteScsiRequest();
void GetLastSenseInfo(SenseInfo* info);

// While one lives, the requests of the user-interface thread wait for their completion in
// short slices and pump the window messages between them, as a download does (the scan wait
// keeps its window responsive). A request that a pumped handler starts meanwhile is refused.
class ScopedPumpingRequests {
public:
    ScopedPumpingRequests();
    ~ScopedPumpingRequests();
    ScopedPumpingRequests(const ScopedPumpingRequests&) = delete;
    ScopedPumpingRequests& operator=(const ScopedPumpingRequests&) = delete;
};

ScsiStatus ScsiTestUnitReady(uint8_t haId, uint8_t targetId);
ScsiStatus VendorReadData(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                          uint32_t length, uint8_t qualifier);
ScsiStatus VendorReadUnitData(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                              uint32_t length, uint8_t qualifier);
ScsiStatus VendorReadDataQualified(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                                   uint8_t qualifier, uint32_t length);
ScsiStatus VendorReadDataEx(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                            uint8_t qualifier, uint16_t qualifier2, uint32_t length);
ScsiStatus VendorWriteData(uint8_t dataType, uint8_t haId, uint8_t targetId, const void* buffer,
                           uint32_t length, uint8_t qualifier);
ScsiStatus VendorWriteUnitData(uint8_t dataType, uint8_t haId, uint8_t targetId, const void* buffer,
                               uint32_t length);
ScsiStatus VendorWriteParameter(uint8_t dataType, uint8_t haId, uint8_t targetId,
                                uint32_t parameter);
// window null: no parameter list (the firmware download uses that form).
ScsiStatus ScsiSetWindow(uint8_t haId, uint8_t targetId, const ScanWindow* window);
ScsiStatus ScsiScan(uint8_t haId, uint8_t targetId);
ScsiStatus ScsiGetDataBufferStatus(uint8_t haId, uint8_t targetId, DataBufferStatus* status);
// The two numbers are pixels per line and number of lines; filled only on result 0.
ScsiStatus ScsiReadImageSize(uint8_t haId, uint8_t targetId, uint32_t* pixelsPerLine,
                             uint32_t* lines, uint8_t qualifier);
ScsiStatus ScsiReadImageData(uint8_t haId, uint8_t targetId, uint32_t length, void* buffer,
                             uint8_t qualifier4, uint8_t qualifier5);
// The buffer holds 32 bytes.
ScsiStatus ScsiReadUnitConfiguration(uint8_t haId, uint8_t targetId, void* buffer);
ScsiStatus VendorWriteImprinterData(uint8_t haId, uint8_t targetId, const void* buffer,
                                    uint32_t length);
ScsiStatus VendorWriteMemory(uint8_t haId, uint8_t targetId, uint32_t address, const void* buffer,
                             uint32_t length, uint8_t flag);
ScsiStatus VendorReadMemory(uint8_t haId, uint8_t targetId, uint32_t address, void* buffer,
                            uint32_t length, uint8_t flag);
ScsiStatus VendorReadFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, void* buffer,
                              uint32_t length);
ScsiStatus VendorWriteFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, const void* buffer,
                               uint32_t length);
// Ignores the simulation flag and keeps the window responsive while the scanner writes: the
// wait pumps the window messages between short slices of blocking on the completion.
ScsiStatus ScsiWriteBufferDownload(uint8_t haId, uint8_t targetId, const void* buffer,
                                   uint32_t offset, uint8_t bufferId, uint32_t length);

// Up to four TEST UNIT READY; 1 ready, 0 not ("Not Ready" unless silent).
int WaitScannerReady(uint8_t haId, uint8_t targetId, int silent);
// The message for sense key << 16 | ASC << 8 | ASCQ.
std::string GetSenseMessage(uint32_t key);
// 1 success, 0 failure; retry (optional) is set to 1 when the user asks to repeat.
int CheckScsiResult(uint32_t code, int* retry = nullptr);

// Fills a message of the string table whose conversions are %d, %x and their widths; any
// other conversion is copied as text, so a replaced string cannot read past the values.
std::string FormatMessageText(const std::string& format, std::initializer_list<uint32_t> values);
