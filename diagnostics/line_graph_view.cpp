/*
 * Draws one side's sample lines into the dialog's frame control, with grids, guide lines and
 * markers, and keeps the shown range in step with the dialog's range edits, spins, scroll bar and
 * move buttons. The range is held in m_Start and m_End as 1-based pixels. Each change goes through
 * the edits: ReadRangeEdits takes valid text into the range and redraws, and WriteRangeEdits puts
 * the range back into the text. KeepGeometry must record the initial layout before OnSize and
 * OnGetMinMaxInfo can move or limit anything. Drawing, scroll-bar updates and resizing do nothing
 * until m_Initialised is set. DisplayListText turns recorded paint operations into text, one line
 * each.
 */
#include "diagnostics/line_graph_view.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/ui/data_exchange.h"

namespace line_graph {

// Reads from the first of the three buffers that is set, in the order shorts, bytes, ints; an
// index outside 0 .. length-1, or no buffer, gives 0.
int LineSeries::At(int index) const {
    if (index < 0 || index >= length)
        return 0;
    if (shorts)
        return shorts[index];
    if (bytes)
        return bytes[index];
    if (ints)
        return ints[index];
    return 0;
}

void DrawLineGraph(ui::Painter& painter, int width, int height, const LineGraphSettings& s) {
    const int64_t W = width;
    const int64_t H = height;
    // A partial range start .. end (1-based, inclusive) becomes samples start-1 .. end-1, so n =
    // end - start + 1; for example 101 .. 200 gives f 100 and n 100. The full display takes all
    // pixelCount samples, or one fewer without fullEndsAtN.
    const int f = s.dispMode == 0 ? 0 : s.start - 1;
    const int e = s.dispMode == 0 ? (s.fullEndsAtN ? s.pixelCount : s.pixelCount - 1) : s.end;
    const int n = e - f;

    ui::Rect background{0, 0, width, height};
    // The fill reaches one pixel past the top and bottom edges, and past the sides as well when
    // growAllSides is set.
    background = s.growAllSides ? background.Inflate(1, 1) : background.Inflate(0, 1);
    painter.FillRect(background, ui::RGB(255, 255, 255));

    const ui::Pen grid{ui::PenStyle::Dot, 0, kGridColor};
    // Ten rows at k*H/10, rounded to the nearest pixel: with H 305, row 1 is (500 + 30500) / 1000
    // = 31.
    for (int k = 0; k < 10; ++k) {
        int y = static_cast<int>((500 + k * (H * 1000 / 10)) / 1000);
        painter.Line({0, y}, {width, y}, grid);
    }
    // A start past the end (the checker's spins allow it) leaves nothing to scale by.
    if (n < 1 || W < 1)
        return;

    // step is the width of one sample in hundredths of a pixel, multiplied by 5 until a grid cell
    // is at least 10 pixels, so the lines fall every 1, 5, 25 ... samples. For example, W 500 and
    // n 1000 give 50, then 250, then 1250: a line every 12.5 pixels, or every 25 samples.
    if (s.rule == GridRule::A) {
        int64_t step = W * 100 / n;
        if (step == 0)
            step = 1;
        while (step < 1000)
            step *= 5;
        for (int64_t m = 0; m < W * 100; m += step) {
            int x = static_cast<int>(m / 100);
            painter.Line({x, 0}, {x, height}, grid);
        }
    } else {
        // 64-bit: W x j x 100 passes 2^31 on a wide frame over a long line.
        int64_t step = 100;
        // Takes the smallest sample count E, up to 100, whose width with rounding passes 20
        // pixels. W 500 and n 1000 give E 40, since 40 x 50 + 50 = 2050, so a line is drawn every
        // 40 samples, the first after sample 0 at x 20.
        for (int64_t E = 1; E <= 100; ++E) {
            if (E * W * 100 / n + 50 > 2000) {
                step = E;
                break;
            }
        }
        for (int64_t j = 0; j < n; j += step) {
            int x = static_cast<int>((W * j * 100 / n + 50) / 100);
            painter.Line({x, 0}, {x, height}, grid);
        }
    }

    for (const GuideLine& g : s.guides) {
        // Draws a line percent/whole of the height above the bottom, rounded when asked: H 300
        // with 80 of 100 gives y 300 - 24050/100 = 60. A whole below 1 counts as 1.
        const int64_t whole = std::max(g.whole, 1);
        int y = static_cast<int>(H - (H * g.percent + (g.rounded ? whole / 2 : 0)) / whole);
        painter.Line({0, y}, {width, y}, {ui::PenStyle::Solid, 0, g.color});
    }

    for (int p : s.markers) {
        // Each marker is a sample index placed on the same scale as the series, rounded. Markers
        // left of f or past e fall outside 0 .. W and are skipped.
        int64_t x = (static_cast<int64_t>(p - f) * W + n / 2) / n;
        if (x >= 0 && x <= W)
            painter.Line({static_cast<int>(x), 0}, {static_cast<int>(x), height},
                         {ui::PenStyle::Solid, 0, ui::RGB(0, 0, 0)});
    }

    const int64_t D = std::max(s.divisor, 1);
    for (const LineSeries& series : s.series) {
        if (!series.drawn)
            continue;
        std::vector<ui::Point> points(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            // Values below subtract are drawn as 0. Without limitValues a value above the divisor
            // goes above the top edge. Example: D 255, H 300, v 128 gives y 300 - 150 = 150.
            int64_t v = std::max(series.At(f + k) - s.subtract, 0);
            if (s.limitValues)
                v = std::clamp<int64_t>(v, 0, D);
            points[static_cast<size_t>(k)] = {static_cast<int>(k * W / n),
                                              static_cast<int>(H - v * H / D)};
        }
        painter.Polyline(std::move(points), {ui::PenStyle::Solid, 0, series.color});
    }
}

// Empty text is accepted and leaves value as it was. Signs, spaces and other non-digits, values
// that overflow an int, and numbers outside 1 .. pixelCount all fail, and value is left unchanged.
bool ParseRangeEdit(std::string_view text, int pixelCount, int& value) {
    if (text.empty())
        return true;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // A number too large for an int is out of range, not wrapped into it.
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    if (parsed < 1 || parsed > pixelCount)
        return false;
    value = parsed;
    return true;
}

namespace {

std::string ColorText(ui::Color c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", ui::GetRValue(c), ui::GetGValue(c),
                  ui::GetBValue(c));
    return buf;
}

// A pen prints as its style (any style but Dot prints as solid), then its width, then the color as
// r,g,b.
std::string PenText(const ui::Pen& pen) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %d ", pen.style == ui::PenStyle::Dot ? "dot" : "solid",
                  pen.width);
    return std::string(buf).append(ColorText(pen.color));
}

}  // namespace

// Writes one text line per operation, for example "line dot 0 r,g,b : 0,31 500,31". Fills and
// images give their rectangle, and lines and polylines give each point.
std::string DisplayListText(const ui::DisplayList& list) {
    std::string out;
    char buf[64];
    for (const ui::PaintOp& op : list) {
        switch (op.kind) {
            case ui::PaintOp::Kind::Fill:
                std::snprintf(buf, sizeof buf, "fill %d %d %d %d ", op.rect.left, op.rect.top,
                              op.rect.right, op.rect.bottom);
                out.append(buf).append(ColorText(op.color));
                break;
            case ui::PaintOp::Kind::Line:
            case ui::PaintOp::Kind::Polyline:
                out.append(op.kind == ui::PaintOp::Kind::Line ? "line " : "polyline ");
                out.append(PenText(op.pen)).append(" :");
                for (const ui::Point& p : op.points) {
                    std::snprintf(buf, sizeof buf, " %d,%d", p.x, p.y);
                    out.append(buf);
                }
                break;
            case ui::PaintOp::Kind::Text:
                // A text operation's position is taken from its first point.
                std::snprintf(buf, sizeof buf, "text %d,%d ", op.points[0].x, op.points[0].y);
                out.append(buf).append(op.text);
                break;
            case ui::PaintOp::Kind::Icon:
                out.append("icon ").append(op.text);
                break;
            case ui::PaintOp::Kind::Image:
                std::snprintf(buf, sizeof buf, "image %d %d %d %d %dx%dx%d", op.rect.left,
                              op.rect.top, op.rect.right, op.rect.bottom, op.image.width,
                              op.image.height, op.image.depth);
                out.append(buf);
                break;
        }
        out.append("\n");
    }
    return out;
}

}  // namespace line_graph

using namespace line_graph;

CLineGraphView::CLineGraphView(ui::Dialog& owner, SettingsFor settings, Rules rules)
    : owner_(owner), settings_(std::move(settings)), rules_(std::move(rules)) {}

// Typing in a range edit reads the range at once. Leaving the edit writes the accepted range back,
// so text that was refused is replaced. The horizontal-scroll handler acts only for the graph's
// own bar, and a minimize does not relayout.
void CLineGraphView::Wire() {
    for (unsigned id : {kRangeStartEdit, kRangeEndEdit}) {
        owner_.OnCommand(id, ui::EN_CHANGE, [this] { ReadRangeEdits(); });
        owner_.OnCommand(id, ui::EN_KILLFOCUS, [this] { WriteRangeEdits(); });
    }
    owner_.OnDeltaPos(kRangeStartSpin, [this](ui::NMUPDOWN& nm) -> intptr_t {
        OnStartSpin(nm);
        return 0;
    });
    owner_.OnDeltaPos(kRangeEndSpin, [this](ui::NMUPDOWN& nm) -> intptr_t {
        OnEndSpin(nm);
        return 0;
    });
    owner_.OnHScroll([this](unsigned code, int pos, unsigned barId) {
        if (barId == kScrollBar)
            OnScroll(code, pos);
    });
    for (unsigned id : {kMoveLeft, kMoveMiddle, kMoveRight})
        owner_.OnClicked(id, [this, id] { OnMove(id); });
    for (unsigned id : {kFullDisplay, kPartialDisplay})
        owner_.OnClicked(id, [this] { OnDisplayMode(); });
    owner_.OnSize([this](unsigned type, int cx, int cy) {
        if (type != ui::SIZE_MINIMIZED)
            OnSize(cx, cy);
    });
    owner_.OnGetMinMaxInfo([this](ui::MinMaxInfo& info) { OnGetMinMaxInfo(info); });
}

// Radio groups store the index of the checked button counted from the first button: m_DispMode 0
// is the full display and 1 is partial.
void CLineGraphView::Exchange(ui::DataExchange& dx) {
    ui::DDX_Radio(dx, kFullDisplay, m_DispMode);
    ui::DDX_Radio(dx, kFront, m_Side);
}

void CLineGraphView::SetSpinRanges() {
    owner_.SetRange(kRangeStartSpin, 1, m_PixelCount);
    owner_.SetRange(kRangeEndSpin, 1, m_PixelCount);
}

// A bound outside 1 .. n falls back to its end of the line, and a reversed pair becomes the whole
// line: with n 5000, (0, 6000) gives 1 .. 5000 and (300, 200) also gives 1 .. 5000. An equal pair
// stays as it is.
void CLineGraphView::SetLimitedRange(int start, int end) {
    const int n = m_PixelCount;
    if (start < 1 || start > n)
        start = 1;
    if (end < 1 || end > n)
        end = n;
    if (end < start) {
        start = 1;
        end = n;
    }
    m_Start = start;
    m_End = end;
}

// Records the initial client size and each listed control's rectangle. OnSize always works from
// these first rectangles, so repeated resizes never add up. Ids the dialog does not have are
// skipped.
void CLineGraphView::KeepGeometry() {
    const ui::Rect client = owner_.GetClientRect();
    initialClientWidth_ = client.Width();
    initialClientHeight_ = client.Height();
    kept_.clear();
    std::vector<unsigned> ids = {
        kFrame, kScrollBar, kTopValueLabel, kMiddleValueLabel, kBottomValueLabel, kFirstPixelLabel};
    ids.insert(ids.end(), rules_.keepX.begin(), rules_.keepX.end());
    ids.insert(ids.end(), rules_.moveRightDown.begin(), rules_.moveRightDown.end());
    for (unsigned id : ids) {
        if (const ui::Control* c = owner_.GetDlgItem(id))
            kept_.push_back({id, c->rect});
    }
}

const ui::Rect* CLineGraphView::KeptRect(unsigned id) const {
    for (const Kept& k : kept_) {
        if (k.id == id)
            return &k.rect;
    }
    return nullptr;
}

void CLineGraphView::Draw() {
    if (!m_Initialised)
        return;
    // Takes the side's settings fresh on each draw, then lays the view's own count, mode and range
    // over them.
    LineGraphSettings s = settings_(m_Side);
    s.pixelCount = m_PixelCount;
    s.dispMode = m_DispMode;
    s.start = m_Start;
    s.end = m_End;
    ui::Rect frame = owner_.GetItemClientRect(kFrame);
    owner_.Draw(kFrame, [&](ui::Painter& painter) {
        DrawLineGraph(painter, frame.Width(), frame.Height(), s);
    });
}

void CLineGraphView::WriteAxisLabels() {
    bool partial = m_DispMode == 1;
    owner_.SetDlgItemInt(kFirstPixelLabel, partial ? m_Start : 1);
    owner_.SetDlgItemInt(kLastPixelLabel, partial ? m_End : m_PixelCount);
}

// Both edits must parse, and start must stay below end, or the range keeps its old values. An
// empty edit stands for its current value. The axis labels are rewritten either way.
void CLineGraphView::ReadRangeEdits() {
    int start = m_Start;
    int end = m_End;
    bool startValid = ParseRangeEdit(owner_.GetDlgItemText(kRangeStartEdit), m_PixelCount, start);
    bool endValid = ParseRangeEdit(owner_.GetDlgItemText(kRangeEndEdit), m_PixelCount, end);
    if (startValid && endValid && start < end) {
        m_Start = start;
        m_End = end;
        Draw();
        UpdateScrollBar();
    }
    WriteAxisLabels();
}

void CLineGraphView::WriteRangeEdits() {
    // Each write reads both edits back through the change handler; the range is taken
    // first so that the other edit's old text cannot replace its end.
    const int start = m_Start;
    const int end = m_End;
    owner_.SetDlgItemInt(kRangeStartEdit, start);
    owner_.SetDlgItemInt(kRangeEndEdit, end);
    m_Start = start;
    m_End = end;
    WriteAxisLabels();
}

void CLineGraphView::UpdateScrollBar() {
    if (!m_Initialised)
        return;
    // The bar is hidden when the range is the whole line. Otherwise its page is the range width
    // and its position the start: for 5000 pixels, 1001 .. 2001 gives page 1000 and position 1001.
    if (m_Start == 1 && m_End == m_PixelCount) {
        owner_.ShowItem(kScrollBar, false);
        return;
    }
    owner_.ShowItem(kScrollBar, true);
    ui::ScrollInfo info;
    info.min = 1;
    info.max = m_PixelCount - 1;
    info.page = static_cast<unsigned>(std::max(m_End - m_Start, 0));
    info.pos = m_Start;
    owner_.SetScrollInfo(kScrollBar, info);
}

// Moves the radio state first, in the given direction, so the enable step below uses the display
// mode now chosen. The range controls work only in the partial display.
void CLineGraphView::RangeRefresh(bool saveAndValidate) {
    owner_.UpdateData(saveAndValidate);
    if (saveAndValidate)
        ReadRangeEdits();
    else
        WriteRangeEdits();
    bool partial = m_DispMode == 1;
    for (unsigned id : {kRangeStartEdit, kRangeEndEdit, kRangeStartSpin, kRangeEndSpin, kMoveLeft,
                        kMoveMiddle, kMoveRight})
        owner_.EnableItem(id, partial);
    owner_.ShowItem(kScrollBar, partial && !(m_Start == 1 && m_End == m_PixelCount));
    WriteAxisLabels();
}

// Typed text is taken before the step. The redraw comes from the change handler that the edit
// writes set off. With spinsKeepOrder, start 10 and end 11 with a +1 step keep the start at 10.
void CLineGraphView::OnStartSpin(ui::NMUPDOWN& nm) {
    ReadRangeEdits();
    int start = std::clamp(m_Start + nm.iDelta, 1, std::max(m_PixelCount, 1));
    if (rules_.spinsKeepOrder && start >= m_End)
        start = m_End - 1;
    m_Start = start;
    WriteRangeEdits();
}

void CLineGraphView::OnEndSpin(ui::NMUPDOWN& nm) {
    ReadRangeEdits();
    int end = std::clamp(m_End + nm.iDelta, 1, std::max(m_PixelCount, 1));
    if (rules_.spinsKeepOrder && end <= m_Start)
        end = m_Start + 1;
    m_End = end;
    WriteRangeEdits();
}

void CLineGraphView::OnScroll(unsigned code, int thumbPos) {
    // Arrows step by 1 and page clicks by 10, and each is guarded at the ends. A page step can
    // still pass the line's first pixel, and the clamp below brings it back.
    int p = owner_.GetScrollInfo(kScrollBar).pos;
    switch (code) {
        case ui::SB_LINELEFT:
            if (p - 1 > 0)
                owner_.SetScrollPos(kScrollBar, p - 1);
            break;
        case ui::SB_LINERIGHT:
            if (p + 1 <= m_PixelCount)
                owner_.SetScrollPos(kScrollBar, p + 1);
            break;
        case ui::SB_THUMBPOSITION:
            owner_.SetScrollPos(kScrollBar, thumbPos);
            break;
        case ui::SB_PAGELEFT:
            if (p > 5)
                owner_.SetScrollPos(kScrollBar, p - 10);
            break;
        case ui::SB_PAGERIGHT:
            if (p + 5 <= m_PixelCount)
                owner_.SetScrollPos(kScrollBar, p + 10);
            break;
        default:
            break;
    }
    owner_.UpdateData(true);
    int position = owner_.GetScrollInfo(kScrollBar).pos;
    // Example: 5000 pixels, range 1001 .. 2001 and a bar position of 4500 give a start of 4000 and
    // the range 4000 .. 5000.
    if (position != m_Start) {
        // The range keeps its width and stays within the line, whatever the bar allows.
        int width = m_End - m_Start;
        int start = std::clamp(position, 1, std::max(m_PixelCount - width, 1));
        m_End += start - m_Start;
        m_Start = start;
    }
    WriteRangeEdits();
    Draw();
}

void CLineGraphView::OnMove(unsigned buttonId) {
    // The width may be limited by the rules. With 5000 pixels and a width of 1000, the middle
    // button gives 2000 .. 3000, left gives 1 .. 1001 and right gives 4000 .. 5000.
    int w = m_End - m_Start;
    if (rules_.limitMoveWidth)
        w = rules_.limitMoveWidth(w, m_PixelCount);
    if (buttonId == kMoveLeft) {
        m_Start = 1;
        m_End = w + 1;
    } else if (buttonId == kMoveMiddle) {
        m_Start = m_PixelCount / 2 - w / 2;
        m_End = m_Start + w;
    } else {
        m_End = m_PixelCount;
        m_Start = m_PixelCount - w;
    }
    UpdateScrollBar();
    WriteRangeEdits();
    Draw();
}

// RangeRefresh(true) reads the radio buttons into m_DispMode before the redraw, so the graph uses
// the mode just clicked.
void CLineGraphView::OnDisplayMode() {
    RangeRefresh(true);
    Draw();
}

void CLineGraphView::OnGetMinMaxInfo(ui::MinMaxInfo& info) const {
    if (!m_Initialised)
        return;
    // The initial size in the frame the window has now.
    const ui::Rect window = owner_.GetWindowRect();
    const ui::Rect client = owner_.GetClientRect();
    // Adds the current frame size, window minus client, to the kept client size: for a 600 x 400
    // client in a 616 x 439 window, the smallest window is 616 x 439.
    info.minTrackSize = {initialClientWidth_ + window.Width() - client.Width(),
                         initialClientHeight_ + window.Height() - client.Height()};
}

// The frame keeps its top-left corner and grows by the client's change from the initial size. The
// scroll bar moves down and widens with it, and the listed controls move down, or down and right.
void CLineGraphView::OnSize(int cx, int cy) {
    if (!m_Initialised)
        return;
    const int dW = cx - initialClientWidth_;
    const int dH = cy - initialClientHeight_;
    const ui::Rect* frame0 = KeptRect(kFrame);
    if (!frame0)
        return;
    ui::Rect frame{frame0->left, frame0->top, frame0->right + dW, frame0->bottom + dH};
    owner_.MoveItem(kFrame, frame);
    if (const ui::Rect* r = KeptRect(kScrollBar))
        owner_.MoveItem(kScrollBar, {r->left, r->top + dH, r->right + dW, r->bottom + dH});
    // The value labels stay centered on the frame's top, middle and bottom: a frame from 10 to 360
    // puts the middle label's center at 185.
    const int edges[3] = {frame.top, (frame.top + frame.bottom) / 2, frame.bottom};
    const unsigned labels[3] = {kTopValueLabel, kMiddleValueLabel, kBottomValueLabel};
    for (int i = 0; i < 3; ++i) {
        if (const ui::Rect* r = KeptRect(labels[i])) {
            int top = edges[i] - r->Height() / 2;
            owner_.MoveItem(labels[i], {r->left, top, r->right, top + r->Height()});
        }
    }
    std::vector<unsigned> keepX = rules_.keepX;
    keepX.push_back(kFirstPixelLabel);
    for (unsigned id : keepX) {
        if (const ui::Rect* r = KeptRect(id))
            owner_.MoveItem(id, r->Offset(0, dH));
    }
    for (unsigned id : rules_.moveRightDown) {
        if (const ui::Rect* r = KeptRect(id))
            owner_.MoveItem(id, r->Offset(dW, dH));
    }
    owner_.Invalidate();
    Draw();
}
