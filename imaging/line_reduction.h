// The vertical line reduction: white sheets scanned and averaged column by column into the
// dust detector, the streaks it finds revised out of the user shading, and the user half
// written back. One function per shading family; the runner window (dialog 133) calls
// them with its reader and its prompts and turns their result into its result code.
#pragma once

#include <functional>

class CScannerContext;
class CShadingData;
class CShadingDataR7542C;
class CShadingDataR7572C;
class CShadingDustDetector;
class CUScanRead;

// The questions of the runner window: 1 to go on, 0 when the user cancels.
struct LineReductionPrompts {
    std::function<int()> confirmCleaning;
    std::function<int()> confirmWhitePaper;
};

// One averaging cycle: ReadCount white-sheet reads at `dpi` (colour, or gray with `gray`)
// summed into the detector, averaged into its planes, the margins white on every read,
// the back-side flag from the context and the median planes. `afterFirstScan`, when given,
// runs once the first scan has succeeded and fails the cycle with 0. 1 on success.
int AverageWhiteReads(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                      int dpi, int gray, const std::function<int()>& afterFirstScan);

// The reader as the reduction needs it: the detector's debug switch and sub-scan divisor.
void PrepareLineReductionReader(CUScanRead& reader, const CShadingDustDetector& detector);

// Model codes other than 40 to 43: one 600 dpi colour cycle, detection, report and the
// revision, which writes the user half unless streaks were found. 1 when the revision
// wrote; 0 on any failure or when streaks were found.
int ReduceLines(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                CShadingData& shading);

// Model codes 40 and 41: a cycle per pass (DpiMode: 1 300 dpi, 2 600 dpi, else both), each
// after the white-paper prompt, revised into the pass's user block with its band averages
// kept; then the user half encoded and written when it holds no zero. 1 when the last
// pass revised and the user half was written; 0 otherwise (nothing written when streaks
// stop the job or a prompt is cancelled).
int ReduceLinesR7542C(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                      CShadingDataR7542C& shading, const LineReductionPrompts& prompts);

// Model codes 42 and 43: as above with the passes 300 dpi, 600 dpi and 600 dpi gray
// (DpiMode 1, 2, 3 one of them, else all three) and no band averages.
int ReduceLinesR7572C(CScannerContext& context, CUScanRead& reader, CShadingDustDetector& detector,
                      CShadingDataR7572C& shading, const LineReductionPrompts& prompts);
