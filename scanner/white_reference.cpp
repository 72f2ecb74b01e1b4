// The white-reference correction of the horizontal positions: the image sensor sees the
// white reference strip beside the paper under the reference-line test; where the paper's
// edge would come closer to the strip than the required margin, the position moves away.
#include <algorithm>
#include <memory>
#include <string>

#include "common/units.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/ui/message_box.h"
#include "scanner/adjust_values.h"
#include "scanner/level_records.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"
#include "scsi/test_commands.h"

namespace {

constexpr ModelSet kWideReference = Codes({42, 43});
constexpr ModelSet kKeepShading = Codes({40, 41});
// A position never leaves the range the position dialog can show and write.
constexpr double kPositionLimit = 10.0;
constexpr int kRun = 7;  // samples that must agree at a strip's edge

int DebugKey(const char* key, int defaultValue) {
    const std::string path = GetKpTremIniPath();
    return os::GetPrivateProfileInt("Debug", key, defaultValue, path.c_str());
}

struct Thresholds {
    int lower;
    int upper;
};

// One face of the analysis: the window, its direction and the paper edge limit.
struct FaceWindow {
    int first;      // the strip's side of the window
    int last;       // the far side
    bool mirrored;  // read from the end of the line
    int edgeLimit;
};

struct FaceResult {
    int end = 0;    // E
    int start = 0;  // S
    bool found = false;
    int position = 0;
    int margin = 0;
};

bool AllAtLeast(const uint16_t* const ch[3], int i, int level) {
    return ch[0][i] >= level && ch[1][i] >= level && ch[2][i] >= level;
}
bool AllAbove(const uint16_t* const ch[3], int i, int level) {
    return ch[0][i] > level && ch[1][i] > level && ch[2][i] > level;
}
bool AllAtMost(const uint16_t* const ch[3], int i, int level) {
    return ch[0][i] <= level && ch[1][i] <= level && ch[2][i] <= level;
}

// Walks the window from its strip side (step +1) or its far side (step -1) in window
// order; index 0 of the walk is `first`.
FaceResult AnalyzeFace(const uint16_t* const ch[3], const FaceWindow& w, const Thresholds& t) {
    const int step = w.mirrored ? -1 : 1;
    const int n = (w.last - w.first) * step + 1;
    const auto at = [&](int k) { return w.first + k * step; };  // sample of walk index k
    FaceResult r;
    // E: from the far end towards the strip, the first index whose run towards the strip
    // is at or above the lower threshold.
    for (int k = n - 1; k >= 0 && r.end == 0; --k) {
        bool ok = true;
        for (int j = k; j > k - kRun && j >= 0 && ok; --j) {
            ok = AllAtLeast(ch, at(j), t.lower);
        }
        if (ok) {
            r.end = at(k);
        }
    }
    // S: from the strip side, past the bright part, the first index whose run away from
    // the strip is at or below the upper threshold.
    int k = 0;
    while (k < n && !AllAbove(ch, at(k), t.upper)) {
        ++k;
    }
    for (++k; k < n && r.start == 0; ++k) {
        bool ok = true;
        for (int j = k; j < k + kRun && j < n && ok; ++j) {
            ok = AllAtMost(ch, at(j), t.upper);
        }
        if (ok) {
            r.start = at(k);
        }
    }
    if (r.end != 0 && r.start != 0 && (w.mirrored ? r.start >= r.end : r.start <= r.end)) {
        r.found = true;
        r.position = w.mirrored ? w.first + 1 - r.end : r.end;
        r.margin = w.edgeLimit - r.position;
    }
    return r;
}

double RoundToTenth(double position) {
    int t = static_cast<int>(position * 1000);
    t = ((t + (t > 0 ? 50 : -50)) / 100) * 100;
    return t / 1000.0;
}

void Analyze(CAdjustValues* values, int faces, const uint16_t* const lines[6], bool wide) {
    const int lowerPercent = DebugKey("nLowerWhiteRefDetectThresh", wide ? 20 : 12);
    const int upperPercent = DebugKey("nUpperWhiteRefDetectThresh", wide ? 70 : 38);
    const int marginKey = DebugKey("nReqMinMargineFromWhiteRef", wide ? 60 : 56);
    const int debug = DebugKey("bAdjustDebugMode", 0);
    const int full = wide ? 65535 : 256;
    const Thresholds t{lowerPercent * full / 100, upperPercent * full / 100};
    const int required = MmToPixels(marginKey / 100.0, 600);
    std::string analysis;
    std::string corrections;
    for (int face = 0; face < 2; ++face) {
        if (faces != 2 && faces != face) {
            continue;
        }
        double& position =
            face == 0 ? values->frontHorizontalPosition : values->backHorizontalPosition;
        FaceWindow w;
        if (wide) {
            w = {0, 46, false, 59 - MmToPixels(position, 600)};
        } else if (face == 0) {
            w = {0, 70, false, 59 - MmToPixels(position, 600)};
        } else {
            w = {5183, 5112, true, 70 - MmToPixels(position, 600)};
        }
        const uint16_t* const ch[3] = {lines[3 * face], lines[3 * face + 1], lines[3 * face + 2]};
        const FaceResult r = AnalyzeFace(ch, w, t);
        const char* const name = face == 0 ? "Front" : "Back";
        analysis += os::Format(
            "%s:\n\t\tMaxPaperLeftEdge = %d\n\t\tWhitRef(R) = %d, WhitRef(L) = %d\n\t\tWhiteRefPos "
            "= "
            "%d\n\t\tWhitMargine = %d\n",
            name, w.edgeLimit, r.end, r.start, r.position, r.margin);
        if (r.found && r.margin < required) {
            const int shortfall = required - r.margin;
            const double mm = shortfall * 25.4 / 600;
            corrections += os::Format("%s:\n\t\tcurrent posH = %f\n", name, position);
            position = std::clamp(RoundToTenth(position - mm), -kPositionLimit, kPositionLimit);
            corrections += os::Format(
                "\t\tposH correction value = %d pixel (600dpi) %f mm\n\t\tAftrt Correct posH = "
                "%f\n",
                shortfall, mm, position);
        } else {
            corrections +=
                os::Format("%s:\n\t\tposH = %f\n\t\tCorrection is unnecessary.\n", name, position);
        }
    }
    if (debug) {
        ui::MessageBox(analysis + corrections, ui::MB_OK | ui::MB_ICONINFORMATION);
    }
}

}  // namespace

void CAdjustValues::CorrectHorizontalPosition(int item) {
    if ((item != 0 && item != 1 && item != 3) || DebugKey("bNotAutoCorrectHPosition", 0) != 0) {
        return;
    }
    const uint8_t ha = context->hostAdapterId;
    const uint8_t id = context->targetId;
    const int model = context->modelCode;
    uint8_t saved[kLevelBlockLength] = {};
    if (!ReadLevelBlock(ha, id, saved)) {
        return;
    }
    auto reference = std::make_unique<CReferenceReader>();
    reference->SetScannerContext(context);
    CFocusTest focus;
    focus.SetScannerContext(context);
    uint8_t levels[kLevelBlockLength];
    std::copy(std::begin(saved), std::end(saved), levels);
    levels[0] = 128;
    levels[4] = 128;
    // A failed step leaves the positions as they are; the scanner is restored all the same.
    const bool read = SetShadingCorrectionEx(ha, id, 1, InSet(kKeepShading, model)) &&
                      focus.SetReferenceTestMode(1, 0) && WriteLevelBlock(ha, id, levels) &&
                      reference->ReadLines(0, InSet(kWideReference, model));
    const bool stopped = focus.SetReferenceTestMode(0, 0) != 0;
    const bool off = SetShadingCorrection(ha, id, 0) != 0;
    const bool restored = WriteLevelBlock(ha, id, saved) && stopped && off;
    if (!read || !restored) {
        return;
    }
    const int faces = item == 0 ? 2 : item == 1 ? 0 : 1;
    // Front channels 0, 1, 2, then the back's (any order of channels serves the analysis).
    const uint16_t* const lines[6] = {reference->lines[0], reference->lines[1],
                                      reference->lines[2], reference->lines[3],
                                      reference->lines[4], reference->lines[5]};
    if (InSet(kWideReference, model)) {
        AnalyzeWhiteReference16(faces, lines);
    } else {
        AnalyzeWhiteReference(faces, lines);
    }
}

void CAdjustValues::AnalyzeWhiteReference(int faces, const uint16_t* const lines[6]) {
    Analyze(this, faces, lines, false);
}

void CAdjustValues::AnalyzeWhiteReference16(int faces, const uint16_t* const lines[6]) {
    Analyze(this, faces, lines, true);
}
