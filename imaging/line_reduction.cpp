/*
 * Runs the vertical line reduction. AverageWhiteReads fills the detector from repeated white
 * scans, and each family's entry point then detects, reports and revises the user shading.
 * ReduceLines does one 600 dpi cycle with the margin-offset deviation tables. The two pass-based
 * families share ReducePasses, which loops over the passes DpiMode selects and takes the family's
 * revision and after-pass steps as lambdas. Detector and shading buffers are freed on every path
 * out of ReducePasses, and a result counts only once the user half is written.
 */
#include "imaging/line_reduction.h"

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

#include "imaging/dust_detector.h"
#include "imaging/scan_read.h"
#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "scanner/scanner_context.h"

namespace {

// Pass identifiers handed to the revision and band-average calls; PassResolution maps them to dpi.
constexpr int kPass300 = 0;
constexpr int kPass600 = 1;
constexpr int kPass600Gray = 2;

// The deviation tables as read-only views for the revision calls.
std::span<const int32_t> Table(const std::vector<int32_t>& table) {
    return std::span<const int32_t>(table);
}

void ShowReviseSettings(const CShadingDustDetector& detector) {
    if (detector.debugMode) {
        ui::MessageBox(
            os::Format("Revice Type = %d 倍率 %d\n", detector.reviceType, detector.reviceCoff));
    }
}

void DumpDetector(const CShadingDustDetector& detector) {
    if (detector.debugMode) {
        detector.DumpAverageCsv();
        detector.DumpMedianCsv();
        detector.DumpAverageByteCsv();
        detector.DumpReviseCsv();
    }
}

// The passes DpiMode asks for, in their order.
std::vector<int> Passes(int dpiMode, bool withGray) {
    // DpiMode 3 selects the gray pass only when the family has one; without gray it falls through
    // to both colour passes, like any other value.
    if (dpiMode == 1) {
        return {kPass300};
    }
    if (dpiMode == 2) {
        return {kPass600};
    }
    if (withGray && dpiMode == 3) {
        return {kPass600Gray};
    }
    return withGray ? std::vector<int>{kPass300, kPass600, kPass600Gray}
                    : std::vector<int>{kPass300, kPass600};
}

int PassResolution(int pass) {
    return pass == kPass300 ? 300 : 600;
}

// The passes of model codes 40 to 43: a cycle, detection and report, the revision of the
// pass's block and what the family keeps of it; then the user half, written only when
// every pass revised and it holds no zero.
template <class Shading, class Revise, class AfterPass>
int ReducePasses(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                 Shading& shading, const LineReductionPrompts& prompts, bool withGray,
                 const Revise& revise, const AfterPass& afterPass) {
    // Cancelling the cleaning prompt returns before any scan or buffer use.
    if (!prompts.confirmCleaning()) {
        return 0;
    }
    int result = 0;
    // Shared across passes so the active shading is loaded once, after the first successful scan
    // of the first pass; later cycles get an empty callback.
    bool loaded = false;
    auto job = [&] {
        for (const int pass : Passes(detector.dpiMode, withGray)) {
            if (!prompts.confirmWhitePaper()) {
                return false;
            }
            // Each pass starts from freed buffers: AllocateBuffers zeroes only missing ones and
            // refuses another width, so the 300 and 600 dpi sums neither mix nor fail.
            detector.FreeBuffers();
            const int dpi = PassResolution(pass);
            auto load = [&] {
                // Set before loading, so a failed load is not tried again; that failure ends the
                // job through AverageWhiteReads.
                loaded = true;
                return shading.LoadActiveShading();
            };
            if (!AverageWhiteReads(context, reader, detector, dpi, pass == kPass600Gray,
                                   loaded ? std::function<int()>() : load)) {
                return false;
            }
            detector.DetectStreaksInMargins(dpi);
            // A 1 from the report means the streaks are too many or too wide: the job stops and
            // nothing is written.
            if (detector.ReportStreaksScaled(dpi)) {
                return false;
            }
            ShowReviseSettings(detector);
            // Overwritten each pass, so the returned value is the last pass's revision.
            result = revise(pass);
            afterPass(pass);
            DumpDetector(detector);
        }
        if (!shading.EncodeUserHalf() || !shading.HasNoZeroValue()) {
            return false;
        }
        // A user half the scanner did not take is a failed reduction, not a finished one.
        return shading.WriteUserHalf() == 1;
    };
    // Run as a lambda so the buffers below are freed whichever return the job took.
    const bool written = job();
    detector.FreeBuffers();
    shading.FreeBuffers();
    return written ? result : 0;
}

}  // namespace

void PrepareLineReductionReader(CUScanRead& reader, const CShadingDustDetector& detector) {
    reader.debug = detector.debugMode;
    reader.subScanDivisor = detector.subScanMag;
}

int AverageWhiteReads(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                      int dpi, int gray, const std::function<int()>& afterFirstScan) {
    const int reads = detector.readCount;
    // Zero reads would leave the averaging below dividing by zero.
    if (reads < 1) {
        return 0;
    }
    for (int read = 0; read < reads; ++read) {
        if (!(gray ? reader.ScanGrayAndMeasure(dpi) : reader.ScanColorAndMeasure(dpi))) {
            return 0;
        }
        // The callback runs only after the first scan, and its 0 fails the cycle.
        if (read == 0 && afterFirstScan && !afterFirstScan()) {
            return 0;
        }
        // Gray fills only the first channel of each side; the other pointers stay null and their
        // sums are left as they were.
        uint32_t* levels[6] = {};
        uint32_t n = 0;
        if (gray) {
            reader.GetGrayColumnLevels(&levels[0], &levels[3], &n);
        } else {
            reader.GetColorColumnLevels(&levels[0], &levels[1], &levels[2], &levels[3], &levels[4],
                                        &levels[5], &n);
        }
        // Later reads of the same width reuse the buffers, so the sums accumulate; a width change
        // fails the cycle.
        if (n == 0 || n > INT_MAX || !detector.AllocateBuffers(static_cast<int>(n))) {
            return 0;
        }
        const int left[2] = {static_cast<int>(reader.frontMargins.left),
                             static_cast<int>(reader.backMargins.left)};
        const int right[2] = {static_cast<int>(reader.frontMargins.right),
                              static_cast<int>(reader.backMargins.right)};
        // The margins narrow to their intersection: front 100 to 4900 on the first read and 120 to
        // 4880 on the next leaves 120 to 4880.
        if (read == 0) {
            detector.frontLeft = left[0];
            detector.frontRight = right[0];
            detector.backLeft = left[1];
            detector.backRight = right[1];
        } else {
            // Only the columns white on every read count.
            detector.frontLeft = std::max(detector.frontLeft, left[0]);
            detector.frontRight = std::min(detector.frontRight, right[0]);
            detector.backLeft = std::max(detector.backLeft, left[1]);
            detector.backRight = std::min(detector.backRight, right[1]);
        }
        for (size_t k = 0; k < 6; ++k) {
            if (levels[k] != nullptr) {
                std::vector<uint32_t>& sum = detector.sums[k];
                for (size_t x = 0; x < n; ++x) {
                    sum[x] += levels[k][x];
                }
            }
        }
    }
    const size_t n = static_cast<size_t>(detector.pixelCount);
    // Integer division truncates: 250, 251 and 253 over three reads average 754 / 3 = 251.
    const uint32_t divisor = static_cast<uint32_t>(reads);
    for (size_t x = 0; x < n; ++x) {
        for (size_t c = 0; c < 3; ++c) {
            detector.frontAverage[3 * x + c] = static_cast<uint8_t>(detector.sums[c][x] / divisor);
            detector.backAverage[3 * x + c] =
                static_cast<uint8_t>(detector.sums[3 + c][x] / divisor);
        }
    }
    reader.FreeColumnLevels(1);
    reader.FreeColumnLevels(0);
    // Single-sided contexts mark the back as absent for the detector.
    detector.backSide = context.numberOfSides != 1 ? 1 : 0;
    // Medians come last because they filter the averages just written.
    detector.ComputeMedians();
    return 1;
}

int ReduceLines(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                CShadingData& shading) {
    // This family loads the shading before scanning, unlike ReducePasses, which loads it after the
    // first scan.
    if (!shading.LoadActiveShading()) {
        return 0;
    }
    if (!AverageWhiteReads(context, reader, detector, 600, 0, {})) {
        shading.FreeWorkArrays();
        return 0;
    }
    detector.DetectStreaks();
    const int streaks = detector.ReportStreaks() ? 1 : 0;
    ShowReviseSettings(detector);
    // DetectStreaks puts pixel x at entry x + 24, so the tables are kTableMargin entries longer
    // than the line.
    const long count = detector.pixelCount + CShadingDustDetector::kTableMargin;
    // ReviceType 1 revises by ratio and any other value by difference; both get the streak verdict
    // and ReviceCoff.
    const int revised =
        detector.reviceType == 1
            ? shading.ReviseByRatio(Table(detector.frontDeviation), Table(detector.backDeviation),
                                    count, detector.reviceCoff, streaks)
            : shading.ReviseByDifference(Table(detector.frontDeviation),
                                         Table(detector.backDeviation), count, detector.reviceCoff,
                                         streaks);
    shading.FreeWorkArrays();
    // Found streaks make the result 0 whatever the revision returned.
    return streaks ? 0 : revised;
}

int ReduceLinesR7542C(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                      CShadingDataR7542C& shading, const LineReductionPrompts& prompts) {
    auto revise = [&](int pass) {
        int changed = 0;
        // No margin here: DetectStreaksInMargins puts pixel x at entry x.
        const long n = detector.pixelCount;
        return detector.reviceType == 1
                   ? shading.ReviseByRatio(Table(detector.frontDeviation),
                                           Table(detector.backDeviation), n, detector.reviceCoff,
                                           pass, changed)
                   : shading.ReviseByDifference(Table(detector.frontDeviation),
                                                Table(detector.backDeviation), n,
                                                detector.reviceCoff, pass, changed);
    };
    auto keepBandAverages = [&](int pass) {
        const int n = detector.pixelCount;
        // The same middle band for both sides: a 4000-pixel line gives 1000 and 3000.
        shading.StoreBandAverages(pass, n / 4, n - n / 4, n / 4, n - n / 4, detector.frontAverage,
                                  detector.backAverage);
    };
    return ReducePasses(context, reader, detector, shading, prompts, false, revise,
                        keepBandAverages);
}

int ReduceLinesR7572C(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                      CShadingDataR7572C& shading, const LineReductionPrompts& prompts) {
    auto revise = [&](int pass) {
        int changed = 0;
        const long n = detector.pixelCount;
        // Only the 600 dpi gray pass revises with the gray flag.
        const int gray = pass == kPass600Gray ? 1 : 0;
        return detector.reviceType == 1
                   ? shading.ReviseByRatio(Table(detector.frontDeviation),
                                           Table(detector.backDeviation), n, detector.reviceCoff,
                                           pass, changed, gray)
                   : shading.ReviseByDifference(Table(detector.frontDeviation),
                                                Table(detector.backDeviation), n,
                                                detector.reviceCoff, pass, changed, gray);
    };
    // No band averages for this family: the after-pass step does nothing.
    return ReducePasses(context, reader, detector, shading, prompts, true, revise, [](int) {});
}
