/*
 * Finds vertical streaks in shading data: per-pixel white averages of the front and back, three
 * interleaved colour bytes per pixel. These are median-filtered along the line, and each pixel
 * whose ratio to its median leaves a band of ±AdjustThreshold percent is recorded and written into
 * that side's deviation table. Settings come from [SHRevise] in the ini file. AllocateBuffers
 * sizes every plane once for a pixel count. ComputeMedians must run after the average planes hold
 * data and before DetectStreaks or DetectStreaksInMargins. Report then judges the tables against
 * the width and count limits, shows or logs the findings, and returns whether detection should
 * stop.
 */
#include "imaging/dust_detector.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

#include "common/work_folder.h"
#include "imaging/median_filter.h"
#include "imaging/shading_models.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/os/spawn.h"
#include "platform/os/text_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "scsi/debug_settings.h"

namespace {

const std::string kHyphens(78, '-');

// A median pixel is dark only when all three channels are below 128; FindMargins takes the first
// such pixel as a paper edge.
bool Dark(const uint8_t* median) {
    return median[0] < 128 && median[1] < 128 && median[2] < 128;
}

}  // namespace

// Out-of-range values of ReadCount, MedianPixel, SubScanMag and ReviceCoff fall back to their
// defaults. ReviceCoff's default depends on the model code.
CShadingDustDetector::CShadingDustDetector(uint8_t modelCode) {
    const std::string path = GetKpTremIniPath();
    auto read = [&](const char* key, int defaultValue) {
        return os::GetPrivateProfileInt("SHRevise", key, defaultValue, path.c_str());
    };
    readCount = read("ReadCount", 3);
    if (readCount < 1) {
        readCount = 3;
    }
    medianPixel = read("MedianPixel", 30);
    if (medianPixel < 0) {
        medianPixel = 30;
    }
    adjustThreshold = read("AdjustThreshold", 2);
    dustDetectionStop = read("DustDetectionStop", 0);
    maxNoiseWidth = read("MaxNoiseWidth", 500);
    maxLevel = read("MaxLevel", 0);
    maxNoiseNumbe = read("MaxNoiseNumbe", 1500);
    reviceType = read("ReviceType", 2);
    debugMode = read("DebugMode", 0);
    subScanMag = read("SubScanMag", 2);
    if (subScanMag < 1) {
        subScanMag = 2;
    }
    dpiMode = read("DpiMode", 0);
    reviceCoff = read("ReviceCoff", DefaultReviceCoff(modelCode));
    if (reviceCoff <= 0) {
        reviceCoff = DefaultReviceCoff(modelCode);
    }
}

// Buffers are sized once. After a successful call, a different n fails with 0, and the same n
// fills only vectors that are still empty. Sums hold one value per pixel and planes three bytes
// per pixel. Deviation tables hold three ints for each of n + kTableMargin pixels, so 5000 pixels
// give 3 × (5000 + kTableMargin) entries.
int CShadingDustDetector::AllocateBuffers(int n) {
    if (n <= 0 || (pixelCount != 0 && n != pixelCount)) {
        return 0;
    }
    const size_t pixels = static_cast<size_t>(n);
    try {
        for (std::vector<uint32_t>& sum : sums) {
            if (sum.empty()) {
                sum.assign(pixels, 0);
            }
        }
        for (std::vector<uint8_t>* plane :
             {&frontAverage, &backAverage, &frontMedian, &backMedian}) {
            if (plane->empty()) {
                plane->assign(3 * pixels, 0);
            }
        }
        for (std::vector<int32_t>* table : {&frontDeviation, &backDeviation}) {
            if (table->empty()) {
                table->assign(3 * (pixels + kTableMargin), 0);
            }
        }
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        return 0;
    }
    pixelCount = n;
    return 1;
}

void CShadingDustDetector::FreeBuffers() {
    // Swapping with an empty vector frees the capacity too, which clear alone would keep.
    for (std::vector<uint32_t>& sum : sums) {
        std::vector<uint32_t>().swap(sum);
    }
    for (std::vector<uint8_t>* plane : {&frontAverage, &backAverage, &frontMedian, &backMedian}) {
        std::vector<uint8_t>().swap(*plane);
    }
    for (std::vector<int32_t>* table : {&frontDeviation, &backDeviation}) {
        std::vector<int32_t>().swap(*table);
    }
    pixelCount = 0;
}

// Each of the three interleaved channels is passed starting at its own byte offset c. Nothing
// happens while pixelCount is zero or a plane is shorter than three bytes per pixel.
void CShadingDustDetector::MedianFilterPlane(std::vector<uint8_t>& output,
                                             const std::vector<uint8_t>& input, int width) const {
    const size_t n = static_cast<size_t>(pixelCount);
    if (n == 0 || input.size() < 3 * n || output.size() < 3 * n) {
        return;
    }
    for (size_t c = 0; c < 3; ++c) {
        SlidingMedian(std::span<const uint8_t>(input).subspan(c),
                      std::span<uint8_t>(output).subspan(c), 3, n, width, 255);
    }
}

void CShadingDustDetector::ComputeMedians() {
    MedianFilterPlane(frontMedian, frontAverage, medianPixel);
    MedianFilterPlane(backMedian, backAverage, medianPixel);
}

// The ratio is per mille. White 95 over median 100 gives 950; with AdjustThreshold 2 the normal
// band is the open range 980 to 1020, so 950 is flagged with level 95. With MaxLevel 5, level 95
// deviates by 5, which does not exceed 5; level 106 deviates by 106 − 99 = 7 and sets overLevel. A
// zero median never flags, and level is written only when the pixel is flagged.
int CShadingDustDetector::TestPixel(int white, int median, int& level, int& overLevel) const {
    overLevel = 0;
    if (median == 0) {
        return 0;
    }
    const long ratio = static_cast<long>(white) * 1000 / median;  // per mille
    if ((100L - adjustThreshold) * 10 < ratio && ratio < (100L + adjustThreshold) * 10) {
        return 0;
    }
    level = static_cast<int>(ratio / 10);
    if (maxLevel > 0) {
        // Above 100 the deviation counts from 99, as the firmware's tools do.
        const long deviation = level <= 100 ? 100 - level : level - 99;
        overLevel = deviation > maxLevel;
    }
    return 1;
}

// True when any channel leaves the band; the level and overLevel results are discarded.
bool CShadingDustDetector::OutsideBand(const uint8_t* white, const uint8_t* median) const {
    int level = 0;
    int overLevel = 0;
    for (int c = 0; c < 3; ++c) {
        if (TestPixel(white[c], median[c], level, overLevel)) {
            return true;
        }
    }
    return false;
}

// The left edge comes from a downward scan between fixed, side-dependent bounds, with the upper
// bound clipped to the last pixel; the first dark pixel plus 10 becomes the edge. The right edge
// is searched only on lines longer than 627 pixels, scanning upward from n − 628; the first dark
// pixel minus 10 becomes the edge. Missing front edges default to 0 and n, and missing back edges
// take the front's values.
void CShadingDustDetector::FindMargins(int side) {
    const int n = pixelCount;
    const uint8_t* median = (side ? backMedian : frontMedian).data();
    std::optional<int> left;
    const int from = side ? 0 : 106;
    const int to = std::min(side ? 627 : 733, n - 1);
    for (int x = to; x >= from; --x) {
        if (Dark(median + 3 * x)) {
            left = x + 10;
            break;
        }
    }
    std::optional<int> right;
    if (n - 1 > 626) {
        for (int x = std::max(n - 628, 0); x < n; ++x) {
            if (Dark(median + 3 * x)) {
                right = x - 10;
                break;
            }
        }
    }
    if (side == 0) {
        frontLeft = left.value_or(0);
        frontRight = right.value_or(n);
    } else {
        backLeft = left.value_or(frontLeft);
        backRight = right.value_or(frontRight);
    }
}

// Margins are searched only outside margin mode, and only while both edges of the side are zero;
// edges found or set earlier are reused.
void CShadingDustDetector::DetectSide(int side, bool inMargins) {
    int& left = side ? backLeft : frontLeft;
    int& right = side ? backRight : frontRight;
    if (!inMargins && left == 0 && right == 0) {
        FindMargins(side);
    }
    const int n = pixelCount;
    if (debugMode) {
        ui::MessageBox(
            os::Format(side ? "裏面左余白:%d 裏面右余白：%d\n" : "表面左余白:%d 表面右余白：%d\n",
                       left, n - right));
    }
    const uint8_t* white = (side ? backAverage : frontAverage).data();
    const uint8_t* median = (side ? backMedian : frontMedian).data();
    int32_t* table = (side ? backDeviation : frontDeviation).data();
    // Outside margin mode, pixel x is stored at table entry x + kTableMargin.
    const int offset = inMargins ? 0 : kTableMargin;
    const int first = std::max(left, 0);
    const int end = std::min(right, n);

    // Each channel's band value is the mean median over first to end: medians 200, 202 and 204
    // give 202. It stays zero for type 0 or an empty range, and toBand then writes the raw white
    // value.
    int band[3] = {};
    if (reviceType != 0 && first < end) {
        for (int c = 0; c < 3; ++c) {
            long sum = 0;
            for (int x = first; x < end; ++x) {
                sum += median[3 * x + c];
            }
            band[c] = static_cast<int>(sum / (end - first));
        }
    }
    auto toBand = [&](int x) {
        for (int c = 0; c < 3; ++c) {
            table[3 * (x + offset) + c] = white[3 * x + c] - band[c];
        }
    };
    // A shoulder pixel is normal but still off the band average by more than 2.
    auto shoulder = [&](int x) {
        if (OutsideBand(white + 3 * x, median + 3 * x)) {
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            if (std::abs(white[3 * x + c] - band[c]) > 2) {
                return true;
            }
        }
        return false;
    };

    // Types 0, 1 and 2 test every pixel. Any other type writes white minus the band value for
    // every pixel, with no test and no recorded positions.
    const bool tested = reviceType == 0 || reviceType == 1 || reviceType == 2;
    bool previous = false;
    for (int x = first; x < end; ++x) {
        if (!tested) {
            toBand(x);
            continue;
        }
        bool flagged = false;
        for (int c = 0; c < 3; ++c) {
            const int a = white[3 * x + c];
            const int m = median[3 * x + c];
            int level = 0;
            int overLevel = 0;
            if (!TestPixel(a, m, level, overLevel)) {
                continue;
            }
            flagged = true;
            // Each flagged channel is recorded with its position and level for Report, whichever
            // tested type is in use.
            positions[side][c].push_back(x);
            levels[side][c].push_back(level);
            if (reviceType == 2) {
                continue;
            }
            // Type 0 stores white minus median. Type 1 stores white as a percentage of the median,
            // so 95 over 100 gives 95. An over-level pixel sets the side's bit together with bit
            // 1.
            table[3 * (x + offset) + c] = reviceType == 0 ? a - m : a * 100 / m;
            if (overLevel) {
                flags |= side ? 0x201 : 0x101;
            }
        }
        // In type 2 a flagged pixel is rewritten as its deviation from the band value. At the
        // start of a flagged run the walk goes backward, and at its end forward, also rewriting
        // shoulder pixels while they last. In margin mode the forward walk starts after the
        // current unflagged pixel; otherwise it starts at it.
        if (reviceType == 2) {
            if (flagged) {
                toBand(x);
                if (!previous) {
                    for (int y = x - 1; y >= first && shoulder(y); --y) {
                        toBand(y);
                    }
                }
            } else if (previous) {
                for (int y = inMargins ? x + 1 : x; y < end && shoulder(y); ++y) {
                    toBand(y);
                }
            }
        }
        previous = flagged;
    }
}

// Flags and recorded positions are cleared first, so a report covers only this run. The back side
// is checked only when backSide is set.
void CShadingDustDetector::Detect(bool inMargins) {
    flags = 0;
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < 3; ++c) {
            positions[side][c].clear();
            levels[side][c].clear();
        }
    }
    if (pixelCount == 0) {
        return;
    }
    DetectSide(0, inMargins);
    if (backSide) {
        DetectSide(1, inMargins);
    }
}

int CShadingDustDetector::DetectStreaks() {
    Detect(false);
    return 1;
}

// The argument is ignored.
int CShadingDustDetector::DetectStreaksInMargins(int) {
    Detect(true);
    return 1;
}

// A scaled width is MaxNoiseWidth × dpi / 600, so 500 at 300 dpi gives 250. The log is written
// only when the shipment setting is nonzero and the ScanLog folder is found.
int CShadingDustDetector::Report(bool scaled, int dpi) {
    const int width = scaled ? dpi * maxNoiseWidth / 600 : maxNoiseWidth;
    std::optional<os::TextFileWriter> log;
    CDebugSettings settings;
    settings.Load();
    std::string folder;
    std::string logPath;
    if (settings.shipment != 0 && GetWorkFolder(folder, "ScanLog")) {
        logPath = folder + "/SHDustDetect.log";
        log.emplace(logPath);
    }
    auto say = [&](const std::string& text, bool logged) {
        if (debugMode) {
            ui::MessageBox(text);
        }
        if (logged && log) {
            log->Write(text);
        }
    };

    // Streak pixels are entries with any nonzero value, counted over the front's range.
    const int first = std::max(frontLeft, 0);
    // The range runs from frontLeft to frontRight, plus kTableMargin when not scaled, and is
    // clipped to the table length. The back table is counted over this same front range.
    const int end = scaled ? frontRight : frontRight + kTableMargin;
    // Nonzero, nonzero, zero, nonzero entries give a total of 3 and a longest run of 2.
    auto count = [&](const std::vector<int32_t>& table, int& total, int& longest) {
        total = 0;
        longest = 0;
        int run = 0;
        const int last = std::min<int>(end, static_cast<int>(table.size() / 3));
        for (int k = first; k < last; ++k) {
            if (table[3 * k] || table[3 * k + 1] || table[3 * k + 2]) {
                ++total;
                longest = std::max(longest, ++run);
            } else {
                run = 0;
            }
        }
    };
    // A run longer than the width sets the side bit with 2, and a total above MaxNoiseNumbe sets
    // it with 4. A limit of 0 or less switches its test off. Bit 1 comes only from DetectSide.
    auto judge = [&](int total, int longest, uint16_t side) {
        if (width > 0 && longest > width) {
            flags |= side | 2;
        }
        if (maxNoiseNumbe > 0 && total > maxNoiseNumbe) {
            flags |= side | 4;
        }
    };

    int total = 0;
    int longest = 0;
    count(frontDeviation, total, longest);
    judge(total, longest, 0x100);
    // The front summary is always logged and, in debug mode, shown. The back summary and messages
    // appear only when the result is 1, and are never logged.
    say(os::Format("表面：連続した縦スジの最大幅[%d]\n縦スジの合計[%d]\n", longest, total), true);
    if (flags & 0x100) {
        if (flags & 1) {
            say(os::Format("表面の縦スジが規定レベル(%d)を超えている。\n", maxLevel), true);
        }
        if (flags & 2) {
            say(os::Format("表面の連続した縦スジ最大幅が制限(%d)を超えている。\n", width), true);
        }
        if (flags & 4) {
            say(os::Format("表面の縦スジ合計が規定レベル(%d)を超えている。\n", maxNoiseNumbe),
                true);
        }
    }

    count(backDeviation, total, longest);
    judge(total, longest, 0x200);
    // The result is 1 only when some flag is set and DustDetectionStop is nonzero.
    const int result = flags != 0 && dustDetectionStop != 0;
    if (result) {
        say(os::Format("裏面：連続した縦スジの最大幅(%d)\n　　　縦スジの合計(%d)", longest, total),
            false);
        if (flags & 0x200) {
            if (flags & 1) {
                say(os::Format("裏面の縦スジが規定レベル(%d)を超えている。\n", maxLevel), false);
            }
            if (flags & 2) {
                say(os::Format("裏面の連続した縦スジ最大幅が制限(%d)を超えている。\n", width),
                    false);
            }
            if (flags & 4) {
                say(os::Format("裏面の縦スジ合計が規定レベル(%d)を超えている。\n", maxNoiseNumbe),
                    false);
            }
        }
    }

    // The log lists the settings, then every recorded pixel with a 1-based position and 100 minus
    // its level: level 95 prints Dust 5, and level 106 prints -6.
    if (log) {
        log->Printf("メディアンを取る画素幅(%d)\n", medianPixel);
        log->Printf("スジと判定する割合下限(%d)\n", adjustThreshold);
        log->Printf("指定の幅分縦スジが連続したらゴミありと判定(%d)\n", width);
        log->Printf("スジと判定する割合上限(%d)\n", maxLevel);
        log->Printf("ゴミと判定するスジの画素数(%d)\n", maxNoiseNumbe);
        log->Printf("シェーディングデータの画素位置はPix+%d\n", scaled ? 0 : kTableMargin);
        log->Printf("スジ軽減方式(%d)\n", reviceType);
        log->Printf("読み取り枚数(%d)\n", readCount);
        log->Printf("%s\n", kHyphens.c_str());
        static const char* const kSides[2] = {"Front", "Back "};
        static const char* const kChannels[3] = {"Red  ", "Green", "Blue "};
        for (int side = 0; side < 2; ++side) {
            const std::vector<uint8_t>& white = side ? backAverage : frontAverage;
            const std::vector<uint8_t>& median = side ? backMedian : frontMedian;
            for (int c = 0; c < 3; ++c) {
                for (size_t k = 0; k < positions[side][c].size(); ++k) {
                    const size_t x = static_cast<size_t>(positions[side][c][k]);
                    log->Printf("[%s:%s Pix:%04d Dust:%04d White:%04d Median:%04d]\n", kSides[side],
                                kChannels[c], static_cast<int>(x) + 1, 100 - levels[side][c][k],
                                white[3 * x + c], median[3 * x + c]);
                }
            }
        }
        log->Printf("%s\n", kHyphens.c_str());
        log->Close();
        // The engineer reads the report in the desktop's viewer; one that cannot be
        // started leaves the file for later.
        os::ShellOpen(logPath, ui::PumpMessages);
    }
    return result;
}

int CShadingDustDetector::ReportStreaks() {
    return Report(false, 0);
}

int CShadingDustDetector::ReportStreaksScaled(int dpi) {
    return Report(true, dpi);
}

// Dumps are written only in debug mode and only when the ScanLog folder is found, one line per
// index.
void CShadingDustDetector::WriteDump(const char* name, size_t lines,
                                     const std::function<std::string(size_t)>& line) const {
    std::string folder;
    if (!debugMode || !GetWorkFolder(folder, "ScanLog")) {
        return;
    }
    os::TextFileWriter dump(folder + "/" + name);
    for (size_t i = 0; i < lines; ++i) {
        dump.Write(line(i));
    }
    dump.Close();
}

// Writes six sums per pixel followed by two zero columns; an empty first sum means the buffers
// were never allocated.
void CShadingDustDetector::DumpAverageCsv() const {
    if (sums[0].empty()) {
        return;
    }
    WriteDump("DumpAve.csv", static_cast<size_t>(pixelCount), [&](size_t i) {
        return os::Format(
            "%lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu,\n", static_cast<unsigned long>(sums[0][i]),
            static_cast<unsigned long>(sums[1][i]), static_cast<unsigned long>(sums[2][i]),
            static_cast<unsigned long>(sums[3][i]), static_cast<unsigned long>(sums[4][i]),
            static_cast<unsigned long>(sums[5][i]), 0ul, 0ul);
    });
}

namespace {

std::string PlaneLine(const std::vector<uint8_t>& front, const std::vector<uint8_t>& back,
                      size_t i) {
    return os::Format("%d,%d,%d,%d,%d,%d,%d,%d,\n", front[3 * i], front[3 * i + 1],
                      front[3 * i + 2], back[3 * i], back[3 * i + 1], back[3 * i + 2], 0, 0);
}

}  // namespace

void CShadingDustDetector::DumpAverageByteCsv() const {
    if (frontAverage.empty()) {
        return;
    }
    WriteDump("DumpAveByte.csv", static_cast<size_t>(pixelCount),
              [&](size_t i) { return PlaneLine(frontAverage, backAverage, i); });
}

void CShadingDustDetector::DumpMedianCsv() const {
    if (frontMedian.empty()) {
        return;
    }
    WriteDump("DumpMedian.csv", static_cast<size_t>(pixelCount),
              [&](size_t i) { return PlaneLine(frontMedian, backMedian, i); });
}

void CShadingDustDetector::DumpReviseCsv() const {
    if (frontDeviation.empty()) {
        return;
    }
    // Covers the kTableMargin extra entries as well, so the file has pixelCount + kTableMargin
    // lines.
    WriteDump("DumpRevice.csv", static_cast<size_t>(pixelCount + kTableMargin), [&](size_t i) {
        return os::Format("%d,%d,%d,%d,%d,%d,\n", frontDeviation[3 * i], frontDeviation[3 * i + 1],
                          frontDeviation[3 * i + 2], backDeviation[3 * i], backDeviation[3 * i + 1],
                          backDeviation[3 * i + 2]);
    });
}
