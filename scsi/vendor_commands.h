// Vendor commands of the scanner's settings, counters, identification and the flatbed
// option unit: one function per form of a data block. Each takes the host adapter id and
// the target id first and returns 1 on success, 0 on failure (outputs then unchanged).
#pragma once

#include <cstdint>

#include "scsi/scsi_request.h"

// status0 may be null; status receives the four status bytes (byte 0 the error code);
// result receives the raw command result, also on failure.
int ReadScannerStatus(uint8_t haId, uint8_t targetId, uint8_t* status0, uint8_t status[4],
                      uint32_t* statusWord, ScsiStatus* result, int silent);
int ReadSystemCounters14(uint8_t haId, uint8_t targetId, uint32_t* systemCounter, int silent);
int ReadSystemCounters20(uint8_t haId, uint8_t targetId, uint32_t* systemCounter,
                         uint32_t* flatbedCounter, int silent);
int WriteRollerCautions8(uint8_t haId, uint8_t targetId, uint32_t cleanCaution,
                         uint32_t replaceCaution);
int WriteRollerCautions12(uint8_t haId, uint8_t targetId, uint32_t cleanCaution,
                          uint32_t replaceCaution, uint32_t paperFeedCaution);
// Mask bits: 0x80 after-clean-roller, 0x40 after-replace-roller, 0x20 paper-feed-roller.
int ResetRollerCounters(uint8_t haId, uint8_t targetId, uint8_t mask);
int WriteCounters(uint8_t haId, uint8_t targetId, uint32_t systemCounter, uint32_t flatbedCounter,
                  uint32_t afterCleanRoller, uint32_t afterReplaceRoller, uint32_t paperFeedRoller);
// Clean roller, replace roller, replace front lamp, replace back lamp, clean front plate,
// clean back plate.
int ReadMaintenanceCautions(uint8_t haId, uint8_t targetId, uint8_t cautions[6], int silent);
int ReadSleepTimers2(uint8_t haId, uint8_t targetId, int* sleepOn, uint8_t* sleepMinutes);
int WriteSleepTimers2(uint8_t haId, uint8_t targetId, int sleepOn, uint8_t sleepMinutes);
int ReadSleepTimers4(uint8_t haId, uint8_t targetId, int* sleepOn, uint8_t* sleepMinutes,
                     int* powerOffOn, uint16_t* powerOffMinutes);
int WriteSleepTimers4(uint8_t haId, uint8_t targetId, int sleepOn, uint8_t sleepMinutes,
                      int powerOffOn, uint16_t powerOffMinutes);

// Operations of the EEPROM command.
inline constexpr uint8_t kEepromRefresh = 0xFF;
inline constexpr uint8_t kEepromSetDefaults = 1;
inline constexpr uint8_t kEepromShipment = 0;
inline constexpr uint8_t kEepromPaperDetectSize = 2;
int SendEepromCommand(uint8_t haId, uint8_t targetId, uint8_t operation, uint8_t data);
int ReadPaperDetectSize(uint8_t haId, uint8_t targetId, uint8_t* size);
int WritePaperDetectSize(uint8_t haId, uint8_t targetId, uint8_t size);
int ReadBuzzer(uint8_t haId, uint8_t targetId, uint8_t* buzzer);
int WriteBuzzer(uint8_t haId, uint8_t targetId, uint8_t buzzer);
int ReadCompatibleMode(uint8_t haId, uint8_t targetId, uint8_t* subCode, uint8_t* emulatedCode);
int WriteCompatibleMode(uint8_t haId, uint8_t targetId, uint8_t emulatedCode);
// buffer holds 17 characters: the 16 of the USB ID and a NUL.
int ReadUsbId(uint8_t haId, uint8_t targetId, char* buffer, int silent);
int WriteUsbId(uint8_t haId, uint8_t targetId, const char* text);
int CleanImprinter(uint8_t haId, uint8_t targetId, uint16_t count);
int ReadShadingSource(uint8_t haId, uint8_t targetId, uint8_t* source, int silent);
int WriteShadingSource(uint8_t haId, uint8_t targetId, uint8_t source);
int ReadFeedSpeed(uint8_t haId, uint8_t targetId, uint16_t* speed, int silent);
int WriteFeedSpeed(uint8_t haId, uint8_t targetId, uint16_t speed);
int ReadDoubleFeedLength(uint8_t haId, uint8_t targetId, uint8_t* length);
int WriteDoubleFeedLength(uint8_t haId, uint8_t targetId, uint8_t length);
int ReadSpecialFunctions2(uint8_t haId, uint8_t targetId, uint8_t* flags, int silent);
int ReadSpecialFunctions4(uint8_t haId, uint8_t targetId, uint8_t bytes[4], int silent);
int WriteSpecialFunctions(uint8_t haId, uint8_t targetId, uint8_t flags);
// The 130-byte block; bytes 2-129 are the memory module's SPD data.
inline constexpr uint32_t kSdramSpdBlockLength = 130;
int ReadSdramSpd(uint8_t haId, uint8_t targetId, uint8_t buffer[kSdramSpdBlockLength], int front);

// The flatbed option unit (opcodes E8 and E9).
int ReadFlatbedStatus(uint8_t haId, uint8_t targetId, uint8_t* status0, uint8_t status[4],
                      ScsiStatus* result, int silent);
int ReadFlatbedSleepTime(uint8_t haId, uint8_t targetId, uint8_t* minutes);
int WriteFlatbedSleepTime(uint8_t haId, uint8_t targetId, uint8_t minutes);
// Always releases the scanner afterwards; shows nothing.
int SetFlatbedTestMode(uint8_t haId, uint8_t targetId, int start, uint8_t testNumber);
int ReadFlatbedButton(uint8_t haId, uint8_t targetId, int* pressed);
int ReadFlatbedLedState(uint8_t haId, uint8_t targetId, uint8_t* state);
int WriteFlatbedLedState(uint8_t haId, uint8_t targetId, uint8_t state);
