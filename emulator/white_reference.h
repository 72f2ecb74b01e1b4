// The white reference strip that the image sensor sees beside the paper, as the reference
// lines of test mode 11 show it on model codes 40 to 43: per face a bright part from the
// line's start, a dimmer part up to the strip's end, dark beyond. The back of codes 40 and
// 41 is read from the other end (sample 5183 is its first). Levels scale with the level
// block's byte 0 (front) and byte 4 (back); 128 leaves them as set.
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
Outcome ReadWhiteReferenceLine(const WhiteReferenceStrip& strip, uint8_t modelCode,
                               BlockStore& blocks, const Command& command);

}  // namespace emu
