// The operation codes and data-type codes the emulated scanner answers, by name. The
// data-type codes are the utility's own (scsi/data_types.h) under the emulator's short names.
#pragma once

#include <cstdint>

#include "scsi/data_types.h"

namespace emu {

namespace op {
inline constexpr uint8_t kTestUnitReady = 0x00;
inline constexpr uint8_t kRequestSense = 0x03;
inline constexpr uint8_t kInquiry = 0x12;
inline constexpr uint8_t kScan = 0x1B;
inline constexpr uint8_t kSetWindow = 0x24;
inline constexpr uint8_t kRead10 = 0x28;
inline constexpr uint8_t kGetDataBufferStatus = 0x34;
inline constexpr uint8_t kWriteBuffer = 0x3B;
inline constexpr uint8_t kVendorRead = 0xE0;
inline constexpr uint8_t kVendorWrite = 0xE1;
inline constexpr uint8_t kReadMemory = 0xE2;
inline constexpr uint8_t kWriteMemory = 0xE3;
inline constexpr uint8_t kImprinterData = 0xE4;
inline constexpr uint8_t kUnitRead = 0xE8;
inline constexpr uint8_t kUnitWrite = 0xE9;
}  // namespace op

// Data types of the vendor reads and writes (byte 2 of 0xE0 and 0xE1).
namespace type {
inline constexpr uint8_t kStatus = ::kDataTypeScannerStatus;
inline constexpr uint8_t kAdjustValues = ::kDataTypeAdjustValuesRead;
inline constexpr uint8_t kWriteAdjustValues = ::kDataTypeAdjustValuesWrite;
inline constexpr uint8_t kSensorStatus = ::kDataTypeSensorStatus;
inline constexpr uint8_t kSensorLevels = ::kDataTypeSensorLevels;
inline constexpr uint8_t kLedTestPattern = ::kDataTypeLedTestPattern;
inline constexpr uint8_t kAdjustment = ::kDataTypeAdjustment;
inline constexpr uint8_t kFeedTestSettings = ::kDataTypeTestModeSettingsRead;
inline constexpr uint8_t kWriteFeedTestSettings = ::kDataTypeTestModeSettingsWrite;
inline constexpr uint8_t kGainsAndLevels = ::kDataTypeLevelsRead;
inline constexpr uint8_t kWriteGainsAndLevels = ::kDataTypeLevelsWrite;
inline constexpr uint8_t kTestMode = ::kDataTypeTestMode;
inline constexpr uint8_t kPeakLevels = ::kDataTypePeakLevels;
inline constexpr uint8_t kDoubleFeed = ::kDataTypeDoubleFeedSettingsRead;
inline constexpr uint8_t kWriteDoubleFeed = ::kDataTypeDoubleFeedSettingsWrite;
inline constexpr uint8_t kResponseLevels = ::kDataTypeDoubleFeedSensorLevels;
inline constexpr uint8_t kSlipCounters = ::kDataTypeSlipDetectCounters;
inline constexpr uint8_t kRollerPressure = ::kDataTypeRollerPressureLevel;
inline constexpr uint8_t kBentPaperLevels = ::kDataTypeBentPaperLevels;
inline constexpr uint8_t kLcdTestPattern = ::kDataTypeLcdTestPattern;
inline constexpr uint8_t kKeyStatus = ::kDataTypeKeyStatus;
inline constexpr uint8_t kText = ::kDataTypeText;
inline constexpr uint8_t kBoards = ::kDataTypeBoardVersion;
inline constexpr uint8_t kFirmware = ::kDataTypeFirmwareInfo;
inline constexpr uint8_t kSystemCounters = ::kDataTypeSystemCounters;
inline constexpr uint8_t kPaperDetectSize = ::kDataTypeEeprom;  // written: the EEPROM command
inline constexpr uint8_t kCounters = ::kDataTypeCounters;
inline constexpr uint8_t kMaintenanceCautions = ::kDataTypeMaintenanceCautions;
inline constexpr uint8_t kResetRollerCounters = ::kDataTypeResetRollerCounters;
inline constexpr uint8_t kUsbId = ::kDataTypeUsbIdRead;
inline constexpr uint8_t kWriteUsbId = ::kDataTypeUsbIdWrite;
inline constexpr uint8_t kFlashRead = ::kDataTypeFlashRead;
inline constexpr uint8_t kLineOffset = ::kDataTypeFrontBackLineOffset;
inline constexpr uint8_t kRollerCounters = ::kDataTypeRollerCounters;
inline constexpr uint8_t kRollerCautions = ::kDataTypeRollerCautions;
inline constexpr uint8_t kSleepTimers = ::kDataTypeSleepTimersRead;
inline constexpr uint8_t kWriteSleepTimers = ::kDataTypeSleepTimersWrite;
inline constexpr uint8_t kCleanImprinter = ::kDataTypeImprinterCleaning;
inline constexpr uint8_t kBuzzer = ::kDataTypeBuzzer;
inline constexpr uint8_t kCompatibleMode = ::kDataTypeCompatibleMode;
inline constexpr uint8_t kSpd = ::kDataTypeSdramSpd;
inline constexpr uint8_t kShadingSource = ::kDataTypeShadingSource;
inline constexpr uint8_t kFrontLine = ::kDataTypeFrontLine;
inline constexpr uint8_t kBackLine = ::kDataTypeBackLine;
inline constexpr uint8_t kFeedSpeed = ::kDataTypeFeedSpeed;
inline constexpr uint8_t kFlashWrite = ::kDataTypeFlashWrite;
inline constexpr uint8_t kSpecialFunctions = ::kDataTypeSpecialFunctions;
inline constexpr uint8_t kPaperPosition = ::kDataTypePaperPosition;
inline constexpr uint8_t kShadingCorrection = ::kDataTypeShadingCorrection;
}  // namespace type

// Data types of READ(10) (byte 2).
namespace read10 {
inline constexpr uint8_t kImageData = 0x00;
inline constexpr uint8_t kImageSize = 0x80;
inline constexpr uint8_t kUnitConfiguration = 0x93;
}  // namespace read10

// Blocks of the flatbed option unit (byte 2 of 0xE8 and 0xE9).
namespace unit {
inline constexpr uint8_t kStatus = ::kUnitDataTypeStatus;
inline constexpr uint8_t kSleepTime = ::kUnitDataTypeSleepTimeRead;
inline constexpr uint8_t kWriteSleepTime = ::kUnitDataTypeSleepTimeWrite;
inline constexpr uint8_t kTestMode = ::kUnitDataTypeTestMode;
inline constexpr uint8_t kButton = ::kUnitDataTypeButton;
inline constexpr uint8_t kLedState = ::kUnitDataTypeLedStateRead;
inline constexpr uint8_t kWriteLedState = ::kUnitDataTypeLedStateWrite;
}  // namespace unit

}  // namespace emu
