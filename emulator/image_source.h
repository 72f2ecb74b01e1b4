// What a scan sees: a source draws each line of a side's image for the window the
// initiator set. The content is a pure function of window, side and line, so a test can
// compute what a scan returns.
#pragma once

#include <cstdint>
#include <span>

namespace emu {

// A window as SET WINDOW gave it.
struct ScanWindow {
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint32_t width = 0;   // 1/1200 inch
    uint32_t length = 0;  // 1/1200 inch
    uint8_t bits = 0;
    // Whole bytes of 1-bit pixels, so every depth has an exact bytes-per-line.
    uint32_t Pixels() const { return width * xResolution / 1200 / 8 * 8; }
    uint32_t Lines() const { return length * yResolution / 1200; }
    uint32_t BytesPerLine() const { return Pixels() * bits / 8; }
};

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Fills `out` (the window's bytes per line) with line `line` of the front or back.
    virtual void RenderLine(const ScanWindow& window, bool back, uint32_t line,
                            std::span<uint8_t> out) const = 0;
};

// The sheet every scan sees today: in 1-bit windows the position chart, otherwise a white
// sheet on the dark background.
class SheetSource : public ImageSource {
public:
    void RenderLine(const ScanWindow& window, bool back, uint32_t line,
                    std::span<uint8_t> out) const override;
};

}  // namespace emu
