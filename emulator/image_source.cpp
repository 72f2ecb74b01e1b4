#include "emulator/image_source.h"

#include <algorithm>

namespace emu {

void SheetSource::RenderLine(const ScanWindow& w, bool back, uint32_t line,
                             std::span<uint8_t> out) const {
    const uint32_t pixels = w.Pixels();
    const uint32_t lines = w.Lines();
    // Distances in 0.1 mm of this pixel and line from the window's corner.
    auto columnTenths = [&](uint32_t x) { return x * 254 / w.xResolution; };
    const uint32_t rowTenths = line * 254 / w.yResolution;
    const uint32_t widthTenths = columnTenths(pixels);
    const uint32_t lengthTenths = lines * 254 / w.yResolution;
    std::fill(out.begin(), out.end(), 0);
    if (w.bits == 1) {
        // The position chart: a black band across the sheet 10 mm from its leading edge
        // and one along it 10 mm from its left edge, each 3 mm wide.
        const bool rowBand = rowTenths >= 100 && rowTenths < 130;
        for (uint32_t x = 0; x < pixels; ++x) {
            const uint32_t c = columnTenths(x);
            if (rowBand || (c >= 100 && c < 130)) {
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        return;
    }
    // A white sheet on the dark background, 4 mm in from each side, 2 mm from each end.
    const bool rowOnPaper = rowTenths >= 20 && rowTenths + 20 < lengthTenths;
    for (uint32_t x = 0; x < pixels; ++x) {
        const uint32_t c = columnTenths(x);
        const bool onPaper = rowOnPaper && c >= 40 && c + 40 < widthTenths;
        const uint8_t level =
            onPaper ? static_cast<uint8_t>(228 + (x * 7) % 11 - (back ? 4 : 0)) : uint8_t{18};
        switch (w.bits) {
            case 4:
                out[x / 2] |= static_cast<uint8_t>((level >> 4) << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                out[x] = level;
                break;
            default:  // 24 bits, blue green red
                out[3 * x] = level;
                out[3 * x + 1] = level;
                out[3 * x + 2] = static_cast<uint8_t>(level - 2);
                break;
        }
    }
}

}  // namespace emu
