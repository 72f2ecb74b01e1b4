/*
 * Measures a scanner's position, length, width and paper-end adjust values from scans of an
 * adjustment chart and writes them to the scanner. Run reads the stored values, keeps them as a
 * backup, zeros the ones being measured and writes them. It then measures the front face, the back
 * face and the flatbed in turn. Each measurement finds black chart lines through the reader and
 * turns pixel offsets into tenths of a millimetre or hundredths of a percent. Chart geometry,
 * resolution and the switches come from the Debug section of the ini file at construction, and any
 * failed step puts the backup back and makes Run return 0.
 */
#include "imaging/auto_adjuster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/units.h"
#include "imaging/scan_read.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/os/text_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/adjust_layout.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"
#include "scsi/scsi_request.h"

namespace {

// Id of the string that FailedToAdjust loads and shows between retried reads.
constexpr unsigned kFailedToAdjust = 2030;
// Model codes whose averaged length and width are rounded by RoundValue to half-unit steps instead
// of tenths.
constexpr ModelSet kHalfMillimetreModels = Range(1, 10);
// Model codes on which Run calls CorrectHorizontalPosition before the final write.
constexpr ModelSet kWhiteReferenceModels = Range(40, 43);
// Model codes that default to 300 dpi, take the vertical position from the top line alone, and
// measure the horizontal position without skew unless it is read by chart.
constexpr ModelSet kTopLineModels = Codes({42, 43});
constexpr ModelSet kPositionChartScan = Range(1, 11);  // below 12: the chart read
// Model codes on which a back-face read is done for the paper width even with both position
// switches off.
constexpr ModelSet kBackWidthOnAll = Range(37, 39);

// Fallback when the configured resolution is 0 or less and so is the model default; every
// conversion divides by the resolution.
constexpr int kDefaultResolution = 400;
constexpr int kDefaultResolutionTopLine = 300;
// Skew columns, in tenths of a millimetre, used when the configured X1 and X2 are equal; they are
// 500 tenths apart, so the skew base dx is never 0.
constexpr int kDefaultX1 = 800;
constexpr int kDefaultX2 = 1300;

// The distance from one chart line to another (tenths of a millimetre) in thousandths of a
// pixel at `resolution`: 64 bits, since at 1200 dpi the product is past an int.
int64_t TheoryMilliPixels(int from, int to, int resolution) {
    // Example: from 100 to 2640 at 400 dpi gives 2540 * 400 * 1000 / 254 = 4,000,000, which is
    // 4000 pixels.
    return (int64_t{to} - from) * resolution * 1000 / 254;
}

void FailedToAdjust() {
    ui::MessageBox(ui::LoadString(kFailedToAdjust), ui::MB_OK);
}

}  // namespace

// Rounds half away from zero: 100 pixels at 400 dpi is 63.5 tenths, giving 64; -100 pixels gives
// -64.
int PixelsToTenthMm(int pixels, int resolution) {
    const double v = static_cast<double>(pixels) * 254.0 / resolution;
    return static_cast<int>(pixels > 0 ? v + 0.5 : v - 0.5);
}

// A positive value gets 0.9 added before truncation, so 63.5 becomes 64 and 0.635 becomes 1. A
// negative value is only truncated toward zero, so -63.5 becomes -63.
int PixelsToTenthMmCeil(int pixels, int resolution) {
    const double v = static_cast<double>(pixels) * 254.0 / resolution;
    return static_cast<int>(pixels > 0 ? v + 0.9 : v);
}

// Publishes the read count, the read index and the face flags through the shared AdjustProgress
// record, which holds them until the next call.
void SetAdjustProgress(int total, int current, int frontFace, int bothFaces) {
    AdjustProgress.total = total;
    AdjustProgress.current = current;
    AdjustProgress.frontFace = frontFace;
    AdjustProgress.bothFaces = bothFaces;
}

void ClearAdjustProgress() {
    // The idle state is no reads, with the front-face flag set.
    SetAdjustProgress(0, 0, 1, 0);
}

CAutoAdjuster::CAutoAdjuster(CScannerContext* context, CUScanRead* scanReader)
    : CAdjustValues(context), reader(scanReader), backup(context) {
    // Set before LoadConfiguration, so an ini value still overrides the 300 dpi and
    // LoadConfiguration falls back to it when the ini gives a resolution of 0 or less.
    if (InSet(kTopLineModels, Model())) {
        adjustResolution = kDefaultResolutionTopLine;
    }
    LoadConfiguration();
}

void CAutoAdjuster::LoadConfiguration() {
    const std::string path = GetKpTremIniPath();
    // Each key is read with the field's current value as default, so an absent key keeps what the
    // constructor or the class set.
    const auto read = [&](const char* key, int* value) {
        *value = os::GetPrivateProfileInt("Debug", key, *value, path.c_str());
    };
    // Taken before any key is read, so an unusable configured resolution falls back to the model's
    // own default.
    const int defaultResolution = adjustResolution;
    read("AdjustResolution", &adjustResolution);
    read("AdjustPaperWidth", &adjustPaperWidth);
    read("AdjustPaperLenght", &adjustPaperLength);
    read("AdjustTopLine_Y", &adjustTopLineY);
    read("AdjustTopLine_X1", &adjustTopLineX1);
    read("AdjustTopLine_X2", &adjustTopLineX2);
    read("AdjustBottomLine_Y", &adjustBottomLineY);
    read("AdjustLeftLine_X", &adjustLeftLineX);
    read("AdjustLeftLine_Y1", &adjustLeftLineY1);
    read("AdjustLeftLine_Y2", &adjustLeftLineY2);
    read("AdjustRightLine_X", &adjustRightLineX);
    read("AdjustReadNum", &adjustReadNum);
    read("AdjudtLengthOffset", &lengthOffset);
    read("AdjudtFrontWidthOffset", &frontWidthOffset);
    read("AdjudtBackWidthOffset", &backWidthOffset);
    read("doAdjustXPos", &doAdjustXPos);
    read("doAdjustYPos", &doAdjustYPos);
    read("doAdjustLength", &doAdjustLength);
    read("doAdjustWidth", &doAdjustWidth);
    read("doAdjustPaperEnd", &doAdjustPaperEnd);
    read("bEffectiveSkew", &effectiveSkew);
    read("bEffectiveSkewForLength", &effectiveSkewForLength);
    read("doDupAdjust", &doDupAdjust);
    read("bAdjustDebugMode", &adjustDebugMode);
    // Values every conversion divides by: a resolution of 0 or less and a skew base of no
    // width fall back to their defaults.
    if (adjustResolution <= 0) {
        adjustResolution = defaultResolution > 0 ? defaultResolution : kDefaultResolution;
    }
    // Equal columns would make the skew base zero; MeasureSkew would then always fail.
    if (adjustTopLineX1 == adjustTopLineX2) {
        adjustTopLineX1 = kDefaultX1;
        adjustTopLineX2 = kDefaultX2;
    }
    // At least one read, so the read loops always run and the averages always have a divisor.
    if (adjustReadNum < 1) {
        adjustReadNum = 1;
    }
}

int CAutoAdjuster::Model() const {
    // Without a context the model code is 0, which lies in none of this file's model ranges.
    return context != nullptr ? context->modelCode : 0;
}

int CAutoAdjuster::Px(int tenths) const {
    // Tenths of a millimetre to pixels, rounded: 80 tenths at 400 dpi is 125.98, giving 126.
    return static_cast<int>(static_cast<double>(adjustResolution) * tenths / 254.0 + 0.5);
}

double CAutoAdjuster::RoundValue(double value) const {
    // Works in hundredths. Example: 1.234 gives h = 123, (123 + 5) / 10 = 12, so 1.2; on half-step
    // models (123 + 25) / 50 = 2, giving 1.0. For -0.37, h = -37 and (-37 - 5) / 10 = -4, giving
    // -0.4.
    const int h = static_cast<int>(value * 100);
    const int sign = h > 0 ? 1 : -1;
    if (InSet(kHalfMillimetreModels, Model())) {
        return ((h + sign * 25) / 50) * 5 * 0.1;
    }
    return ((h + sign * 5) / 10) * 0.1;
}

int CAutoAdjuster::GetLogFolder(std::string& folder) {
    return CUScanRead::GetScanLogFolder(folder);
}

// ---- the run ---------------------------------------------------------------------------

int CAutoAdjuster::Run(uint8_t item) {
    // The reader's debug flag follows the ini's debug mode for the whole run.
    reader->debug = adjustDebugMode;
    currentItem = item;
    // PrepareItems restores the backup itself when its write fails, so Run only returns here.
    if (!PrepareItems(item)) {
        return 0;
    }
    // Only the full run (item 0) repeats reads and averages them; a single item is read once.
    const int reads = item == 0 ? adjustReadNum : 1;
    if (!MeasureFrontFace(item, reads)) {
        RestoreBackup();
        return 0;
    }
    // The front results reach the scanner before the back face is read.
    if (item == 0 && !Write()) {
        RestoreBackup();
        return 0;
    }
    if (context->numberOfSides == 2) {
        // A single item goes through, since MeasureBackFace returns 1 at once for front-only
        // items. The full run reads the back only when a position is being measured, or the width
        // on the models that need it.
        const bool back = item != 0 || doAdjustXPos || doAdjustYPos ||
                          (InSet(kBackWidthOnAll, Model()) && doAdjustWidth);
        if (back && !MeasureBackFace(item, reads)) {
            RestoreBackup();
            return 0;
        }
    }
    // On flatbed models, a full run reaches the flatbed only when all five switches are on; a
    // single item goes through, and MeasureFlatbed skips the feeder items.
    if (InSet(kFlatbedAdjust, Model())) {
        const bool flatbed = item != 0 || (doAdjustXPos && doAdjustYPos && doAdjustLength &&
                                           doAdjustWidth && doAdjustPaperEnd);
        if (flatbed && !MeasureFlatbed(item)) {
            RestoreBackup();
            return 0;
        }
    }
    if (item == 0 && adjustDebugMode) {
        ShowResults();
    }
    if (InSet(kWhiteReferenceModels, Model())) {
        CorrectHorizontalPosition(item);
    }
    // The final write carries the back and flatbed results and any horizontal correction.
    if (!Write()) {
        RestoreBackup();
        return 0;
    }
    return 1;
}

void CAutoAdjuster::ShowResults() const {
    const int model = Model();
    // Lists only the values whose switches are on; width and paper end also need the model to be
    // in their sets.
    std::string text;
    if (doAdjustLength) {
        text += os::Format("Length [%f]%%\r\n", length);
    }
    if (doAdjustXPos) {
        text += os::Format("Front\tHorizontal Position [%f]mm\r\n", frontHorizontalPosition);
        text += os::Format("Back\tHorizontal Position [%f]mm\r\n", backHorizontalPosition);
    }
    if (doAdjustYPos) {
        text += os::Format("Front\tVertical Position [%f]mm\r\n", frontVerticalPosition);
        text += os::Format("Back\tVertical Position [%f]mm\r\n", backVerticalPosition);
    }
    if (InSet(kPaperWidthAdjust, model) && doAdjustWidth) {
        text += os::Format("Front\tPaper Width [%f]%%\r\n", frontPaperWidth);
        text += os::Format("Back\tPaper Width [%f]%%\r\n", backPaperWidth);
    }
    if (InSet(kCentredPaper, model) && doAdjustPaperEnd) {
        text += os::Format("Paper End Position [%f]mm\r\n", paperEndPosition);
    }
    ui::MessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
}

int CAutoAdjuster::PrepareItems(uint8_t item) {
    // Nothing has changed yet when the read fails, so there is nothing to restore.
    if (!Read()) {
        return 0;
    }
    // The values just read become the restore point for every failure later in the run.
    backup = *this;
    const auto zero = [&](bool on, std::initializer_list<double*> values) {
        if (on) {
            for (double* v : values) {
                *v = 0;
            }
        }
    };
    // Each item number zeros the one value it measures. The full run zeros every switched-on
    // group, and the flatbed values only when all five switches are on.
    switch (item) {
        case 0: {
            zero(doAdjustXPos, {&frontHorizontalPosition, &backHorizontalPosition});
            zero(doAdjustYPos, {&frontVerticalPosition, &backVerticalPosition});
            zero(doAdjustLength, {&length});
            zero(doAdjustWidth, {&frontPaperWidth, &backPaperWidth});
            zero(doAdjustPaperEnd, {&paperEndPosition});
            const bool all =
                doAdjustXPos && doAdjustYPos && doAdjustLength && doAdjustWidth && doAdjustPaperEnd;
            zero(all, {&flatbedHorizontalPosition, &flatbedVerticalPosition, &flatbedLength});
            break;
        }
        case 1:
            frontHorizontalPosition = 0;
            break;
        case 2:
            frontVerticalPosition = 0;
            break;
        case 3:
            backHorizontalPosition = 0;
            break;
        case 4:
            backVerticalPosition = 0;
            break;
        case 5:
            length = 0;
            break;
        case 8:
            flatbedHorizontalPosition = 0;
            break;
        case 9:
            flatbedVerticalPosition = 0;
            break;
        case 10:
            flatbedLength = 0;
            break;
        case 12:
            frontPaperWidth = 0;
            break;
        case 13:
            backPaperWidth = 0;
            break;
        case 15:
            paperEndPosition = 0;
            break;
        default:
            break;
    }
    if (!Write()) {
        // The zeros may have reached the scanner: put the saved values back.
        RestoreBackup();
        return 0;
    }
    return 1;
}

int CAutoAdjuster::RestoreBackup() {
    // The base-class assignment could carry the backup's context pointer, so the live one is kept
    // and put back before Write.
    CScannerContext* const ctx = context;
    static_cast<CAdjustValues&>(*this) = backup;
    context = ctx;
    // On success the scanner holds the values read at the start of the run again.
    if (Write()) {
        return 1;
    }
    // The scanner keeps what the run left: tell the user the values to enter by hand.
    ui::MessageBox(
        os::Format("The adjust values could not be written back. The saved values are:\r\n"
                   "Front Horizontal Position %.1f mm\r\nFront Vertical Position %.1f mm\r\n"
                   "Back Horizontal Position %.1f mm\r\nBack Vertical Position %.1f mm\r\n"
                   "Length %.1f %%\r\nFront Paper Width %.1f %%\r\nBack Paper Width %.1f %%\r\n"
                   "Paper End Position %.1f mm\r\nFlatbed Horizontal Position %.1f mm\r\n"
                   "Flatbed Vertical Position %.1f mm\r\nFlatbed Length %.1f %%",
                   backup.frontHorizontalPosition, backup.frontVerticalPosition,
                   backup.backHorizontalPosition, backup.backVerticalPosition, backup.length,
                   backup.frontPaperWidth, backup.backPaperWidth, backup.paperEndPosition,
                   backup.flatbedHorizontalPosition, backup.flatbedVerticalPosition,
                   backup.flatbedLength),
        ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return 0;
}

// One chart scan of a face: the chart read on model codes below 12, else the bilevel scan.
int CAutoAdjuster::ScanFace(int back, int windowMode) {
    // Both reader calls take 1 for the front face and 0 for the back; the window mode is passed
    // only to the bilevel scan.
    if (InSet(kPositionChartScan, Model())) {
        return reader->ScanForPositionAdjust(back ? 0 : 1);
    }
    return reader->ScanBilevel(back ? 0 : 1, windowMode);
}

namespace {

// Sums of one face over its reads; a value joins only when a read measured it.
struct FaceSums {
    // One slot per kind of value, indexed by the enum below. A value counts only when its read
    // reported it measured, so switched-off values never dilute an average.
    double value[5] = {};
    int count[5] = {};
    void Add(int slot, int measured, double v) {
        if (measured) {
            value[slot] += v;
            ++count[slot];
        }
    }
    bool Measured(int slot) const { return count[slot] > 0; }
    // Called only after Measured, so the count is never 0.
    double Average(int slot) const { return value[slot] / count[slot]; }
};

enum { kH, kV, kLength, kWidth, kEnd };

}  // namespace

int CAutoAdjuster::MeasureFrontFace(uint8_t item, int reads) {
    // Items that concern only the back face or the flatbed need no front read.
    switch (item) {
        case 3:
        case 4:
        case 8:
        case 9:
        case 10:
        case 13:
            return 1;
        default:
            break;
    }
    const int model = Model();
    FaceSums sums;
    bool asked = false;
    // The index moves only when a read succeeds; a failed read on a multi-read run scans again at
    // the same index. The loop leaves early only on a cancelled prompt or a failed scan.
    for (int i = 0; i < reads;) {
        if (reads > 1) {
            SetAdjustProgress(reads, i, 1, doDupAdjust);
            // The paper prompt shows once, before the first read, and cancelling it ends the
            // measurement.
            if (!asked) {
                const std::string text =
                    os::Format(doDupAdjust ? "The both face adjustment. (%d / %d)\r\n"
                                           : "The front face adjustment. (%d / %d)\r\n",
                               i + 1, reads) +
                    "Please set the adjustment paper!";
                if (ui::MessageBox(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) {
                    ClearAdjustProgress();
                    return 0;
                }
                asked = true;
            }
        }
        if (!ScanFace(0, 0)) {
            ClearAdjustProgress();
            return 0;
        }
        // Progress is cleared after every scan, whether or not the read then measures.
        ClearAdjustProgress();
        double h = 0, v = 0, len = 0, width = 0, end = 0;
        int mh = 0, mv = 0, ml = 0, mw = 0, me = 0;
        bool ok = true;
        // Length is measured first because the vertical and paper-end measurements of the same
        // read correct by the member length.
        if (ok && (item == 5 || item == 0)) {
            ok = MeasureLength(&len, &ml) != 0;
            if (ok && ml) {
                // The vertical and paper-end measurements of this read use it.
                length = RoundValue(len);
            }
        }
        if (ok && (item == 2 || item == 0)) {
            ok = MeasureVertical(&v, item == 0, &mv, InSet(kTopLineModels, model)) != 0;
        }
        if (ok && InSet(kPaperWidthAdjust, model) && (item == 12 || item == 0)) {
            ok = MeasurePaperWidth(&width, &mw) != 0;
        }
        if (ok && InSet(kCentredPaper, model) && (item == 0 || item == 15)) {
            ok = MeasurePaperEnd(&end, item == 0, &me) != 0;
        }
        if (ok && (item == 1 || item == 0)) {
            // The horizontal position is read by chart on models outside the centred-paper set.
            ok = MeasureHorizontal(&h, &mh, !InSet(kCentredPaper, model)) != 0;
        }
        if (!ok) {
            // A single read fails the face at once; Run then restores the backup.
            if (reads == 1) {
                return 0;
            }
            // Another read of the same index, from a new scan.
            FailedToAdjust();
            continue;
        }
        sums.Add(kH, mh, h);
        sums.Add(kV, mv, v);
        sums.Add(kLength, ml, len);
        sums.Add(kWidth, mw, width);
        sums.Add(kEnd, me, end);
        ++i;
    }
    if (sums.Measured(kH)) {
        frontHorizontalPosition = sums.Average(kH);
    }
    if (sums.Measured(kV)) {
        frontVerticalPosition = sums.Average(kV);
    }
    if (sums.Measured(kLength)) {
        // Example: an average of 1.234 rounds to 1.2, and an offset of 3 adds 0.3 for 1.5. The
        // result is held to -10..10.
        length = std::clamp(RoundValue(sums.Average(kLength)) + lengthOffset * 0.1, -10.0, 10.0);
    }
    if (sums.Measured(kWidth)) {
        // The paper width is held to -3..0 after the offset is added.
        frontPaperWidth =
            std::clamp(RoundValue(sums.Average(kWidth)) + frontWidthOffset * 0.1, -3.0, 0.0);
    }
    if (sums.Measured(kEnd)) {
        paperEndPosition = sums.Average(kEnd);
    }
    return 1;
}

int CAutoAdjuster::MeasureBackFace(uint8_t item, int reads) {
    // Items that concern only the front face or the flatbed need no back read.
    switch (item) {
        case 1:
        case 2:
        case 5:
        case 8:
        case 9:
        case 10:
        case 12:
        case 15:
            return 1;
        default:
            break;
    }
    // The reader is set to keep more than the front face before any back read.
    reader->SetFrontOnly(0);
    // A single-sided scanner has no back: success with nothing measured.
    if (context->numberOfSides == 1) {
        return 1;
    }
    const int model = Model();
    // The front read kept both faces when the duplex-adjust flag was on; the chart read of
    // the codes below 12 keeps one face only, so there the back is always scanned.
    const bool reuseFront = item == 0 && doDupAdjust && !InSet(kPositionChartScan, model);
    FaceSums sums;
    // The loop works as the front loop does, except that no prompt is shown.
    for (int i = 0; i < reads;) {
        if (reads > 1) {
            SetAdjustProgress(reads, i, 0, doDupAdjust);
        }
        // With reuseFront, no scan is made and the lines are searched in the images the front read
        // left.
        if (!reuseFront && !ScanFace(1, 0)) {
            ClearAdjustProgress();
            return 0;
        }
        ClearAdjustProgress();
        double h = 0, v = 0, width = 0;
        int mh = 0, mv = 0, mw = 0;
        bool ok = true;
        if (item == 4 || item == 0) {
            // The back face gets no length correction.
            ok = MeasureVertical(&v, 0, &mv, InSet(kTopLineModels, model)) != 0;
        }
        if (ok && InSet(kPaperWidthAdjust, model) && (item == 13 || item == 0)) {
            ok = MeasurePaperWidth(&width, &mw) != 0;
        }
        if (ok && (item == 3 || item == 0)) {
            ok = MeasureHorizontal(&h, &mh, !InSet(kCentredPaper, model)) != 0;
        }
        if (!ok) {
            if (reads == 1 || reuseFront) {
                // The reused images would fail the same way again.
                return 0;
            }
            FailedToAdjust();
            continue;
        }
        sums.Add(kH, mh, h);
        sums.Add(kV, mv, v);
        sums.Add(kWidth, mw, width);
        ++i;
    }
    if (sums.Measured(kH)) {
        backHorizontalPosition = sums.Average(kH);
    }
    if (sums.Measured(kV)) {
        backVerticalPosition = sums.Average(kV);
    }
    if (sums.Measured(kWidth)) {
        backPaperWidth =
            std::clamp(RoundValue(sums.Average(kWidth)) + backWidthOffset * 0.1, -3.0, 0.0);
    }
    return 1;
}

int CAutoAdjuster::MeasureFlatbed(uint8_t item) {
    // Items 1 to 5 are feeder measurements, with nothing to read on the flatbed.
    if (item >= 1 && item <= 5) {
        return 1;
    }
    // The flatbed is scanned as the front face with window mode 1.
    if (!ScanFace(0, 1)) {
        return 0;
    }
    int measured = 0;
    if (item == 10 || item == 0) {
        if (!MeasureLength(&flatbedLength, &measured)) {
            return 0;
        }
    }
    if (item == 9 || item == 0) {
        if (!MeasureFlatbedVerticalPosition(&flatbedVerticalPosition, item == 0)) {
            return 0;
        }
    }
    if (item == 8 || item == 0) {
        if (!MeasureHorizontalPositionByChart(&flatbedHorizontalPosition, &measured)) {
            return 0;
        }
    }
    // The full run writes the flatbed values here as well as in Run's final write.
    if (item == 0 && !Write()) {
        return 0;
    }
    return 1;
}

// ---- measurements ----------------------------------------------------------------------

int CAutoAdjuster::MeasureSkew(Skew* skew) const {
    // Searches a column band 40 tenths wide around x, from 80 tenths above the top line to 120
    // below it. A band found more than 80 tenths below the top line is rejected.
    const auto row = [&](int x, int* y) {
        const ScanRect rect{Px(x - 20), Px(adjustTopLineY - 80), Px(x + 20),
                            Px(adjustTopLineY + 120)};
        return reader->FindBlackBandCenterRow(rect, y) && *y <= Px(adjustTopLineY + 80);
    };
    if (!row(adjustTopLineX1, &skew->y1) || !row(adjustTopLineX2, &skew->y2)) {
        return 0;
    }
    // With the default columns, 500 tenths at 400 dpi is 787 pixels.
    skew->dx = Px(adjustTopLineX2 - adjustTopLineX1);
    const double dy = std::abs(skew->y2 - skew->y1);
    // The hypotenuse is kept at 100 times its length, in whole numbers, for Corrected.
    skew->hypotenuse =
        static_cast<int>(std::sqrt(static_cast<double>(skew->dx) * skew->dx + dy * dy) * 100);
    // The horizontal shift divides by the base as well: columns closer than a pixel measure
    // no skew.
    return skew->dx != 0 && skew->hypotenuse != 0 ? 1 : 0;
}

int CAutoAdjuster::Corrected(int distance, const Skew& skew) {
    // Scales a distance by dx over the hypotenuse, the cosine of the skew. With no vertical
    // offset, the hypotenuse is 100 * dx and the distance is unchanged.
    return static_cast<int>(int64_t{distance} * skew.dx * 100 / skew.hypotenuse);
}

int CAutoAdjuster::LengthCorrected(int pixels, double percent) const {
    // The percent is taken in tenths and truncated: 1.05% gives 10. Then 2000 pixels changes by
    // (10 * 2000 + 500) / 1000 = 20, giving 2020 for a positive percent and 1980 for a negative
    // one.
    const int64_t tenths = std::abs(static_cast<int64_t>(10 * percent));
    const int64_t change = (tenths * pixels + 500) / 1000;
    return static_cast<int>(percent > 0 ? pixels + change : pixels - change);
}

// The top and the bottom line in the column band between X1 and X2.
int CAutoAdjuster::FindTopAndBottom(int useSkew, int* top, int* bottom, Skew* skew,
                                    std::string* log) {
    // The skew is measured only when asked for; the skew fields are otherwise left as they were.
    if (useSkew && !MeasureSkew(skew)) {
        return 0;
    }
    // The column band is centred between the skew columns X1 and X2.
    const int cx = adjustTopLineX1 + (adjustTopLineX2 - adjustTopLineX1) / 2;
    ScanRect rect{Px(cx - 20), Px(adjustTopLineY - 80), Px(cx + 20), Px(adjustBottomLineY + 80)};
    std::string scratch;
    // Text goes to the caller's log when one is given; without a log nothing is appended.
    std::string& text = log != nullptr ? *log : scratch;
    if (log) {
        text += os::Format("上線検索エリア(%d,%d)～(%d,%d) pix\n", rect.left, rect.top, rect.right,
                           rect.bottom);
    }
    const int foundTop = reader->FindBlackBandCenterRow(rect, top);
    if (log && foundTop) {
        text += os::Format("検出した上線=%d pix\n", *top);
    }
    // A top band more than 80 tenths below the configured top line fails the search before the
    // bottom line is looked for.
    int result = foundTop && *top <= Px(adjustTopLineY + 80);
    if (result) {
        // The bottom search keeps the same columns but starts 80 tenths above the configured
        // bottom line.
        rect.top = Px(adjustBottomLineY - 80);
        if (log) {
            text += os::Format("下線検索エリア(%d,%d)～(%d,%d) pix\n", rect.left, rect.top,
                               rect.right, rect.bottom);
        }
        result = reader->FindBlackBandCenterRow(rect, bottom);
        if (log && result) {
            text += os::Format("検出した下線=%d pix\n上下線の間隔=%d pix", *bottom, *bottom - *top);
        }
    }
    return result;
}

int CAutoAdjuster::MeasureLength(double* lengthOut, int* measured) {
    *measured = 0;
    if (!Switched(doAdjustLength)) {
        return 1;
    }
    // Skew correction of the length needs both skew switches on.
    const int useSkew = effectiveSkew && effectiveSkewForLength;
    Skew skew;
    int top = 0, bottom = 0;
    const bool log = adjustDebugMode != 0;
    std::string text;
    int result = FindTopAndBottom(useSkew, &top, &bottom, &skew, log ? &text : nullptr);
    if (result) {
        const int64_t theory =
            TheoryMilliPixels(adjustTopLineY, adjustBottomLineY, adjustResolution);
        int diff = bottom - top;
        if (log) {
            text +=
                os::Format("理論上の画像の間隔 lengthTheory = %lld 実際の画素の間隔 diff = %d\n",
                           static_cast<long long>(theory), diff);
        }
        if (useSkew) {
            diff = Corrected(diff, skew);
        }
        if (log) {
            text += os::Format("実際の画像の間隔 スキュー補正後の値 diff = %d\n", diff);
        }
        result = 0;
        if (diff > 0) {
            // Example: a theory of 4,000,000 with diff 4000 gives 10000, that is 0%. With diff
            // 4040 it gives 9900, stored as -1.00. Only -10% to +10% is accepted.
            const int64_t a = theory * 10 / diff;
            if (a >= 9000 && a <= 11000) {
                *lengthOut = static_cast<double>(a - 10000) * 0.01;
                *measured = 1;
                result = 1;
                if (log) {
                    text += os::Format("補正パーセント値 %d / 10\n", static_cast<int>(a - 10000));
                }
            }
        }
    }
    if (log) {
        std::string folder;
        if (GetLogFolder(folder)) {
            // A log that cannot be written is skipped; the measurement stands.
            os::WriteTextFile(folder + "/adjust.log", text);
        }
    }
    return result;
}

int CAutoAdjuster::MeasureVertical(double* position, int lengthCorrection, int* measured,
                                   bool topOnly) {
    *measured = 0;
    if (!Switched(doAdjustYPos)) {
        return 1;
    }
    // Searches a band 40 tenths wide around half the configured paper width, from above the top
    // line to below the bottom line.
    const int w2 = adjustPaperWidth / 2;
    const ScanRect rect{Px(w2 - 20), Px(adjustTopLineY - 80), Px(w2 + 20),
                        Px(adjustBottomLineY + 80)};
    int top = 0;
    // A first band found more than 80 tenths below the top line fails the measurement.
    if (!reader->FindBlackBandCenterRow(rect, &top) || top > Px(adjustTopLineY + 80)) {
        return 0;
    }
    int v = 0;
    if (topOnly) {
        // The correction uses the member length, which the front loop has just set from this read.
        if (lengthCorrection) {
            top = LengthCorrected(top, length);
        }
        // Top-line mode measures the configured top line's pixel row minus the found row.
        v = PixelsToTenthMmCeil(Px(adjustTopLineY) - top, adjustResolution);
    } else {
        int last = 0;
        // The last black row must lie within 80 tenths above and 70 tenths below the configured
        // bottom line.
        if (!reader->FindLastBlackRow(rect, &last) || last < Px(adjustBottomLineY - 80) ||
            last > Px(adjustBottomLineY + 70)) {
            return 0;
        }
        // Otherwise the midpoint of the first band and the last black row is compared with the
        // configured midpoint of the two lines.
        int centre = (top + last) / 2;
        if (lengthCorrection) {
            centre = LengthCorrected(centre, length);
        }
        v = PixelsToTenthMmCeil(
            Px(adjustTopLineY + (adjustBottomLineY - adjustTopLineY) / 2) - centre,
            adjustResolution);
    }
    // Only offsets within plus or minus 10 mm are accepted; the value is stored in millimetres.
    if (v < -100 || v > 100) {
        return 0;
    }
    *position = v * 0.1;
    *measured = 1;
    return 1;
}

int CAutoAdjuster::MeasureVerticalPosition(double* position, int lengthCorrection, int* measured) {
    return MeasureVertical(position, lengthCorrection, measured, false);
}

int CAutoAdjuster::MeasureVerticalPositionTop(double* position, int lengthCorrection,
                                              int* measured) {
    return MeasureVertical(position, lengthCorrection, measured, true);
}

int CAutoAdjuster::MeasureFlatbedVerticalPosition(double* position, int lengthCorrection) {
    const int r = adjustResolution;
    // The flatbed chart is located by fixed millimetre positions, not the ini geometry: columns
    // 103 to 107 mm, rows 22 to 256 mm.
    const ScanRect rect{MmToPixels(103, r), MmToPixels(22, r), MmToPixels(107, r),
                        MmToPixels(256, r)};
    int top = 0, last = 0;
    if (!reader->FindBlackBandCenterRow(rect, &top) || top > MmToPixels(38, r)) {
        return 0;
    }
    if (!reader->FindLastBlackRow(rect, &last) || last < MmToPixels(240, r) ||
        last > MmToPixels(255, r)) {
        return 0;
    }
    // The midpoint of the first band and the last black row is corrected by the flatbed length,
    // not the feeder length.
    int centre = (top + last) / 2;
    if (lengthCorrection) {
        centre = LengthCorrected(centre, flatbedLength);
    }
    // The centre is moved further by the flatbed length percent applied to 16.68 mm, with the same
    // tenths-and-rounding arithmetic as LengthCorrected.
    const int64_t tenths = std::abs(static_cast<int64_t>(10 * flatbedLength));
    const int change = static_cast<int>((tenths * MmToPixels(16.68, r) + 500) / 1000);
    centre += flatbedLength > 0 ? change : -change;
    // Unlike the feeder measurements, no measured flag is set; the caller's result stands on the
    // return value alone.
    const int v = PixelsToTenthMmCeil(MmToPixels(139, r) - centre, r);
    if (v < -100 || v > 100) {
        return 0;
    }
    *position = v * 0.1;
    return 1;
}

int CAutoAdjuster::FindSideLines(int* left, int* right) const {
    // A rectangle spanning both side lines with 80 tenths to spare, shrunk by 80 tenths inside the
    // configured Y1 and Y2. The left band is searched from the left and the right band from the
    // right.
    const ScanRect rect{Px(adjustLeftLineX - 80), Px(adjustLeftLineY1 + 80),
                        Px(adjustRightLineX + 80), Px(adjustLeftLineY2 - 80)};
    // Each found line must lie within 80 tenths of its configured position toward the chart's
    // inside.
    return reader->FindBlackBandCenterColumn(rect, left) && *left <= Px(adjustLeftLineX + 80) &&
           reader->FindBlackBandCenterColumnFromRight(rect, right) &&
           *right >= Px(adjustRightLineX - 80);
}

int CAutoAdjuster::MeasureHorizontal(double* position, int* measured, bool byChart) {
    *measured = 0;
    if (!Switched(doAdjustXPos)) {
        return 1;
    }
    int shift = 0;
    // The skew shift is used only when skew is on, and, on top-line models, only for chart reads.
    const bool useSkew = effectiveSkew && (byChart || !InSet(kTopLineModels, Model()));
    if (useSkew) {
        Skew skew;
        if (!MeasureSkew(&skew)) {
            return 0;
        }
        // Skew slope (y1 - y2) / dx scaled by the pixel distance of Px(leftX - rightX / 2), in 64
        // bits before dividing by dx.
        shift = static_cast<int>(int64_t{Px(adjustLeftLineX - adjustRightLineX / 2)} *
                                 (skew.y1 - skew.y2) / skew.dx);
    }
    int left = 0, right = 0;
    if (!FindSideLines(&left, &right)) {
        return 0;
    }
    // A chart read compares with the chart's configured centre; otherwise the centre is half the
    // scanned line's pixels.
    const int centre = byChart ? Px(adjustLeftLineX + (adjustRightLineX - adjustLeftLineX) / 2)
                               : static_cast<int>(reader->GetPixelsPerLine() / 2);
    // The offset is the centre minus the midpoint of the found side lines, less the skew shift, in
    // tenths; only plus or minus 10 mm is accepted.
    const int u = PixelsToTenthMm(centre - (left + right) / 2 - shift, adjustResolution);
    if (u < -100 || u > 100) {
        return 0;
    }
    *position = u * 0.1;
    *measured = 1;
    return 1;
}

int CAutoAdjuster::MeasureHorizontalPosition(double* position, int* measured) {
    return MeasureHorizontal(position, measured, false);
}

int CAutoAdjuster::MeasureHorizontalPositionByChart(double* position, int* measured) {
    return MeasureHorizontal(position, measured, true);
}

int CAutoAdjuster::MeasurePaperWidth(double* width, int* measured) {
    *measured = 0;
    if (!Switched(doAdjustWidth)) {
        return 1;
    }
    Skew skew;
    if (effectiveSkew && !MeasureSkew(&skew)) {
        return 0;
    }
    int left = 0, right = 0;
    // A line found at pixel 0 is taken as no line.
    if (!FindSideLines(&left, &right) || left == 0 || right == 0) {
        return 0;
    }
    const int64_t theory = TheoryMilliPixels(adjustLeftLineX, adjustRightLineX, adjustResolution);
    int diff = right - left;
    if (effectiveSkew) {
        diff = Corrected(diff, skew);
    }
    if (diff <= 0) {
        return 0;
    }
    // Hundredths of a percent: a theory of 4,000,000 with diff 4040 gives -100, that is -1.00%.
    int64_t a = theory * 10 / diff - 10000;
    if (a < -1000) {
        return 0;
    }
    // A chart read wider than theory counts as no change; only -3.00 to 0 remains after these
    // checks.
    if (a > 0) {
        a = 0;
    }
    if (a < -300) {
        return 0;
    }
    *width = static_cast<double>(a) * 0.01;
    *measured = 1;
    return 1;
}

int CAutoAdjuster::MeasurePaperEnd(double* position, int lengthCorrection, int* measured) {
    *measured = 0;
    if (!Switched(doAdjustPaperEnd)) {
        return 1;
    }
    // Measures the scanned line count against the configured paper length.
    int n = static_cast<int>(reader->GetLineCount());
    if (lengthCorrection) {
        // The first lead tenths of the page are left uncorrected and only the rest is scaled by
        // the length percent; a negative lead corrects the whole count.
        const int lead = PaperEndLeadTenths(static_cast<uint8_t>(Model()));
        const int k = lead < 0 ? 0 : Px(lead);
        n = k + LengthCorrected(n - k, length);
    }
    const int v = PixelsToTenthMmCeil(n - Px(adjustPaperLength), adjustResolution);
    if (v < -100 || v > 100) {
        return 0;
    }
    *position = v * 0.1;
    *measured = 1;
    return 1;
}

int CAutoAdjuster::MeasureVerticalScale(double* dpi) {
    const int useSkew = effectiveSkew && effectiveSkewForLength;
    Skew skew;
    int top = 0, bottom = 0;
    if (!FindTopAndBottom(useSkew, &top, &bottom, &skew, nullptr)) {
        return 0;
    }
    // The top and bottom are found as for the length, with the same skew switches.
    int d = bottom - top;
    if (useSkew) {
        d = Corrected(d, skew);
    }
    // Lines configured at one place, or found at one, give no scale.
    if (d <= 0 || adjustBottomLineY == adjustTopLineY) {
        return 0;
    }
    *dpi = static_cast<double>(d) * 254 / (adjustBottomLineY - adjustTopLineY);
    return 1;
}

int CAutoAdjuster::MeasureHorizontalScale(double* dpi) {
    Skew skew;
    if (effectiveSkew && !MeasureSkew(&skew)) {
        return 0;
    }
    int left = 0, right = 0;
    // A line found at pixel 0 gives no scale.
    if (!FindSideLines(&left, &right) || left == 0 || right == 0) {
        return 0;
    }
    int d = right - left;
    if (effectiveSkew) {
        d = Corrected(d, skew);
    }
    if (d <= 0 || adjustRightLineX == adjustLeftLineX) {
        return 0;
    }
    *dpi = static_cast<double>(d) * 254 / (adjustRightLineX - adjustLeftLineX);
    return 1;
}

int CAutoAdjuster::MeasureFrontScale(double* horizontalDpi, double* verticalDpi) {
    if (!ScanFace(0, 0)) {
        return 0;
    }
    // The vertical scale is taken first and the horizontal only when it succeeds, from the same
    // scan.
    return MeasureVerticalScale(verticalDpi) && MeasureHorizontalScale(horizontalDpi);
}

int CAutoAdjuster::MeasureBackScale(double* horizontalDpi, double* verticalDpi) {
    reader->SetFrontOnly(0);
    // A single-sided scanner reports success and leaves both outputs untouched.
    if (context->numberOfSides == 1) {
        return 1;
    }
    if (!ScanFace(1, 0)) {
        return 0;
    }
    return MeasureVerticalScale(verticalDpi) && MeasureHorizontalScale(horizontalDpi);
}
