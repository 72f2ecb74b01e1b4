/*
 * Builds the window sizes and SET WINDOW descriptors declared in the header. SizedWindow fills in
 * the fields that every window takes from a WindowSize. SideWindow and FreeFormWindow then set the
 * bytes that depend on the model or on window mode. Model membership is tested with InSet over the
 * model sets.
 */
#include "imaging/scan_window.h"

#include <algorithm>

#include "scanner/model_sets.h"

namespace imaging {

namespace {

// What every window has of its size: resolutions, width, length, depth and composition.
ScanWindow SizedWindow(const WindowSize& size) {
    ScanWindow w;
    w.xResolution = static_cast<uint16_t>(size.xResolution);
    w.yResolution = static_cast<uint16_t>(size.yResolution);
    w.width = size.width;
    w.length = size.length;
    // Composition follows depth: 8 bits give 2, 24 bits give 5, and any other depth (1 bit) gives
    // 0.
    w.imageComposition = size.bits == 8 ? 2 : size.bits == 24 ? 5 : 0;
    w.bitsPerPixel = static_cast<uint8_t>(size.bits);
    return w;
}

}  // namespace

WindowSize WhiteSheetWindow(int modelCode, int resolution, int subScanDivisor, int bits) {
    WindowSize size;
    size.xResolution = resolution;
    // With resolution 600 and divisor 2 this is 300, or 350 on the large-block models. A divisor
    // below 1 counts as 1, so the division never divides by zero.
    size.yResolution =
        resolution / std::max(subScanDivisor, 1) + (InSet(kLargeScanBlocks, modelCode) ? 50 : 0);
    size.width = bits == 24 && InSet(kNarrowColorWindow, modelCode) ? kNarrowWhiteSheetWidth
                                                                    : kWhiteSheetWidth;
    size.length = kWhiteSheetLength;
    size.bits = bits;
    return size;
}

ScanWindow SideWindow(const WindowSize& size, int modelCode, bool windowMode, int compression) {
    ScanWindow w = SizedWindow(size);
    w.windowId = 0;
    w.bitOrdering = InSet(kLargeScanBlocks, modelCode) ? 0 : 1;
    w.compressionType = static_cast<uint8_t>(compression);
    w.vendorByte41 = windowMode ? 0x80 : 0;
    w.vendorByte47 =
        !windowMode && (size.bits != 1 || InSet(kScanSetting47Bilevel, modelCode)) ? 0x40 : 0;
    return w;
}

ScanWindow FreeFormWindow(const WindowSize& size) {
    ScanWindow w = SizedWindow(size);
    w.bitOrdering = 1;
    w.vendorByte41 = 0x80;
    w.vendorByte44 = 2;
    return w;
}

}  // namespace imaging
