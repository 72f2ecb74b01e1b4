// The sensor-line tool's lines and their CSV files: the shown samples, the white and black
// reference lines, the data, reference, average and timed-save files with their model-name
// header, the averaging of the reference files and the corrections that use them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kCisLineSamples = 10000;

// Line order of every set: front channel 0, back channel 0, front channel 1, back channel 1,
// front channel 2, back channel 2.
inline constexpr int CisLineIndex(int face, int channel) {
    return channel * 2 + face;
}

enum CisLineSource { kCisSamples = 0, kCisWhite = 1, kCisBlack = 2 };
enum CisLineMode { kLineModeWhite = 0, kLineModeMtf = 1, kLineModeVmdk = 2, kLineModeMeiko = 3 };

// The dark-offset modes: VMDK and MEIKO.
inline constexpr bool IsDarkLineMode(int mode) {
    return mode == kLineModeVmdk || mode == kLineModeMeiko;
}

// The dark-offset modes read 48 samples more than the line.
inline constexpr int kDarkModeExtraSamples = 48;

struct CisLineBuffers {
    uint16_t samples[6][kCisLineSamples] = {};
    uint16_t raw[6][kCisLineSamples] = {};  // the samples before a correction
    uint8_t white[6][kCisLineSamples] = {};
    uint8_t black[6][kCisLineSamples] = {};
};

// Focus-test lines (one column in the files) or reference lines (three), by model and mode.
bool UsesReferenceLines(int modelCode, int focusMode);

// y(i) = (2 x(i-2) + 4 x(i-1) + 4 x(i) + 4 x(i+1) + 2 x(i+2)) / 16 over first .. last, from
// the unchanged values, the ends repeating the end values.
void SmoothLine5(uint8_t* bytes, int first, int last);

// The files and corrections of the sensor-line tool over the dialog's settings.
class CCisLineFiles {
public:
    // What the dialog holds and the files read and set.
    CisLineBuffers* lines = nullptr;
    int modelCode = 0;
    std::string product;
    int focusMode = 1;
    int pixelCount = 0;
    int resolution = 1;  // 0 300 dpi, 1 600 dpi
    int gray = 0;        // 0 Color, 1 Gray
    int shading = 0;     // Shading Correction
    int lineMode = kLineModeWhite;
    int reviseStart = 0;
    int reviseEnd = 0;  // exclusive
    int blackReviseActive = 0;
    std::string lastDataFile;
    std::string reviseFolder;  // with its trailing separator, or empty
    // Data exchange with the dialog's controls (true: controls into members; false: the
    // members, the pixel count with them, into the controls); may be empty.
    std::function<void(bool saveAndValidate)> exchange;

    // The first line's name for the current settings.
    std::string ModelName() const;
    int WriteLineFile(const std::string& path, int source);
    int ReadLineFile(const std::string& path, int showErrors, int destination);
    int ChooseDataFile(std::string& path);
    int ChooseReferenceFile(std::string& path, int black);
    std::string GetAverageFileName(int black);
    int AverageReferences();
    std::string MakeTimedSaveName() const;
    // Deletes the reference and average files of the work folder and clears the references.
    void ReviseAllClear();

    // Enters a line mode: the dark-offset modes count 48 samples more, once.
    void SetLineMode(int mode);

    // Corrections of the six sample lines.
    void SubtractDarkOffset();
    void Normalise(int first, int end);
    void SubtractBlack(int first, int end);
    void SaveRaw();
    void RestoreRaw();

private:
    // A read for the averaging takes references only: a dark-mode file, whose lines are
    // samples, is left alone and not counted.
    int Read(const std::string& path, int showErrors, int destination, bool averaging);
    void Clear(int destination);
    std::string WorkFolder() const;
};
