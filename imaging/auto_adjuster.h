// The chart position adjuster: scans the printed adjustment chart through the scan reader,
// finds its black lines in the 1-bit image, turns their pixel positions into the adjust
// values (mm, %), averages several reads, applies the ini file's offsets and limits and
// writes the values to the scanner. Geometry is configured in 0.1 mm in [Debug] of
// kpTrem.ini.
#pragma once

#include <cstdint>
#include <string>

#include "scanner/adjust_values.h"

class CUScanRead;
struct ScanRect;

// Pixels to 0.1 mm at `resolution`: rounded, and rounded upward (away from zero above 0).
int PixelsToTenthMm(int pixels, int resolution);
int PixelsToTenthMmCeil(int pixels, int resolution);

// The process-wide progress of a multi-read adjustment, read by the command-error handler.
void SetAdjustProgress(int total, int current, int frontFace, int bothFaces);
void ClearAdjustProgress();

class CAutoAdjuster : public CAdjustValues {
public:
    CAutoAdjuster(CScannerContext* context, CUScanRead* reader);

    void LoadConfiguration();
    // The whole adjustment of one position item (0 all, 1-5, 8-10, 12, 13, 15); 1 when
    // the values ended written to the scanner.
    int Run(uint8_t item);
    int MeasureFrontScale(double* horizontalDpi, double* verticalDpi);
    int MeasureBackScale(double* horizontalDpi, double* verticalDpi);

    // Steps of Run.
    int PrepareItems(uint8_t item);
    int MeasureFrontFace(uint8_t item, int reads);
    int MeasureBackFace(uint8_t item, int reads);
    int MeasureFlatbed(uint8_t item);
    int RestoreBackup();
    static int GetLogFolder(std::string& folder);

    // Measurements on the reader's last chart image; 1 with the value, or 0. One whose item
    // is switched off answers 1 with `measured` 0 and leaves the value alone.
    int MeasureLength(double* lengthOut, int* measured);
    int MeasureVerticalPosition(double* position, int lengthCorrection, int* measured);
    int MeasureVerticalPositionTop(double* position, int lengthCorrection, int* measured);
    int MeasureFlatbedVerticalPosition(double* position, int lengthCorrection);
    int MeasureHorizontalPosition(double* position, int* measured);
    int MeasureHorizontalPositionByChart(double* position, int* measured);
    int MeasurePaperWidth(double* width, int* measured);
    int MeasurePaperEnd(double* position, int lengthCorrection, int* measured);
    int MeasureVerticalScale(double* dpi);
    int MeasureHorizontalScale(double* dpi);

    // Nearest 0.5 on model codes 1 to 10, nearest 0.1 on the others (halves away from 0).
    double RoundValue(double value) const;

    CUScanRead* reader = nullptr;
    // The eleven values as PrepareItems found them.
    CAdjustValues backup;
    uint8_t currentItem = 0;

    // [Debug] keys, in 0.1 mm unless noted.
    int adjustResolution = 400;  // dpi
    int adjustPaperWidth = 2100;
    int adjustPaperLength = 2970;
    int adjustTopLineY = 300;
    int adjustTopLineX1 = 800;
    int adjustTopLineX2 = 1300;
    int adjustBottomLineY = 2480;
    int adjustLeftLineX = 250;
    int adjustLeftLineY1 = 100;
    int adjustLeftLineY2 = 300;
    int adjustRightLineX = 1850;
    int adjustReadNum = 1;
    int lengthOffset = 0;      // 0.1 %
    int frontWidthOffset = 0;  // 0.1 %
    int backWidthOffset = 0;   // 0.1 %
    int doAdjustXPos = 1;
    int doAdjustYPos = 1;
    int doAdjustLength = 1;
    int doAdjustWidth = 1;
    int doAdjustPaperEnd = 1;
    int effectiveSkew = 1;
    int effectiveSkewForLength = 1;
    int doDupAdjust = 0;
    int adjustDebugMode = 0;

private:
    struct Skew {
        int dx = 0;
        int hypotenuse = 0;  // trunc(sqrt(dx² + dy²) × 100)
        int y1 = 0;
        int y2 = 0;
    };
    int Px(int tenths) const;
    int Model() const;
    bool Switched(int doItem) const { return currentItem != 0 || doItem != 0; }
    int ScanFace(int back, int windowMode);
    int MeasureSkew(Skew* skew) const;
    static int Corrected(int distance, const Skew& skew);
    int LengthCorrected(int pixels, double percent) const;
    // The log lines of adjust.log go to `log` when it is given.
    int FindTopAndBottom(int useSkew, int* top, int* bottom, Skew* skew, std::string* log);
    int FindSideLines(int* left, int* right) const;
    int MeasureHorizontal(double* position, int* measured, bool byChart);
    int MeasureVertical(double* position, int lengthCorrection, int* measured, bool topOnly);
    int WriteOrRestore();
    void ShowResults() const;
};
