#include "imaging/band_search.h"

#include <algorithm>

#include "imaging/image.h"

namespace imaging {

namespace {

// The rectangle clipped to the image; false when nothing of it is left.
bool Clip(const ImageView& image, const ScanRect& rect, ScanRect* out) {
    if (!image.Valid() || image.Bits() != 1 || rect.bottom < rect.top) {
        return false;
    }
    out->left = std::max(rect.left, 0);
    out->top = std::max(rect.top, 0);
    out->right = std::min(rect.right, static_cast<int>(image.Width()) - 1);
    out->bottom = std::min(rect.bottom, static_cast<int>(image.Height()) - 1);
    return out->top <= out->bottom;
}

bool BlackRow(const ImageView& image, const ScanRect& r, int y) {
    for (int x = r.left; x <= r.right; ++x) {
        if (!image.Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) {
            return false;
        }
    }
    return true;
}

bool BlackColumn(const ImageView& image, const ScanRect& r, int x) {
    for (int y = r.top; y <= r.bottom; ++y) {
        if (!image.Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) {
            return false;
        }
    }
    return true;
}

// The first run of black lines from `from` towards `to` that a non-black line ends.
template <typename IsBlack>
bool FindRun(int from, int to, IsBlack black, int* centre) {
    const int step = from <= to ? 1 : -1;
    int start = 0;
    bool inRun = false;
    for (int i = from;; i += step) {
        if (black(i)) {
            if (!inRun) {
                start = i;
                inRun = true;
            }
        } else if (inRun) {
            const int a = std::min(start, i - step);
            const int b = std::max(start, i - step);
            *centre = a + (b - a) / 2;
            return true;
        }
        if (i == to) {
            return false;
        }
    }
}

enum class BandSearch { RowsDown, ColumnsRight, ColumnsLeft };

// The centre of the first black band of the rectangle (clipped to the image) in the
// direction of the search: rows from the top, columns from the left or from the right.
bool FindBand(std::span<const uint8_t> block, const ScanRect& rect, BandSearch search,
              int* centre) {
    const ImageView image(block);
    ScanRect r;
    // A rectangle left of the image or right of it keeps no column.
    if (!Clip(image, rect, &r) || r.right < r.left) {
        return false;
    }
    switch (search) {
        case BandSearch::RowsDown:
            return FindRun(
                r.top, r.bottom, [&](int y) { return BlackRow(image, r, y); }, centre);
        case BandSearch::ColumnsRight:
            return FindRun(
                r.left, r.right, [&](int x) { return BlackColumn(image, r, x); }, centre);
        case BandSearch::ColumnsLeft:
            return FindRun(
                r.right, r.left, [&](int x) { return BlackColumn(image, r, x); }, centre);
    }
    return false;
}

}  // namespace

bool FindBlackBandCenterRow(std::span<const uint8_t> block, const ScanRect& rect, int* row) {
    return FindBand(block, rect, BandSearch::RowsDown, row);
}

bool FindLastBlackRow(std::span<const uint8_t> block, const ScanRect& rect, int* row) {
    const ImageView image(block);
    ScanRect r;
    if (!Clip(image, rect, &r)) {
        return false;
    }
    for (int y = r.bottom; y >= r.top; --y) {
        if (BlackRow(image, r, y)) {
            *row = y;
            return true;
        }
    }
    return false;
}

bool FindBlackBandCenterColumn(std::span<const uint8_t> block, const ScanRect& rect, int* column) {
    return FindBand(block, rect, BandSearch::ColumnsRight, column);
}

bool FindBlackBandCenterColumnFromRight(std::span<const uint8_t> block, const ScanRect& rect,
                                        int* column) {
    return FindBand(block, rect, BandSearch::ColumnsLeft, column);
}

}  // namespace imaging
