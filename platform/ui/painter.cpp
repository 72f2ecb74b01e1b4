#include "platform/ui/painter.h"

namespace ui {

void Painter::FillRect(const Rect& rect, Color color) {
    PaintOp op;
    op.kind = PaintOp::Kind::Fill;
    op.rect = rect;
    op.color = color;
    list_.push_back(std::move(op));
}

void Painter::Line(Point from, Point to, const Pen& pen) {
    PaintOp op;
    op.kind = PaintOp::Kind::Line;
    op.points = {from, to};
    op.pen = pen;
    list_.push_back(std::move(op));
}

void Painter::Polyline(const std::vector<Point>& points, const Pen& pen) {
    PaintOp op;
    op.kind = PaintOp::Kind::Polyline;
    op.points = points;
    op.pen = pen;
    list_.push_back(std::move(op));
}

void Painter::Text(Point at, const std::string& text, Color color) {
    PaintOp op;
    op.kind = PaintOp::Kind::Text;
    op.points = {at};
    op.text = text;
    op.color = color;
    list_.push_back(std::move(op));
}

void Painter::Icon(Point at, const std::string& iconName) {
    PaintOp op;
    op.kind = PaintOp::Kind::Icon;
    op.points = {at};
    op.text = iconName;
    list_.push_back(std::move(op));
}

}  // namespace ui
