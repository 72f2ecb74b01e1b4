// The operation codes and data-type codes the emulated scanner answers, by name. The
// emulator's modules use only these names, so one header follows the product's codes.
#pragma once

#include <cstdint>

namespace emu {

namespace op {
// Opcodes below 0x20 take a six-byte CDB and those from 0x20 up a ten-byte one;
// CommandSet::Execute refuses a shorter CDB before reading any field.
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
// Both memory opcodes carry the address in CDB bytes 2 to 5 and pick one of two address spaces
// with bit 0 of byte 1.
inline constexpr uint8_t kReadMemory = 0xE2;
inline constexpr uint8_t kWriteMemory = 0xE3;
// The data it sends are counted as moved but not kept.
inline constexpr uint8_t kImprinterData = 0xE4;
inline constexpr uint8_t kUnitRead = 0xE8;
inline constexpr uint8_t kUnitWrite = 0xE9;
}  // namespace op

// Data types of the vendor reads and writes (byte 2 of 0xE0 and 0xE1).
namespace type {
inline constexpr uint8_t kStatus = 0x01;
inline constexpr uint8_t kAdjustValues = 0x30;
inline constexpr uint8_t kWriteAdjustValues = 0x31;
inline constexpr uint8_t kSensorStatus = 0x32;
inline constexpr uint8_t kSensorLevels = 0x33;
inline constexpr uint8_t kLedTestPattern = 0x34;
inline constexpr uint8_t kAdjustment = 0x40;
inline constexpr uint8_t kFeedTestSettings = 0x41;
inline constexpr uint8_t kWriteFeedTestSettings = 0x42;
inline constexpr uint8_t kGainsAndLevels = 0x43;
inline constexpr uint8_t kWriteGainsAndLevels = 0x44;
inline constexpr uint8_t kTestMode = 0x45;
inline constexpr uint8_t kPeakLevels = 0x46;
inline constexpr uint8_t kDoubleFeed = 0x47;
inline constexpr uint8_t kWriteDoubleFeed = 0x48;
inline constexpr uint8_t kResponseLevels = 0x49;
// Read, it gives the two slip counts in bytes 0 and 1; written, bit 0x01 clears the first and 0x02
// the second.
inline constexpr uint8_t kSlipCounters = 0x4A;
inline constexpr uint8_t kRollerPressure = 0x4B;
inline constexpr uint8_t kBentPaperLevels = 0x4C;
inline constexpr uint8_t kLcdTestPattern = 0x4D;
inline constexpr uint8_t kKeyStatus = 0x51;
// Written text is appended to the command record; a read returns the reply to the last command,
// never a stored block.
inline constexpr uint8_t kText = 0x80;
inline constexpr uint8_t kBoards = 0x81;
inline constexpr uint8_t kFirmware = 0x83;
inline constexpr uint8_t kSystemCounters = 0x86;
// As a write, byte 1 picks the action and byte 0 is the value that action 0x02 stores.
inline constexpr uint8_t kPaperDetectSize = 0x8A;  // written: the EEPROM command
inline constexpr uint8_t kCounters = 0x8C;
inline constexpr uint8_t kMaintenanceCautions = 0x90;
// Byte 0 is a mask: 0x80 clears the clean-roller count, 0x40 the replace-roller count and 0x20 the
// paper-feed count.
inline constexpr uint8_t kResetRollerCounters = 0x91;
inline constexpr uint8_t kUsbId = 0x92;
inline constexpr uint8_t kWriteUsbId = 0x93;
// The flash address sits in CDB bytes 3 to 5, and the whole range must fall inside the model's
// flash.
inline constexpr uint8_t kFlashRead = 0x96;
inline constexpr uint8_t kLineOffset = 0x9B;
inline constexpr uint8_t kRollerCounters = 0x9C;
inline constexpr uint8_t kRollerCautions = 0x9D;
inline constexpr uint8_t kSleepTimers = 0x9E;
inline constexpr uint8_t kWriteSleepTimers = 0x9F;
inline constexpr uint8_t kCleanImprinter = 0xA0;
inline constexpr uint8_t kBuzzer = 0xA1;
inline constexpr uint8_t kCompatibleMode = 0xA2;
// Qualifier 0 and 0x80 each keep their own copy; any other qualifier on a read is refused.
inline constexpr uint8_t kSpd = 0xA3;
inline constexpr uint8_t kShadingSource = 0xA4;
// Reads of the front and back lines are generated, with the channel in the high nibble of CDB byte
// 4.
inline constexpr uint8_t kFrontLine = 0xA5;
inline constexpr uint8_t kBackLine = 0xA6;
inline constexpr uint8_t kFeedSpeed = 0xA7;
inline constexpr uint8_t kFlashWrite = 0xA9;
inline constexpr uint8_t kSpecialFunctions = 0xAA;
inline constexpr uint8_t kPaperPosition = 0xAF;
// Sends no data: bit 0 of CDB bytes 3 to 5 turns shading correction on or off.
inline constexpr uint8_t kShadingCorrection = 0xB1;
}  // namespace type

// Data types of READ(10) (byte 2).
namespace read10 {
// Bit 7 of CDB byte 5 selects the back side's stream.
inline constexpr uint8_t kImageData = 0x00;
// The 16-byte reply holds pixels per line at bytes 0 to 3 and the line count at 4 to 7.
inline constexpr uint8_t kImageSize = 0x80;
inline constexpr uint8_t kUnitConfiguration = 0x93;
}  // namespace read10

// Blocks of the flatbed option unit (byte 2 of 0xE8 and 0xE9).
namespace unit {
// Byte 0 reads 4 while a carriage test started through kTestMode runs.
inline constexpr uint8_t kStatus = 0;
inline constexpr uint8_t kSleepTime = 1;
// The write must move exactly its layout length; byte 1 becomes the sleep time.
inline constexpr uint8_t kWriteSleepTime = 2;
inline constexpr uint8_t kTestMode = 3;
inline constexpr uint8_t kButton = 5;
inline constexpr uint8_t kLedState = 6;
inline constexpr uint8_t kWriteLedState = 7;
}  // namespace unit

}  // namespace emu
