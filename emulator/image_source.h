// What a scan sees: the sheets of the feeder and the flatbed glass, drawn line by line for
// the window the initiator set. Content is a pure function of sheet, window, face and line
// (SheetLine), so a test can compute exactly what a scan returns.
//
// Geometry: column x at S dpi lies x * 254 / S tenths of a millimetre from the window's
// edge, line y at R dpi y * 254 / R from its leading edge. Wire formats: 24 bits red,
// green, blue; 8 bits and 4 bits carry green; 1 bit is set (black) where green is below 128.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace emu {

// A window as SET WINDOW gave it.
struct ScanWindow {
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint32_t width = 0;   // 1/1200 inch
    uint32_t length = 0;  // 1/1200 inch
    uint8_t bits = 0;
    bool windowMode = false;  // descriptor byte 41 = 0x80
    // Whole bytes of 1-bit pixels, so every depth has an exact bytes-per-line.
    uint32_t Pixels() const { return width * xResolution / 1200 / 8 * 8; }
    uint32_t Lines() const { return length * yResolution / 1200; }
    uint32_t BytesPerLine() const { return Pixels() * bits / 8; }
};

using Rgb = std::array<uint8_t, 3>;

// A column of the white sheet whose level differs: tenths from the window edge, the face
// (0 front, 1 back) and the change of red, green and blue.
struct PlantedColumn {
    uint32_t atTenths = 0;
    uint8_t face = 0;
    std::array<int16_t, 3> delta{};
};

// A white sheet: one level per channel (all different, so a lost or doubled swap shows),
// laid on the dark background at a lateral offset.
struct WhiteSheet {
    uint32_t widthTenths = 2100;
    uint32_t lengthTenths = 2970;
    uint32_t offsetTenths = 50;  // from the window's edge to the sheet's left edge
    Rgb level{236, 230, 224};
    uint8_t background = 18;
    std::vector<PlantedColumn> columns;
};

// Where a chart face lands in the window: sheet point (u, v) in tenths appears at
// x = dx + u * scaleX / 10000 + v * skew / 10000, y = dy + v * scaleY / 10000.
struct ChartTransform {
    int32_t dxTenths = 0;
    int32_t dyTenths = 0;
    int32_t scaleX = 10000;
    int32_t scaleY = 10000;
    int32_t skew = 0;
};

// The position chart: black lines 0.4 mm wide across the sheet at 30.0 and 248.0 mm, and
// along it at 25.0 and 185.0 mm from 10 to 30 mm, on both faces, white elsewhere. A centred
// chart (the centre-feed models) has its middle, 105.0 mm, at the window's middle before the
// transform and scales across about that middle. The scan ends where the scanner senses the
// paper's end: `leadTenths` unscaled, the rest of the sheet scaled as the front, plus
// `paperEndTenths`.
struct ChartSheet {
    uint32_t lengthTenths = 2970;
    ChartTransform face[2];
    bool centred = false;
    int32_t leadTenths = 0;
    int32_t paperEndTenths = 0;
};

enum class SheetKind {
    Default,  // a chart for 1-bit windows, a white sheet for the others
    White,
    Chart,
    Blank,  // white paper over the whole window
};

struct Sheet {
    SheetKind kind = SheetKind::Default;
    WhiteSheet white;
    ChartSheet chart;
};

// The sheet with its default kind resolved for this window.
Sheet ResolveSheet(const Sheet& sheet, const ScanWindow& window);
// Lines of the window the sheet covers: a sheet shorter than the window ends early.
uint32_t SheetLines(const Sheet& sheet, const ScanWindow& window);
// The colour of pixel (x, y) of a face (back = 1).
Rgb SheetPixel(const Sheet& sheet, const ScanWindow& window, bool back, uint32_t x, uint32_t y);
// Whether every line of a face is the same (white and blank sheets), so one rendered line
// serves the whole scan.
bool SheetRowsAlike(const Sheet& sheet, const ScanWindow& window);
// Line y of a face as the scanner sends it (the window's bytes per line).
void SheetLine(const Sheet& sheet, const ScanWindow& window, bool back, uint32_t y,
               std::span<uint8_t> out);

}  // namespace emu
