// The scanner's scan-position adjustment values and the double-feed sensor levels that
// travel in the same block (data types 0x30 read, 0x31 write).
#pragma once

#include <cstdint>

class CScannerContext;

class CAdjustValues {
public:
    explicit CAdjustValues(CScannerContext* ctx = nullptr) { Init(ctx); }
    void Init(CScannerContext* ctx);
    int Read();
    int Write();

    CScannerContext* context = nullptr;
    double frontHorizontalPosition = 0;    // mm
    double frontVerticalPosition = 0;      // mm
    double backHorizontalPosition = 0;     // mm
    double backVerticalPosition = 0;       // mm
    double length = 0;                     // %
    double frontPaperWidth = 0;            // %
    double backPaperWidth = 0;             // %
    double paperEndPosition = 0;           // mm
    double flatbedHorizontalPosition = 0;  // mm
    double flatbedVerticalPosition = 0;    // mm
    double flatbedLength = 0;              // %
    uint8_t doubleFeedCentreLevel = 0;
    uint8_t doubleFeedLeftLevel = 0;
    uint8_t doubleFeedRightLevel = 0;
    uint8_t doubleFeedFrequencyCode = 0;
};
