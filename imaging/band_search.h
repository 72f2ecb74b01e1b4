// Searches of a 1-bit image for the black bands of the position chart. A row is black over
// a rectangle when every pixel from its left to its right column is black, a column when
// every pixel from its top to its bottom row is; the rectangle (every edge inclusive) is
// clipped to the image.
#pragma once

#include <cstdint>
#include <span>

// A rectangle of pixels, every edge inclusive.
struct ScanRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

namespace imaging {

// Each searches the image block `block` (header, palette, rows) and gives true and the
// position when it finds one; false for no 1-bit image, a rectangle that keeps nothing of
// it, or no band.
// The centre row of the first run of black rows from the top that a row not black ends.
bool FindBlackBandCenterRow(std::span<const uint8_t> block, const ScanRect& rect, int* row);
// The first black row from the bottom up.
bool FindLastBlackRow(std::span<const uint8_t> block, const ScanRect& rect, int* row);
// The centre column of the first run of black columns from the left that a column not
// black ends, and the same from the right.
bool FindBlackBandCenterColumn(std::span<const uint8_t> block, const ScanRect& rect, int* column);
bool FindBlackBandCenterColumnFromRight(std::span<const uint8_t> block, const ScanRect& rect,
                                        int* column);

}  // namespace imaging
