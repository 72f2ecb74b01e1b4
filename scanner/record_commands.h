// Vendor commands that read into or write from a scanner record: gains, LED levels and
// the double-feed settings of the adjustments, the sensor and peak levels, the roller
// counters. Each takes the host adapter id and the target id first and returns 1 on
// success, 0 on failure (outputs then unchanged).
#pragma once

#include <cstdint>

class CLevelData;
class CLedLevelSettings;
class CDoubleFeedSettings;
struct CCisPeakLevels;
class CSensorLevels;
class CSensorLevelsEx;
class CRollerCounters;

int ReadGains8(uint8_t haId, uint8_t targetId, CLevelData* levels);
int WriteGains8(uint8_t haId, uint8_t targetId, const CLevelData* levels);
int ReadGains12(uint8_t haId, uint8_t targetId, CLevelData* levels);
int WriteGains12(uint8_t haId, uint8_t targetId, const CLevelData* levels);
int ReadColorGains(uint8_t haId, uint8_t targetId, CLevelData* levels);
int WriteColorGains(uint8_t haId, uint8_t targetId, const CLevelData* levels);
int ReadLedLevels(uint8_t haId, uint8_t targetId, CLedLevelSettings* levels);
int WriteLedLevels(uint8_t haId, uint8_t targetId, const CLedLevelSettings* levels);

// The send levels and the frequency code; the 6-byte form carries the frequency code on
// model codes 13, 28 and 29 (the model of the record's context).
int ReadDoubleFeedSettings2(uint8_t haId, uint8_t targetId, CDoubleFeedSettings* settings);
int WriteDoubleFeedSettings2(uint8_t haId, uint8_t targetId, const CDoubleFeedSettings* settings);
int ReadDoubleFeedSettings4(uint8_t haId, uint8_t targetId, CDoubleFeedSettings* settings);
int WriteDoubleFeedSettings4(uint8_t haId, uint8_t targetId, const CDoubleFeedSettings* settings);
int ReadDoubleFeedSettings6(uint8_t haId, uint8_t targetId, CDoubleFeedSettings* settings,
                            uint8_t qualifier);
int WriteDoubleFeedSettings6(uint8_t haId, uint8_t targetId, const CDoubleFeedSettings* settings,
                             uint8_t qualifier);

int ReadSensorLevels36(uint8_t haId, uint8_t targetId, CSensorLevels* levels);
int ReadSensorLevels18(uint8_t haId, uint8_t targetId, CSensorLevelsEx* levels);
int ReadPeakLevels(uint8_t haId, uint8_t targetId, CCisPeakLevels* peaks);
int ReadColorPeakLevels(uint8_t haId, uint8_t targetId, CLevelData* levels);

int ReadRollerCounters16(uint8_t haId, uint8_t targetId, CRollerCounters* counters, int silent);
int ReadRollerCounters24(uint8_t haId, uint8_t targetId, CRollerCounters* counters, int silent);
