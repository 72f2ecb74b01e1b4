// The running median of the shading code. Each output is the middle value of a window of
// (width / 2) * 2 + 1 values centred on the pixel; window offsets that fall outside the
// line hold `padHigh` at even offsets and 0 at odd ones. A sliding histogram with a coarse
// level keeps the work per pixel small, whatever the width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Filters `count` values read at `source[i * stride]` into `target[i * stride]`. A negative
// width filters with a window of one. Returns 0 (target untouched) when the spans are too
// short for count values or no memory is left for the histogram.
int SlidingMedian(std::span<const uint8_t> source, std::span<uint8_t> target, size_t stride,
                  size_t count, int width, unsigned padHigh);
int SlidingMedian(std::span<const uint16_t> source, std::span<uint16_t> target, size_t stride,
                  size_t count, int width, unsigned padHigh);

// The gains' median over three colour arrays, padded with 1023 and 0 as the firmware's
// filter does. Returns 0 (targets untouched) when an array is shorter than count.
int MedianFilter3(std::span<const uint16_t> sourceR, std::span<const uint16_t> sourceG,
                  std::span<const uint16_t> sourceB, std::span<uint16_t> targetR,
                  std::span<uint16_t> targetG, std::span<uint16_t> targetB, size_t count,
                  int width);
