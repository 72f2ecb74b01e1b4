// The median filter as the firmware's tools compute it, the oracle of the running median.
#pragma once

#include <utility>
#include <vector>

// The firmware's filter: the window with its edge padding, Shell-sorted, middle element.
template <class T>
std::vector<T> ReferenceMedian(const std::vector<T>& source, size_t stride, size_t count, int width,
                               unsigned padHigh) {
    const long h = width / 2;
    const long length = 2 * h + 1;
    std::vector<T> target(source.size());
    std::vector<T> window(length);
    for (long i = 0; i < static_cast<long>(count); ++i) {
        for (long t = 0; t < length; ++t) {
            const long p = i + t - h;
            window[t] = p >= 0 && p < static_cast<long>(count)
                            ? source[p * stride]
                            : static_cast<T>(t % 2 ? 0 : padHigh);
        }
        for (long gap = length / 2; gap > 0; gap /= 2) {
            for (long a = gap; a < length; ++a) {
                for (long b = a - gap; b >= 0 && window[b] > window[b + gap]; b -= gap) {
                    std::swap(window[b], window[b + gap]);
                }
            }
        }
        target[i * stride] = window[length / 2];
    }
    return target;
}
