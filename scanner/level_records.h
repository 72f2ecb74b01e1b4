// Measurement records of the sensor tools and level dialogs: gains and colour peaks, CIS
// LED levels, reference lines, focus-test lines and paper-sensor levels. Each starts with
// the context pointer and picks the block form its model code needs.
#pragma once

#include <cstdint>
#include <string>

class CScannerContext;

// The common first member; binds a record to the context.
struct CScannerRecord {
    void SetScannerContext(CScannerContext* ctx) { context = ctx; }
    CScannerContext* context = nullptr;
};

class CLevelData : public CScannerRecord {
public:
    int Read();
    int Write();
    int StartTest(int start);
    int ReadPeaks();
    void Set(uint8_t redBack, uint8_t redFront, uint8_t blueBack, uint8_t blueFront,
             uint8_t greenBack, uint8_t greenFront);
    // The first two outputs are required, the others may be null.
    void Get(uint8_t* redBack, uint8_t* redFront, uint8_t* blueBack = nullptr,
             uint8_t* blueFront = nullptr, uint8_t* greenBack = nullptr,
             uint8_t* greenFront = nullptr) const;
    std::string GetBackRedPeakText() const;
    std::string GetFrontRedPeakText() const;
    std::string GetBackGreenPeakText() const;
    std::string GetFrontGreenPeakText() const;
    std::string GetBackBluePeakText() const;
    std::string GetFrontBluePeakText() const;

    // Gains: red back, red front, blue back, blue front, green back, green front (one
    // gain per side: back and front in the first two).
    uint8_t gains[6] = {};
    // Peaks: back red, front red, back green, front green, back blue, front blue.
    uint16_t peaks[6] = {};
};

class CLedLevelSettings : public CScannerRecord {
public:
    int Read();
    int Write();
    int StartTest(int start, int parameter);
    void SetLevel(int channel, uint8_t front, uint8_t back);
    void GetLevel(int channel, uint8_t* front, uint8_t* back) const;

    // (front, back) pairs of LED channels 1, 2, 3 and the black offset (channel 255):
    // the 8-byte level block byte for byte.
    uint8_t levels[8] = {};
};

struct CCisPeakLevels {
    // LED front CIS, LED front digital gain, LED back CIS, LED back digital gain, then the
    // same four for the black level.
    uint16_t values[8] = {};
};

inline constexpr int kSensorLineSamples = 10000;

class CReferenceReader : public CScannerRecord {
public:
    int ReadLines(int channel0Only, int wide);
    int ReadPeaks(CCisPeakLevels* peaks);

    // Where the line of a face (0 front, 1 back) and channel is kept: the one place that
    // knows the reading order front channel 0, 2, 1, back channel 0, 2, 1.
    static constexpr int Slot(int face, int channel) {
        return (face == 0 ? 0 : 3) + (channel == 0 ? 0 : 3 - channel);
    }

    // Front channel 0, 2, 1, back channel 0, 2, 1.
    uint16_t lines[6][kSensorLineSamples] = {};
};

class CFocusTest : public CScannerRecord {
public:
    int SetTestMode(int start, int parameter, int focus, int optionA, int optionB);
    int SetReferenceTestMode(int start, int parameter);
    int ReadLines();

    uint8_t frontLine[kSensorLineSamples] = {};
    uint8_t backLine[kSensorLineSamples] = {};
};

class CSensorLevels : public CScannerRecord {
public:
    int Read();
    // Slices of waiting, skew (R), skew (L), starting, paper jam, slip detect, ending
    // (front), ending (rear), then their offsets in the same order.
    uint16_t values[16] = {};
};

class CSensorLevelsEx : public CScannerRecord {
public:
    int Read();
    // Response of waiting, starting, ending (front), then their illuminating levels.
    uint16_t values[6] = {};
};

static_assert(CReferenceReader::Slot(0, 1) == 2 && CReferenceReader::Slot(0, 2) == 1 &&
              CReferenceReader::Slot(1, 0) == 3 && CReferenceReader::Slot(1, 1) == 5);
