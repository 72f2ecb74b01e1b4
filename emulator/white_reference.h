// The white reference strip that the image sensor sees beside the paper, as the reference
// lines of test mode 11 show it on model codes 40 to 43 at the start of the sensor's line:
// per face the sensor's dark first pixel, a bright part, a dimmer part up to the strip's
// end, then dark up to where the paper's side of the line begins. The back of codes 40
// and 41 is read from the other end (sample 5183 is its first). Levels scale with the
// level block's byte 0 (front) and byte 4 (back); 128 leaves them as set.
#pragma once

#include <cstdint>

#include "emulator/command.h"

namespace emu {

class BlockStore;

struct WhiteReferenceStrip {
    uint32_t brightEnd[2] = {30, 30};  // first sample after the bright part (front, back)
    uint32_t end[2] = {40, 40};        // last sample of the strip
};

// Whether a reference-line read shows the strip: test mode 11 runs on a model that has one.
bool ShowsWhiteReference(uint8_t modelCode, uint8_t runningTestMode);
// Writes the strip's samples over a line already read into the command's buffer (8-bit
// samples, or 16-bit big-endian ones for a transfer above 10000 bytes).
void OverlayWhiteReference(const WhiteReferenceStrip& strip, uint8_t modelCode, BlockStore& blocks,
                           const Command& command);

}  // namespace emu
