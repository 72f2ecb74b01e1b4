/*
 * Executes CDBs against one emulated scanner's state. Execute refuses a CDB shorter than its
 * opcode group needs, passes the data phase only in the direction it belongs to, and dispatches by
 * opcode. Vendor blocks live in blocks_ under BlockKey; the counter, roller and slip blocks are
 * rebuilt on each read from counters_, cautions_ and slipCounts_, which writes and fed sheets
 * update. SET WINDOW stores a front or back window, SCAN sizes each side's byte stream and sets
 * scanning_, and then GET DATA BUFFER STATUS and READ(10) type 0 report that stream and render it
 * line by line. Test and adjustment jobs started by writes move on only when the status block is
 * read, through AdvanceJob.
 */
#include "emulator/command_set.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "emulator/bytes.h"
#include "emulator/layouts.h"

namespace emu {
namespace {

constexpr uint8_t kOpScan = 0x1B;
constexpr uint8_t kOpSetWindow = 0x24;
constexpr uint8_t kOpRead10 = 0x28;
constexpr uint8_t kOpGetDataBufferStatus = 0x34;
constexpr uint8_t kOpWriteBuffer = 0x3B;
constexpr uint8_t kOpVendorRead = 0xE0;
constexpr uint8_t kOpVendorWrite = 0xE1;
constexpr uint8_t kOpReadMemory = 0xE2;
constexpr uint8_t kOpWriteMemory = 0xE3;
constexpr uint8_t kOpImprinterData = 0xE4;
constexpr uint8_t kOpUnitRead = 0xE8;
constexpr uint8_t kOpUnitWrite = 0xE9;

// kTypeSpd is the only type whose qualifier selects a separate stored copy; see BlockKey.
constexpr uint8_t kTypeStatus = 0x01;
constexpr uint8_t kTypeText = 0x80;
constexpr uint8_t kTypeFlashRead = 0x96;
constexpr uint8_t kTypeFlashWrite = 0xA9;
constexpr uint8_t kTypeFrontLine = 0xA5;
constexpr uint8_t kTypeBackLine = 0xA6;
constexpr uint8_t kTypeShadingCorrection = 0xB1;
constexpr uint8_t kTypeSpd = 0xA3;

// Each sense is key, additional sense code and qualifier; key 0x05 is SCSI's illegal request.
constexpr Sense kSenseParameterLength{0x05, 0x1A, 0x00};
constexpr Sense kSenseInvalidParameter{0x05, 0x26, 0x00};
constexpr Sense kSenseSequence{0x05, 0x2C, 0x00};
constexpr Sense kSenseNoWindow{0x05, 0x2C, 0x02};

// A running job answers this busy byte in status byte 0 (1 and 2 mean another program
// holds the scanner, 3 that it is becoming ready).
constexpr uint8_t kBusyRunning = 4;
// Adjustments and self-ending tests report done on this status read after their start.
constexpr uint32_t kJobStatusReads = 3;
// Error code that a job leaves in status byte 4 when it needs a sheet and paperSheets_ is zero.
constexpr uint8_t kErrorNoPaper = 0x10;
// Memory is kept in pages of 65536 bytes that are created on the first write to them, so reading
// an address never written returns 0 and allocates nothing.
constexpr uint32_t kMemoryPage = 0x10000;
// WRITE BUFFER refuses any offset plus length beyond 16 MiB, which bounds each download image.
constexpr uint32_t kDownloadLimit = 0x1000000;

// Check condition with the given sense and no bytes moved.
Outcome Fail(const Sense& sense) {
    return Outcome{kStatusCheckCondition, sense, 0};
}

// Bytes 6 to 8 of a ten-byte CDB, so at most 0xFFFFFF; Execute has already checked the CDB length.
uint32_t TransferLength(std::span<const uint8_t> cdb) {
    return GetBe24(cdb, 6);
}

// The bytes a command moves: its CDB length, never more than the initiator's buffer.
size_t Moved(std::span<const uint8_t> cdb, size_t buffer) {
    return std::min<size_t>(TransferLength(cdb), buffer);
}

// Moves min(n, source.size()) bytes and reports that count, so a short block ends the data phase
// early: a 4-byte block asked for 16 bytes moves 4.
Outcome Deliver(std::span<const uint8_t> source, std::span<uint8_t> data, size_t n) {
    const size_t k = std::min(n, source.size());
    std::copy_n(source.begin(), k, data.begin());
    return Outcome{kStatusGood, std::nullopt, k};
}

// Where a block is kept. Only the memory-module block keeps one copy per qualifier (the
// front and the back board); the other qualifiers (the double-feed frequency flag of the
// adjust-value and double-feed blocks) ask for a form of the one block.
uint16_t BlockKey(uint8_t dataType, uint8_t qualifier) {
    // Data type in the high byte and, only for 0xA3, the qualifier in the low byte: (0xA3, 0x80)
    // keys 0xA380, while (0x47, 0x80) and (0x47, 0) both key 0x4700.
    return static_cast<uint16_t>(dataType << 8 | (dataType == kTypeSpd ? qualifier : 0));
}

// Models 42 and 43 get 8 MiB of flash and every other code 2 MiB; FlashRead and FlashWrite bound
// their addresses by the buffer this sizes.
uint32_t FlashSize(uint8_t code) {
    return ModelCodes{42, 43}.Has(code) ? 0x800000 : 0x200000;
}

}  // namespace

// Width counts in 1/1200 inch: width 10200 at 300 dpi gives 10200 * 300 / 1200 = 2550, and 2550 /
// 8 * 8 = 2544 pixels.
uint32_t CommandSet::Window::Pixels() const {
    // Whole bytes of 1-bit pixels, so every depth has an exact bytes-per-line.
    return width * xResolution / 1200 / 8 * 8;
}

// Same unit: length 14040 at 200 dpi gives 14040 * 200 / 1200 = 2340 lines.
uint32_t CommandSet::Window::Lines() const {
    return length * yResolution / 1200;
}

// Every default is built here once; PowerOn later clears only the job, the windows, the scan and
// the status bytes.
CommandSet::CommandSet(const ModelProfile& profile) : profile_(profile) {
    LoadDefaults();
}

// Creates the block on first use and pads it with zeros to the model's read length, never
// shrinking it; a type whose read length is 0 is created empty. Callers that index into the result
// rely on that padding.
std::vector<uint8_t>& CommandSet::Stored(uint8_t dataType, uint8_t qualifier) {
    std::vector<uint8_t>& block = blocks_[BlockKey(dataType, qualifier)];
    const uint32_t length = BlockLength(Code(), Access::Read, dataType);
    if (block.size() < length) {
        block.resize(length, 0);
    }
    return block;
}

// Order matters here: Stored first sizes each block to the model's read length, and that size then
// chooses the layout that gets filled, such as the 16- or 4-byte board block, the 18-byte
// feed-test form or the 36-byte sensor levels.
void CommandSet::LoadDefaults() {
    const uint8_t code = Code();
    counters_[0] = 12345;
    // Flatbed-unit models start with no flatbed scans counted, the others with 678.
    counters_[1] = family::kFlatbedUnit.Has(code) ? 0 : 678;
    counters_[2] = 1200;
    counters_[3] = 34000;
    counters_[4] = 5600;
    cautions_[0] = 5000;
    cautions_[1] = 200000;
    cautions_[2] = 200000;
    slipCounts_[0] = 3;
    slipCounts_[1] = 5;

    // Status and the cautions block are created zero-filled, so their first reads return bytes.
    Stored(kTypeStatus);
    Stored(0x90);
    // Firmware versions: interface boot, firmware, (24-byte form) mechanism control.
    std::vector<uint8_t>& firmware = Stored(0x83);
    std::memcpy(firmware.data(), "0105", 4);
    std::memcpy(firmware.data() + 4, "0230", 4);
    // Only the 24-byte layout holds the third version, at bytes 12 to 15.
    if (firmware.size() == 24) {
        std::memcpy(firmware.data() + 12, "0110", 4);
    }
    // Board versions: one pattern that every family's layout reads sensibly.
    std::vector<uint8_t>& boards = Stored(0x81);
    // A 16-byte layout gets the long pattern; any other size gets the four-byte one in its first
    // bytes.
    if (boards.size() == 16) {
        const uint8_t pattern[16] = {1, 0, 3, 2, 1, 1, 1, 0x21, 0x11, 2, 0x12, 3, 'A', 'B', 'C', 1};
        std::copy_n(pattern, 16, boards.begin());
    } else {
        const uint8_t pattern[4] = {1, 3, 0x50, 'A'};
        std::copy_n(pattern, 4, boards.begin());
    }
    std::vector<uint8_t>& compatible = Stored(0xA2);
    // Byte 0 takes the profile's sub code. Byte 1 starts at 0 and changes only through the 0xA2
    // write, which writes nothing but that byte.
    compatible[0] = profile_.subCode;
    compatible[1] = 0;
    // Only the sixteen characters are copied, not the string's terminating NUL.
    const char usbId[] = "0123456789ABCDEF";
    std::copy_n(usbId, 16, Stored(0x92).begin());
    // Each board is filled on its own: byte i is i * 7 plus the qualifier, modulo 256, so byte 5
    // reads 35 on the front board and 0xA3 (35 + 0x80) on the back one; bytes 0 and 1 stay 0.
    for (uint8_t qualifier : {uint8_t{0}, uint8_t{0x80}}) {
        std::vector<uint8_t>& spd = Stored(kTypeSpd, qualifier);
        for (size_t i = 2; i < spd.size(); ++i) {
            spd[i] = static_cast<uint8_t>(i * 7 + qualifier);
        }
        spd[2] = 0x80;  // bytes used by the module
        spd[3] = 0x08;  // size of the device
        spd[4] = 0x04;  // SDRAM
    }
    // The same routine serves EEPROM action 0x01, so a fresh store and one after that action hold
    // the same settings.
    LoadSettingDefaults();

    std::vector<uint8_t>& levels = Stored(0x43);
    const uint8_t levelBytes[8] = {0x80, 0x80, 0x70, 0x70, 0x80, 0x80, 0x10, 0x10};
    std::copy_n(levelBytes, 8, levels.begin());
    std::vector<uint8_t>& responses = Stored(0x49);
    // Every layout has the first word; the other two are written only into a block of six bytes or
    // more.
    PutBe16(responses, 0, 0x0300);
    if (responses.size() >= 6) {
        PutBe16(responses, 2, 0x0310);
        PutBe16(responses, 4, 0x02F0);
    }
    std::vector<uint8_t>& settings = Stored(0x41);
    // Only the 18-byte layout counts as the long form, which changes bytes 4 and 6 and adds byte
    // 16.
    const bool longForm = settings.size() == 18;
    settings[1] = 1;  // feed test
    PutBe16(settings, 2, 200);
    settings[4] = longForm ? 24 : 1;
    settings[6] = longForm ? 4 : 7;  // A4, Letter
    settings[7] = 1;
    settings[8] = 1;
    settings[10] = 1;  // both sides
    settings[13] = 10;
    PutBe16(settings, 14, 100);
    if (longForm) {
        settings[16] = 17;
    }
    Stored(0x30);
    Stored(0x32);
    // The key-status block is created only when the model's layout lists one, so the other models
    // keep no entry for 0x51.
    if (BlockLength(code, Access::Read, 0x51) != 0) {
        Stored(0x51);
    }
    std::vector<uint8_t>& sensors = Stored(0x33);
    // The 36-byte layout gets two runs of eight single-byte levels, at bytes 0 and 18. Any other
    // layout gets six words: 0x0200 to 0x0202, then 0x0103 to 0x0105.
    if (sensors.size() == 36) {
        for (size_t k = 0; k < 8; ++k) {
            sensors[k] = static_cast<uint8_t>(0x80 + k);
            sensors[18 + k] = static_cast<uint8_t>(0x10 + k);
        }
    } else {
        for (size_t k = 0; k < 6; ++k) {
            PutBe16(sensors, 2 * k, static_cast<uint32_t>(k < 3 ? 0x0200 + k : 0x0100 + k));
        }
    }
    std::vector<uint8_t>& peaks = Stored(0x46);
    for (size_t k = 0; k < 8; ++k) {
        // Eight words: 0x0E00, 0x0E10, 0x0E20 and 0x0E30, then 0x44 to 0x47.
        PutBe16(peaks, 2 * k, static_cast<uint32_t>(k < 4 ? 0x0E00 + 0x10 * k : 0x40 + k));
    }
    PutBe16(Stored(0x4B), 0, 300);
    std::vector<uint8_t>& bent = Stored(0x4C);
    const uint8_t bentBytes[8] = {158, 154, 153, 157, 156, 155, 0, 0};  // R3 R2 R1 L3 L2 L1
    std::copy_n(bentBytes, 8, bent.begin());
    std::vector<uint8_t>& position = Stored(0xAF);
    PutBe16(position, 0, 100);
    PutBe16(position, 2, 200);
    PutBe16(position, 4, 300);
    PutBe16(Stored(0x9B), 0, 120);

    // Unit configuration (READ(10) 0x93).
    configuration_.assign(32, 0);
    // Bit 3 of byte 0 marks a one-sided unit; Scan reads it and then never builds a back side.
    if (family::kFlatbedUnit.Has(code)) {
        configuration_[0] = 0x08;  // one side
    }
    const bool splitMemory = family::kFrequency.Has(code);
    // Memory words: 128 at bytes 2-3 plus 64 at bytes 16-17 for the frequency family, otherwise 64
    // alone.
    PutBe16(configuration_, 2, splitMemory ? 128 : 64);
    if (splitMemory) {
        PutBe16(configuration_, 16, 64);
    }
    // Byte 24 gets bit 0 for codes 40 to 43, bit 1 for 13, 28, 29 and the codes in
    // ModelCodes::Range(17, 23), and bit 2 for every model.
    configuration_[24] = static_cast<uint8_t>(
        (ModelCodes{40, 41, 42, 43}.Has(code) ? 0x01 : 0) |
        ((ModelCodes{13, 28, 29} | ModelCodes::Range(17, 23)).Has(code) ? 0x02 : 0) | 0x04);
    configuration_[25] = family::kFrequency.Has(code) ? 0x01 : 0;

    // Only flatbed-unit models get unit blocks, and ReadUnitBlock turns the other models away
    // before it looks at them; the sleep block starts with 15 in byte 1.
    if (family::kFlatbedUnit.Has(code)) {
        unitBlocks_[0].assign(12, 0);
        unitBlocks_[1] = {0, 15};
        unitBlocks_[5].assign(8, 0);
        unitBlocks_[6].assign(8, 0);
    }
    // Flash comes last and is sized by FlashSize for the model code.
    LoadFlash();
}

// Resets the user settings in place. The assignments below set exact sizes, such as two bytes for
// 0x8A and 0xA1, and a later Stored call pads them back up to the read length.
void CommandSet::LoadSettingDefaults() {
    std::vector<uint8_t>& sleep = Stored(0x9E);
    sleep = {0, 15, 0, 0};
    Stored(0x8A) = {1, 0};  // A4
    Stored(0xA1) = {1, 0};  // buzzer on
    Stored(0xA4) = {0, 0};  // factory shading
    std::vector<uint8_t>& speed = Stored(0xA7);
    std::fill(speed.begin(), speed.end(), 0);
    speed[1] = 1;
    if (BlockLength(Code(), Access::Read, 0xAA) != 0) {
        std::vector<uint8_t>& special = Stored(0xAA);
        std::fill(special.begin(), special.end(), 0);
        // Only the 4-byte layout carries the mask, in byte 3.
        if (special.size() == 4) {
            special[3] = 0x3F;  // supported-function mask
        }
    }
    std::vector<uint8_t>& doubleFeed = Stored(0x47);
    // Every byte starts at 0x80. The 2-byte form then clears byte 1; a longer form sets byte 3 (2
    // for the frequency family, else 0) and clears byte 4 onward.
    std::fill(doubleFeed.begin(), doubleFeed.end(), 0x80);
    if (doubleFeed.size() == 2) {
        doubleFeed[1] = 0;
    } else {
        doubleFeed[3] = family::kFrequency.Has(Code()) ? 2 : 0;
        std::fill(doubleFeed.begin() + 4, doubleFeed.end(), 0);
    }
    // Only byte 1 of the compatible-mode block resets; byte 0, the sub code, is kept.
    Stored(0xA2)[1] = 0;
}

// Flash starts erased to 0xFF; a region of size bytes at a model-dependent address then gets
// shading words in its first half.
void CommandSet::LoadFlash() {
    const uint8_t code = Code();
    flash_.assign(FlashSize(code), 0xFF);
    uint32_t address = 0x0C0000;
    uint32_t size = 0x40000;
    if (ModelCodes{42, 43}.Has(code)) {
        address = 0x740000;
        size = 0xC0000;
    } else if (family::kB.Has(code)) {
        address = 0x180000;
    } else if (ModelCodes{40, 41}.Has(code)) {
        address = 0x1B0000;
    }
    // The factory half holds shading words around mid-scale; the user half is erased.
    for (uint32_t at = 0; at + 1 < size / 2; at += 2) {
        PutBe16(std::span<uint8_t>(flash_), address + at, 0x0200 + (at / 2) % 64);
    }
}

// Clears the job, sleep, the scan and both windows, and zeroes the status block; the other blocks,
// counters, flash, memory and downloads stay as they were.
void CommandSet::PowerOn() {
    job_ = Job{};
    sleeping_ = false;
    scanning_ = false;
    front_.reset();
    back_.reset();
    std::vector<uint8_t>& status = Stored(kTypeStatus);
    std::fill(status.begin(), status.end(), 0);
}

// Returns a copy and creates nothing, unlike Stored, so a key never stored gives an empty vector.
// Live counts are written over the stored bytes of 0x86, 0x9C and 0x4A, so a read shows every fed
// sheet without any store step. Type 0x80 returns the last text reply.
std::vector<uint8_t> CommandSet::Block(uint8_t dataType, uint8_t qualifier) const {
    if (dataType == kTypeText) {
        return textReply_;
    }
    auto it = blocks_.find(BlockKey(dataType, qualifier));
    if (it == blocks_.end()) {
        return {};
    }
    std::vector<uint8_t> bytes = it->second;
    // The system count goes to bytes 0-3, and the flatbed count to 16-19 only in a block of 20
    // bytes or more.
    if (dataType == 0x86) {
        PutBe32(bytes, 0, counters_[0]);
        if (bytes.size() >= 20) {
            PutBe32(bytes, 16, counters_[1]);
        }
    } else if (dataType == 0x9C) {
        PutBe32(bytes, 0, counters_[2]);
        PutBe32(bytes, 4, counters_[3]);
        PutBe32(bytes, 8, cautions_[0]);
        PutBe32(bytes, 12, cautions_[1]);
        if (bytes.size() >= 24) {
            PutBe32(bytes, 16, counters_[4]);
            PutBe32(bytes, 20, cautions_[2]);
        }
    } else if (dataType == 0x4A) {
        bytes[0] = slipCounts_[0];
        bytes[1] = slipCounts_[1];
    }
    return bytes;
}

// The bytes are stored as given, with no padding to the layout. The counters change first, and
// only for the fields that fit, so a 2-byte 0x86 block sets no counter but is still stored.
void CommandSet::SetBlock(uint8_t dataType, uint8_t qualifier, std::vector<uint8_t> bytes) {
    // A read of data type 0x80 returns the reply to the last text command.
    if (dataType == kTypeText) {
        textReply_ = std::move(bytes);
        return;
    }
    // Counter blocks are views of the counters: setting one sets the counters.
    if (dataType == 0x86 && bytes.size() >= 4) {
        counters_[0] = GetBe32(bytes, 0);
        if (bytes.size() >= 20) {
            counters_[1] = GetBe32(bytes, 16);
        }
    } else if (dataType == 0x9C && bytes.size() >= 16) {
        counters_[2] = GetBe32(bytes, 0);
        counters_[3] = GetBe32(bytes, 4);
        cautions_[0] = GetBe32(bytes, 8);
        cautions_[1] = GetBe32(bytes, 12);
        if (bytes.size() >= 24) {
            counters_[4] = GetBe32(bytes, 16);
            cautions_[2] = GetBe32(bytes, 20);
        }
    } else if (dataType == 0x4A && bytes.size() >= 2) {
        slipCounts_[0] = bytes[0];
        slipCounts_[1] = bytes[1];
    }
    blocks_[BlockKey(dataType, qualifier)] = std::move(bytes);
}

std::vector<uint8_t> CommandSet::UnitBlock(uint8_t dataType) const {
    auto it = unitBlocks_.find(dataType);
    return it == unitBlocks_.end() ? std::vector<uint8_t>{} : it->second;
}

void CommandSet::SetUnitBlock(uint8_t dataType, std::vector<uint8_t> bytes) {
    unitBlocks_[dataType] = std::move(bytes);
}

// Looks up pages by address / 65536 alone. MemoryAccess puts its space flag at bit 32 of the key,
// so this sees only the space whose flag is 0; bytes never written read 0.
std::vector<uint8_t> CommandSet::MemoryAt(uint32_t address, size_t length) const {
    std::vector<uint8_t> bytes(length, 0);
    for (size_t i = 0; i < length; ++i) {
        const uint64_t at = uint64_t{address} + i;
        auto it = memoryPages_.find(at / kMemoryPage);
        if (it != memoryPages_.end()) {
            bytes[i] = it->second[at % kMemoryPage];
        }
    }
    return bytes;
}

std::vector<uint8_t> CommandSet::Download(uint8_t bufferId) const {
    auto it = downloads_.find(bufferId);
    return it == downloads_.end() ? std::vector<uint8_t>{} : it->second;
}

Outcome CommandSet::Execute(std::span<const uint8_t> cdb, DataDirection direction,
                            std::span<uint8_t> data) {
    const uint8_t opcode = cdb[0];
    // The opcode group sets the CDB size. A short CDB fails before any field is read, which lets
    // the handlers index up to byte 9 without their own check.
    const bool tenByte = opcode >= 0x20;
    if (tenByte && cdb.size() < 10) {
        return Fail(kSenseInvalidField);
    }
    if (!tenByte && cdb.size() < 6) {
        return Fail(kSenseInvalidField);
    }
    // A data phase in the wrong direction moves nothing.
    auto in = [&]() { return direction == DataDirection::In ? data : std::span<uint8_t>(); };
    auto out = [&]() {
        return direction == DataDirection::Out ? std::span<const uint8_t>(data)
                                               : std::span<const uint8_t>();
    };
    switch (opcode) {
        case kOpVendorRead:
            return ReadBlock(cdb, in());
        case kOpVendorWrite:
            return WriteBlock(cdb, out());
        case kOpUnitRead:
            return ReadUnitBlock(cdb, in());
        case kOpUnitWrite:
            return WriteUnitBlock(cdb, out());
        case kOpRead10:
            return Read10(cdb, in());
        case kOpReadMemory:
            return MemoryAccess(cdb, DataDirection::In, in());
        case kOpWriteMemory:
            // MemoryAccess takes a mutable buffer for both directions; in this direction it only
            // reads from it.
            return MemoryAccess(cdb, DataDirection::Out,
                                direction == DataDirection::Out ? data : std::span<uint8_t>());
        case kOpSetWindow:
            return SetWindow(cdb, out());
        case kOpScan:
            return Scan();
        case kOpGetDataBufferStatus:
            return GetDataBufferStatus(cdb, in());
        case kOpWriteBuffer:
            return WriteBuffer(cdb, out());
        case kOpImprinterData:
            // Imprinter data count as moved but are not kept.
            return Outcome{kStatusGood, std::nullopt, Moved(cdb, out().size())};
        default:
            return Fail(kSenseInvalidOpcode);
    }
}

// Flash, reference-line and text reads are handled before the layout check, so they answer
// whatever the model's layout lists.
Outcome CommandSet::ReadBlock(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const uint8_t type = cdb[2];
    const size_t n = Moved(cdb, data.size());
    switch (type) {
        case kTypeFlashRead:
            return FlashRead(cdb, data);
        case kTypeFrontLine:
        case kTypeBackLine:
            return ReadLine(cdb, data);
        case kTypeText:
            return Deliver(textReply_, data, n);
        default:
            break;
    }
    if (BlockLength(Code(), Access::Read, type) == 0) {
        return Fail(kSenseInvalidField);
    }
    // Each status read moves any running job on before its bytes are copied, so the read that ends
    // a job already shows the result.
    if (type == kTypeStatus) {
        AdvanceJob();
    }
    const uint8_t qualifier = cdb[3];
    // Only the front (0) and back (0x80) copies of the SPD block exist.
    if (type == kTypeSpd && qualifier != 0 && qualifier != 0x80) {
        return Fail(kSenseInvalidField);
    }
    // Makes sure the block exists at its read length before Block copies it, since Block creates
    // nothing.
    Stored(type, qualifier);
    return Deliver(Block(type, qualifier), data, n);
}

Outcome CommandSet::WriteBlock(std::span<const uint8_t> cdb, std::span<const uint8_t> data) {
    const uint8_t type = cdb[2];
    const size_t n = Moved(cdb, data.size());
    switch (type) {
        case kTypeFlashWrite:
            return FlashWrite(cdb, data);
        case kTypeShadingCorrection:
            return WriteParameter(cdb);
        case kTypeText:
            return TextCommand(data.first(n));
        default:
            break;
    }
    const uint32_t length = BlockLength(Code(), Access::Write, type);
    if (length == 0) {
        return Fail(kSenseInvalidField);
    }
    // n is trimmed to the data phase and must be 1 to the write length: a longer transfer is a
    // parameter-length error and an empty one an invalid field.
    if (n > length) {
        return Fail(kSenseParameterLength);
    }
    if (n == 0) {
        return Fail(kSenseInvalidField);
    }
    const std::span<const uint8_t> bytes = data.first(n);
    Outcome done{kStatusGood, std::nullopt, n};
    // Reads a word only when all four of its bytes were sent, otherwise 0: a 6-byte caution write
    // sets cautions_[0] from bytes 0-3 and cautions_[1] to 0.
    auto word = [&](size_t at) { return at + 4 <= n ? GetBe32(bytes, at) : 0u; };
    switch (type) {
        case 0x45:
            return n < 2 ? Fail(kSenseParameterLength) : TestMode(bytes);
        case 0x40:
            return n < 2 ? Fail(kSenseParameterLength) : Adjustment(bytes);
        case 0x8A:
            return n < 2 ? Fail(kSenseParameterLength) : EepromCommand(bytes);
        case 0x9D:  // roller cautions
            cautions_[0] = word(0);
            cautions_[1] = word(4);
            // The paper-feed caution keeps its value unless 12 bytes came.
            if (n >= 12) {
                cautions_[2] = word(8);
            }
            return done;
        case 0x91:  // reset roller counters by mask
            if ((bytes[0] & 0x80) != 0) {
                counters_[2] = 0;
            }
            if ((bytes[0] & 0x40) != 0) {
                counters_[3] = 0;
            }
            if ((bytes[0] & 0x20) != 0) {
                counters_[4] = 0;
            }
            return done;
        case 0x8C:  // counters
            // All five counters need 20 bytes, read in the order of counters_.
            if (n < 20) {
                return Fail(kSenseParameterLength);
            }
            for (size_t i = 0; i < 5; ++i) {
                counters_[i] = word(4 * i);
            }
            return done;
        case 0x4A:  // reset slip counters
            if ((bytes[0] & 0x01) != 0) {
                slipCounts_[0] = 0;
            }
            if ((bytes[0] & 0x02) != 0) {
                slipCounts_[1] = 0;
            }
            return done;
        case 0xA2:  // compatible mode: only the emulated-model code changes
            if (n < 2) {
                return Fail(kSenseParameterLength);
            }
            Stored(0xA2)[1] = bytes[1];
            return done;
        case 0xA0:  // imprinter cleaning runs on its own
            return done;
        case 0x42: {
            // The start byte only asks the next feed test to run; it is not stored.
            std::vector<uint8_t>& settings = Stored(0x41);
            // The bytes sent overwrite the start of the 0x41 block, which Stored sized to its read
            // length; later bytes keep their values.
            std::copy(bytes.begin(), bytes.end(), settings.begin());
            settings[0] = 0;
            return done;
        }
        default: {
            // Any other write lands at qualifier 0 of its read type's block, which grows to n if
            // needed; bytes past n stay as they were.
            const uint8_t readType = ReadTypeOfWrite(type);
            std::vector<uint8_t>& block = blocks_[BlockKey(readType, 0)];
            if (block.size() < n) {
                block.resize(n, 0);
            }
            std::copy(bytes.begin(), bytes.end(), block.begin());
            return done;
        }
    }
}

Outcome CommandSet::ReadUnitBlock(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    // Models without the flatbed unit answer the unit opcodes as unknown opcodes.
    if (!family::kFlatbedUnit.Has(Code())) {
        return Fail(kSenseInvalidOpcode);
    }
    const uint8_t type = cdb[2];
    if (UnitBlockLength(Code(), Access::Read, type) == 0) {
        return Fail(kSenseInvalidField);
    }
    // The layout check comes first, but unitBlocks_[type] still creates an empty entry for a block
    // never set, and Deliver then moves nothing.
    return Deliver(unitBlocks_[type], data, Moved(cdb, data.size()));
}

Outcome CommandSet::WriteUnitBlock(std::span<const uint8_t> cdb, std::span<const uint8_t> data) {
    if (!family::kFlatbedUnit.Has(Code())) {
        return Fail(kSenseInvalidOpcode);
    }
    const uint8_t type = cdb[2];
    const uint32_t length = UnitBlockLength(Code(), Access::Write, type);
    const size_t n = Moved(cdb, data.size());
    if (length == 0) {
        return Fail(kSenseInvalidField);
    }
    // Unit writes must move exactly the layout length.
    if (n != length) {
        return Fail(kSenseParameterLength);
    }
    switch (type) {
        case 2:  // sleep time
            // Replaces the whole sleep-time read block with {0, byte 1}.
            unitBlocks_[1] = {0, data[1]};
            break;
        case 3: {  // carriage test mode
            std::vector<uint8_t>& status = unitBlocks_[0];
            // With bit 7 set, the carriage test starts: status byte 0 becomes 4 and a FlatbedTest
            // job keeps bits 0-6 as its code. With bit 7 clear, it stops and the job goes idle.
            // AdvanceJob never ends a FlatbedTest, so only this write does.
            status[0] = (data[0] & 0x80) != 0 ? kBusyRunning : 0;
            job_ =
                (data[0] & 0x80) != 0 ? Job{JobKind::FlatbedTest, uint8_t(data[0] & 0x7F)} : Job{};
            break;
        }
        case 7:  // LED state
            unitBlocks_[6].assign(data.begin(), data.begin() + 8);
            break;
        default:
            break;
    }
    return Outcome{kStatusGood, std::nullopt, n};
}

Outcome CommandSet::Read10(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const size_t n = Moved(cdb, data.size());
    switch (cdb[2]) {
        case 0x93:
            return Deliver(configuration_, data, n);
        case 0x80: {
            // Image size: pixels per line, then the number of lines.
            const std::optional<Window>& window = (cdb[5] & 0x80) != 0 ? back_ : front_;
            if (!window) {
                return Fail(kSenseNoWindow);
            }
            // A 16-byte reply in which only the first eight bytes carry values.
            std::vector<uint8_t> reply(16, 0);
            PutBe32(reply, 0, window->Pixels());
            PutBe32(reply, 4, window->Lines());
            return Deliver(reply, data, n);
        }
        case 0x00:
            return ReadImage(cdb, data);
        default:
            return Fail(kSenseInvalidField);
    }
}

// Draws the back window only when back is asked and one is set, otherwise front_. ReadImage runs
// only while scanning_ is set, and Scan sets it only when a front window exists.
void CommandSet::RenderLine(bool back, uint32_t line, std::span<uint8_t> out) const {
    const Window& w = back && back_ ? *back_ : *front_;
    const uint32_t pixels = w.Pixels();
    const uint32_t lines = w.Lines();
    // Distances in 0.1 mm of this pixel and line from the window's corner.
    auto columnTenths = [&](uint32_t x) { return x * 254 / w.xResolution; };
    const uint32_t rowTenths = line * 254 / w.yResolution;
    const uint32_t widthTenths = columnTenths(pixels);
    const uint32_t lengthTenths = lines * 254 / w.yResolution;
    std::fill(out.begin(), out.end(), 0);
    if (w.bits == 1) {
        // The position chart: a black band across the sheet 10 mm from its leading edge
        // and one along it 10 mm from its left edge, each 3 mm wide.
        const bool rowBand = rowTenths >= 100 && rowTenths < 130;
        for (uint32_t x = 0; x < pixels; ++x) {
            const uint32_t c = columnTenths(x);
            if (rowBand || (c >= 100 && c < 130)) {
                // Eight pixels to a byte, with the leftmost in bit 7.
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        return;
    }
    // A white sheet on the dark background, 4 mm in from each side, 2 mm from each end.
    const bool rowOnPaper = rowTenths >= 20 && rowTenths + 20 < lengthTenths;
    for (uint32_t x = 0; x < pixels; ++x) {
        const uint32_t c = columnTenths(x);
        const bool onPaper = rowOnPaper && c >= 40 && c + 40 < widthTenths;
        const uint8_t level =
            onPaper ? static_cast<uint8_t>(228 + (x * 7) % 11 - (back ? 4 : 0)) : uint8_t{18};
        switch (w.bits) {
            case 4:
                // Two pixels to a byte, the even one in the high nibble, each keeping the top four
                // bits of its level.
                out[x / 2] |= static_cast<uint8_t>((level >> 4) << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                out[x] = level;
                break;
            default:  // 24 bits, blue green red
                out[3 * x] = level;
                out[3 * x + 1] = level;
                out[3 * x + 2] = static_cast<uint8_t>(level - 2);
                break;
        }
    }
}

// Serves a side's stream from side.read onward. Each line it needs is rendered and the slice from
// offset is copied out, and side.read then advances by the bytes moved.
Outcome CommandSet::ReadImage(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (!scanning_) {
        return Fail(kSenseSequence);
    }
    const size_t n = Moved(cdb, data.size());
    const bool backSide = (cdb[5] & 0x80) != 0;
    Side& side = sides_[backSide ? 1 : 0];
    size_t k = 0;
    if (side.present) {
        // Both sides use the front window's bytes per line, as Scan sized each stream.
        const uint32_t bpl = front_->BytesPerLine();
        k = static_cast<size_t>(std::min<uint64_t>(n, side.size - side.read));
        std::vector<uint8_t> line(bpl);
        size_t done = 0;
        while (done < k) {
            const uint64_t at = side.read + done;
            uint32_t index = static_cast<uint32_t>(at / bpl);
            const size_t offset = static_cast<size_t>(at % bpl);
            bool back = backSide;
            if (interleaved_) {
                back = index % 2 == 1;
                index /= 2;
            }
            RenderLine(back, index, line);
            const size_t chunk = std::min(k - done, bpl - offset);
            std::copy_n(line.begin() + offset, chunk, data.begin() + done);
            done += chunk;
        }
        side.read += k;
    }
    // GOOD while bytes remain; the read that empties the side, and any read of a side with no
    // stream, ends in check condition.
    if (side.present && side.read < side.size) {
        return Outcome{kStatusGood, std::nullopt, k};
    }
    // The side has ended: no sense key, end of medium, the residue in the information.
    Sense sense;
    sense.eom = true;
    // Asking for 1000 bytes with 600 left moves 600, sets ILI and puts 400 in the information
    // field.
    sense.ili = k < n;
    sense.information = static_cast<uint32_t>(n - k);
    return Outcome{kStatusCheckCondition, sense, k};
}

// Bit 0 of CDB byte 1 picks one of two address spaces, kept apart at bit 32 of the page key; bytes
// 2-5 hold the address. Writes create zero-filled pages; reads of pages never created return 0.
Outcome CommandSet::MemoryAccess(std::span<const uint8_t> cdb, DataDirection direction,
                                 std::span<uint8_t> data) {
    const uint64_t flag = cdb[1] & 1;
    const uint32_t address = GetBe32(cdb, 2);
    const size_t n = Moved(cdb, data.size());
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = uint64_t{address} + i;
        // Address 0x0001FFFF with the flag set gives page key 0x100000001 and byte 0xFFFF within
        // that page.
        const uint64_t key = flag << 32 | at / kMemoryPage;
        if (direction == DataDirection::In) {
            auto it = memoryPages_.find(key);
            data[i] = it == memoryPages_.end() ? 0 : it->second[at % kMemoryPage];
        } else {
            std::vector<uint8_t>& page = memoryPages_[key];
            page.resize(kMemoryPage, 0);
            page[at % kMemoryPage] = data[i];
        }
    }
    return Outcome{kStatusGood, std::nullopt, n};
}

// The whole range from the address in CDB bytes 3-5 must fit inside flash or nothing moves; the
// sum is taken in 64 bits so it cannot wrap.
Outcome CommandSet::FlashRead(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const uint32_t address = GetBe24(cdb, 3);
    const size_t n = Moved(cdb, data.size());
    if (uint64_t{address} + n > flash_.size()) {
        return Fail(kSenseInvalidField);
    }
    std::copy_n(flash_.begin() + address, n, data.begin());
    return Outcome{kStatusGood, std::nullopt, n};
}

// Same bounds as FlashRead; the bytes land directly in the flash image.
Outcome CommandSet::FlashWrite(std::span<const uint8_t> cdb, std::span<const uint8_t> data) {
    const uint32_t address = GetBe24(cdb, 3);
    const size_t n = Moved(cdb, data.size());
    if (uint64_t{address} + n > flash_.size()) {
        return Fail(kSenseInvalidField);
    }
    std::copy_n(data.begin(), n, flash_.begin() + address);
    return Outcome{kStatusGood, std::nullopt, n};
}

// Builds a reference line. The high nibble of CDB byte 4 is the channel, and each step adds 0x100
// to the base level (0x7000 front, 0x6C00 back).
Outcome CommandSet::ReadLine(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const bool back = cdb[2] == kTypeBackLine;
    const uint8_t qualifier = cdb[4];
    const size_t n = Moved(cdb, data.size());
    // Reference lines of 20000 bytes carry 16-bit samples, the others 8-bit ones.
    const bool wide = TransferLength(cdb) > 10000;
    const size_t samples = wide ? n / 2 : n;
    const uint32_t channel = qualifier >> 4;  // channel and sub-channel
    for (size_t i = 0; i < samples; ++i) {
        // A flat level that falls off over the last 300 samples at each end.
        constexpr size_t kSamples = 10000;
        // edge is the distance to the nearer end of a 10000-sample line; samples past 10000 get
        // edge 0.
        const size_t edge = i < kSamples ? std::min(i, kSamples - 1 - i) : 0;
        uint32_t level = (back ? 0x6C00 : 0x7000) + channel * 0x100;
        if (edge < 300) {
            // Below 300 the level scales by (edge + 100) / 400, so the first front sample of
            // channel 0 is 0x7000 * 100 / 400 = 0x1C00, and 0x1C in 8-bit form.
            level = level * static_cast<uint32_t>(edge + 100) / 400;
        }
        if (wide) {
            PutBe16(data, 2 * i, level);
        } else {
            data[i] = static_cast<uint8_t>(level >> 8);
        }
    }
    return Outcome{kStatusGood, std::nullopt, n};
}

// Any SET WINDOW ends the scan in progress, and one with zero length clears both windows.
Outcome CommandSet::SetWindow(std::span<const uint8_t> cdb, std::span<const uint8_t> data) {
    const uint32_t length = TransferLength(cdb);
    scanning_ = false;
    if (length == 0) {
        front_.reset();
        back_.reset();
        return Outcome{};
    }
    const size_t n = Moved(cdb, data.size());
    // An 8-byte header, whose bytes 6-7 give the descriptor length, then a descriptor of at least
    // 64 bytes.
    if (n < 8 + 64 || GetBe16(data, 6) < 64) {
        return Fail(kSenseParameterLength);
    }
    const std::span<const uint8_t> d = data.subspan(8);
    Window w;
    // Descriptor fields: window id at byte 0, resolutions at 2 and 4, width at 14 and length at
    // 18, and bits per pixel at 26.
    w.xResolution = GetBe16(d, 2);
    w.yResolution = GetBe16(d, 4);
    w.width = GetBe32(d, 14);
    w.length = GetBe32(d, 18);
    w.bits = d[26];
    const bool bitsValid = w.bits == 1 || w.bits == 4 || w.bits == 8 || w.bits == 24;
    if ((d[0] != 0 && d[0] != 0x80) || !bitsValid || w.xResolution < 50 || w.xResolution > 1200 ||
        w.yResolution < 25 || w.yResolution > 1200 || w.width == 0 || w.width > 20400 ||
        w.length == 0 || w.length > 43200 || w.Pixels() == 0 || w.Lines() == 0) {
        return Fail(kSenseInvalidParameter);
    }
    // A front window drops any earlier back window, so the back window has to be set after the
    // front one.
    if (d[0] == 0) {
        front_ = w;
        back_.reset();
    } else {
        back_ = w;
    }
    return Outcome{};
}

// paperSheets_ stops at 0 but the counters still count the sheet; callers check for paper first.
void CommandSet::FeedSheet() {
    if (paperSheets_ > 0) {
        --paperSheets_;
    }
    ++counters_[0];
    ++counters_[2];
    ++counters_[3];
    ++counters_[4];
}

Outcome CommandSet::Scan() {
    if (!front_) {
        return Fail(kSenseNoWindow);
    }
    const bool flatbed = family::kFlatbedUnit.Has(Code());
    if (flatbed) {
        // Flatbed models count a flatbed scan and need no sheet.
        ++counters_[1];
    } else {
        if (paperSheets_ == 0) {
            return Fail(kSenseNoPaper);
        }
        FeedSheet();
    }
    const bool twoSided = (configuration_[0] & 0x08) == 0;
    const uint64_t sideBytes = uint64_t{front_->BytesPerLine()} * front_->Lines();
    // Line-pair models with a back window on a two-sided unit send both sides in one front stream
    // twice the size. Otherwise the back side gets its own stream. Each side is BytesPerLine times
    // Lines of the front window.
    interleaved_ = family::kLinePair.Has(Code()) && back_.has_value() && twoSided;
    sides_[0] = Side{true, interleaved_ ? 2 * sideBytes : sideBytes, 0};
    sides_[1] = Side{back_.has_value() && twoSided && !interleaved_, sideBytes, 0};
    scanning_ = true;
    pollsBeforeData_ = 1;  // the first poll finds the scanner still warming up
    return Outcome{};
}

// The first poll after Scan reports nothing filled; later polls report every unread byte of the
// sides present, capped at 0xFFFFFF.
Outcome CommandSet::GetDataBufferStatus(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (!scanning_) {
        return Fail(kSenseSequence);
    }
    uint64_t filled = 0;
    if (pollsBeforeData_ > 0) {
        --pollsBeforeData_;
    } else {
        for (const Side& side : sides_) {
            if (side.present) {
                filled += side.size - side.read;
            }
        }
    }
    std::vector<uint8_t> reply(12, 0);
    // The reply puts 9 at bytes 0-2, 0x100000 at 6-8 and the filled count at 9-11; the allocation
    // length is CDB byte 8 alone.
    PutBe24(reply, 0, 9);
    PutBe24(reply, 6, 0x100000);
    PutBe24(reply, 9, static_cast<uint32_t>(std::min<uint64_t>(filled, 0xFFFFFF)));
    return Deliver(reply, data, std::min<size_t>(cdb[8], data.size()));
}

// Only mode 5 in bits 0-4 of CDB byte 1 is accepted. Byte 2 names the buffer and bytes 3-5 give
// the offset; each image grows to the highest byte written, with gaps left zero.
Outcome CommandSet::WriteBuffer(std::span<const uint8_t> cdb, std::span<const uint8_t> data) {
    if ((cdb[1] & 0x1F) != 5) {
        return Fail(kSenseInvalidField);
    }
    const uint32_t offset = GetBe24(cdb, 3);
    const size_t n = Moved(cdb, data.size());
    if (uint64_t{offset} + n > kDownloadLimit) {
        return Fail(kSenseInvalidField);
    }
    std::vector<uint8_t>& image = downloads_[cdb[2]];
    if (image.size() < offset + n) {
        image.resize(offset + n, 0);
    }
    std::copy_n(data.begin(), n, image.begin() + offset);
    return Outcome{kStatusGood, std::nullopt, n};
}

Outcome CommandSet::WriteParameter(std::span<const uint8_t> cdb) {
    // Only bit 0 of CDB bytes 3-5, that is bit 0 of byte 5, counts.
    shadingCorrection_ = (GetBe24(cdb, 3) & 1) != 0;
    return Outcome{};
}

// Idles the job and leaves its result in status: byte 0 cleared, the error code in byte 4 with
// bytes 5-7 zero, and statusWord at bytes 8-11.
void CommandSet::EndJob(uint8_t errorCode, uint32_t statusWord) {
    job_ = Job{};
    std::vector<uint8_t>& status = Stored(kTypeStatus);
    status[0] = 0;
    std::fill(status.begin() + 4, status.begin() + 8, 0);
    status[4] = errorCode;
    PutBe32(status, 8, statusWord);
}

// Runs once per status read. A feed test feeds one sheet per read and puts the running count at
// bytes 8-11, ending with the no-paper code once the sheets run out. Adjustments end on the third
// read.
void CommandSet::AdvanceJob() {
    if (job_.kind == JobKind::None || job_.kind == JobKind::FlatbedTest) {
        return;
    }
    ++job_.statusReads;
    std::vector<uint8_t>& status = Stored(kTypeStatus);
    switch (job_.kind) {
        case JobKind::FeedTest:
            if (paperSheets_ == 0) {
                EndJob(kErrorNoPaper, feedCount_);
                return;
            }
            FeedSheet();
            ++feedCount_;
            PutBe32(status, 8, feedCount_);
            return;
        case JobKind::Test:
            // The memory and ionizer tests end by themselves; the others run until stopped.
            if ((job_.code == 7 || job_.code == 15) && job_.statusReads >= kJobStatusReads) {
                EndJob(0, 1);
            }
            return;
        case JobKind::Adjustment:
            if (job_.statusReads < kJobStatusReads) {
                return;
            }
            // Adjustments that need a sheet either feed one as they end or end with the no-paper
            // code and status word 1.
            if (job_.needsPaper && paperSheets_ == 0) {
                EndJob(kErrorNoPaper, 1);
                return;
            }
            if (job_.needsPaper) {
                FeedSheet();
            }
            EndJob(0, 1);
            return;
        default:
            return;
    }
}

// Codes 5 and 16 only set or clear sleeping_ and start no job. With bit 7 set, the code in bits
// 0-4 starts as a job (code 4 as the feed test), clearing status and setting busy 4; with bit 7
// clear, a job ends only if its code matches the running test.
Outcome CommandSet::TestMode(std::span<const uint8_t> data) {
    const bool start = (data[0] & 0x80) != 0;
    const uint8_t code = data[0] & 0x1F;
    if (code == 5 || code == 16) {
        sleeping_ = start;
        return Outcome{kStatusGood, std::nullopt, data.size()};
    }
    if (start) {
        job_ = Job{code == 4 ? JobKind::FeedTest : JobKind::Test, code};
        feedCount_ = 0;
        std::vector<uint8_t>& status = Stored(kTypeStatus);
        std::fill(status.begin(), status.end(), 0);
        status[0] = kBusyRunning;
    } else if ((job_.kind == JobKind::Test || job_.kind == JobKind::FeedTest) &&
               job_.code == code) {
        EndJob(0, job_.kind == JobKind::FeedTest ? feedCount_ : 0);
    }
    return Outcome{kStatusGood, std::nullopt, data.size()};
}

Outcome CommandSet::Adjustment(std::span<const uint8_t> data) {
    // Only 0x80 to 0x84 are accepted; the job starts busy and AdvanceJob ends it.
    if (data[0] < 0x80 || data[0] > 0x84) {
        return Fail(kSenseInvalidParameter);
    }
    // Full shading and the sensor-level adjustment read a test sheet.
    job_ = Job{JobKind::Adjustment, data[0], 0, data[0] == 0x80 || data[0] == 0x82};
    std::vector<uint8_t>& status = Stored(kTypeStatus);
    std::fill(status.begin(), status.end(), 0);
    status[0] = kBusyRunning;
    return Outcome{kStatusGood, std::nullopt, data.size()};
}

// Byte 1 picks the action: 0xFF and 0x00 are accepted and change nothing, 0x01 reloads the setting
// defaults, and 0x02 stores byte 0, which must be 0 to 2, at byte 0 of block 0x8A. Any other
// action is an invalid parameter.
Outcome CommandSet::EepromCommand(std::span<const uint8_t> data) {
    switch (data[1]) {
        case 0xFF:  // refresh
        case 0x00:  // shipment setting
            break;
        case 0x01:
            LoadSettingDefaults();
            break;
        case 0x02:
            if (data[0] > 2) {
                return Fail(kSenseInvalidParameter);
            }
            Stored(0x8A)[0] = data[0];
            break;
        default:
            return Fail(kSenseInvalidParameter);
    }
    return Outcome{kStatusGood, std::nullopt, data.size()};
}

// Each command is appended to textCommands_, and the reply is always the same: a 4-byte big-endian
// total length of 7, then the three reply bytes, which the next type-0x80 read returns.
Outcome CommandSet::TextCommand(std::span<const uint8_t> data) {
    textCommands_.insert(textCommands_.end(), data.begin(), data.end());
    // The reply begins with its total length.
    constexpr std::string_view kReply = "OK\r";
    textReply_.assign(4 + kReply.size(), 0);
    PutBe32(textReply_, 0, static_cast<uint32_t>(textReply_.size()));
    std::copy(kReply.begin(), kReply.end(), textReply_.begin() + 4);
    return Outcome{kStatusGood, std::nullopt, data.size()};
}

}  // namespace emu
