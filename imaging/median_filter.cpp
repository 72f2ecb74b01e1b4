#include "imaging/median_filter.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Histogram of the window with a coarse level of `kBlock` values per bin, and the median
// candidate m with the number of window values below it.
template <class T>
class WindowHistogram {
public:
    static constexpr unsigned kValues = 1u << (8 * sizeof(T));
    static constexpr unsigned kBlock = 16;

    WindowHistogram() : fine_(kValues), coarse_(kValues / kBlock) {}

    void Add(unsigned value, long n) {
        fine_[value] += n;
        coarse_[value / kBlock] += n;
        if (value < m_) {
            below_ += n;
        }
    }

    // The rank-th smallest value (0-based) of what the histogram holds; rank must be below
    // the number of values held.
    unsigned Select(long rank) {
        while (below_ > rank) {
            if (m_ % kBlock == 0 && below_ - coarse_[m_ / kBlock - 1] > rank) {
                below_ -= coarse_[m_ / kBlock - 1];
                m_ -= kBlock;
            } else {
                --m_;
                below_ -= fine_[m_];
            }
        }
        while (below_ + fine_[m_] <= rank) {
            if (m_ % kBlock == 0 && below_ + coarse_[m_ / kBlock] <= rank) {
                below_ += coarse_[m_ / kBlock];
                m_ += kBlock;
            } else {
                below_ += fine_[m_];
                ++m_;
            }
        }
        return m_;
    }

private:
    std::vector<int32_t> fine_;
    std::vector<int32_t> coarse_;
    unsigned m_ = 0;
    long below_ = 0;
};

// Number of even offsets in first..last (both non-negative; 0 when the range is empty).
long EvenOffsets(long first, long last) {
    return first > last ? 0 : last / 2 - (first + 1) / 2 + 1;
}

template <class T>
int Filter(std::span<const T> source, std::span<T> target, size_t stride, size_t count, int width,
           unsigned padHigh) {
    if (count == 0) {
        return 1;
    }
    if (stride == 0 || (count - 1) * stride >= source.size() ||
        (count - 1) * stride >= target.size()) {
        return 0;
    }
    try {
        WindowHistogram<T> window;
        const long h = width < 0 ? 0 : width / 2;
        const long length = 2 * h + 1;
        const long n = static_cast<long>(count);
        long first = 0;  // source pixels first..last are in the window
        long last = -1;
        long high = 0;  // padding values in the window
        long low = 0;
        for (long i = 0; i < n; ++i) {
            for (; last < std::min(n - 1, i + h); ++last) {
                window.Add(source[(last + 1) * stride], 1);
            }
            for (; first < std::max(0L, i - h); ++first) {
                window.Add(source[first * stride], -1);
            }
            // Offsets t of the window look at pixel i + t - h.
            const long before = std::max(0L, h - i);         // offsets 0 .. before - 1
            const long after = std::min(n - i + h, length);  // offsets after .. length - 1
            const long afterHigh = EvenOffsets(after, length - 1);
            const long newHigh = (before + 1) / 2 + afterHigh;
            const long newLow = before / 2 + (length - after - afterHigh);
            window.Add(padHigh, newHigh - high);
            window.Add(0, newLow - low);
            high = newHigh;
            low = newLow;
            target[i * stride] = static_cast<T>(window.Select(h));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

}  // namespace

int SlidingMedian(std::span<const uint8_t> source, std::span<uint8_t> target, size_t stride,
                  size_t count, int width, unsigned padHigh) {
    return Filter(source, target, stride, count, width, padHigh);
}

int SlidingMedian(std::span<const uint16_t> source, std::span<uint16_t> target, size_t stride,
                  size_t count, int width, unsigned padHigh) {
    return Filter(source, target, stride, count, width, padHigh);
}

int MedianFilter3(std::span<const uint16_t> sourceR, std::span<const uint16_t> sourceG,
                  std::span<const uint16_t> sourceB, std::span<uint16_t> targetR,
                  std::span<uint16_t> targetG, std::span<uint16_t> targetB, size_t count,
                  int width) {
    for (size_t size : {sourceR.size(), sourceG.size(), sourceB.size(), targetR.size(),
                        targetG.size(), targetB.size()}) {
        if (size < count) {
            return 0;
        }
    }
    constexpr unsigned kPadHigh = 1023;
    return SlidingMedian(sourceR, targetR, 1, count, width, kPadHigh) &&
           SlidingMedian(sourceG, targetG, 1, count, width, kPadHigh) &&
           SlidingMedian(sourceB, targetB, 1, count, width, kPadHigh);
}
