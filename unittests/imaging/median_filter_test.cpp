/*
 * Checks SlidingMedian and MedianFilter3 against ReferenceMedian, a sort over each window padded
 * at the edges, on random 8- and 16-bit lines across many counts, strides and widths. Hand-traced
 * cases then pin down three things: the padding order, the copy on a negative width, and the
 * refusal of spans too short for count and stride, with targets left untouched.
 */
#include "imaging/median_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unittests/imaging/reference_median.h"

namespace {

template <class T>
void ExpectEqualToReference(std::mt19937& random, unsigned maxValue, unsigned padHigh) {
    std::uniform_int_distribution<unsigned> values(0, maxValue);
    for (size_t count : {1, 2, 3, 7, 16, 33, 100}) {
        // Stride 3 spreads the count pixels over a source three times as long, so the filter must
        // step by stride.
        for (size_t stride : {1, 3}) {
            std::vector<T> source(count * stride);
            for (T& value : source) {
                value = static_cast<T>(values(random));
            }
            // Every width up to 40, and windows as wide as the line and wider.
            const int n = static_cast<int>(count);
            // For count 1 these widths start at 0; widths that the loop below repeats are simply
            // checked twice.
            std::vector<int> widths = {n - 1, n, n + 1, 2 * n, 2 * n + 3};
            for (int width = 0; width <= std::min(2 * n + 3, 40); ++width) {
                widths.push_back(width);
            }
            for (int width : widths) {
                // A fresh target for each width keeps one width's output from masking another's.
                std::vector<T> target(source.size());
                ASSERT_EQ(SlidingMedian(source, target, stride, count, width, padHigh), 1);
                ASSERT_EQ(target, ReferenceMedian(source, stride, count, width, padHigh))
                    << "count " << count << " stride " << stride << " width " << width;
            }
        }
    }
}

TEST(SlidingMedian, EqualsTheSortWithEdgePaddingForEveryWidthAndPosition) {
    // A fixed seed makes any failing line reproducible.
    std::mt19937 random(17);
    ExpectEqualToReference<uint8_t>(random, 255, 255);
    ExpectEqualToReference<uint8_t>(random, 3, 255);  // many equal values
    ExpectEqualToReference<uint16_t>(random, 1023, 1023);
    ExpectEqualToReference<uint16_t>(random, 65535, 1023);  // jumps across coarse bins
}

TEST(SlidingMedian, LongLineOfGainsAtTheCheckersWidth) {
    std::mt19937 random(5);
    std::vector<uint16_t> source(5184);
    for (uint16_t& value : source) {
        // Values run from 300 to 1099, so some lie above the padding value 1023.
        value = static_cast<uint16_t>(300 + random() % 800);
    }
    std::vector<uint16_t> target(source.size());
    ASSERT_EQ(SlidingMedian(source, target, 1, source.size(), 31, 1023), 1);
    EXPECT_EQ(target, ReferenceMedian(source, 1, source.size(), 31, 1023));
}

TEST(SlidingMedian, WidthFourUsesWindowsOfFiveWithPaddingFirst) {
    // Pixel 0 of ten sees 1023, 0, then pixels 0, 1, 2: the median is the middle one.
    std::vector<uint16_t> source = {500, 400, 600, 9, 9, 9, 9, 9, 9, 9};
    std::vector<uint16_t> target(source.size());
    ASSERT_EQ(SlidingMedian(source, target, 1, source.size(), 4, 1023), 1);
    EXPECT_EQ(target[0], 500);  // sorted: 0, 400, 500, 600, 1023
}

TEST(SlidingMedian, NegativeWidthCopiesAndShortSpansAreRefused) {
    std::vector<uint8_t> source = {1, 2, 3};
    std::vector<uint8_t> target(3, 77);
    // A negative width returns 1 and copies the source unchanged.
    EXPECT_EQ(SlidingMedian(source, target, 1, 3, -5, 255), 1);
    EXPECT_EQ(target, source);
    std::vector<uint8_t> shortTarget(2, 77);
    // A target shorter than count is refused with 0 before any write.
    EXPECT_EQ(SlidingMedian(source, shortTarget, 1, 3, 3, 255), 0);
    EXPECT_EQ(shortTarget, std::vector<uint8_t>(2, 77));
    EXPECT_EQ(SlidingMedian(source, target, 3, 2, 3, 255), 0);  // second pixel past the end
}

TEST(MedianFilter3, FiltersEachColourAndRefusesShortArrays) {
    std::vector<uint16_t> r = {5, 1, 5}, g = {2, 8, 8}, b = {3, 3, 3};
    std::vector<uint16_t> tr(3), tg(3), tb(3);
    ASSERT_EQ(MedianFilter3(r, g, b, tr, tg, tb, 3, 2), 1);
    EXPECT_EQ(tr, ReferenceMedian(r, 1, 3, 2, 1023));
    EXPECT_EQ(tg, ReferenceMedian(g, 1, 3, 2, 1023));
    EXPECT_EQ(tb, ReferenceMedian(b, 1, 3, 2, 1023));
    std::vector<uint16_t> shortB = {3, 3};
    std::vector<uint16_t> untouched(3, 9);
    // The short blue source fails the call, and the red target, listed first, keeps its 9s.
    EXPECT_EQ(MedianFilter3(r, g, shortB, untouched, tg, tb, 3, 2), 0);
    EXPECT_EQ(untouched, std::vector<uint16_t>(3, 9));
}

}  // namespace
