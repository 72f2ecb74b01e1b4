// Vendor commands of the scanner's hardware tests and its own adjustments: the test-mode
// block, the adjustment command, gains, LED levels and the double-feed blocks.
#pragma once

#include <cstdint>

// Test codes of the test-mode block.
inline constexpr uint8_t kTestConveyorMotor = 0;
inline constexpr uint8_t kTestFeedMotor = 1;
inline constexpr uint8_t kTestFeed = 4;
inline constexpr uint8_t kTestSleep = 5;
inline constexpr uint8_t kTestLevel = 6;
inline constexpr uint8_t kTestMemory = 7;
inline constexpr uint8_t kTestDoubleFeed = 9;
inline constexpr uint8_t kTestHopperDrive = 10;
inline constexpr uint8_t kTestReferenceLine = 11;
inline constexpr uint8_t kTestFocus = 12;
inline constexpr uint8_t kTestPressureDrive = 14;
inline constexpr uint8_t kTestIonizer = 15;
inline constexpr uint8_t kTestStandby = 16;

// Tests other than 2, 4, 5 and 16 hold the scanner from their start to their stop.
int SetTestMode(uint8_t haId, uint8_t targetId, uint8_t code, int start, uint8_t parameter,
                int optionA, int optionB);
int StartShading(uint8_t haId, uint8_t targetId, int full, int option);
// Resolutions bits: 0 300 dpi, 1 600 dpi, 2 600 dpi gray.
int StartShadingEx(uint8_t haId, uint8_t targetId, uint8_t resolutions);
int StartSensorLevelAdjust(uint8_t haId, uint8_t targetId);
int StartDoubleFeedAutoAdjust(uint8_t haId, uint8_t targetId);
int StartBentPaperAdjust(uint8_t haId, uint8_t targetId);
int ReadReferencePlates(uint8_t haId, uint8_t targetId, int* front, int* back);
int SetShadingCorrection(uint8_t haId, uint8_t targetId, int on);
int SetShadingCorrectionEx(uint8_t haId, uint8_t targetId, int on, int keep);

inline constexpr uint32_t kLevelBlockLength = 12;
int ReadLevelBlock(uint8_t haId, uint8_t targetId, uint8_t block[kLevelBlockLength]);
int WriteLevelBlock(uint8_t haId, uint8_t targetId, const uint8_t block[kLevelBlockLength]);

int ReadDoubleFeedSensorLevels2(uint8_t haId, uint8_t targetId, uint16_t* centre);
int ReadDoubleFeedSensorLevels6(uint8_t haId, uint8_t targetId, uint16_t* left, uint16_t* centre,
                                uint16_t* right);
int SendImprinterEndSequence(uint8_t haId, uint8_t targetId);
