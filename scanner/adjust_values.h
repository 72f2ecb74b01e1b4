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

    // The white-reference correction of the horizontal positions (model codes 40 to 43;
    // the caller checks): item 0 both faces, 1 the front, 3 the back. The caller writes the
    // values afterwards.
    void CorrectHorizontalPosition(int item);
    // faces: 0 front, 1 back, 2 both; the lines: front channels, then back channels.
    void AnalyzeWhiteReference(int faces, const uint16_t* const lines[6]);
    void AnalyzeWhiteReference16(int faces, const uint16_t* const lines[6]);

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
