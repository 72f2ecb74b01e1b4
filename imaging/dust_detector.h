// Finds the columns of an averaged white scan that read darker or brighter than their
// neighbourhood (dust on the sensor window, or a wrong shading value), builds the
// per-column deviation tables that the shading revisions correct with, and judges whether
// the streaks are too many or too wide to go on. Settings: [SHRevise] of kpTrem.ini.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CShadingDustDetector {
public:
    // Offset of pixel x's entry in the deviation tables of DetectStreaks.
    static constexpr int kTableMargin = 24;

    // Reads the settings; values that cannot work take their defaults.
    explicit CShadingDustDetector(uint8_t modelCode);

    // Allocates and zeroes the buffers that are missing for a line of n pixels. 0 when
    // memory runs out, or when buffers of another width exist (FreeBuffers first).
    int AllocateBuffers(int n);
    void FreeBuffers();

    // Median planes of the front and back white averages.
    void ComputeMedians();
    // Detection of the default shading family: finds the margins itself when both of a
    // side are 0; entry x + 24 belongs to pixel x. Always 1.
    int DetectStreaks();
    // Detection of model codes 40 to 43 within the given margins; entry x belongs to pixel
    // x. The resolution is not used. Always 1.
    int DetectStreaksInMargins(int dpi);
    // Count, judge and report; 1 when the line reduction is to stop.
    int ReportStreaks();
    int ReportStreaksScaled(int dpi);

    // Debug dumps into the work folder's ScanLog, with DebugMode only.
    void DumpAverageCsv() const;
    void DumpAverageByteCsv() const;
    void DumpMedianCsv() const;
    void DumpReviseCsv() const;

    // 1 when the white value lies outside the normal band around the median, with its
    // level in % and the over-level flag against MaxLevel.
    int TestPixel(int white, int median, int& level, int& overLevel) const;

    // [SHRevise] settings.
    int readCount = 3;
    int medianPixel = 30;
    int adjustThreshold = 2;
    int dustDetectionStop = 0;
    int maxNoiseWidth = 500;
    int maxLevel = 0;
    int maxNoiseNumbe = 1500;
    int reviceType = 2;
    int debugMode = 0;
    int subScanMag = 2;
    int dpiMode = 0;
    int reviceCoff = 110;

    // Verdicts: 0x100 front, 0x200 back, with 1 level, 2 width, 4 number.
    uint16_t flags = 0;
    int pixelCount = 0;
    // Per-pixel sums, front R, G, B then back R, G, B; filled by the runner.
    std::vector<uint32_t> sums[6];
    // Planes of RGB byte triples.
    std::vector<uint8_t> frontAverage, backAverage, frontMedian, backMedian;
    // n + 24 entries of R, G, B.
    std::vector<int32_t> frontDeviation, backDeviation;
    int backSide = 1;
    // The examined pixels of a side are left <= x < right.
    int frontLeft = 0, frontRight = 0, backLeft = 0, backRight = 0;
    // Per side (0 front, 1 back) and channel: pixels outside the normal band, their levels.
    std::vector<int> positions[2][3];
    std::vector<int> levels[2][3];

private:
    void Detect(bool inMargins);
    void DetectSide(int side, bool inMargins);
    void FindMargins(int side);
    bool OutsideBand(const uint8_t* white, const uint8_t* median) const;
    int Report(bool scaled, int dpi);
    void MedianFilterPlane(std::vector<uint8_t>& output, const std::vector<uint8_t>& input,
                           int width) const;
    // Writes one line per element of `lines` into ScanLog/<name>.
    void WriteDump(const char* name, size_t lines,
                   const std::function<std::string(size_t)>& line) const;
};
