/*
 * Builds SCSI and vendor commands in one shared request block, sends it through the transport and
 * turns the outcome into a ScsiStatus, keeping a summary of the last sense data. Every builder
 * first calls PrepareBlock, which refuses while a request is in flight, then fills CDB bytes. Most
 * then call ExecuteScsiRequest, which answers at once for the simulated scanner and otherwise
 * calls Submit. Submit blocks, or waits in 10 ms slices and pumps window messages while a
 * ScopedPumpingRequests is alive. CheckScsiResult and GetSenseMessage turn a result and the stored
 * sense into a message box, using the sense table and the adjustment progress.
 */
#include "scsi/scsi_request.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scsi/be_bytes.h"
#include "scsi/scsi_strings.h"
#include "transport/transport.h"

// Every builder fills this one block and Submit sends it, so only one request can be built or out
// at a time. Its buffer pointer must stay valid until the request completes.
SRB_ExecSCSICmd g_ScsiRequestBlock;
// Cleared before each submission and filled only when the request ends in CHECK CONDITION.
SenseInfo g_LastSenseInfo;
int g_bDummyDevice = 0;
int g_bSuppressScsiErrors = 0;
AdjustProgressValues AdjustProgress;

namespace {

// Packs a sense key, ASC and ASCQ into one number; for example (0x03, 0x3A, 0x00) gives 0x033A00.
// The table rows and GetSenseMessage use this form.
constexpr uint32_t SenseKey(uint32_t key, uint32_t asc, uint32_t ascq) {
    return key << 16 | asc << 8 | ascq;
}

// Rows of the sense message table: one qualifier; a range of qualifiers that share one
// text; a range whose qualifiers take consecutive strings.
constexpr SenseMessageRow Row(uint8_t key, uint8_t asc, uint8_t ascq, uint32_t stringId) {
    // The third field is the last qualifier of the row's range, here the qualifier itself. The
    // fourth field is 0.
    return {SenseKey(key, asc, ascq), stringId, ascq, 0};
}
constexpr SenseMessageRow Range(uint8_t key, uint8_t asc, uint8_t first, uint8_t last,
                                uint32_t stringId) {
    return {SenseKey(key, asc, first), stringId, last, 0};
}
constexpr SenseMessageRow RangeOfIds(uint8_t key, uint8_t asc, uint8_t first, uint8_t last,
                                     uint32_t firstStringId) {
    // A fourth field of 1 marks a range whose qualifiers step through consecutive string ids,
    // starting at firstStringId.
    return {SenseKey(key, asc, first), firstStringId, last, 1};
}

// The request direction of a builder; commands without data also travel as "out".
enum class Direction { In, Out };

// Set from submission until the result is composed. A handler dispatched by a pumping wait
// runs on the same thread while the block is out; its request must not touch the block.
bool g_requestInFlight = false;
// Depth of the ScopedPumpingRequests alive on the user-interface thread.
int g_pumpingScopes = 0;
// The slice of one wait for a completion between two pumps: short enough for the window to
// stay responsive, long enough that the wait costs next to no processor time.
constexpr uint32_t kPumpSliceMs = 10;

// False, with a line in the log, while a request is out: the caller gets
// kScsiResultRefused and the block stays as the request in flight left it.
bool AdmitRequest(uint8_t opcode) {
    if (!g_requestInFlight) {
        return true;
    }
    // The log names both opcodes, the refused one and the one still in the block, so it shows
    // which requests collided.
    std::fprintf(stderr, "SCSI request 0x%02X refused: request 0x%02X is still in flight\n", opcode,
                 g_ScsiRequestBlock.cdb[0]);
    return false;
}

// Clears the block and fills what every builder fills; false, with the block untouched,
// while another request is in flight.
bool PrepareBlock(uint8_t opcode, uint8_t haId, uint8_t targetId, Direction direction, void* buffer,
                  uint32_t length, uint8_t cdbLength) {
    if (!AdmitRequest(opcode)) {
        return false;
    }
    // Resetting the whole block drops the previous request's CDB, sense area and event pointer
    // before the new request is filled in.
    g_ScsiRequestBlock = SRB_ExecSCSICmd{};
    g_ScsiRequestBlock.command = aspi::kCommandExecuteScsi;
    g_ScsiRequestBlock.haId = haId;
    g_ScsiRequestBlock.target = targetId;
    g_ScsiRequestBlock.lun = 0;
    // Commands without data pass Direction::Out with a null buffer and length 0, as TEST UNIT
    // READY and SCAN do.
    g_ScsiRequestBlock.flags = direction == Direction::In ? aspi::kFlagDataIn : aspi::kFlagDataOut;
    g_ScsiRequestBlock.bufferLength = length;
    g_ScsiRequestBlock.buffer = static_cast<uint8_t*>(buffer);
    g_ScsiRequestBlock.senseLength = kScsiSenseLength;
    g_ScsiRequestBlock.cdbLength = cdbLength;
    g_ScsiRequestBlock.cdb[0] = opcode;
    return true;
}

uint8_t* Cdb() {
    return g_ScsiRequestBlock.cdb;
}

// The information field is left alone here; only TakeSense with withInformation set replaces it.
void ClearSenseCodes() {
    g_LastSenseInfo.endOfMedium = 0;
    g_LastSenseInfo.incorrectLength = 0;
    g_LastSenseInfo.senseKey = 0;
    g_LastSenseInfo.asc = 0;
    g_LastSenseInfo.ascq = 0;
    g_LastSenseInfo.readable = 0;
}

void TakeSense(bool withInformation) {
    const uint8_t* sense = g_ScsiRequestBlock.senseArea;
    // Response codes 0x70 and 0x71 are the fixed sense formats for current and deferred errors,
    // and readable records whether the reply used one of them.
    const uint8_t response = sense[0] & 0x7F;
    g_LastSenseInfo.readable = response == 0x70 || response == 0x71 ? 1 : 0;
    // Byte 2 carries the end-of-medium bit 0x40, the incorrect-length bit 0x20 and the sense key
    // in its low four bits. Bytes 12 and 13 are the ASC and ASCQ.
    g_LastSenseInfo.endOfMedium = sense[2] & 0x40;
    g_LastSenseInfo.incorrectLength = sense[2] & 0x20;
    g_LastSenseInfo.senseKey = sense[2] & 0x0F;
    g_LastSenseInfo.asc = sense[12];
    g_LastSenseInfo.ascq = sense[13];
    if (withInformation) {
        // Bytes 3 to 6 hold the big-endian information field.
        g_LastSenseInfo.information = scsi::GetBe32(sense + 3);
    }
}

// The result of a finished request, from its request status, target status and sense.
ScsiStatus ComposeResult(bool withInformation) {
    const uint8_t requestStatus = aspi::RequestStatus(g_ScsiRequestBlock);
    // CHECK CONDITION takes precedence: the result is kScsiResultCheckCondition plus the request
    // status, and the sense is captured from the block.
    if (g_ScsiRequestBlock.targetStatus == aspi::kTargetStatusCheckCondition) {
        TakeSense(withInformation);
        return static_cast<ScsiStatus>(kScsiResultCheckCondition + requestStatus);
    }
    // Only a completed request returns the bare target status, which is 0 when the target reported
    // GOOD.
    if (requestStatus == aspi::kStatusCompleted) {
        return g_ScsiRequestBlock.targetStatus;
    }
    return static_cast<ScsiStatus>(kScsiResultRequestFailed + requestStatus);
}

// A vendor read or write by data-type code (opcodes E0, E1, E8, E9).
ScsiStatus VendorBlock(uint8_t opcode, Direction direction, uint8_t dataType, uint8_t haId,
                       uint8_t targetId, void* buffer, uint32_t length, uint8_t qualifier) {
    if (!PrepareBlock(opcode, haId, targetId, direction, buffer, length, 10)) {
        return kScsiResultRefused;
    }
    // The 10-byte vendor CDB has the data type in byte 2, the qualifier in byte 3 and the block
    // length as 24 bits in bytes 6 to 8. For example, 300 bytes gives 00 01 2C.
    Cdb()[2] = dataType;
    Cdb()[3] = qualifier;
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

ScsiStatus Memory(uint8_t opcode, Direction direction, uint8_t haId, uint8_t targetId,
                  uint32_t address, void* buffer, uint32_t length, uint8_t flag) {
    if (!PrepareBlock(opcode, haId, targetId, direction, buffer, length, 10)) {
        return kScsiResultRefused;
    }
    // Only the low bit of flag is sent, in byte 1. The 32-bit address fills bytes 2 to 5 and the
    // length fills bytes 6 to 8.
    Cdb()[1] = flag & 1;
    scsi::PutBe32(Cdb() + 2, address);
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

ScsiStatus Flash(uint8_t opcode, uint8_t dataType, Direction direction, uint8_t haId,
                 uint8_t targetId, uint32_t address, void* buffer, uint32_t length) {
    if (!PrepareBlock(opcode, haId, targetId, direction, buffer, length, 10)) {
        return kScsiResultRefused;
    }
    Cdb()[2] = dataType;
    // The flash address takes 24 bits in bytes 3 to 5, so byte 3 carries no qualifier here.
    scsi::PutBe24(Cdb() + 3, address);
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

// Submits the block as filled and waits for its completion: blocking, or in short slices
// with the window messages pumped between them. `withInformation`: the result refreshes
// the information field of the sense summary.
ScsiStatus Submit(bool pumping, bool withInformation) {
    // Clearing first means a request without CHECK CONDITION leaves the sense codes at zero, not
    // at the values of an earlier request.
    ClearSenseCodes();
    aspi::CompletionEvent event;
    g_ScsiRequestBlock.command = aspi::kCommandExecuteScsi;
    g_ScsiRequestBlock.flags |= aspi::kFlagEventNotify;
    g_ScsiRequestBlock.postEvent = &event;
    // The flag is set before SendSrb, so any request started from a handler pumped below is
    // refused by AdmitRequest instead of overwriting the block.
    g_requestInFlight = true;
    SendSrb(&g_ScsiRequestBlock);
    // A request that finished inside SendSrb is not pending, so no wait happens at all.
    if (aspi::RequestStatus(g_ScsiRequestBlock) == aspi::kStatusPending) {
        if (pumping) {
            while (!event.WaitFor(kPumpSliceMs)) {
                ui::PumpMessages();
            }
        } else {
            event.Wait();
        }
    }
    const ScsiStatus result = ComposeResult(withInformation);
    // The event dies with this frame; the block must not name it afterwards.
    g_ScsiRequestBlock.postEvent = nullptr;
    g_requestInFlight = false;
    return result;
}

void ShowOk(const std::string& text) {
    ui::MessageBox(text, ui::MB_OK);
}

}  // namespace

// Each row gives a packed sense key, ASC and first qualifier, a string id, the last qualifier of
// its range and the consecutive-ids flag. The all-zero row ends the table, and GetSenseMessage
// stops there.
const SenseMessageRow SenseMessageTable[] = {
    Row(0x00, 0x00, 0x00, 5076),
    Row(0x02, 0x00, 0x00, 5080),
    Row(0x02, 0x04, 0x01, 5015),
    RangeOfIds(0x02, 0x04, 0x80, 0x84, 5022),
    Row(0x03, 0x3A, 0x00, 5075),
    Range(0x03, 0x80, 0x01, 0x03, 5122),
    Row(0x03, 0x80, 0x04, 5087),
    Range(0x03, 0x80, 0x06, 0x09, 5122),
    Row(0x03, 0x80, 0x0A, 5128),
    Row(0x03, 0x80, 0x0B, 5069),
    Row(0x03, 0x80, 0x0C, 5063),
    Row(0x03, 0x80, 0x0D, 5137),
    Row(0x03, 0x80, 0x0E, 5014),
    Row(0x03, 0x80, 0x0F, 5138),
    Row(0x03, 0x80, 0x10, 5139),
    Row(0x03, 0x80, 0x11, 5140),
    Row(0x04, 0x08, 0x80, 5047),
    Row(0x04, 0x08, 0x81, 5046),
    Row(0x04, 0x08, 0x82, 5044),
    Row(0x04, 0x08, 0x83, 5045),
    Row(0x04, 0x44, 0x80, 5049),
    Row(0x04, 0x44, 0x81, 5029),
    Row(0x04, 0x44, 0x82, 5031),
    Row(0x04, 0x47, 0x00, 5096),
    Row(0x04, 0x80, 0x01, 5103),
    Row(0x04, 0x80, 0x02, 5085),
    Row(0x04, 0x80, 0x03, 5104),
    Row(0x04, 0x80, 0x04, 5042),
    Row(0x04, 0x80, 0x05, 5099),
    Row(0x04, 0x80, 0x06, 5020),
    Row(0x04, 0x80, 0x08, 5031),
    Row(0x05, 0x1A, 0x00, 5060),
    Row(0x05, 0x20, 0x00, 5052),
    Row(0x05, 0x24, 0x00, 5051),
    Row(0x05, 0x25, 0x00, 5062),
    Row(0x05, 0x26, 0x00, 5054),
    Row(0x05, 0x2C, 0x01, 5110),
    Row(0x05, 0x2C, 0x02, 5055),
    Row(0x05, 0x2C, 0x80, 5013),
    Row(0x05, 0x2C, 0x81, 5072),
    Row(0x05, 0x2C, 0x82, 5074),
    Row(0x05, 0x2C, 0x83, 5088),
    Row(0x05, 0x2C, 0x89, 5102),
    Row(0x05, 0x3D, 0x00, 5050),
    Row(0x06, 0x29, 0x00, 5111),
    Row(0x0B, 0x1B, 0x00, 5109),
    Row(0x0B, 0x43, 0x00, 5067),
    Row(0x0B, 0x49, 0x00, 5053),
    Row(0x0B, 0x80, 0x01, 5043),
    Row(0x04, 0x0C, 0x80, 5068),
    Row(0x04, 0x81, 0x01, 5030),
    Row(0xFF, 0x00, 0x00, 5086),
    Row(0xFF, 0x00, 0x01, 5102),
    Row(0xFF, 0x00, 0x02, 5061),
    Row(0xFF, 0x00, 0x03, 5041),
    Row(0xFF, 0x00, 0x04, 5040),
    Row(0xFF, 0x00, 0x05, 5071),
    Row(0xFF, 0x00, 0x06, 5081),
    Row(0xFF, 0x00, 0x07, 5082),
    Row(0xFF, 0x00, 0x08, 5079),
    Row(0xFF, 0x00, 0x09, 5077),
    Row(0xFF, 0x00, 0x0A, 5094),
    Row(0xFF, 0x01, 0x00, 5093),
    Row(0xFF, 0x01, 0x01, 5048),
    Row(0xFF, 0x01, 0x02, 5098),
    Row(0xFF, 0x01, 0x03, 5106),
    Row(0xFF, 0x01, 0x04, 5107),
    Row(0xFF, 0x01, 0x05, 5089),
    Row(0xFF, 0x01, 0x06, 5090),
    Row(0xFF, 0x01, 0x07, 5108),
    Row(0xFF, 0x01, 0x08, 5113),
    Row(0xFF, 0x01, 0x09, 5070),
    Row(0x02, 0x80, 0x01, 5095),
    Range(0x0B, 0x81, 0x00, 0x0F, 5076),
    Row(0xFF, 0x02, 0x01, 5154),
    Row(0xFF, 0x02, 0x02, 5155),
    {0, 0, 0, 0},
};

ScsiStatus ExecuteScsiRequest() {
    // The simulated scanner answers every command at once with success and moves no data.
    if (g_bDummyDevice == 1) {
        return 0;
    }
    // A caller that fills g_ScsiRequestBlock without PrepareBlock is still refused while another
    // request is out.
    if (!AdmitRequest(g_ScsiRequestBlock.cdb[0])) {
        return kScsiResultRefused;
    }
    // Requests pump window messages while any ScopedPumpingRequests is alive and block otherwise.
    // A CHECK CONDITION also refreshes the information field.
    return Submit(g_pumpingScopes > 0, true);
}

ScopedPumpingRequests::ScopedPumpingRequests() {
    // A counter rather than a flag, so nested scopes keep pumping until the outermost one ends.
    ++g_pumpingScopes;
}

ScopedPumpingRequests::~ScopedPumpingRequests() {
    --g_pumpingScopes;
}

// Copies the summary of the most recent request; a null pointer is ignored.
void GetLastSenseInfo(SenseInfo* info) {
    if (info != nullptr) {
        *info = g_LastSenseInfo;
    }
}

ScsiStatus ScsiTestUnitReady(uint8_t haId, uint8_t targetId) {
    // TEST UNIT READY is a 6-byte CDB with opcode 0 and no data.
    if (!PrepareBlock(0x00, haId, targetId, Direction::Out, nullptr, 0, 6)) {
        return kScsiResultRefused;
    }
    return ExecuteScsiRequest();
}

ScsiStatus VendorReadData(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                          uint32_t length, uint8_t qualifier) {
    return VendorBlock(0xE0, Direction::In, dataType, haId, targetId, buffer, length, qualifier);
}

ScsiStatus VendorReadUnitData(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                              uint32_t length, uint8_t qualifier) {
    return VendorBlock(0xE8, Direction::In, dataType, haId, targetId, buffer, length, qualifier);
}

ScsiStatus VendorReadDataQualified(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                                   uint8_t qualifier, uint32_t length) {
    // Unlike VendorReadData, this puts the qualifier in byte 4 and leaves byte 3 at 0.
    if (!PrepareBlock(0xE0, haId, targetId, Direction::In, buffer, length, 10)) {
        return kScsiResultRefused;
    }
    Cdb()[2] = dataType;
    Cdb()[4] = qualifier;
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

ScsiStatus VendorReadDataEx(uint8_t dataType, uint8_t haId, uint8_t targetId, void* buffer,
                            uint8_t qualifier, uint16_t qualifier2, uint32_t length) {
    if (!PrepareBlock(0xE0, haId, targetId, Direction::In, buffer, length, 10)) {
        return kScsiResultRefused;
    }
    Cdb()[2] = dataType;
    Cdb()[3] = qualifier;
    // qualifier2 fills bytes 4 and 5 big-endian, so 0x0102 gives 01 02, beside the one-byte
    // qualifier in byte 3.
    scsi::PutBe16(Cdb() + 4, qualifier2);
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

ScsiStatus VendorWriteData(uint8_t dataType, uint8_t haId, uint8_t targetId, const void* buffer,
                           uint32_t length, uint8_t qualifier) {
    return VendorBlock(0xE1, Direction::Out, dataType, haId, targetId, const_cast<void*>(buffer),
                       length, qualifier);
}

ScsiStatus VendorWriteUnitData(uint8_t dataType, uint8_t haId, uint8_t targetId, const void* buffer,
                               uint32_t length) {
    return VendorBlock(0xE9, Direction::Out, dataType, haId, targetId, const_cast<void*>(buffer),
                       length, 0);
}

ScsiStatus VendorWriteParameter(uint8_t dataType, uint8_t haId, uint8_t targetId,
                                uint32_t parameter) {
    if (!PrepareBlock(0xE1, haId, targetId, Direction::Out, nullptr, 0, 10)) {
        return kScsiResultRefused;
    }
    Cdb()[2] = dataType;
    // The parameter travels in the CDB itself, in bytes 3 to 5, with no data phase. Bits above 24
    // are masked off, so 0x01234567 sends 23 45 67.
    scsi::PutBe24(Cdb() + 3, parameter & 0xFFFFFF);
    return ExecuteScsiRequest();
}

namespace {
// The SET WINDOW parameter list: a 6-byte zero header, the descriptor length and one
// 64-byte window descriptor.
constexpr uint32_t kWindowListLength = 72;
uint8_t g_windowList[kWindowListLength];

// Builds the 72-byte list: bytes 0 to 5 are zero, the descriptor length 64 sits in bytes 6 and 7,
// and the descriptor starts at byte 8. Fields not set here stay zero from the memset.
void EncodeWindow(const ScanWindow& w, uint8_t* list) {
    std::memset(list, 0, kWindowListLength);
    scsi::PutBe16(list + 6, 64);
    uint8_t* d = list + 8;
    d[0] = w.windowId;
    scsi::PutBe16(d + 2, w.xResolution);
    scsi::PutBe16(d + 4, w.yResolution);
    scsi::PutBe32(d + 6, w.upperLeftX);
    scsi::PutBe32(d + 10, w.upperLeftY);
    scsi::PutBe32(d + 14, w.width);
    scsi::PutBe32(d + 18, w.length);
    d[22] = w.brightness;
    d[23] = w.threshold;
    d[24] = w.contrast;
    d[25] = w.imageComposition;
    d[26] = w.bitsPerPixel;
    scsi::PutBe16(d + 27, w.halftonePattern);
    d[29] = w.paddingType;
    scsi::PutBe16(d + 30, w.bitOrdering);
    d[32] = w.compressionType;
    d[33] = w.compressionArgument;
    d[41] = w.vendorByte41;
    d[44] = w.vendorByte44;
    d[47] = w.vendorByte47;
    // Width and length are written a second time, at descriptor offsets 48 and 52.
    scsi::PutBe32(d + 48, w.width);
    scsi::PutBe32(d + 52, w.length);
}
}  // namespace

ScsiStatus ScsiSetWindow(uint8_t haId, uint8_t targetId, const ScanWindow* window) {
    if (window == nullptr) {
        // Without a window the command goes out with no parameter list.
        if (!PrepareBlock(0x24, haId, targetId, Direction::Out, nullptr, 0, 10)) {
            return kScsiResultRefused;
        }
        return ExecuteScsiRequest();
    }
    // The list is the data of a SET WINDOW that may still be in flight: admitted first.
    if (!PrepareBlock(0x24, haId, targetId, Direction::Out, g_windowList, kWindowListLength, 10)) {
        return kScsiResultRefused;
    }
    EncodeWindow(*window, g_windowList);
    // The list length fits in one byte, so only byte 8 of the length field is set.
    Cdb()[8] = kWindowListLength;
    return ExecuteScsiRequest();
}

ScsiStatus ScsiScan(uint8_t haId, uint8_t targetId) {
    if (!PrepareBlock(0x1B, haId, targetId, Direction::Out, nullptr, 0, 6)) {
        return kScsiResultRefused;
    }
    return ExecuteScsiRequest();
}

ScsiStatus ScsiGetDataBufferStatus(uint8_t haId, uint8_t targetId, DataBufferStatus* status) {
    uint8_t reply[12] = {};
    if (!PrepareBlock(0x34, haId, targetId, Direction::In, reply, sizeof reply, 10)) {
        return kScsiResultRefused;
    }
    Cdb()[8] = sizeof reply;
    const ScsiStatus result = ExecuteScsiRequest();
    // Fields are decoded only from a reply that arrived: result 0, a record to fill, and no
    // simulated scanner, whose reply would stay zero. Bytes 0 to 2 hold the data length, byte 4
    // the window id, bytes 6 to 8 the available buffer and bytes 9 to 11 the filled data, each
    // 24-bit big-endian.
    if (result == 0 && status != nullptr && !g_bDummyDevice) {
        status->dataLength = scsi::GetBe24(reply + 0);
        status->windowId = reply[4];
        status->availableBuffer = scsi::GetBe24(reply + 6);
        status->filledData = scsi::GetBe24(reply + 9);
    }
    return result;
}

ScsiStatus ScsiReadImageSize(uint8_t haId, uint8_t targetId, uint32_t* pixelsPerLine,
                             uint32_t* lines, uint8_t qualifier) {
    uint8_t reply[16] = {};
    if (!PrepareBlock(0x28, haId, targetId, Direction::In, reply, sizeof reply, 10)) {
        return kScsiResultRefused;
    }
    // Byte 2 carries data type 0x80, byte 5 the qualifier and byte 8 the 16-byte allocation
    // length.
    Cdb()[2] = 0x80;
    Cdb()[5] = qualifier;
    Cdb()[8] = sizeof reply;
    const ScsiStatus result = ExecuteScsiRequest();
    // A reply that did not arrive (simulation, a short read) leaves the numbers alone.
    if (result == 0 && !g_bDummyDevice && g_ScsiRequestBlock.residue == 0) {
        // A zero residue means all 16 bytes came back. Pixels per line are bytes 0 to 3 and lines
        // are bytes 4 to 7, both big-endian.
        if (pixelsPerLine != nullptr) {
            *pixelsPerLine = scsi::GetBe32(reply + 0);
        }
        if (lines != nullptr) {
            *lines = scsi::GetBe32(reply + 4);
        }
    }
    return result;
}

ScsiStatus ScsiReadImageData(uint8_t haId, uint8_t targetId, uint32_t length, void* buffer,
                             uint8_t qualifier4, uint8_t qualifier5) {
    if (!PrepareBlock(0x28, haId, targetId, Direction::In, buffer, length, 10)) {
        return kScsiResultRefused;
    }
    // Byte 2 holds data type 0, qualifier4 and qualifier5 fill bytes 4 and 5, and the length fills
    // bytes 6 to 8.
    Cdb()[2] = 0x00;
    Cdb()[4] = qualifier4;
    Cdb()[5] = qualifier5;
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

ScsiStatus ScsiReadUnitConfiguration(uint8_t haId, uint8_t targetId, void* buffer) {
    if (!PrepareBlock(0x28, haId, targetId, Direction::In, buffer, 32, 10)) {
        return kScsiResultRefused;
    }
    // The transfer is fixed at 32 bytes with data type 0x93, so the caller's buffer must hold 32
    // bytes.
    Cdb()[2] = 0x93;
    Cdb()[8] = 32;
    return ExecuteScsiRequest();
}

ScsiStatus VendorWriteImprinterData(uint8_t haId, uint8_t targetId, const void* buffer,
                                    uint32_t length) {
    if (!PrepareBlock(0xE4, haId, targetId, Direction::Out, const_cast<void*>(buffer), length,
                      10)) {
        return kScsiResultRefused;
    }
    // Opcode E4 carries only the length, in bytes 6 to 8; bytes 1 to 5 stay zero.
    scsi::PutBe24(Cdb() + 6, length);
    return ExecuteScsiRequest();
}

ScsiStatus VendorWriteMemory(uint8_t haId, uint8_t targetId, uint32_t address, const void* buffer,
                             uint32_t length, uint8_t flag) {
    return Memory(0xE3, Direction::Out, haId, targetId, address, const_cast<void*>(buffer), length,
                  flag);
}

ScsiStatus VendorReadMemory(uint8_t haId, uint8_t targetId, uint32_t address, void* buffer,
                            uint32_t length, uint8_t flag) {
    return Memory(0xE2, Direction::In, haId, targetId, address, buffer, length, flag);
}

ScsiStatus VendorReadFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, void* buffer,
                              uint32_t length) {
    // Flash reads and writes use the vendor read and write opcodes with the flash data types 0x96
    // and 0xA9.
    return Flash(0xE0, 0x96, Direction::In, haId, targetId, address, buffer, length);
}

ScsiStatus VendorWriteFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, const void* buffer,
                               uint32_t length) {
    return Flash(0xE1, 0xA9, Direction::Out, haId, targetId, address, const_cast<void*>(buffer),
                 length);
}

ScsiStatus ScsiWriteBufferDownload(uint8_t haId, uint8_t targetId, const void* buffer,
                                   uint32_t offset, uint8_t bufferId, uint32_t length) {
    if (!PrepareBlock(0x3B, haId, targetId, Direction::Out, const_cast<void*>(buffer), length,
                      10)) {
        return kScsiResultRefused;
    }
    // Byte 2 names the buffer, bytes 3 to 5 hold the offset of this piece and bytes 6 to 8 its
    // length, each 24-bit big-endian.
    Cdb()[1] = 5;  // download microcode and save
    Cdb()[2] = bufferId;
    scsi::PutBe24(Cdb() + 3, offset);
    scsi::PutBe24(Cdb() + 6, length);
    // The window stays responsive while the scanner takes the block. The simulated scanner
    // does not answer here: no firmware is ever reported written that was not.
    return Submit(true, false);
}

int WaitScannerReady(uint8_t haId, uint8_t targetId, int silent) {
    ScsiStatus result = 0;
    // Up to four TEST UNIT READY attempts run back to back with no pause; the first result of 0
    // returns 1.
    for (int i = 0; i < 4; ++i) {
        result = ScsiTestUnitReady(haId, targetId);
        if (result == 0) {
            return 1;
        }
    }
    // A message appears only when the last attempt ended in CHECK CONDITION and silent is 0; any
    // other failure returns 0 quietly.
    if ((result & kScsiResultKindMask) == kScsiResultCheckCondition && silent == 0) {
        ShowOk("Not Ready");
    }
    return 0;
}

// Formats text printf-style for %d, %x and %%, with an optional 0 flag and a width, and each field
// takes the next value in order. For example, (%03d) with 7 gives (007), and %4x with 255 gives
// two spaces then ff.
std::string FormatMessageText(const std::string& format, std::initializer_list<uint32_t> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        const bool zeroPad = j < format.size() && format[j] == '0';
        if (zeroPad) {
            ++j;
        }
        size_t width = 0;
        // Width digits stop accumulating at 100. A longer width then leaves a digit where d or x
        // is expected, so the whole spec prints literally.
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100) {
            width = width * 10 + static_cast<size_t>(format[j] - '0');
            ++j;
        }
        // An unknown conversion, or no value left, emits only '%' and carries on from the next
        // character, so %s prints as %s.
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'x') || next == values.end()) {
            out += '%';
            continue;
        }
        char digits[16];
        // %d reinterprets the value as int, so 0xFFFFFFFF prints as -1; %x prints it unsigned.
        std::snprintf(digits, sizeof digits, format[j] == 'd' ? "%d" : "%x",
                      format[j] == 'd' ? static_cast<int>(*next) : static_cast<unsigned>(*next));
        ++next;
        std::string field = digits;
        if (field.size() < width) {
            field.insert(0, width - field.size(), zeroPad ? '0' : ' ');
        }
        out += field;
        i = j;
    }
    return out;
}

std::string GetSenseMessage(uint32_t key) {
    std::string text;
    // The first row whose SenseRowStringId is nonzero for the key supplies the text; the all-zero
    // end row stops the scan.
    for (const SenseMessageRow* row = SenseMessageTable; row->stringId != 0; ++row) {
        if (const uint32_t id = SenseRowStringId(*row, key); id != 0) {
            text = ui::LoadString(id);
            break;
        }
    }
    const uint32_t senseKey = key >> 16 & 0xFF;
    const uint32_t asc = key >> 8 & 0xFF;
    const uint32_t ascq = key & 0xFF;
    // An unlisted key 02 with ASC F0 gets the flatbed communication text plus the qualifier as
    // three zero-padded digits, so ASCQ 7 gives (007).
    if (text.empty() && senseKey == 0x02 && asc == 0xF0) {
        text =
            ui::LoadString(kIdsFlatbedCommunicationError) + FormatMessageText("\r\n(%03d)", {ascq});
    }
    if (text.empty()) {
        // Any other key shows the generic error text, filled with sense key, ASC and ASCQ in that
        // order.
        text = FormatMessageText(ui::LoadString(kIdsScannerErrorCode), {senseKey, asc, ascq});
    }
    return text;
}

int CheckScsiResult(uint32_t code, int* retry) {
    // With errors suppressed every code passes, and *retry is left as the caller set it.
    if (g_bSuppressScsiErrors != 0) {
        return 1;
    }
    if (retry != nullptr) {
        *retry = 0;
    }
    // Only the low 16 bits are judged; higher bits of code are ignored.
    code &= 0xFFFF;
    if (code == 0) {
        return 1;
    }
    // A set CHECK CONDITION bit is explained from the stored sense of the last request, so this
    // check must run before another request replaces that sense.
    if ((code & kScsiResultCheckCondition) != 0) {
        SenseInfo sense;
        GetLastSenseInfo(&sense);
        if (!sense.readable) {
            // The device gave no sense bytes: nothing says the command succeeded.
            ShowOk(FormatMessageText(ui::LoadString(kIdsRequestFailed), {code}));
            return 0;
        }
        if (sense.senseKey == 0) {
            return 1;  // no sense: a short read or the end of the medium
        }
        if (sense.senseKey == 0x03 && sense.asc == 0x3A && sense.ascq == 0x00) {
            std::string text;
            // Outside an adjustment the plain no-paper text is shown. During one, the text names
            // the face and the 1-based step, so current 0 of total 3 reads (1 / 3).
            if (AdjustProgress.total == 0) {
                text = ui::LoadString(kIdsNoPaper) + " " + ui::LoadString(kIdsPleaseSetPaper);
            } else {
                const char* face =
                    AdjustProgress.bothFaces   ? "The both face adjustment. (%d / %d)\r\n"
                    : AdjustProgress.frontFace ? "The front face adjustment. (%d / %d)\r\n"
                                               : "The back face adjustment. (%d / %d)\r\n";
                text = FormatMessageText(face, {static_cast<uint32_t>(AdjustProgress.current + 1),
                                                static_cast<uint32_t>(AdjustProgress.total)}) +
                       "Please set the adjustment paper!";
            }
            // With a retry pointer the user chooses: OK sets *retry to 1 and Cancel leaves it at
            // 0. Either way the call returns 0.
            if (retry == nullptr) {
                ShowOk(text);
            } else if (ui::MessageBox(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) == ui::IDOK) {
                *retry = 1;
            }
            return 0;
        }
        ShowOk(GetSenseMessage(SenseKey(sense.senseKey, sense.asc, sense.ascq)));
        return 0;
    }
    if (code == kScsiResultBusy) {
        ShowOk(ui::LoadString(kIdsScannerInUse));
        return 0;
    }
    std::string text = FormatMessageText(ui::LoadString(kIdsRequestFailed), {code});
    // Result 0x104 gets the communication-error text placed in front of the generic one.
    if (code == 0x104) {
        text = ui::LoadString(kIdsCommunicationError) + "\n\n" + text;
    }
    ShowOk(text);
    return 0;
}
