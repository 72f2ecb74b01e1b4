// The blocks of two records whose layout follows the model code of their context: the
// feed-test settings in the test-mode block (0x41 read, 0x42 write) and the scan-position
// adjust values (0x30 read, 0x31 write).
#pragma once

#include <cstdint>

class CFeedTestSettings;
class CAdjustValues;

int ReadTestModeSettings16(uint8_t haId, uint8_t targetId, CFeedTestSettings* settings);
int ReadTestModeSettings18(uint8_t haId, uint8_t targetId, CFeedTestSettings* settings);
// start: byte 0 = 0x80, the test begins with the written conditions.
int WriteTestModeSettings16(uint8_t haId, uint8_t targetId, const CFeedTestSettings* settings,
                            int start);
int WriteTestModeSettings18(uint8_t haId, uint8_t targetId, const CFeedTestSettings* settings,
                            int start);

// The qualifier goes into CDB byte 3 on the families whose block carries the frequency.
int ReadAdjustValues(uint8_t haId, uint8_t targetId, CAdjustValues* values, uint8_t qualifier);
int WriteAdjustValues(uint8_t haId, uint8_t targetId, const CAdjustValues* values,
                      uint8_t qualifier);

// Value encoding of the adjust-value block: a signed byte in tenths.
double DecodeAdjustValue(uint8_t byte);
uint8_t EncodeAdjustValue(double value);
