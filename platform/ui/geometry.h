// Points, rectangles and colours in pixels, the way the dialogs of the system measure them.
#pragma once

#include <cstdint>

namespace ui {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// Right and bottom are exclusive, as in the system's rectangles.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

// `rect` moved, not resized, so that it lies within `area` as far as it fits: a rectangle
// larger than the area keeps its top-left corner (its caption) inside.
inline Rect KeepWithin(const Rect& rect, const Rect& area) {
    int dx = 0;
    int dy = 0;
    if (rect.right > area.right)
        dx = area.right - rect.right;
    if (rect.left + dx < area.left)
        dx = area.left - rect.left;
    if (rect.bottom > area.bottom)
        dy = area.bottom - rect.bottom;
    if (rect.top + dy < area.top)
        dy = area.top - rect.top;
    return rect.Offset(dx, dy);
}

// 0x00BBGGRR like the system's colour values.
using Color = uint32_t;
constexpr Color RGB(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(Color c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(Color c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(Color c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

inline constexpr Color kWindowTextColor = RGB(0, 0, 0);
inline constexpr Color kWindowColor = RGB(255, 255, 255);
inline constexpr Color kFaceColor = RGB(240, 240, 240);

// Dialog units become pixels with fixed base units: 6 by 13 pixels per 4 by 8 units.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;
inline int DluToPixelsX(int units) {
    return (units * kBaseUnitX + (units >= 0 ? 2 : -2)) / 4;
}
inline int DluToPixelsY(int units) {
    return (units * kBaseUnitY + (units >= 0 ? 4 : -4)) / 8;
}

}  // namespace ui
