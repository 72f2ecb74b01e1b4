// Millimetres to pixels.
#pragma once

// dpi × mm × 10 / 254 + 0.5 in extended precision, truncated toward zero (so a negative
// result moves toward zero after the added half).
inline int MmToPixels(double millimetres, int dotsPerInch) {
    long double v = static_cast<long double>(dotsPerInch) * millimetres * 10.0L / 254.0L + 0.5L;
    return static_cast<int>(v);
}
