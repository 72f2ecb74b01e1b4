#include "imaging/margin_measure.h"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// The edges are looked for among the first and among the last 628 columns; a dark run
// counts when it starts within 40 pixels at 600 dpi of the side.
constexpr uint32_t kEdgeColumns = 628;
constexpr uint32_t kEdgeZone = 40;

// Rows whose byte sums still fit 16 bits.
constexpr uint32_t kRowsPerPartialSum = 257;

// Rows go into the lanes four at a time where they can: one pass over the lanes for four.
constexpr uint32_t kRowsPerPass = 4;

// The lane loops in 64- or 32-byte vectors where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_LANES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define WIDE_LANES
#endif

WIDE_LANES void AddBytes(const uint8_t* __restrict row, uint16_t* __restrict partial, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        partial[i] = static_cast<uint16_t>(partial[i] + row[i]);
    }
}

WIDE_LANES void AddFourRows(const uint8_t* __restrict row, size_t stride,
                            uint16_t* __restrict partial, size_t n) {
    const uint8_t* __restrict a = row;
    const uint8_t* __restrict b = row + stride;
    const uint8_t* __restrict c = row + 2 * stride;
    const uint8_t* __restrict d = row + 3 * stride;
    for (size_t i = 0; i < n; ++i) {
        partial[i] = static_cast<uint16_t>(partial[i] + a[i] + b[i] + c[i] + d[i]);
    }
}

WIDE_LANES void AddPartialSums(const uint16_t* __restrict partial, uint32_t* __restrict totals,
                               size_t n) {
    for (size_t i = 0; i < n; ++i) {
        totals[i] += partial[i];
    }
}

// The edge searches pass over the paper and over the dark border 32 pixels at a time: a
// group whose every byte is 128 or more holds no dark pixel, one whose every byte is below
// 128 only dark ones (dark: every channel below 128).
constexpr uint32_t kEdgeGroup = 32;
constexpr uint32_t kPrefetchRows = 8;
constexpr size_t kPrefetchBytes = 256;

bool GroupUniform(const uint8_t* p, size_t bytes, bool dark) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const uint64_t expect = dark ? 0 : kHigh;
    uint64_t differ = 0;
    for (size_t i = 0; i < bytes; i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        differ |= (word & kHigh) ^ expect;
    }
    return differ == 0;
}

// The first column from `x` up to `end` that may differ from `dark`; the ones before it
// are all dark, or all not dark.
uint32_t SkipUniformUp(const uint8_t* row, uint32_t x, uint32_t end, uint32_t channels, bool dark) {
    while (x + kEdgeGroup <= end && GroupUniform(row + x * channels, kEdgeGroup * channels, dark)) {
        x += kEdgeGroup;
    }
    return x;
}

// The end of the columns from `lowest` below `top` that may differ from `dark`; from it
// up to `top` all are dark, or all not dark.
uint32_t SkipUniformDown(const uint8_t* row, uint32_t top, uint32_t lowest, uint32_t channels,
                         bool dark) {
    while (top >= lowest + kEdgeGroup &&
           GroupUniform(row + (top - kEdgeGroup) * channels, kEdgeGroup * channels, dark)) {
        top -= kEdgeGroup;
    }
    return top;
}

}  // namespace

void ColumnSums::Reset(size_t rowBytes) {
    totals_.assign(rowBytes, 0);
    partial_.assign(rowBytes, 0);
    partialRows_ = 0;
    rows_ = 0;
}

void ColumnSums::Flush() {
    AddPartialSums(partial_.data(), totals_.data(), totals_.size());
    std::fill(partial_.begin(), partial_.end(), 0);
    partialRows_ = 0;
}

void ColumnSums::Add(const uint8_t* first, size_t stride, uint32_t count) {
    const uint8_t* row = first;
    while (count > 0) {
        const bool four =
            count >= kRowsPerPass && partialRows_ + kRowsPerPass <= kRowsPerPartialSum;
        const uint32_t n = four ? kRowsPerPass : 1;
        if (four) {
            AddFourRows(row, stride, partial_.data(), partial_.size());
        } else {
            AddBytes(row, partial_.data(), partial_.size());
        }
        row += n * stride;
        count -= n;
        rows_ += n;
        partialRows_ += n;
        if (partialRows_ == kRowsPerPartialSum) {
            Flush();
        }
    }
}

const std::vector<uint32_t>& ColumnSums::Totals() {
    if (partialRows_ > 0) {
        Flush();
    }
    return totals_;
}

void EdgeSearch::Reset(uint32_t width, uint32_t channels, uint32_t zone) {
    *this = EdgeSearch();
    width_ = width;
    channels_ = channels;
    zone_ = zone;
    right_ = width > 0 ? width - 1 : 0;
}

bool EdgeSearch::SameAs(const EdgeSearch& other) const {
    return width_ == other.width_ && channels_ == other.channels_ && zone_ == other.zone_;
}

bool EdgeSearch::Dark(const uint8_t* row, uint32_t x) const {
    if (channels_ == 1) {
        return row[x] < 128;
    }
    const uint8_t* p = row + 3 * x;
    return p[0] < 128 && p[1] < 128 && p[2] < 128;
}

void EdgeSearch::Add(const uint8_t* row) {
    ++rows_;
    // Outside a run, pixels not dark change nothing; inside, dark ones move the edge.
    const uint32_t leftEnd = std::min(kEdgeColumns, width_);
    const uint32_t start = SkipUniformUp(row, 0, leftEnd, channels_, leftRun_);
    if (leftRun_ && start > 0) {
        left_ = std::max(left_, start - 1);
    }
    for (uint32_t x = start; x < leftEnd; ++x) {
        if (Dark(row, x)) {
            if (!leftRun_ && x >= zone_) {
                break;
            }
            leftRun_ = true;
            left_ = std::max(left_, x);
        } else if (leftRun_) {
            break;
        }
    }
    // The same from the other side.
    if (width_ < kEdgeColumns) {
        return;
    }
    const uint32_t lowest = width_ - kEdgeColumns;
    const uint32_t top = SkipUniformDown(row, width_, lowest, channels_, rightRun_);
    if (rightRun_ && top < width_) {
        right_ = std::min(right_, top);
    }
    for (uint32_t x = top; x > lowest;) {
        --x;
        if (Dark(row, x)) {
            if (!rightRun_ && x + zone_ <= width_) {
                break;
            }
            rightRun_ = true;
            right_ = std::min(right_, x);
        } else if (rightRun_) {
            break;
        }
    }
}

uint32_t MarginRows(int extraTop, int yResolution) {
    return static_cast<uint32_t>((extraTop + 708) * yResolution / 600);
}

uint32_t EdgeZone(uint32_t xResolution) {
    return xResolution * kEdgeZone / 600;
}

RowRange RowsToMeasure(uint32_t lines, int yResolution) {
    const uint32_t margin = MarginRows(0, yResolution);
    if (lines <= 2 * margin) {
        return {};
    }
    return {margin, lines - margin};
}

void RowGather::Begin(RowRange rows, bool back, uint32_t width, uint32_t channels, uint32_t zone) {
    valid_ = false;
    rows_ = rows;
    gathering_ = rows.first < rows.end;
    if (!gathering_) {
        return;
    }
    for (int image = 0; image < 2; ++image) {
        const bool kept = image == 0 || back;
        sums_[image].Reset(kept ? size_t{width} * channels : 0);
        edges_[image].Reset(kept ? width : 0, channels, zone);
    }
}

void RowGather::AddRows(int image, uint32_t row, const uint8_t* first, size_t stride,
                        uint32_t count) {
    const uint32_t from = std::max(row, rows_.first);
    const uint32_t to = std::min(row + count, rows_.end);
    if (from >= to) {
        return;
    }
    const uint8_t* const rows = first + size_t{from - row} * stride;
    sums_[image].Add(rows, stride, to - from);
    for (uint32_t i = 0; i < to - from; ++i) {
        edges_[image].Add(rows + size_t{i} * stride);
    }
}

bool MeasureSide(const ImageView& front, const ImageView& image, bool color, bool back,
                 int xResolution, uint32_t d, RowGather& gathered, std::vector<uint32_t>* levels,
                 ScanMargins* margins) {
    const uint32_t w = front.Width();
    const uint32_t h = front.Height();
    const uint32_t e = static_cast<uint32_t>(xResolution * 628 / 600);
    const uint32_t zone = EdgeZone(static_cast<uint32_t>(xResolution));
    const uint32_t bits = color ? 24 : 8;
    if (!image.Valid() || image.Width() != w || image.Height() != h || image.Bits() != bits) {
        return false;
    }
    if (color ? (h < 3 * d || w < 3 * e) : (w < 3 * e || h <= 2 * d)) {
        return false;
    }
    const int channels = color ? 3 : 1;
    for (int c = 0; c < channels; ++c) {
        if (levels[c].size() < w) {
            return false;
        }
    }
    const uint32_t first = d;
    const uint32_t end = h - d;  // rows first .. end - 1
    const size_t rowBytes = size_t{w} * static_cast<size_t>(channels);

    // The edges the read found in the used rows, or a search of them here. The search
    // touches a few bytes at each end of a row, rows a stride apart: the bytes of the rows
    // ahead are asked for early.
    const bool measured = gathered.Valid() && gathered.First() == first;
    const EdgeSearch& found = gathered.Edges(back ? 1 : 0);
    EdgeSearch search;
    search.Reset(w, static_cast<uint32_t>(channels), zone);
    const bool edgesFound = measured && found.Rows() == end - first && found.SameAs(search);
    if (!edgesFound) {
        const size_t tail = rowBytes > kPrefetchBytes ? rowBytes - kPrefetchBytes : 0;
        for (uint32_t y = first; y < end; ++y) {
            if (y + kPrefetchRows < end) {
                const uint8_t* ahead = image.Row(y + kPrefetchRows).data();
                for (size_t line = 0; line < kPrefetchBytes; line += 64) {
                    __builtin_prefetch(ahead + line);
                    __builtin_prefetch(ahead + tail + line);
                }
            }
            search.Add(image.Row(y).data());
        }
    }
    const EdgeSearch& edges = edgesFound ? found : search;
    uint32_t left = edges.Left();
    if (left > 0) {
        left += 10;
    }
    uint32_t right = edges.Right();
    if (right < w - 1) {
        // An edge in the first ten columns leaves no area (and must not wrap).
        right = right >= 10 ? right - 10 : 0;
    }

    // Column averages over the used rows, summed in the pixels' own order: the totals the
    // read kept, less the rows they hold outside the used ones (the scanner's extra top
    // rows), or the used rows summed here.
    const uint32_t used = end - first;
    ColumnSums& kept = gathered.Sums(back ? 1 : 0);
    const uint32_t keptFirst = gathered.First();
    const uint32_t keptEnd = keptFirst + kept.Rows();
    const bool covered = gathered.Valid() && kept.Totals().size() == rowBytes &&
                         keptFirst <= first && end <= keptEnd && keptEnd <= h;
    ColumnSums sums;
    sums.Reset(rowBytes);
    const uint8_t* const rows = image.Row(0).data();
    if (covered) {
        sums.Add(rows + size_t{keptFirst} * image.Stride(), image.Stride(), first - keptFirst);
        sums.Add(rows + size_t{end} * image.Stride(), image.Stride(), keptEnd - end);
    } else {
        sums.Add(rows + size_t{first} * image.Stride(), image.Stride(), end - first);
    }
    std::vector<uint32_t> totals = sums.Totals();
    if (covered) {
        const std::vector<uint32_t>& all = kept.Totals();
        for (size_t i = 0; i < rowBytes; ++i) {
            totals[i] = all[i] - totals[i];
        }
    }
    uint32_t* sum[3] = {levels[0].data(), color ? levels[1].data() : nullptr,
                        color ? levels[2].data() : nullptr};
    for (int c = 0; c < channels; ++c) {
        std::fill(levels[c].begin(), levels[c].end(), 0);
        // Blue, green, red in the image; red, green, blue in the levels.
        const size_t byte = color ? static_cast<size_t>(2 - c) : 0;
        for (uint32_t x = 0; x < w; ++x) {
            sum[c][x] = totals[size_t{x} * static_cast<size_t>(channels) + byte] / used;
        }
    }
    auto darkColumn = [&](uint32_t x) {
        return sum[0][x] < 128 && sum[1][x] < 128 && sum[2][x] < 128;
    };
    if (color && !back) {
        uint32_t n = 0;
        for (uint32_t x = left; x < w / 2 && darkColumn(x); ++x) {
            ++n;
        }
        if (n > 80) {
            return false;
        }
        n = 0;
        for (uint32_t x = right; x > w / 2 && darkColumn(x); --x) {
            ++n;
        }
        if (n > 80) {
            return false;
        }
    }
    if (color && back) {
        uint32_t found = w - 1;
        bool any = false;
        for (uint32_t x = w - 1; x + e > w; --x) {
            if (darkColumn(x)) {
                found = x;
                any = true;
            }
        }
        right = w - 1;
        if (any) {
            right = found < w - 1 ? found - static_cast<uint32_t>(xResolution * 10 / 600) : found;
        }
    }
    if (right < left || right - left < e) {
        return false;
    }
    *margins = ScanMargins{d, h - d, left, right};
    return true;
}

}  // namespace imaging
