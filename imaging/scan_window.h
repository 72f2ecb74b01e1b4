// The windows of the test scans: the size each kind of scan asks for, and the SET WINDOW
// descriptor that carries it (the host-order record the command builder lays out), with
// the descriptor bytes that depend on the model and on window mode.
#pragma once

#include <cstdint>

#include "scsi/scsi_request.h"

namespace imaging {

// Window lengths and widths, 1/1200 inch.
inline constexpr uint32_t kChartLength = 14032;    // the chart of the position adjustment
inline constexpr uint32_t kBilevelLength = 15435;  // the chart of the bilevel scans
inline constexpr uint32_t kWhiteSheetLength = 14030;
inline constexpr uint32_t kWhiteSheetWidth = 10752;
inline constexpr uint32_t kNarrowWhiteSheetWidth = 10368;  // colour, on some models

// Resolutions in dpi, width and length in 1/1200 inch, bits per pixel.
struct WindowSize {
    int xResolution = 0;
    int yResolution = 0;
    uint32_t width = 0;
    uint32_t length = 0;
    int bits = 0;
};

// The window of a white-sheet scan in colour (24 bits) or gray (8): `resolution` across,
// divided by `subScanDivisor` along (50 dpi more on the models with large blocks); the
// colour window is narrower on some models.
WindowSize WhiteSheetWindow(int modelCode, int resolution, int subScanDivisor, int bits);

// The front window (identifier 0) of a scan; its back window differs in the identifier
// only (0x80). The model's bit ordering; descriptor byte 41 = 0x80 in window mode, and out
// of it byte 47 = 0x40 for every depth but 1 bit, and for 1 bit on the models that ask.
ScanWindow SideWindow(const WindowSize& size, int modelCode, bool windowMode, int compression);
// The one window of a free-form scan: bit ordering 1, bytes 41 = 0x80 and 44 = 2.
ScanWindow FreeFormWindow(const WindowSize& size);

}  // namespace imaging
