/*
 * Builds every module of the emulated scanner from one model profile, resets the modules that
 * carry run state on a power cycle, and reads back the few values the checks after a command
 * compare.
 */
#include "emulator/scanner_state.h"

#include <algorithm>

#include "emulator/codes.h"

namespace emu {

ScannerState::ScannerState(const ModelProfile& model)
    : profile(model),
      blocks(model),
      flash(FlashLayoutOf(model.modelCode), model.modelCode, model.product),
      firmware(std::make_unique<FlashReceiver>()) {}

void ScannerState::PowerOn() {
    jobs.PowerOn();
    scan.PowerOn();
    lines.PowerOn();
    firmware->PowerOn();
    // Zeroes the stored status block in place, so it keeps its length.
    std::vector<uint8_t>& status = blocks.Stored(type::kStatus);
    std::fill(status.begin(), status.end(), 0);
}

StateSummary ScannerState::Summary() const {
    StateSummary summary;
    summary.testMode = jobs.RunningTestMode();
    summary.testModeRunning = jobs.TestModeRunning();
    summary.feedTest = jobs.FeedTestRunning();
    summary.sleeping = jobs.Sleeping();
    const std::vector<uint8_t> source = blocks.Block(type::kShadingSource);
    // An empty shading-source block reads as 0, the factory shading.
    summary.shadingSource = source.empty() ? 0 : source[0];
    summary.shadingCorrection = scan.ShadingCorrection();
    return summary;
}

}  // namespace emu
