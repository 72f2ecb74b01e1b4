/*
 * Reads and writes the scanner's fixed-size vendor data blocks: status, counters, roller and
 * maintenance cautions, sleep timers, EEPROM, buzzer, USB ID, feed speed, special functions, and
 * the flatbed unit's status, sleep, test, button and LED blocks. Each read fills a
 * zero-initialised local block through ReadBlock or ReadUnitBlock, applies dummy-device overrides
 * when g_bDummyDevice is set, and copies decoded fields to the outputs that are not null.
 * Multi-byte fields are big-endian. Several data types have a short and a long variant whose only
 * difference is the block length, with the longer block adding fields. Writes pack their values
 * into zeroed blocks.
 */
#include "scsi/vendor_commands.h"

#include <cstring>

#include "scsi/be_bytes.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"

namespace {

using scsi::ReadBlock;
using scsi::ReadUnitBlock;
using scsi::WriteBlock;
using scsi::WriteUnitBlock;

// Replaces a byte only when the scanner reported 0 and the configured dummy value is nonzero; the
// value keeps only its low byte, so 0x1FF becomes 0xFF.
uint8_t DummyByte(uint8_t value, const char* key) {
    if (value == 0) {
        const int dummy = scsi::DummyValue(key, 0);
        if (dummy != 0) {
            return static_cast<uint8_t>(dummy);
        }
    }
    return value;
}

// Reads a 2-byte block but returns only byte 0; value may be null so that the call only checks the
// read.
int ReadOneByte(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t* value, int silent) {
    uint8_t block[2] = {};
    if (!ReadBlock(dataType, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    if (value != nullptr) {
        *value = block[0];
    }
    return 1;
}

// Several callers place their value in byte0 with 0 in byte1, but SendEepromCommand puts the data
// in byte0 and the operation in byte1.
int WriteTwoBytes(uint8_t dataType, uint8_t haId, uint8_t targetId, uint8_t byte0, uint8_t byte1) {
    const uint8_t block[2] = {byte0, byte1};
    return WriteBlock(dataType, haId, targetId, block, sizeof block);
}

}  // namespace

// The 12-byte reply carries status0 in byte 0, four status bytes in bytes 4 to 7, and a big-endian
// word in bytes 8 to 11; bytes 1 to 3 are not decoded.
int ReadScannerStatus(uint8_t haId, uint8_t targetId, uint8_t* status0, uint8_t status[4],
                      uint32_t* statusWord, ScsiStatus* result, int silent) {
    uint8_t block[12] = {};
    if (!ReadBlock(kDataTypeScannerStatus, haId, targetId, block, sizeof block, silent, 0,
                   result)) {
        return 0;
    }
    // Only the four status bytes get dummy values; status0 and the word stay as read.
    if (g_bDummyDevice) {
        static const char* const kKeys[4] = {"DummySts0", "DummySts1", "DummySts2", "DummySts3"};
        for (int i = 0; i < 4; ++i) {
            block[4 + i] = DummyByte(block[4 + i], kKeys[i]);
        }
    }
    if (status0 != nullptr) {
        *status0 = block[0];
    }
    if (status != nullptr) {
        std::memcpy(status, block + 4, 4);
    }
    if (statusWord != nullptr) {
        *statusWord = scsi::GetBe32(block + 8);
    }
    return 1;
}

// Only bytes 0 to 3 of the 14-byte reply are decoded; on a dummy device the configured count
// replaces the reply entirely.
int ReadSystemCounters14(uint8_t haId, uint8_t targetId, uint32_t* systemCounter, int silent) {
    uint8_t block[14] = {};
    if (!ReadBlock(kDataTypeSystemCounters, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    if (systemCounter != nullptr) {
        *systemCounter = g_bDummyDevice
                             ? static_cast<uint32_t>(scsi::DummyValue("DummySystemCount", 0))
                             : scsi::GetBe32(block);
    }
    return 1;
}

int ReadSystemCounters20(uint8_t haId, uint8_t targetId, uint32_t* systemCounter,
                         uint32_t* flatbedCounter, int silent) {
    uint8_t block[20] = {};
    if (!ReadBlock(kDataTypeSystemCounters, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    // The 20-byte reply holds the system counter in bytes 0 to 3 and the flatbed counter in bytes
    // 16 to 19; bytes 4 to 15 are skipped.
    uint32_t system = scsi::GetBe32(block);
    uint32_t flatbed = scsi::GetBe32(block + 16);
    if (g_bDummyDevice) {
        system = static_cast<uint32_t>(scsi::DummyValue("DummySystemCount", 0));
        flatbed = static_cast<uint32_t>(scsi::DummyValue("DummyFlatbedCount", 0));
    }
    if (systemCounter != nullptr) {
        *systemCounter = system;
    }
    if (flatbedCounter != nullptr) {
        *flatbedCounter = flatbed;
    }
    return 1;
}

int WriteRollerCautions8(uint8_t haId, uint8_t targetId, uint32_t cleanCaution,
                         uint32_t replaceCaution) {
    uint8_t block[8] = {};
    // Big-endian packing: a caution of 100000 (0x000186A0) becomes the bytes 00 01 86 A0.
    scsi::PutBe32(block, cleanCaution);
    scsi::PutBe32(block + 4, replaceCaution);
    return WriteBlock(kDataTypeRollerCautions, haId, targetId, block, sizeof block);
}

// Same data type as the 8-byte form, with the paper-feed caution added in bytes 8 to 11.
int WriteRollerCautions12(uint8_t haId, uint8_t targetId, uint32_t cleanCaution,
                          uint32_t replaceCaution, uint32_t paperFeedCaution) {
    uint8_t block[12] = {};
    scsi::PutBe32(block, cleanCaution);
    scsi::PutBe32(block + 4, replaceCaution);
    scsi::PutBe32(block + 8, paperFeedCaution);
    return WriteBlock(kDataTypeRollerCautions, haId, targetId, block, sizeof block);
}

int ResetRollerCounters(uint8_t haId, uint8_t targetId, uint8_t mask) {
    // The reset mask goes in byte 0, followed by three zero bytes.
    const uint8_t block[4] = {mask, 0, 0, 0};
    return WriteBlock(kDataTypeResetRollerCounters, haId, targetId, block, sizeof block);
}

int WriteCounters(uint8_t haId, uint8_t targetId, uint32_t systemCounter, uint32_t flatbedCounter,
                  uint32_t afterCleanRoller, uint32_t afterReplaceRoller,
                  uint32_t paperFeedRoller) {
    // Five counters at offsets 0, 4, 8, 12 and 16; bytes 20 to 23 stay zero.
    uint8_t block[24] = {};
    scsi::PutBe32(block + 0, systemCounter);
    scsi::PutBe32(block + 4, flatbedCounter);
    scsi::PutBe32(block + 8, afterCleanRoller);
    scsi::PutBe32(block + 12, afterReplaceRoller);
    scsi::PutBe32(block + 16, paperFeedRoller);
    return WriteBlock(kDataTypeCounters, haId, targetId, block, sizeof block);
}

int ReadMaintenanceCautions(uint8_t haId, uint8_t targetId, uint8_t cautions[6], int silent) {
    uint8_t block[12] = {};
    if (!ReadBlock(kDataTypeMaintenanceCautions, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    // On a dummy device, each caution whose key is set to a nonzero value is forced to a fixed
    // value: 100 for the two roller cautions and 255 for lamps and plates. Other cautions keep the
    // value that was read.
    if (g_bDummyDevice) {
        struct DummyCaution {
            const char* key;
            uint8_t value;
        };
        static const DummyCaution kCautions[6] = {
            {"DummyCleanRollerCaution", 100},      {"DummyReplaceRollerCaution", 100},
            {"DummyReplaceFrontLampCaution", 255}, {"DummyReplaceBackLampCaution", 255},
            {"DummyCleanFrontPlateCaution", 255},  {"DummyCleanBackPlateCaution", 255},
        };
        for (int i = 0; i < 6; ++i) {
            if (scsi::DummyValue(kCautions[i].key, 0) != 0) {
                block[i] = kCautions[i].value;
            }
        }
    }
    // Only the first 6 of the 12 bytes read are passed on.
    if (cautions != nullptr) {
        std::memcpy(cautions, block, 6);
    }
    return 1;
}

int ReadSleepTimers2(uint8_t haId, uint8_t targetId, int* sleepOn, uint8_t* sleepMinutes) {
    uint8_t block[2] = {};
    if (!ReadBlock(kDataTypeSleepTimersRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    // Forcing 15 makes a dummy device report sleep on with 15 minutes.
    if (g_bDummyDevice) {
        block[1] = 15;
    }
    *sleepOn = block[1] != 0 ? 1 : 0;
    *sleepMinutes = block[1] != 0 ? block[1] : 15;
    return 1;
}

int WriteSleepTimers2(uint8_t haId, uint8_t targetId, int sleepOn, uint8_t sleepMinutes) {
    // Switching off is sent as 0 minutes; byte 0 is always 0.
    return WriteTwoBytes(kDataTypeSleepTimersWrite, haId, targetId, 0, sleepOn ? sleepMinutes : 0);
}

int ReadSleepTimers4(uint8_t haId, uint8_t targetId, int* sleepOn, uint8_t* sleepMinutes,
                     int* powerOffOn, uint16_t* powerOffMinutes) {
    uint8_t block[4] = {0, 15, 0, 30};
    if (!ReadBlock(kDataTypeSleepTimersRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    // Power-off minutes are big-endian in bytes 2 and 3, and 0 means off with 30 reported: 00 3C
    // gives on and 60. All four outputs must be non-null.
    const uint16_t powerOff = static_cast<uint16_t>(scsi::GetBe16(block + 2));
    *sleepOn = block[1] != 0 ? 1 : 0;
    *sleepMinutes = block[1] != 0 ? block[1] : 15;
    *powerOffOn = powerOff != 0 ? 1 : 0;
    *powerOffMinutes = powerOff != 0 ? powerOff : 30;
    return 1;
}

int WriteSleepTimers4(uint8_t haId, uint8_t targetId, int sleepOn, uint8_t sleepMinutes,
                      int powerOffOn, uint16_t powerOffMinutes) {
    // As in the 2-byte form, an off timer is sent as 0; the minutes are then discarded.
    uint8_t block[4] = {0, static_cast<uint8_t>(sleepOn ? sleepMinutes : 0), 0, 0};
    scsi::PutBe16(block + 2, powerOffOn ? powerOffMinutes : 0);
    return WriteBlock(kDataTypeSleepTimersWrite, haId, targetId, block, sizeof block);
}

int SendEepromCommand(uint8_t haId, uint8_t targetId, uint8_t operation, uint8_t data) {
    return WriteTwoBytes(kDataTypeEeprom, haId, targetId, data, operation);
}

int ReadPaperDetectSize(uint8_t haId, uint8_t targetId, uint8_t* size) {
    // Shares the EEPROM data type with SendEepromCommand; only byte 0 of the reply is returned.
    return ReadOneByte(kDataTypeEeprom, haId, targetId, size, 0);
}

int WritePaperDetectSize(uint8_t haId, uint8_t targetId, uint8_t size) {
    // Sent as data byte size with operation kEepromPaperDetectSize, the same layout as
    // SendEepromCommand.
    return WriteTwoBytes(kDataTypeEeprom, haId, targetId, size, kEepromPaperDetectSize);
}

int ReadBuzzer(uint8_t haId, uint8_t targetId, uint8_t* buzzer) {
    return ReadOneByte(kDataTypeBuzzer, haId, targetId, buzzer, 0);
}

int WriteBuzzer(uint8_t haId, uint8_t targetId, uint8_t buzzer) {
    return WriteTwoBytes(kDataTypeBuzzer, haId, targetId, buzzer, 0);
}

// byte 0 is the sub code and byte 1 the emulated code; writing sends 0 in place of the sub code.
int ReadCompatibleMode(uint8_t haId, uint8_t targetId, uint8_t* subCode, uint8_t* emulatedCode) {
    uint8_t block[2] = {};
    if (!ReadBlock(kDataTypeCompatibleMode, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (subCode != nullptr) {
        *subCode = block[0];
    }
    if (emulatedCode != nullptr) {
        *emulatedCode = block[1];
    }
    return 1;
}

int WriteCompatibleMode(uint8_t haId, uint8_t targetId, uint8_t emulatedCode) {
    return WriteTwoBytes(kDataTypeCompatibleMode, haId, targetId, 0, emulatedCode);
}

int ReadUsbId(uint8_t haId, uint8_t targetId, char* buffer, int silent) {
    uint8_t block[16] = {};
    if (!ReadBlock(kDataTypeUsbIdRead, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    // buffer needs 17 bytes: all 16 reply bytes are copied and a terminator is added after them,
    // even if the reply already contains one.
    if (buffer != nullptr) {
        std::memcpy(buffer, block, 16);
        buffer[16] = '\0';
    }
    return 1;
}

int WriteUsbId(uint8_t haId, uint8_t targetId, const char* text) {
    uint8_t block[16] = {};
    if (text != nullptr) {
        // At most 16 characters are copied, stopping at the first NUL; the rest stays zero. A
        // 16-character text leaves no terminator in the block, and null text sends 16 zero bytes.
        for (size_t i = 0; i < sizeof block && text[i] != '\0'; ++i) {
            block[i] = static_cast<uint8_t>(text[i]);
        }
    }
    return WriteBlock(kDataTypeUsbIdWrite, haId, targetId, block, sizeof block);
}

int CleanImprinter(uint8_t haId, uint8_t targetId, uint16_t count) {
    uint8_t block[2] = {};
    // The count goes big-endian in both bytes: 300 becomes 01 2C.
    scsi::PutBe16(block, count);
    return WriteBlock(kDataTypeImprinterCleaning, haId, targetId, block, sizeof block);
}

int ReadShadingSource(uint8_t haId, uint8_t targetId, uint8_t* source, int silent) {
    uint8_t block[2] = {};
    if (!ReadBlock(kDataTypeShadingSource, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    if (source != nullptr) {
        *source = g_bDummyDevice ? static_cast<uint8_t>(scsi::DummyValue("DummyShadingSource", 0))
                                 : block[0];
    }
    return 1;
}

int WriteShadingSource(uint8_t haId, uint8_t targetId, uint8_t source) {
    return WriteTwoBytes(kDataTypeShadingSource, haId, targetId, source, 0);
}

int ReadFeedSpeed(uint8_t haId, uint8_t targetId, uint16_t* speed, int silent) {
    uint8_t block[8] = {};
    if (!ReadBlock(kDataTypeFeedSpeed, haId, targetId, block, sizeof block, silent)) {
        // On failure, the output is zeroed only for silent reads; otherwise it keeps its old
        // value.
        if (silent != 0 && speed != nullptr) {
            *speed = 0;
        }
        return 0;
    }
    if (speed != nullptr) {
        *speed = static_cast<uint16_t>(scsi::GetBe16(block));
    }
    return 1;
}

int WriteFeedSpeed(uint8_t haId, uint8_t targetId, uint16_t speed) {
    uint8_t block[8] = {};
    // Speed occupies bytes 0 and 1 of the 8-byte block; the remaining bytes are zero.
    scsi::PutBe16(block, speed);
    return WriteBlock(kDataTypeFeedSpeed, haId, targetId, block, sizeof block);
}

int ReadDoubleFeedLength(uint8_t haId, uint8_t targetId, uint8_t* length) {
    // The double-feed length and the special-function flags use the same data type and byte 0, so
    // they read and write the same value.
    return ReadOneByte(kDataTypeSpecialFunctions, haId, targetId, length, 0);
}

int WriteDoubleFeedLength(uint8_t haId, uint8_t targetId, uint8_t length) {
    return WriteTwoBytes(kDataTypeSpecialFunctions, haId, targetId, length, 0);
}

int ReadSpecialFunctions2(uint8_t haId, uint8_t targetId, uint8_t* flags, int silent) {
    return ReadOneByte(kDataTypeSpecialFunctions, haId, targetId, flags, silent);
}

int ReadSpecialFunctions4(uint8_t haId, uint8_t targetId, uint8_t bytes[4], int silent) {
    uint8_t block[4] = {};
    if (!ReadBlock(kDataTypeSpecialFunctions, haId, targetId, block, sizeof block, silent)) {
        return 0;
    }
    if (bytes != nullptr) {
        std::memcpy(bytes, block, sizeof block);
    }
    return 1;
}

int WriteSpecialFunctions(uint8_t haId, uint8_t targetId, uint8_t flags) {
    return WriteTwoBytes(kDataTypeSpecialFunctions, haId, targetId, flags, 0);
}

int ReadSdramSpd(uint8_t haId, uint8_t targetId, uint8_t buffer[kSdramSpdBlockLength], int front) {
    uint8_t block[kSdramSpdBlockLength] = {};
    // The TEST UNIT READY status is ignored; the qualifier 0x00 selects front and 0x80 back, and
    // the reply is copied only after a successful read.
    ScsiTestUnitReady(haId, targetId);
    const ScsiStatus result = VendorReadDataEx(kDataTypeSdramSpd, haId, targetId, block,
                                               front ? 0x00 : 0x80, 0, kSdramSpdBlockLength);
    if (!scsi::FrameSucceeded(result, 0)) {
        return 0;
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, block, sizeof block);
    }
    return 1;
}

int ReadFlatbedStatus(uint8_t haId, uint8_t targetId, uint8_t* status0, uint8_t status[4],
                      ScsiStatus* result, int silent) {
    uint8_t block[12] = {};
    // Same layout as the scanner status minus the word; the four status bytes get their own dummy
    // keys.
    if (!ReadUnitBlock(kUnitDataTypeStatus, haId, targetId, block, sizeof block, silent, result)) {
        return 0;
    }
    if (g_bDummyDevice) {
        static const char* const kKeys[4] = {"DummyRR565Sts0", "DummyRR565Sts1", "DummyRR565Sts2",
                                             "DummyRR565Sts3"};
        for (int i = 0; i < 4; ++i) {
            block[4 + i] = DummyByte(block[4 + i], kKeys[i]);
        }
    }
    if (status0 != nullptr) {
        *status0 = block[0];
    }
    if (status != nullptr) {
        std::memcpy(status, block + 4, 4);
    }
    return 1;
}

int ReadFlatbedSleepTime(uint8_t haId, uint8_t targetId, uint8_t* minutes) {
    // The preset 15 in byte 1 is the block's initial content; the minutes come from byte 1.
    uint8_t block[2] = {0, 15};
    if (!ReadUnitBlock(kUnitDataTypeSleepTimeRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (minutes != nullptr) {
        *minutes = block[1];
    }
    return 1;
}

int WriteFlatbedSleepTime(uint8_t haId, uint8_t targetId, uint8_t minutes) {
    const uint8_t block[2] = {0, minutes};
    return WriteUnitBlock(kUnitDataTypeSleepTimeWrite, haId, targetId, block, sizeof block);
}

int SetFlatbedTestMode(uint8_t haId, uint8_t targetId, int start, uint8_t testNumber) {
    // start adds 0x80 to the test number, so test 3 started becomes 0x83.
    const uint8_t block[2] = {static_cast<uint8_t>(testNumber + (start ? 0x80 : 0)), 0};
    ScsiTestUnitReady(haId, targetId);
    const ScsiStatus result =
        VendorWriteUnitData(kUnitDataTypeTestMode, haId, targetId, block, sizeof block);
    // The scanner is released on start and stop alike and whatever the status; success is status
    // exactly 0, not FrameSucceeded.
    ReleaseScanner();
    return result == 0 ? 1 : 0;
}

int ReadFlatbedButton(uint8_t haId, uint8_t targetId, int* pressed) {
    uint8_t block[8] = {};
    if (!ReadUnitBlock(kUnitDataTypeButton, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (pressed != nullptr) {
        *pressed = block[0] & 1;
    }
    return 1;
}

int ReadFlatbedLedState(uint8_t haId, uint8_t targetId, uint8_t* state) {
    uint8_t block[8] = {};
    if (!ReadUnitBlock(kUnitDataTypeLedStateRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (state != nullptr) {
        *state = block[0];
    }
    return 1;
}

int WriteFlatbedLedState(uint8_t haId, uint8_t targetId, uint8_t state) {
    // The LED state goes in byte 0 of an 8-byte block, where ReadFlatbedLedState also reads it.
    const uint8_t block[8] = {state, 0, 0, 0, 0, 0, 0, 0};
    return WriteUnitBlock(kUnitDataTypeLedStateWrite, haId, targetId, block, sizeof block);
}
