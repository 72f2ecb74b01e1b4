// The measurement of a white-sheet scan: the white paper area of each side (its margins)
// and the level of every pixel column averaged over the rows it uses. A measuring read
// gathers the column sums and the paper's edges of those rows while it has them at hand,
// one call per transfer block; the measurement takes what was gathered where it still
// stands for the images, and passes over the rows itself where not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

// Margins of the white paper area: top line, bottom line, left column, right column.
struct ScanMargins {
    uint32_t top = 0;
    uint32_t bottom = 0;
    uint32_t left = 0;
    uint32_t right = 0;
};

namespace imaging {

// Column totals of image rows, byte by byte: rows go into 16-bit lanes, 257 at most (257 x
// 255 = 65535), and those into the 32-bit totals.
class ColumnSums {
public:
    void Reset(size_t rowBytes);
    // Adds `count` rows, `stride` bytes apart from `first` on.
    void Add(const uint8_t* first, size_t stride, uint32_t count);
    // The totals of every row added; their count.
    const std::vector<uint32_t>& Totals();
    uint32_t Rows() const { return rows_; }

private:
    void Flush();
    std::vector<uint32_t> totals_;
    std::vector<uint16_t> partial_;
    uint32_t partialRows_ = 0;
    uint32_t rows_ = 0;
};

// The edges of the paper in a white-sheet image, looked for row by row as the rows come:
// the left one among the first columns, the right one among the last. A run of dark pixels
// (every channel below 128) that starts near the side carries on from row to row, and the
// run's innermost column is the edge.
class EdgeSearch {
public:
    // `channels` 1 or 3; `zone` the columns from the side where a run may start.
    void Reset(uint32_t width, uint32_t channels, uint32_t zone);
    void Add(const uint8_t* row);
    // The left run's last column (0: none), the right run's first (width - 1: none).
    uint32_t Left() const { return left_; }
    uint32_t Right() const { return right_; }
    uint32_t Rows() const { return rows_; }
    // Set up for the same rows as `other`.
    bool SameAs(const EdgeSearch& other) const;

private:
    bool Dark(const uint8_t* row, uint32_t x) const;
    uint32_t width_ = 0;
    uint32_t channels_ = 1;
    uint32_t zone_ = 0;
    bool leftRun_ = false;
    bool rightRun_ = false;
    uint32_t left_ = 0;
    uint32_t right_ = 0;
    uint32_t rows_ = 0;
};

// Rows first .. end - 1 of an image.
struct RowRange {
    uint32_t first = 0;
    uint32_t end = 0;
};

// The rows at the top and at the bottom of a white sheet that the measurement leaves out:
// 708 lines at 600 dpi, with the rows the scanner adds at the top (`extraTop`, 1/600 inch).
uint32_t MarginRows(int extraTop, int yResolution);
// The columns from a side within which a dark run may start: 40 pixels at 600 dpi.
uint32_t EdgeZone(uint32_t xResolution);
// The rows the measurement will use of an image of `lines`, as far as they are known
// before the read (without the scanner's extra top rows); empty when none is left.
RowRange RowsToMeasure(uint32_t lines, int yResolution);

// What a measuring read gathers of its images' rows, for the measurement after it.
class RowGather {
public:
    // Before a read: gathers `rows` (empty: nothing) of image 0 and, with `back`, of image
    // 1, `width` pixels of `channels` bytes, the edges searched within `zone`.
    void Begin(RowRange rows, bool back, uint32_t width, uint32_t channels, uint32_t zone);
    // One block of the read: `count` rows of an image from row `row` on, `stride` bytes
    // apart from `first`; those among the rows to gather are summed and searched.
    void AddRows(int image, uint32_t row, const uint8_t* first, size_t stride, uint32_t count);
    // After the read: what was gathered stands for the images as the read left them when
    // the read went through whole.
    void End(bool whole) { valid_ = whole && gathering_; }
    // The images have changed since the read: nothing gathered stands.
    void Forget() { valid_ = false; }

    bool Valid() const { return valid_; }
    // The first row gathered.
    uint32_t First() const { return rows_.first; }
    ColumnSums& Sums(int image) { return sums_[image]; }
    const EdgeSearch& Edges(int image) const { return edges_[image]; }

private:
    RowRange rows_;
    bool gathering_ = false;
    bool valid_ = false;
    ColumnSums sums_[2];
    EdgeSearch edges_[2];
};

// Measures one side of a white-sheet scan: `side` is its image (the front's or the back's
// of `back`), `front` the front image, whose size both must have; `color` 24 bits, else 8;
// `d` the rows left out at the top and at the bottom, `xResolution` the dpi across. The
// column averages go to `levels` (red, green, blue for colour, one gray array, each at
// least the width), the margins to `margins`; `gathered` is what the read gathered. False
// when the side fails (an image too small, more than 80 dark columns at an edge of a colour
// front, a white area too narrow); `margins` is then left as it was.
bool MeasureSide(const ImageView& front, const ImageView& side, bool color, bool back,
                 int xResolution, uint32_t d, RowGather& gathered, std::vector<uint32_t>* levels,
                 ScanMargins* margins);

}  // namespace imaging
