// Data-type codes of the vendor block commands: byte 2 of the read (E0) and write (E1)
// CDBs, and of the flatbed option unit's pair (E8, E9). The utility and the emulator both
// name the blocks by these constants.
#pragma once

#include <cstdint>

inline constexpr uint8_t kDataTypeScannerStatus = 0x01;
// Where a block has both a read and a write code, they are adjacent with the read first, as 0x30
// and 0x31 here. The flash pair 0x96 and 0xA9 is the exception.
inline constexpr uint8_t kDataTypeAdjustValuesRead = 0x30;
inline constexpr uint8_t kDataTypeAdjustValuesWrite = 0x31;
inline constexpr uint8_t kDataTypeSensorStatus = 0x32;
inline constexpr uint8_t kDataTypeSensorLevels = 0x33;
inline constexpr uint8_t kDataTypeLedTestPattern = 0x34;
inline constexpr uint8_t kDataTypeAdjustment = 0x40;
inline constexpr uint8_t kDataTypeTestModeSettingsRead = 0x41;
inline constexpr uint8_t kDataTypeTestModeSettingsWrite = 0x42;
inline constexpr uint8_t kDataTypeLevelsRead = 0x43;
inline constexpr uint8_t kDataTypeLevelsWrite = 0x44;
inline constexpr uint8_t kDataTypeTestMode = 0x45;
inline constexpr uint8_t kDataTypePeakLevels = 0x46;
inline constexpr uint8_t kDataTypeDoubleFeedSettingsRead = 0x47;
inline constexpr uint8_t kDataTypeDoubleFeedSettingsWrite = 0x48;
inline constexpr uint8_t kDataTypeDoubleFeedSensorLevels = 0x49;
inline constexpr uint8_t kDataTypeSlipDetectCounters = 0x4A;
inline constexpr uint8_t kDataTypeRollerPressureLevel = 0x4B;
inline constexpr uint8_t kDataTypeBentPaperLevels = 0x4C;
inline constexpr uint8_t kDataTypeLcdTestPattern = 0x4D;
inline constexpr uint8_t kDataTypeKeyStatus = 0x51;
inline constexpr uint8_t kDataTypeText = 0x80;
inline constexpr uint8_t kDataTypeBoardVersion = 0x81;
inline constexpr uint8_t kDataTypeFirmwareInfo = 0x83;
inline constexpr uint8_t kDataTypeSystemCounters = 0x86;
inline constexpr uint8_t kDataTypeEeprom = 0x8A;
inline constexpr uint8_t kDataTypeCounters = 0x8C;
inline constexpr uint8_t kDataTypeMaintenanceCautions = 0x90;
inline constexpr uint8_t kDataTypeResetRollerCounters = 0x91;
inline constexpr uint8_t kDataTypeUsbIdRead = 0x92;
inline constexpr uint8_t kDataTypeUsbIdWrite = 0x93;
// VendorReadFlashRom sends this code with opcode E0. It puts a 24-bit flash address in CDB bytes 3
// to 5, where other reads carry their qualifier.
inline constexpr uint8_t kDataTypeFlashRead = 0x96;
inline constexpr uint8_t kDataTypeFrontBackLineOffset = 0x9B;
inline constexpr uint8_t kDataTypeRollerCounters = 0x9C;
inline constexpr uint8_t kDataTypeRollerCautions = 0x9D;
inline constexpr uint8_t kDataTypeSleepTimersRead = 0x9E;
inline constexpr uint8_t kDataTypeSleepTimersWrite = 0x9F;
inline constexpr uint8_t kDataTypeImprinterCleaning = 0xA0;
inline constexpr uint8_t kDataTypeBuzzer = 0xA1;
inline constexpr uint8_t kDataTypeCompatibleMode = 0xA2;
inline constexpr uint8_t kDataTypeSdramSpd = 0xA3;
inline constexpr uint8_t kDataTypeShadingSource = 0xA4;
inline constexpr uint8_t kDataTypeFrontLine = 0xA5;
inline constexpr uint8_t kDataTypeBackLine = 0xA6;
inline constexpr uint8_t kDataTypeFeedSpeed = 0xA7;
// VendorWriteFlashRom sends this code with opcode E1, with the address and length placed as for
// the flash read.
inline constexpr uint8_t kDataTypeFlashWrite = 0xA9;
// The special-function flags; the double-feed length travels in the same block.
inline constexpr uint8_t kDataTypeSpecialFunctions = 0xAA;
inline constexpr uint8_t kDataTypePaperPosition = 0xAF;
inline constexpr uint8_t kDataTypeShadingCorrection = 0xB1;

// The flatbed option unit.
inline constexpr uint8_t kUnitDataTypeStatus = 0x00;
// Unit codes travel with opcodes E8 and E9 through ReadUnitBlock and WriteUnitBlock, so their
// values overlap the block codes: 0x01 here is not kDataTypeScannerStatus. Their read and write
// pairs are adjacent too, as 0x01 and 0x02, and 0x06 and 0x07.
inline constexpr uint8_t kUnitDataTypeSleepTimeRead = 0x01;
inline constexpr uint8_t kUnitDataTypeSleepTimeWrite = 0x02;
inline constexpr uint8_t kUnitDataTypeTestMode = 0x03;
inline constexpr uint8_t kUnitDataTypeButton = 0x05;
inline constexpr uint8_t kUnitDataTypeLedStateRead = 0x06;
inline constexpr uint8_t kUnitDataTypeLedStateWrite = 0x07;
