// Vendor commands of the sensors, sensor and reference lines, memory, flash, the text
// commands, image transfer and the firmware blocks.
#pragma once

#include <cstdint>

#include "scsi/scsi_request.h"

// A nonzero result fails these reads also when the result check passes it.
int ReadSensorStatus4(uint8_t haId, uint8_t targetId, uint8_t status[4], int silent);
int ReadSensorStatus6(uint8_t haId, uint8_t targetId, uint8_t status[5], int silent);
int ReadKeyStatus(uint8_t haId, uint8_t targetId, uint8_t* key, int silent);

int ReadSlipDetectCounters(uint8_t haId, uint8_t targetId, uint8_t* roller1, uint8_t* roller2);
int ResetSlipDetectCounters(uint8_t haId, uint8_t targetId, int roller1, int roller2);
int ReadRollerPressureLevel(uint8_t haId, uint8_t targetId, uint16_t* level);
// Levels in the order L1, L2, L3, R1, R2, R3.
int ReadBentPaperLevels(uint8_t haId, uint8_t targetId, uint8_t levels[6]);
int WriteBentPaperLevels(uint8_t haId, uint8_t targetId, uint8_t l1, uint8_t l2, uint8_t l3,
                         uint8_t r1, uint8_t r2, uint8_t r3);
int ReadPaperPositionValues(uint8_t haId, uint8_t targetId, uint16_t values[3], int silent);
// Distance between the front and the back image line in 1/1200 inch.
int ReadFrontBackLineOffset(uint8_t haId, uint8_t targetId, uint16_t* offset);
int WriteLedTestPattern(uint8_t haId, uint8_t targetId, uint8_t pattern);
int WriteLcdTestPattern(uint8_t haId, uint8_t targetId, uint8_t pattern);

// One sensor line of 8-bit samples.
inline constexpr uint32_t kSensorLineLength = 10000;
int ReadSensorLine(uint8_t haId, uint8_t targetId, uint8_t buffer[kSensorLineLength], int front);
int ReadSensorLineEx(uint8_t haId, uint8_t targetId, uint8_t buffer[kSensorLineLength], int front);
// 10000 16-bit samples: wide lines travel as words, narrow ones as bytes widened here.
int ReadReferenceLine(uint8_t haId, uint8_t targetId, uint16_t output[kSensorLineLength],
                      int channel, int subChannel, int front, int wide);

int ReadScannerMemory(uint8_t haId, uint8_t targetId, uint32_t address, void* buffer,
                      uint32_t length, uint8_t flag);
int WriteScannerMemory(uint8_t haId, uint8_t targetId, uint32_t address, const void* buffer,
                       uint32_t length, uint8_t flag);
int ReadFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, uint32_t length, void* buffer);
int WriteFlashRom(uint8_t haId, uint8_t targetId, uint32_t address, uint32_t length,
                  const void* buffer);
int SendTextCommand(uint8_t haId, uint8_t targetId, const char* text);
// length: the buffer's size on entry, the reply's total length (reply bytes 0-3) on success.
int ReadTextCommandReply(uint8_t haId, uint8_t targetId, uint8_t* buffer, uint32_t* length);

int SetScanWindow(uint8_t haId, uint8_t targetId, const ScanWindow* window);
// Pixels per line and number of lines; 1 only when the whole reply arrived.
int ReadImageSize(uint8_t haId, uint8_t targetId, uint32_t* pixelsPerLine, uint32_t* lines,
                  uint8_t qualifier);
// arrived: the bytes the transfer brought (length less its residue), whatever the result.
int ReadImageData(uint8_t haId, uint8_t targetId, uint32_t length, void* buffer, uint8_t qualifier4,
                  uint8_t qualifier5, uint32_t* arrived);
// SCAN, then waits until image data is ready; 1 ready, 0 not.
int StartScanAndWait(uint8_t haId, uint8_t targetId);
// The same while the window keeps painting; retry tells whether the user asked to repeat.
int StartScanAndWaitPumping(uint8_t haId, uint8_t targetId, int* retry);
// 11 to 20 ms.
void RandomPollDelay();

// 1 only when the scanner took the block (result 0), also while errors are suppressed.
int DownloadFirmwareBlock(uint8_t haId, uint8_t targetId, const uint8_t* block, uint32_t offset,
                          uint8_t bufferId, uint32_t length);
