// The painter: fill, lines with a solid or dotted pen, polylines, text, icons and images
// (scan previews, dust maps). It records
// a display list; the headless backend keeps it for tests to read, the Qt backend replays it
// with a QPainter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

enum class PenStyle { Solid, Dot };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 0;  // 0: one pixel, as the system's cosmetic pens
    Color color = RGB(0, 0, 0);
    bool operator==(const Pen&) const = default;
};

// The pixels of an Image operation: rows top to bottom without padding, one byte of gray
// (depth 8) or blue, green, red (depth 24) per pixel.
struct PaintImage {
    int width = 0;
    int height = 0;
    int depth = 8;
    std::vector<uint8_t> pixels;
    bool operator==(const PaintImage&) const = default;
};

struct PaintOp {
    enum class Kind { Fill, Line, Polyline, Text, Icon, Image } kind = Kind::Fill;
    Rect rect;                  // Fill; the destination of Image
    std::vector<Point> points;  // Line (two points), Polyline
    Pen pen;
    Color color = 0;   // Fill and Text
    std::string text;  // Text; the icon name for Icon
    PaintImage image;  // Image
};

using DisplayList = std::vector<PaintOp>;

class Painter {
public:
    explicit Painter(DisplayList& list) : list_(list) {}
    void FillRect(const Rect& rect, Color color);
    void Line(Point from, Point to, const Pen& pen);
    // Takes the points by value: a caller done with its vector moves it in.
    void Polyline(std::vector<Point> points, const Pen& pen);
    void Text(Point at, const std::string& text, Color color);
    void Icon(Point at, const std::string& iconName);
    // Draws an 8-bit gray or 24-bit blue-green-red image of `width` by `height` pixels,
    // rows of `stride` bytes from the top row, scaled to fill `dest`. Returns false and
    // draws nothing when the depth is neither, a size is not positive, the stride is shorter
    // than a row or `bits` is shorter than the rows it must hold.
    bool Image(const Rect& dest, std::span<const uint8_t> bits, int width, int height, int depth,
               size_t stride);

private:
    DisplayList& list_;
};

}  // namespace ui
