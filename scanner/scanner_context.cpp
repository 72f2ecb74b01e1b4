/*
 * Binds a CScannerContext to a found device and holds what the utility shows about it. Attach
 * first derives the model code from the inquiry product id, fixes the interface kind and ids, and
 * applies the compatible-mode remap. The readers that branch on the model code (configuration,
 * firmware, board versions, paper size, buzzer, USB id, special functions) run only after that.
 * Simulated devices get sample bytes or dummy values at several steps. The Get*Text methods only
 * format the stored fields and return an empty string while `connected` is 0, except where noted.
 */
#include "scanner/scanner_context.h"

#include <cstdio>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_table.h"
#include "scanner/scanner_list.h"
#include "scanner/scanner_strings.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/scsi_request.h"
#include "scsi/test_commands.h"
#include "scsi/vendor_commands.h"

namespace {

// Attach asks for these blocks without the frame's TEST UNIT READY; as everywhere, a block
// is taken only from a request that returned 0.
bool ReadBlock(uint8_t dataType, const CScannerContext& ctx, uint8_t* buffer, uint32_t length) {
    // The read counts only when ReadBlock returns exactly 1. Wake::None keeps the frame from
    // waking the scanner during attach.
    return scsi::ReadBlock(dataType, ctx.hostAdapterId, ctx.targetId, buffer, length, 0, 0, nullptr,
                           scsi::Wake::None) == 1;
}

// `out` must hold n + 1 bytes, since the terminator is written after the n copied bytes.
void CopyTerminated(char* out, const uint8_t* in, size_t n) {
    std::memcpy(out, in, n);
    out[n] = '\0';
}

void SetProduct(CScannerContext& ctx, const char* text) {
    // The buffer is cleared first and strncpy is given one byte less, so the last byte stays a
    // terminator even for long text.
    std::memset(ctx.productId, 0, sizeof ctx.productId);
    std::strncpy(ctx.productId, text, sizeof ctx.productId - 1);
}

// The sub-code a simulated scanner answers with: the one its own model has.
uint8_t SimulatedSubCode(uint8_t modelCode) {
    // Each case answers the sub-code that RemapByCompatibleMode maps back to the same model.
    // Example: 25 answers 16, which the WTG rows map to 25; 30 answers 31, which the partner rows
    // map to 28.
    switch (modelCode) {
        case 12:
        case 25:
            return 16;
        case 14:
            return 17;
        case 16:
            return 18;
        case 26:
            return 24;
        case 27:
            return 25;
        case 28:
        case 30:
            return 31;
        case 29:
        case 31:
            return 32;
        default:
            return 0;
    }
}

// Family B reads the 28-byte form; the others read 24 bytes. A failed read leaves every version
// field as it was.
void ReadFirmwareInfo(CScannerContext& ctx) {
    const bool longForm = IsFamilyB(ctx.modelCode);
    uint8_t block[28] = {};
    if (!ReadBlock(kDataTypeFirmwareInfo, ctx, block, longForm ? 28 : 24))
        return;
    // A field whose first byte is zero is skipped, so the earlier value stays. Each field is four
    // characters plus a terminator.
    auto storeWhenSet = [&](char* field, size_t at) {
        if (block[at] != 0)
            CopyTerminated(field, block + at, 4);
    };
    storeWhenSet(ctx.ifBootVersion, 0);
    // The firmware version is always copied. On a simulated device an empty one becomes "1.00".
    if (g_bDummyDevice && block[4] == 0) {
        std::strcpy(ctx.firmwareVersion, "1.00");
    } else {
        CopyTerminated(ctx.firmwareVersion, block + 4, 4);
    }
    // Only the short form has the mecha version at byte 12.
    if (!longForm)
        storeWhenSet(ctx.mechaVersion, 12);
    storeWhenSet(ctx.postImprinterBackVersion, 16);
    storeWhenSet(ctx.postImprinterFrontVersion, 20);
}

void SetSuffix(char* suffix, uint8_t byte) {
    // A zero byte becomes '0' on a simulated device. Otherwise it gives an empty suffix, which
    // VersionText leaves out.
    suffix[0] = static_cast<char>(byte == 0 && g_bDummyDevice ? '0' : byte);
    suffix[1] = '\0';
}

void ReadBoardVersions(CScannerContext& ctx) {
    const uint8_t code = ctx.modelCode;
    // Families A to E use the 16-byte board block. Every other model uses the 4-byte form handled
    // in the last else.
    const bool sixteen = InSet(kFamilyA | kFamilyB | kFamilyC | kFamilyD | kFamilyE, code);
    uint8_t b[16] = {};
    if (!ReadBlock(kDataTypeBoardVersion, ctx, b, sixteen ? 16 : 4))
        return;

    if (IsFamilyA(code)) {
        ctx.terminator = b[0] == 1;
        ctx.controlBoardVersion = b[2];
        ctx.ifBoardVersion = b[3];
        ctx.driveBoardVersion = b[4];
        ctx.gateArrayVersion[0] = b[8];
        ctx.gateArrayVersion[1] = b[9];
        ctx.gateArrayVersion[2] = b[10];
    } else if (IsFamilyB(code)) {
        ctx.controlBoardVersion = b[2];
        ctx.gateArrayVersion[0] = b[8];
        ctx.gateArraySecond[0] = b[9];
        ctx.gateArrayVersion[1] = b[10];
        ctx.gateArraySecond[1] = b[11];
        // In family B the third gate array version comes from byte 7, and bytes 9 and 11 give the
        // second parts shown as "first-second".
        ctx.gateArrayVersion[2] = b[7];
        ctx.driveBoardVersion = b[4];
        if (code == 13 || code == 28 || code == 29)
            ctx.ifBoardVersion = b[3];
        if (code == 22 || code == 23) {
            ctx.frontCcdBoardVersion = b[5];
            ctx.backCcdBoardVersion = b[6];
        }
    } else if (InSet(kFamilyD, code)) {
        ctx.controlBoardVersion = b[2];
        ctx.gateArrayVersion[0] = b[8];
        if (code == 42 || code == 43) {
            // On models 42 and 43, byte 8 is stored both as the first gate array version and as
            // the SoC version.
            ctx.socVersion = b[8];
            ctx.controlBoardType = b[9];
            ctx.panelBoardType = b[15];
        }
    } else if (InSet(kFamilyE, code)) {
        ctx.terminator = 1;
        ctx.controlBoardVersion = b[2];
        ctx.gateArrayVersion[0] = b[8];
    }
    if (sixteen) {
        SetSuffix(ctx.firmwareSuffix, b[12]);
        SetSuffix(ctx.ifBootSuffix, b[13]);
        if (InSet(kFamilyC, code))
            SetSuffix(ctx.mechaSuffix, b[14]);
    } else {
        ctx.terminator = b[0] == 1;
        ctx.controlBoardVersion = b[1];
        // A byte with a zero low nibble keeps only its high nibble. Example: 0x30 gives 3, while
        // 0x31 stays 49.
        ctx.gateArrayVersion[0] = (b[2] & 0x0F) == 0 ? static_cast<uint8_t>(b[2] >> 4) : b[2];
        SetSuffix(ctx.firmwareSuffix, b[3]);
    }
    // On a simulated device the dummy versions replace whatever the block gave.
    if (g_bDummyDevice) {
        const DummyVersions v = ReadDummyVersions();
        ctx.terminator = v.terminator;
        ctx.controlBoardVersion = static_cast<uint8_t>(v.mainBoard);
        ctx.gateArrayVersion[0] = static_cast<uint8_t>(v.gateArray1);
        ctx.gateArrayVersion[1] = static_cast<uint8_t>(v.gateArray2);
        ctx.gateArrayVersion[2] = static_cast<uint8_t>(v.gateArray3);
    }
}

void ReadSpecialFunctionSupport(CScannerContext& ctx) {
    const uint8_t code = ctx.modelCode;
    // The flag is cleared first, so a failed or skipped read leaves it 0 for the new scanner.
    ctx.specialFunctionSupport = 0;
    if (InSet(kSpecialFunctions4, code)) {
        uint8_t b[4] = {};
        if (ReadBlock(kDataTypeSpecialFunctions, ctx, b, 4)) {
            ctx.specialFunctionSupport = 1;
            // Bit 0x20 of byte 2 in the 4-byte form sets specialFunctionBit5. This code never
            // clears that flag.
            if (b[2] & 0x20)
                ctx.specialFunctionBit5 = 1;
        }
    } else if (InSet(kNoSpecialFunctions, code)) {
        // These models have no special-function block.
    } else {
        uint8_t b[2] = {};
        if (ReadBlock(kDataTypeSpecialFunctions, ctx, b, 2))
            ctx.specialFunctionSupport = 1;
    }
}

std::string EnableText(int flag) {
    return ui::LoadString(flag ? kStrEnable : kStrDisable);
}

std::string VersionText(const char* version, const char* suffix, int withSuffix) {
    std::string text = version;
    // The suffix is appended after a dot only when requested and not empty. Example: "1.00" with
    // "A" gives "1.00.A".
    if (withSuffix && suffix[0] != '\0')
        text += std::string(".") + suffix;
    return text;
}

}  // namespace

CScannerContext::CScannerContext() = default;

int CScannerContext::Attach(const DeviceRecord* record, int save) {
    // Cleared first, so an unknown product leaves the context disconnected.
    connected = 0;
    const char* product = reinterpret_cast<const char*>(record->inquiry + 16);
    const uint8_t code = FindTargetModelCode(product, 16);
    // Code 0 means no table row matched the product id, so attach is refused.
    if (code == 0) {
        ui::MessageBox("Target_Table is incorrect");
        return 0;
    }
    modelCode = code;
    connected = 1;
    if (record->kind == kDeviceKindStiUsb) {
        // The USB interface kind is offset from the USB 2.0 kind by the record's speed value.
        interfaceKind = static_cast<uint8_t>(kInterfaceStiUsb20 + record->usbSpeed);
        hostAdapterId = record->haId;
        targetId = record->targetId;
    } else if (record->kind == kDeviceKindStiScsi) {
        interfaceKind = kInterfaceStiScsi;
        hostAdapterId = 0;
        targetId = 0;
    } else {
        interfaceKind = kInterfaceAspiScsi;
        hostAdapterId = record->haId;
        targetId = record->targetId;
    }
    // Vendor, product and revision come from inquiry bytes 8-15, 16-31 and 32-35.
    CopyTerminated(vendorId, record->inquiry + 8, 8);
    CopyTerminated(productId, record->inquiry + 16, 16);
    CopyTerminated(revision, record->inquiry + 32, 4);

    // The compatible-mode block is read only for models outside kNoCompatibleModeRead. If the read
    // fails, the table's model code stands.
    if (!InSet(kNoCompatibleModeRead, code)) {
        uint8_t block[2] = {};
        if (g_bDummyDevice)
            block[0] = block[1] = SimulatedSubCode(code);
        if (ReadBlock(kDataTypeCompatibleMode, *this, block, 2)) {
            compatibleSubCode = block[0];
            compatibleEmulatedCode = block[1];
            // The remap must come before the reads below, since each of them branches on
            // modelCode.
            const CompatibleRemap remap = RemapByCompatibleMode(modelCode, block[0]);
            modelCode = remap.modelCode;
            if (remap.product)
                SetProduct(*this, remap.product);
        }
    }
    // Its return value is ignored, so a failed configuration read does not stop the attach.
    ReadConfiguration();
    ReadFirmwareInfo(*this);
    ReadBoardVersions(*this);

    uint8_t byte = 0;
    if (IsFamilyA(modelCode)) {
        // Only family A reports a paper-detect size, and only A and B report a buzzer. A failed
        // read keeps the previous value.
        if (ReadPaperDetectSize(hostAdapterId, targetId, &byte))
            paperDetectSize = byte;
    }
    if (IsFamilyA(modelCode) || IsFamilyB(modelCode)) {
        if (ReadBuzzer(hostAdapterId, targetId, &byte))
            buzzer = byte;
    }
    deviceRecord = *record;
    // The attachment stands when the record cannot be kept; only the next start's
    // preference is lost, and that is told.
    std::string why;
    if (save && !SaveLastScanner(record, &why))
        std::fprintf(stderr, "The scanner in use could not be kept as the last one used: %s\n",
                     why.c_str());
    // The static_assert guarantees the memcpy below copies the whole name without overrunning
    // either buffer.
    static_assert(sizeof internalName == sizeof record->internalName);
    std::memcpy(internalName, record->internalName, sizeof internalName);

    char id[17] = {};
    // Reads silently. The id is stored only if the read succeeds.
    if (ReadUsbId(id, 1))
        std::memcpy(usbId, id, sizeof usbId);
    ReadSpecialFunctionSupport(*this);
    return 1;
}

// Any result other than 1 marks the context disconnected. The edition and service flags are kept
// either way.
int CScannerContext::Reopen(int useSaved, int editionCode, int service) {
    edition = editionCode;
    serviceFlag = service;
    const int result = SelectScanner(this, useSaved);
    if (result != 1)
        connected = 0;
    return result;
}

// Decodes the unit configuration. A failed read returns 0 before any field changes.
int CScannerContext::ReadConfiguration() {
    uint8_t b[32] = {};
    const ScsiStatus result = ScsiReadUnitConfiguration(hostAdapterId, targetId, b);
    if (!scsi::FrameSucceeded(result, 0))
        return 0;

    preImprinter = (b[0] >> 1) & 1;
    postImprinter = b[0] & 1;
    optionUnit = (b[0] >> 5) & 1;
    // The colour option is reported by a clear bit 4, and bit 3 set means a single side.
    colorOption = (b[0] & 0x10) == 0;
    numberOfSides = (b[0] & 0x08) ? 1 : 2;
    memorySize = static_cast<uint16_t>(b[2] << 8 | b[3]);
    powerOffTimerCapability = b[24] & 1;
    standbyTimerCapability = (b[24] >> 1) & 1;
    counterSettingEnabled = (b[24] >> 2) & 1;
    configByte25Bit2 = (b[25] >> 2) & 1;
    const uint8_t code = modelCode;
    const bool frequencyModel = InSet(kDoubleFeedFrequency, code);
    // A context attached to another scanner before must not keep that scanner's flag.
    doubleFeedFrequency = frequencyModel ? (b[25] & 1) : 0;

    uint8_t spd[130] = {};
    if (IsFamilyA(code)) {
        // Only family A reads one SPD, stored as the front one. The 128 SPD bytes start at offset
        // 2 of the 130-byte reply.
        if (ReadSdramSpd(hostAdapterId, targetId, spd, 1))
            std::memcpy(frontSpd, spd + 2, 128);
    } else if (frequencyModel || InRange(code, 17, 24)) {
        if (ReadSdramSpd(hostAdapterId, targetId, spd, 1))
            std::memcpy(frontSpd, spd + 2, 128);
        std::memset(spd, 0, sizeof spd);
        // The buffer is cleared so a failed back read cannot reuse front bytes. The call with 0 is
        // stored as the back SPD.
        if (ReadSdramSpd(hostAdapterId, targetId, spd, 0))
            std::memcpy(backSpd, spd + 2, 128);
        const uint16_t total = memorySize;
        if (frequencyModel) {
            // Example: total 512 with a back size of 256 shows 256 MB front and 256 MB back.
            backMemorySize = static_cast<uint16_t>(b[16] << 8 | b[17]);
            // A back size beyond the total is the scanner's error; show no wrapped size.
            memorySize = total > backMemorySize ? static_cast<uint16_t>(total - backMemorySize) : 0;
        } else {
            // Models without a back size split the total evenly. Example: 512 shows 256 MB for
            // each side.
            memorySize = backMemorySize = static_cast<uint16_t>(total / 2);
        }
    }
    // These models always report counter setting as enabled, whatever bit 2 of byte 24 says.
    if (code == 5 || code == 6 || InRange(code, 37, 43))
        counterSettingEnabled = 1;

    // A simulated device takes its configuration from the dummy values and derives the timer flags
    // from the model code.
    if (g_bDummyDevice) {
        const DummyConfiguration d = ReadDummyConfiguration();
        preImprinter = d.imprinter1 != 0;
        postImprinter = d.imprinter2 != 0;
        optionUnit = d.flatbedConnect != 0;
        memorySize = static_cast<uint16_t>(d.memSize1);
        backMemorySize = static_cast<uint16_t>(d.memSize2);
        counterSettingEnabled = d.counterSettingEnable != 0;
        powerOffTimerCapability = InRange(code, 40, 43);
        standbyTimerCapability = code == 13 || InRange(code, 17, 23) || code == 28 || code == 29;
        if (frequencyModel)
            doubleFeedFrequency = 1;
    }
    return 1;
}

int CScannerContext::WakeUp() {
    // Model 36 gets no sleep test-mode command. The call always returns 1.
    if (modelCode != 36)
        SetTestMode(hostAdapterId, targetId, kTestSleep, 0, 0, 0, 0);
    return 1;
}

int CScannerContext::ReadUsbId(char* buffer17, int silent) {
    return ::ReadUsbId(hostAdapterId, targetId, buffer17, silent);
}

int CScannerContext::WriteUsbId(const char* text) {
    return ::WriteUsbId(hostAdapterId, targetId, text);
}

void CScannerContext::SetCompatibleModeBytes(uint8_t emulatedModelCode, uint8_t subCode) {
    compatibleEmulatedCode = emulatedModelCode;
    compatibleSubCode = subCode;
}

void CScannerContext::SetPaperDetectSize(uint8_t size) {
    paperDetectSize = size;
}
void CScannerContext::SetBuzzer(uint8_t value) {
    buzzer = value;
}

int CScannerContext::IsFlatbedUnit() const {
    return connected && modelCode == kModelFlatbedUnit;
}
int CScannerContext::HasFlatbedUnit() const {
    return IsFlatbedUnit();
}

int CScannerContext::WaitForFlatbedUnit(uint32_t milliseconds) {
    // Applies only to a connected flatbed unit on either USB interface; otherwise it returns 0 at
    // once.
    if (!connected ||
        (interfaceKind != kInterfaceStiUsb20 && interfaceKind != kInterfaceStiUsb11) ||
        modelCode != kModelFlatbedUnit)
        return 0;
    os::Sleep(milliseconds);
    // A result of 1 means the device count is not 1 after the first wait. A failed ready wait also
    // disconnects the context.
    const int result = GetDeviceCount() != 1;
    if (!WaitScannerReady(hostAdapterId, targetId, 0))
        connected = 0;
    os::Sleep(milliseconds);
    return result;
}

std::string CScannerContext::GetPaperDetectSizeText() const {
    // Size 0 shows Letter and sizes 1 and 2 show A4. Any other size shows nothing.
    if (paperDetectSize == 0)
        return "Letter";
    if (paperDetectSize == 1 || paperDetectSize == 2)
        return "A4";
    return {};
}

std::string CScannerContext::GetBuzzerText() const {
    return buzzer == 0 ? "OFF" : "ON";
}

std::string CScannerContext::GetModelText() const {
    if (!connected)
        return {};
    std::string text = productId;
    // Model 34 with the colour option gets the option text after its product id.
    if (modelCode == 34 && colorOption)
        text += ui::LoadString(kStrColorOption);
    return text;
}

std::string CScannerContext::GetTerminatorText() const {
    return connected ? EnableText(terminator) : std::string();
}
std::string CScannerContext::GetImprinterText(int post) const {
    return connected ? EnableText(post ? postImprinter : preImprinter) : std::string();
}
std::string CScannerContext::GetTerminatorTextLiteral() const {
    return connected ? EnableLiteral(terminator) : std::string();
}
std::string CScannerContext::GetImprinterTextLiteral(int post) const {
    return connected ? EnableLiteral(post ? postImprinter : preImprinter) : std::string();
}

std::string CScannerContext::GetFirmwareVersionText(int withSuffix) const {
    return connected ? VersionText(firmwareVersion, firmwareSuffix, withSuffix) : std::string();
}
std::string CScannerContext::GetIfBootVersionText(int withSuffix) const {
    return connected ? VersionText(ifBootVersion, ifBootSuffix, withSuffix) : std::string();
}
std::string CScannerContext::GetMechaVersionText(int withSuffix) const {
    return connected ? VersionText(mechaVersion, mechaSuffix, withSuffix) : std::string();
}

std::string CScannerContext::GetInterfaceText() const {
    if (!connected)
        return {};
    switch (interfaceKind) {
        case kInterfaceAspiScsi:
            return "ASPI SCSI";
        case kInterfaceStiScsi:
            return "STI SCSI";
        case kInterfaceStiUsb20:
            return "STI USB (2.0)";
        case kInterfaceStiUsb11:
            return "STI USB (1.1)";
        default:
            return {};
    }
}

namespace {
// Gives the number in decimal, or an empty string while not connected.
std::string Number(const CScannerContext& ctx, int value) {
    return ctx.connected ? os::Format("%d", value) : std::string();
}
}  // namespace

std::string CScannerContext::GetControlBoardVersionText() const {
    return Number(*this, controlBoardVersion);
}
std::string CScannerContext::GetIfBoardVersionText() const {
    return Number(*this, ifBoardVersion);
}
std::string CScannerContext::GetDriveBoardVersionText() const {
    return Number(*this, driveBoardVersion);
}
std::string CScannerContext::GetSocVersionText() const {
    return Number(*this, socVersion);
}
std::string CScannerContext::GetControlBoardTypeText() const {
    return Number(*this, controlBoardType);
}
std::string CScannerContext::GetPanelBoardTypeText() const {
    return Number(*this, panelBoardType);
}

// Only indexes 0 to 2 exist. Family B shows indexes 0 and 1 as "first-second", for example "3-1".
std::string CScannerContext::GetGateArrayVersionText(int index) const {
    if (!connected || index < 0 || index > 2)
        return {};
    if (IsFamilyB(modelCode) && index < 2)
        return os::Format("%d-%d", gateArrayVersion[index], gateArraySecond[index]);
    return os::Format("%d", gateArrayVersion[index]);
}

std::string CScannerContext::GetCcdBoardVersionText(int front) const {
    return Number(*this, front ? frontCcdBoardVersion : backCcdBoardVersion);
}

std::string CScannerContext::GetMemoryText(int index) const {
    if (!connected || (index != 0 && index != 1))
        return {};
    // Index 0 shows the front, or only, memory and index 1 the back memory. Example: 256 gives
    // "256 MB".
    return os::Format("%d MB", index == 0 ? memorySize : backMemorySize);
}

std::string CScannerContext::GetCompatibleModeText() const {
    if (!connected)
        return {};
    // The emulated code is looked up before the sub-code, and the first matching row wins. The
    // table ends at the row whose string id is 0.
    for (const uint8_t code : {compatibleEmulatedCode, compatibleSubCode}) {
        for (const CompatibleModeEntry* row = CompatibleModeTable; row->stringId != 0; ++row) {
            if (row->code == code)
                return ui::LoadString(row->stringId);
        }
    }
    return {};
}

std::string CScannerContext::GetFlatbedText() const {
    return connected ? EnableText(HasFlatbedUnit()) : std::string();
}
std::string CScannerContext::GetFlatbedTextLiteral() const {
    // Has no connected test of its own. HasFlatbedUnit is 0 while disconnected, so the disabled
    // literal is returned.
    return EnableLiteral(HasFlatbedUnit());
}
