/*
 * Each call appends one PaintOp to the caller's display list and fills only the fields its kind
 * uses; nothing is drawn here. Image checks the sizes and copies the pixels into a packed buffer,
 * so the list owns them and the caller's buffer may go once the call returns.
 */
#include "platform/ui/painter.h"

#include <algorithm>
#include <utility>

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

void Painter::Polyline(std::vector<Point> points, const Pen& pen) {
    PaintOp op;
    op.kind = PaintOp::Kind::Polyline;
    op.points = std::move(points);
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

bool Painter::Image(const Rect& dest, std::span<const uint8_t> bits, int width, int height,
                    int depth, size_t stride) {
    if ((depth != 8 && depth != 24) || width <= 0 || height <= 0)
        return false;
    // depth / 8 gives 1 or 3 bytes per pixel.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(depth / 8);
    if (stride < rowBytes)
        return false;
    // The last row needs only its own bytes, not a whole stride.
    const size_t rows = static_cast<size_t>(height);
    // The first test keeps the subtraction from wrapping, and the division avoids overflow. With
    // width 10 and depth 24 (30-byte rows), a stride of 32 and 4 rows, 126 bytes pass, since (126
    // - 30) / 32 = 3 is not above 3, while 125 bytes fail.
    if (bits.size() < rowBytes || (rows - 1) > (bits.size() - rowBytes) / stride)
        return false;
    PaintOp op;
    op.kind = PaintOp::Kind::Image;
    op.rect = dest;
    op.image.width = width;
    op.image.height = height;
    op.image.depth = depth;
    // Stride padding is dropped: in that example the 4 rows take 120 bytes.
    op.image.pixels.resize(rowBytes * rows);
    for (size_t row = 0; row < rows; ++row) {
        std::copy_n(bits.begin() + static_cast<std::ptrdiff_t>(row * stride), rowBytes,
                    op.image.pixels.begin() + static_cast<std::ptrdiff_t>(row * rowBytes));
    }
    list_.push_back(std::move(op));
    return true;
}

}  // namespace ui
