// Scan conditions of the scanner's feed test, written into its test-mode block before the
// test starts, with the texts of each condition for the information report.
#pragma once

#include <cstdint>
#include <string>

class CScannerContext;

class CFeedTestSettings {
public:
    explicit CFeedTestSettings(CScannerContext* ctx);

    int Read();
    int Write(int start);
    int StartTest(int start);
    int EndImprinterTest();

    std::string GetTestModeText() const;
    std::string GetImageTypeText() const;
    std::string GetSpeedText() const;
    std::string GetPaperSizeText() const;
    std::string GetLengthControlText() const;
    std::string GetDoubleFeedText() const;
    std::string GetStapleDetectText() const;
    std::string GetImprinterText(int post) const;
    std::string GetLampColorText() const;
    std::string GetLightingSideText() const;
    std::string GetStartStopModeText() const;
    std::string GetMultiStreamResolutionText() const;

    CScannerContext* context;
    uint8_t stapleDetect = 0;  // 0 off, 1 standard, 2 enhanced
    uint8_t doubleFeed = 1;    // 0 off, 1 on with buzzer, 2 on with stop
    int32_t testMode = 0;      // 0 none, 1 feed, 2 imitation feed, 3 aging, 5 flatbed
    int32_t resolution = 150;
    int32_t imageType = 0;
    int32_t speed = 1;
    int32_t paperSize = 0;  // position in the paper list of the block form
    int32_t lengthControl = 1;
    uint8_t imprinterFlags = 0;  // 0x01 pre-imprinter, 0x10 post-imprinter
    int32_t lampColor = 0;
    int32_t lightingSide = 0;
    int32_t startStopMode = 1;
    int32_t startStopDistance = 10;  // mm
    int32_t startStopWait = 100;     // msec
    int32_t multiStreamResolution = 0;
};

// The 18-byte form serves model codes 12-29, 32 and 37-43; the others use 16 bytes.
bool UsesFeedTestBlock18(uint8_t modelCode);
