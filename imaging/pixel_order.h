// Colour pixels from the wire's order (red, green, blue) into the image's (blue, green,
// red). A scan turns every line it reads, so this runs in the widest way the processor
// has; the ways are named so that each one can be tried on a machine that has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

enum class SwapWay {
    OneByOne,  // any processor
    Shuffles,  // 16-byte byte shuffles, 16 pixels a round
    Permutes,  // 64-byte byte permutes, 64 pixels a round
};

bool HasSwapWay(SwapWay way);

// Copies `pixels` 24-bit pixels turned, one by one where the processor lacks the way; the
// two ranges are the same or do not overlap.
void CopyRgbAsBgr(SwapWay way, const uint8_t* in, uint8_t* out, size_t pixels);
// The same in the widest way this processor has.
void CopyRgbAsBgr(const uint8_t* in, uint8_t* out, size_t pixels);

}  // namespace imaging
