// The painter: fill, lines with a solid or dotted pen, polylines, text and icons. It records
// a display list; the headless backend keeps it for tests to read, the Qt backend replays it
// with a QPainter.
#pragma once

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

struct PaintOp {
    enum class Kind { Fill, Line, Polyline, Text, Icon } kind = Kind::Fill;
    Rect rect;                  // Fill
    std::vector<Point> points;  // Line (two points), Polyline
    Pen pen;
    Color color = 0;   // Fill and Text
    std::string text;  // Text; the icon name for Icon
};

using DisplayList = std::vector<PaintOp>;

class Painter {
public:
    explicit Painter(DisplayList& list) : list_(list) {}
    void FillRect(const Rect& rect, Color color);
    void Line(Point from, Point to, const Pen& pen);
    void Polyline(const std::vector<Point>& points, const Pen& pen);
    void Text(Point at, const std::string& text, Color color);
    void Icon(Point at, const std::string& iconName);

private:
    DisplayList& list_;
};

}  // namespace ui
