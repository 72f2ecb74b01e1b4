// The line graph view: its drawing against golden display lists and computed coordinates,
// and the range controls and resizing on a dialog that hosts it.
#include "diagnostics/line_graph_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os/clock.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/headless/test_driver.h"

using namespace line_graph;

namespace {

// Records one DrawLineGraph call at w by h into an empty display list, so the tests can search the
// ops it drew in order.
ui::DisplayList DrawList(int w, int h, const LineGraphSettings& s) {
    ui::DisplayList list;
    ui::Painter painter(list);
    DrawLineGraph(painter, w, h, s);
    return list;
}

// Keeps the ops that match kind, pen style and pen colour together, in drawing order. The pointers
// point into list and hold only while that list lives unchanged.
std::vector<const ui::PaintOp*> Ops(const ui::DisplayList& list, ui::PaintOp::Kind kind,
                                    ui::PenStyle style, ui::Color color) {
    std::vector<const ui::PaintOp*> out;
    for (const ui::PaintOp& op : list) {
        if (op.kind == kind && op.pen.style == style && op.pen.color == color)
            out.push_back(&op);
    }
    return out;
}

// The x of every vertical grid line, in order.
std::vector<int> VerticalGrid(const ui::DisplayList& list, int h) {
    std::vector<int> xs;
    // A vertical grid line is a dotted kGridColor line from y 0 to y h at one x. Horizontal grid
    // lines use the same pen and are told apart by their end points.
    for (const ui::PaintOp* op : Ops(list, ui::PaintOp::Kind::Line, ui::PenStyle::Dot, kGridColor))
        if (op->points[0].y == 0 && op->points[1].y == h && op->points[0].x == op->points[1].x)
            xs.push_back(op->points[0].x);
    return xs;
}

// The ys of every horizontal grid line, in order: dotted kGridColor lines from x 0 to x w at one
// y.
std::vector<int> HorizontalGrid(const ui::DisplayList& list, int w) {
    std::vector<int> ys;
    for (const ui::PaintOp* op : Ops(list, ui::PaintOp::Kind::Line, ui::PenStyle::Dot, kGridColor))
        if (op->points[0].x == 0 && op->points[1].x == w && op->points[0].y == op->points[1].y)
            ys.push_back(op->points[0].y);
    return ys;
}

// Compares with unittests/diagnostics/golden/<name>; OMBRELAY_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& name, const ui::DisplayList& list) {
    // The directory comes from the OMBRELAY_GOLDEN_DIR macro, and the list is compared as the text
    // that DisplayListText gives for it.
    std::string path = std::string(OMBRELAY_GOLDEN_DIR) + "/" + name;
    std::string text = DisplayListText(list);
    const char* update = std::getenv("OMBRELAY_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the file, and in that mode the comparison is skipped. Any
    // other value, or none, compares.
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    // Binary mode on both sides writes and reads the text without newline translation, so the
    // bytes compared are the bytes stored.
    std::ifstream in(path, std::ios::binary);
    // An ASSERT inside a helper leaves only the helper; the calling test goes on with its other
    // checks.
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "display list differs from " << path;
}

// Owns the sample values for a series. Value i is i times step modulo 256, e.g. step 3 puts 300 %
// 256 = 44 at index 100.
struct Ramp {
    explicit Ramp(int n, int step = 1) : values(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = static_cast<uint16_t>((i * step) % 256);
    }
    // The series points at values.data() and does not hold a copy, so values must be final before
    // this call and the Ramp must outlive any drawing that uses the series.
    LineSeries Series(ui::Color c) const {
        LineSeries s;
        s.shorts = values.data();
        s.length = static_cast<int>(values.size());
        s.color = c;
        s.drawn = true;
        return s;
    }
    std::vector<uint16_t> values;
};

}  // namespace

// In full display, 7488 samples on a 400 pixel frame give one point per sample, at x = k * 400 /
// 7488 in integer arithmetic.
TEST(LineGraphDraw, FullDisplayOfALongLineScalesEveryPointByTheLineLength) {
    Ramp ramp(7488);
    LineGraphSettings s;
    s.pixelCount = 7488;
    s.end = 7488;
    s.series[0] = ramp.Series(ui::RGB(0, 0, 255));
    auto list = DrawList(400, 255, s);
    auto lines = Ops(list, ui::PaintOp::Kind::Polyline, ui::PenStyle::Solid, ui::RGB(0, 0, 255));
    ASSERT_EQ(lines.size(), 1u);
    const auto& pts = lines[0]->points;
    ASSERT_EQ(pts.size(), 7488u);
    // 18 and 19 straddle the first step: 18 * 400 / 7488 is 0 and 19 * 400 / 7488 is 1. 3744 is
    // the middle and lands at x 200.
    for (int k : {0, 1, 18, 19, 3744, 7487})
        EXPECT_EQ(pts[static_cast<size_t>(k)].x, k * 400 / 7488) << k;
    // On a 255 pixel plot the ramp value 200 at index 200 sits 200 pixels above the bottom, at y
    // 55.
    EXPECT_EQ(pts[200].y, 255 - 200);
    ExpectGolden("full_7488.txt", list);
}

// dispMode 1 draws only start .. end, here 101 .. 200, across the full 400 pixels. Markers outside
// that span, and 10000 past the line's length, are not drawn.
TEST(LineGraphDraw, PartialRangeAndMarkerLandOnTheirPixels) {
    Ramp ramp(7488, 3);
    LineGraphSettings s;
    s.pixelCount = 7488;
    s.dispMode = 1;
    s.start = 101;
    s.end = 200;
    s.markers = {150, 99, 200, 201, 10000};
    s.series[1] = ramp.Series(ui::RGB(0, 255, 0));
    auto list = DrawList(400, 100, s);
    auto markers = Ops(list, ui::PaintOp::Kind::Line, ui::PenStyle::Solid, ui::RGB(0, 0, 0));
    // 150 at x = 200; 200 at the right edge, still drawn; 99 and 201 fall outside.
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->points[0].x, 200);
    EXPECT_EQ(markers[1]->points[0].x, 400);
    auto lines = Ops(list, ui::PaintOp::Kind::Polyline, ui::PenStyle::Solid, ui::RGB(0, 255, 0));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->points.size(), 100u);  // pixel indexes 100 .. 199
    // The first point is index 100, whose ramp value is 300 % 256 = 44. 44 * 100 / 255 is 17, so y
    // is 83 on the 100 pixel plot.
    EXPECT_EQ(lines[0]->points[0].y, 100 - (300 % 256) * 100 / 255);
    ExpectGolden("partial_101_200.txt", list);
}

TEST(LineGraphDraw, VerticalGridRules) {
    // firstLines holds the leading x positions expected and count the total number of vertical
    // grid lines. Each case also has its own golden file.
    struct Case {
        const char* name;
        GridRule rule;
        int w, n;
        std::vector<int> firstLines;
        size_t count;
    };
    const Case cases[] = {
        // E = 20: 19 gives 1900 + 50, not above 2000.
        {"rule_b_700_700.txt", GridRule::B, 700, 700, {0, 20, 40, 60}, 35},
        // No step of 1 .. 100 passes: 100 pixels, a line every 10 screen pixels.
        {"rule_b_700_7000.txt", GridRule::B, 700, 7000, {0, 10, 20, 30}, 70},
        // s = 9, 45, 225, 1125.
        {"rule_a_500_5400.txt", GridRule::A, 500, 5400, {0, 11, 22, 33, 45}, 45},
    };
    for (const Case& c : cases) {
        LineGraphSettings s;
        s.pixelCount = c.n;
        s.end = c.n;
        s.rule = c.rule;
        auto list = DrawList(c.w, 120, s);
        auto xs = VerticalGrid(list, 120);
        // Checked first so the slice below never runs past the end of xs.
        ASSERT_GE(xs.size(), c.firstLines.size()) << c.name;
        EXPECT_EQ(std::vector<int>(xs.begin(), xs.begin() + static_cast<long>(c.firstLines.size())),
                  c.firstLines)
            << c.name;
        EXPECT_EQ(xs.size(), c.count) << c.name;
        ExpectGolden(c.name, list);
    }
}

// Leaves the rule at the LineGraphSettings default. The lines must rise strictly and end between
// 29000 and 29999, which a wrapped product would break.
TEST(LineGraphDraw, RuleBOnAWideFrameOverALongLineDoesNotOverflow) {
    // W x j x 100 is above 2^31 here: 30000 x 9999 x 100.
    LineGraphSettings s;
    s.pixelCount = 10000;
    s.end = 10000;
    auto xs = VerticalGrid(DrawList(30000, 50, s), 50);
    ASSERT_FALSE(xs.empty());
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_GT(xs[i], xs[i - 1]);
    EXPECT_LT(xs.back(), 30000);
    EXPECT_GE(xs.back(), 29000);
}

TEST(LineGraphDraw, HorizontalGridGuidesBackgroundAndLimits) {
    Ramp ramp(10);
    ramp.values = {0, 100, 255, 300, 1000, 0, 0, 0, 0, 0};
    LineGraphSettings s;
    s.pixelCount = 10;
    s.end = 10;
    s.series[2] = ramp.Series(ui::RGB(255, 0, 0));
    s.guides = {{ui::RGB(0, 255, 0), 35}, {ui::RGB(255, 0, 0), 15}};

    // Ten horizontal lines at y = i * 255 / 10 rounded half up, so 25.5 becomes 26 and 229.5
    // becomes 230.
    auto all = DrawList(100, 255, s);
    EXPECT_EQ(HorizontalGrid(all, 100),
              (std::vector<int>{0, 26, 51, 77, 102, 128, 153, 179, 204, 230}));
    // The background fill is the first op. With growAllSides left at its default it runs one pixel
    // past every edge: -1 .. 101 by -1 .. 256.
    ASSERT_EQ(all[0].kind, ui::PaintOp::Kind::Fill);
    EXPECT_EQ(all[0].rect, (ui::Rect{-1, -1, 101, 256}));
    auto unlimited = Ops(all, ui::PaintOp::Kind::Polyline, ui::PenStyle::Solid, ui::RGB(255, 0, 0));
    ASSERT_EQ(unlimited.size(), 1u);
    // Without limitValues the sample 300 draws above the frame at y 255 - 300 = -45, and 1000 at
    // -745.
    EXPECT_EQ(unlimited[0]->points[3].y, 255 - 300);
    EXPECT_EQ(unlimited[0]->points[4].y, 255 - 1000);
    ExpectGolden("unlimited_grow_all.txt", all);

    s.limitValues = true;
    s.growAllSides = false;
    s.guides.clear();
    auto limited = DrawList(100, 255, s);
    // With growAllSides false the fill grows only above and below, keeping x at 0 .. 100.
    EXPECT_EQ(limited[0].rect, (ui::Rect{0, -1, 100, 256}));
    auto lines = Ops(limited, ui::PaintOp::Kind::Polyline, ui::PenStyle::Solid, ui::RGB(255, 0, 0));
    ASSERT_EQ(lines.size(), 1u);
    // limitValues holds 300 and 1000 at the top edge, y 0.
    EXPECT_EQ(lines[0]->points[3].y, 0);
    EXPECT_EQ(lines[0]->points[4].y, 0);
    ExpectGolden("limited_grow_vertical.txt", limited);

    // The green guide of 35 per cent on a 200 pixel plot.
    s.guides = {{ui::RGB(0, 255, 0), 35}};
    auto guideList = DrawList(100, 200, s);
    auto guide = Ops(guideList, ui::PaintOp::Kind::Line, ui::PenStyle::Solid, ui::RGB(0, 255, 0));
    ASSERT_EQ(guide.size(), 1u);
    // 35 per cent of 200 is 70, so the guide runs across the full width at y 200 - 70 = 130.
    EXPECT_EQ(guide[0]->points[0], (ui::Point{0, 130}));
    EXPECT_EQ(guide[0]->points[1], (ui::Point{100, 130}));
}

// Both starts lie past the end of 49, so nothing of the range is drawn. There is no series, no
// marker at 50 and no vertical grid, only the background and the horizontal lines.
TEST(LineGraphDraw, AStartAtOrPastTheEndDrawsTheEmptyPlot) {
    Ramp ramp(100);
    for (int start : {50, 60}) {
        LineGraphSettings s;
        s.pixelCount = 100;
        s.dispMode = 1;
        s.start = start;
        s.end = 49;
        s.series[0] = ramp.Series(ui::RGB(0, 0, 255));
        s.markers = {50};
        auto list = DrawList(200, 100, s);
        EXPECT_EQ(list.size(), 11u) << "background and ten grid lines only, start " << start;
        EXPECT_TRUE(VerticalGrid(list, 100).empty());
    }
}

// The line is four pixels long but the series holds three values, so the fourth point reads 0 and
// sits on the bottom edge.
TEST(LineGraphDraw, ValuesPastTheSeriesReadAsZeroAndTheOffsetIsTakenFirst) {
    std::vector<uint16_t> values = {1000, 5, 65535};
    LineSeries series;
    series.shorts = values.data();
    series.length = 3;
    series.drawn = true;
    LineGraphSettings s;
    s.pixelCount = 4;
    s.end = 4;
    s.divisor = 65535;
    s.subtract = 10;
    s.series[0] = series;
    auto list = DrawList(4, 100, s);
    // The series keeps the LineSeries default colour, which the filter matches as 0.
    auto lines = Ops(list, ui::PaintOp::Kind::Polyline, ui::PenStyle::Solid, 0);
    ASSERT_EQ(lines.size(), 1u);
    // subtract is taken before the divisor. 1000 - 10 = 990, and 990 * 100 / 65535 is 1, giving y
    // 99. 65535 - 10 = 65525 gives 99, so y is 1.
    EXPECT_EQ(lines[0]->points[0].y, 100 - 990 * 100 / 65535);
    EXPECT_EQ(lines[0]->points[1].y, 100);  // 5 - 10 becomes 0
    EXPECT_EQ(lines[0]->points[2].y, 100 - 65525 * 100 / 65535);
    EXPECT_EQ(lines[0]->points[3].y, 100);
}

// ParseRangeEdit returns whether the text is acceptable and writes value only for a number it
// takes. An empty text is accepted but leaves value at 77.
TEST(RangeEditText, ValidityTable) {
    struct Case {
        const char* text;
        bool valid;
        int value;  // after, from 77
    };
    // Accepted numbers run from 1 to the line length, 7488. 4294967297 is 2^32 + 1 and is refused
    // rather than wrapped to 1. A sign or a leading space is refused too.
    const Case cases[] = {
        {"12", true, 12},    {"12a", false, 77},        {"0", false, 77},
        {"7489", false, 77}, {"7488", true, 7488},      {"", true, 77},
        {"-5", false, 77},   {"4294967297", false, 77}, {"99999999999999999999", false, 77},
        {" 12", false, 77},
    };
    for (const Case& c : cases) {
        int value = 77;
        EXPECT_EQ(ParseRangeEdit(c.text, 7488, value), c.valid) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

namespace {

// Dialog 149 hosting the view alone, with a ramp on the front side.
class GraphHost : public ui::Dialog {
public:
    // Members initialise in declaration order: ramp, view, then pixelCount_. The view's settings
    // callback reads ramp through this whenever it is called. Rules picks the move width limit
    // from keepOrder.
    explicit GraphHost(bool keepOrder, int pixelCount = 7488)
        : ui::Dialog(149),
          ramp(pixelCount),
          view(
              *this, [this](int) { return Settings(); }, Rules(keepOrder)),
          pixelCount_(pixelCount) {
        view.Wire();
    }

    Ramp ramp;
    CLineGraphView view;

protected:
    // Gives the view the line length and a full range in partial mode (m_DispMode 1) before the
    // spin, geometry, scroll bar and refresh calls. The view is marked initialised before the last
    // two of these.
    bool OnInitDialog() override {
        ui::Dialog::OnInitDialog();
        view.m_PixelCount = pixelCount_;
        view.m_End = pixelCount_;
        view.m_DispMode = 1;
        view.SetSpinRanges();
        view.KeepGeometry();
        view.m_Initialised = true;
        view.UpdateScrollBar();
        view.RangeRefresh(false);
        return true;
    }
    // Data exchange for the dialog is left wholly to the view.
    void DoDataExchange(ui::DataExchange& dx) override { view.Exchange(dx); }

private:
    // On a resize, 1214 keeps its x and only moves down, while 1042 and the last pixel label move
    // right and down. The width limit is set only when keepOrder is true.
    static CLineGraphView::Rules Rules(bool keepOrder) {
        CLineGraphView::Rules r;
        r.spinsKeepOrder = keepOrder;
        r.keepX = {1214};
        r.moveRightDown = {1042, kLastPixelLabel};
        if (keepOrder)
            r.limitMoveWidth = [](int w, int n) { return w > n ? n - 1 : w; };
        return r;
    }
    // Each draw sees the ramp as a blue series in slot 0, with every other setting at its default.
    LineGraphSettings Settings() const {
        LineGraphSettings s;
        s.series[0] = ramp.Series(ui::RGB(0, 0, 255));
        return s;
    }
    int pixelCount_;
};

// Each test runs with a virtual clock and a headless driver, both living as long as the fixture.
class GraphControls : public ::testing::Test {
protected:
    // Sets the range fields directly, then shows them in the edits and the scroll bar, so each
    // case starts from a known range.
    void SetRange(GraphHost& host, int start, int end) {
        host.view.m_Start = start;
        host.view.m_End = end;
        host.view.WriteRangeEdits();
        host.view.UpdateScrollBar();
    }
    // Checks both the view's fields and the text of the two edits, so a value that is taken but
    // not shown fails.
    void ExpectRange(GraphHost& host, int start, int end, const std::string& what) {
        EXPECT_EQ(host.view.m_Start, start) << what;
        EXPECT_EQ(host.view.m_End, end) << what;
        EXPECT_EQ(host.GetDlgItemText(kRangeStartEdit), std::to_string(start)) << what;
        EXPECT_EQ(host.GetDlgItemText(kRangeEndEdit), std::to_string(end)) << what;
    }

    os::ScopedVirtualClock clock;
    ui::headless::TestDriver driver;
};

}  // namespace

TEST_F(GraphControls, RangeEditsTakeOnlyNumbersWithinTheLine) {
    GraphHost host(true);
    ASSERT_TRUE(host.Create());
    ui::headless::DialogDriver d(host);
    SetRange(host, 100, 200);
    struct Case {
        unsigned edit;
        const char* text;
        int start, end;
    };
    // The cases run in order on one dialog, each starting from the range the one before left. 300
    // is refused because the end is still 200; 150 and then 7488 are taken.
    const Case cases[] = {
        {kRangeStartEdit, "12a", 100, 200}, {kRangeStartEdit, "0", 100, 200},
        {kRangeEndEdit, "7489", 100, 200},  {kRangeEndEdit, "99999999999", 100, 200},
        {kRangeStartEdit, "300", 100, 200},  // not below the end
        {kRangeStartEdit, "", 100, 200},    {kRangeStartEdit, "150", 150, 200},
        {kRangeEndEdit, "7488", 150, 7488},
    };
    for (const Case& c : cases) {
        d.SetText(c.edit, c.text);
        EXPECT_EQ(host.view.m_Start, c.start) << c.text;
        EXPECT_EQ(host.view.m_End, c.end) << c.text;
    }
    // The range drawn is the one taken: 150 .. 7488 in the plot's polyline.
    const auto& list = host.Surface(kFrame);
    auto lines = Ops(list, ui::PaintOp::Kind::Polyline, ui::PenStyle::Solid, ui::RGB(0, 0, 255));
    ASSERT_EQ(lines.size(), 1u);
    // Pixels 150 .. 7488 are 7488 - 149 = 7339 points, one per pixel.
    EXPECT_EQ(lines[0]->points.size(), 7488u - 149u);
    EXPECT_EQ(d.Text(kFirstPixelLabel), "150");
    EXPECT_EQ(d.Text(kLastPixelLabel), "7488");
    // Losing the focus shows the range again in place of a bad entry.
    d.SetText(kRangeStartEdit, "12a");
    // WriteRangeEdits puts the taken start, 150, back over the bad text.
    host.view.WriteRangeEdits();
    EXPECT_EQ(d.Text(kRangeStartEdit), "150");
}

TEST_F(GraphControls, SpinsKeepTheOrderOnlyWhenTheOwnerAsks) {
    // With keepOrder, a spin that would make start reach end is refused, so 99 stays below 100.
    // Without it the two may meet. In both modes the spins stop at 1 and at 7488.
    for (bool keepOrder : {true, false}) {
        GraphHost host(keepOrder);
        ASSERT_TRUE(host.Create());
        ui::headless::DialogDriver d(host);
        SetRange(host, 99, 100);
        d.SpinUp(kRangeStartSpin);
        ExpectRange(host, keepOrder ? 99 : 100, 100, keepOrder ? "kept start" : "free start");
        SetRange(host, 99, 100);
        d.SpinDown(kRangeEndSpin);
        ExpectRange(host, 99, keepOrder ? 100 : 99, keepOrder ? "kept end" : "free end");
        // At the ends of the line the spins stop.
        SetRange(host, 1, 50);
        d.SpinDown(kRangeStartSpin);
        ExpectRange(host, 1, 50, "start at 1");
        SetRange(host, 10, 7488);
        d.SpinUp(kRangeEndSpin);
        ExpectRange(host, 10, 7488, "end at N");
    }
}

TEST_F(GraphControls, ScrollStepsKeepTheRangeWithinTheLine) {
    GraphHost host(true);
    ASSERT_TRUE(host.Create());
    ui::headless::DialogDriver d(host);
    struct Case {
        int start, end;
        unsigned code;
        int pos;
        int newStart, newEnd;
        const char* what;
    };
    // Every case starts fresh from SetRange and keeps the range's width. A page is that width, so
    // 100 .. 110 pages right to 110 .. 120. A clamped move slides the whole range back, as 7470 ..
    // 7480 ending at 7478 .. 7488. A released thumb puts start at its position unless the end
    // would pass 7488, so 7450 gives 7388 .. 7488.
    const Case cases[] = {
        {3, 13, ui::SB_PAGELEFT, 0, 3, 13, "page left at 3 does nothing"},
        {8, 18, ui::SB_PAGELEFT, 0, 1, 11, "page left at 8 stops at the minimum"},
        {100, 110, ui::SB_PAGERIGHT, 0, 110, 120, "page right"},
        {7470, 7480, ui::SB_PAGERIGHT, 0, 7478, 7488, "page right stops at the end"},
        {7478, 7488, ui::SB_LINERIGHT, 0, 7478, 7488, "line right at the end"},
        {2, 12, ui::SB_LINELEFT, 0, 1, 11, "line left"},
        {1, 11, ui::SB_LINELEFT, 0, 1, 11, "line left at 1"},
        {100, 200, ui::SB_THUMBTRACK, 500, 100, 200, "dragging changes nothing"},
        {100, 200, ui::SB_THUMBPOSITION, 500, 500, 600, "thumb released"},
        {100, 200, ui::SB_THUMBPOSITION, 7450, 7388, 7488, "thumb past the end"},
    };
    for (const Case& c : cases) {
        SetRange(host, c.start, c.end);
        d.Scroll(kScrollBar, c.code, c.pos);
        ExpectRange(host, c.newStart, c.newEnd, c.what);
        EXPECT_GE(host.view.m_Start, 1) << c.what;
        EXPECT_LE(host.view.m_End, 7488) << c.what;
    }
}

// On a 1000 pixel line each button keeps the width of 100. Left puts start at 1, middle puts it at
// (1000 - 100) / 2 = 450 and right puts the end at 1000. The scroll position follows the start.
TEST_F(GraphControls, MoveButtonsAndTheWidthLimit) {
    GraphHost host(true, 1000);
    ASSERT_TRUE(host.Create());
    ui::headless::DialogDriver d(host);
    SetRange(host, 300, 400);
    d.Click(kMoveLeft);
    ExpectRange(host, 1, 101, "<-");
    d.Click(kMoveMiddle);
    ExpectRange(host, 450, 550, "-");
    d.Click(kMoveRight);
    ExpectRange(host, 900, 1000, "->");
    EXPECT_EQ(host.GetScrollInfo(kScrollBar).pos, 900);

    // The owner's limit runs first: a width above N becomes N - 1.
    host.view.m_Start = 1;
    host.view.m_End = 1500;  // as a file of a wider line could leave it
    // The width 1499 is first limited to 999 by the owner's rule and then moved right, ending at 1
    // .. 1000.
    d.Click(kMoveRight);
    ExpectRange(host, 1, 1000, "limited width");
}

// Full display disables the range edits, spins and move buttons, hides the bar and labels the
// whole line. Partial display brings back the range set before, shown by the first label reading
// 100.
TEST_F(GraphControls, DisplayModeEnablesTheRangeControlsAndShowsTheBar) {
    GraphHost host(true);
    ASSERT_TRUE(host.Create());
    ui::headless::DialogDriver d(host);
    SetRange(host, 100, 200);
    d.Click(kFullDisplay);
    EXPECT_EQ(host.view.m_DispMode, 0);
    for (unsigned id : {kRangeStartEdit, kRangeEndEdit, kRangeStartSpin, kRangeEndSpin, kMoveLeft,
                        kMoveMiddle, kMoveRight})
        EXPECT_FALSE(d.Enabled(id)) << id;
    EXPECT_FALSE(d.Visible(kScrollBar));
    EXPECT_EQ(d.Text(kFirstPixelLabel), "1");
    EXPECT_EQ(d.Text(kLastPixelLabel), "7488");
    d.Click(kPartialDisplay);
    EXPECT_TRUE(d.Enabled(kMoveLeft));
    EXPECT_TRUE(d.Visible(kScrollBar));
    EXPECT_EQ(d.Text(kFirstPixelLabel), "100");
    // A partial range that covers the whole line hides the bar as well.
    SetRange(host, 1, 7488);
    EXPECT_FALSE(d.Visible(kScrollBar));
}

TEST_F(GraphControls, ResizingGrowsTheFrameAndMovesTheNamedControls) {
    GraphHost host(true);
    ASSERT_TRUE(host.Create());
    ui::headless::DialogDriver d(host);
    ui::Rect window = host.GetWindowRect();
    auto rect = [&](unsigned id) { return host.GetDlgItem(id)->rect; };
    ui::Rect frame = rect(kFrame), bar = rect(kScrollBar), first = rect(kFirstPixelLabel),
             last = rect(kLastPixelLabel), start = rect(1042), shading = rect(1214),
             fixed = rect(kFront), top = rect(kTopValueLabel);

    // A size below the dialog's initial one is refused, and the window keeps its size.
    d.Resize(window.Width() - 50, window.Height() - 40);
    EXPECT_EQ(host.GetWindowRect().Width(), window.Width()) << "not below the minimum";
    EXPECT_EQ(host.GetWindowRect().Height(), window.Height());

    // Growing by 100 by 60 stretches the frame and widens the bar while moving it down. 1214 and
    // the first label move down, 1042 and the last label move right and down, and kFront stays
    // put.
    d.Resize(window.Width() + 100, window.Height() + 60);
    EXPECT_EQ(rect(kFrame),
              (ui::Rect{frame.left, frame.top, frame.right + 100, frame.bottom + 60}));
    EXPECT_EQ(rect(kScrollBar),
              (ui::Rect{bar.left, bar.top + 60, bar.right + 100, bar.bottom + 60}));
    EXPECT_EQ(rect(kFirstPixelLabel), first.Offset(0, 60));
    EXPECT_EQ(rect(1214), shading.Offset(0, 60));
    EXPECT_EQ(rect(kLastPixelLabel), last.Offset(100, 60));
    EXPECT_EQ(rect(1042), start.Offset(100, 60));
    EXPECT_EQ(rect(kFront), fixed);
    ui::Rect middle = rect(kMiddleValueLabel), bottom = rect(kBottomValueLabel);
    EXPECT_EQ(rect(kTopValueLabel).left, top.left);
    // The top value label keeps its vertical centre on the frame's top edge. The middle and bottom
    // labels centre on the new middle and bottom of the frame.
    EXPECT_EQ(rect(kTopValueLabel).top, frame.top - top.Height() / 2);
    EXPECT_EQ(middle.top + middle.Height() / 2, (frame.top + frame.bottom + 60) / 2);
    EXPECT_EQ(bottom.top + bottom.Height() / 2, frame.bottom + 60);
    // The plot is drawn at the new size.
    const auto& list = host.Surface(kFrame);
    ASSERT_FALSE(list.empty());
    // The background fill of the redrawn plot ends one pixel past the new frame width, as it does
    // when it grows all sides.
    EXPECT_EQ(list[0].rect.right, frame.Width() + 100 + 1);
}

// The window system's frame is not the one the dialog was placed with (a thick bottom edge,
// and none at all once maximised): the controls follow the client area, and the smallest
// size is the initial client area in the frame the window has now.
TEST_F(GraphControls, ResizesAreLaidOutForTheClientAreaWhateverTheFrame) {
    GraphHost host(true);
    ASSERT_TRUE(host.Create());
    auto rect = [&](unsigned id) { return host.GetDlgItem(id)->rect; };
    const ui::Rect frame = rect(kFrame), last = rect(kLastPixelLabel),
                   first = rect(kFirstPixelLabel);
    const ui::Rect client0 = host.GetClientRect();
    // Framed by the window manager: 1 pixel sides, a 19 pixel caption, a 5 pixel handle.
    const ui::Rect framed{200, 100, 200 + client0.Width() + 2, 100 + client0.Height() + 25};
    host.InputMove(framed, {201, 120});
    EXPECT_EQ(host.GetClientRect(), client0);
    struct Step {
        const char* what;
        ui::Rect window, client;
        ui::Rect expectedWindow;
        int dW, dH;
    };
    const ui::Rect screen{0, 0, 1600, 1200};
    const ui::Rect maximisedClient{0, 19, 1600, 1200};
    const ui::Rect dragged{200, 100, framed.right + 120, framed.bottom + 80};
    const ui::Rect draggedClient{201, 120, dragged.right - 1, dragged.bottom - 5};
    const ui::Rect small{200, 100, framed.right - 40, framed.bottom - 30};
    const ui::Rect smallClient{201, 120, small.right - 1, small.bottom - 5};
    // Maximised, the client area is 1600 by 1200 - 19 = 1181. Restored, it is the initial size,
    // and a drag adds 120 by 80. A smaller window is put back to framed, leaving both deltas at 0.
    for (const Step& step :
         {Step{"maximised", screen, maximisedClient, screen, 1600 - client0.Width(),
               1181 - client0.Height()},
          Step{"restored", framed, {201, 120, framed.right - 1, framed.bottom - 5}, framed, 0, 0},
          Step{"an edge dragged", dragged, draggedClient, dragged, 120, 80},
          Step{"below the smallest size", small, smallClient, framed, 0, 0}}) {
        SCOPED_TRACE(step.what);
        host.InputResize(step.window, step.client);
        EXPECT_EQ(host.GetWindowRect(), step.expectedWindow);
        // The controls move by the change in the client area, not the window, so the frame's edges
        // never enter dW or dH.
        EXPECT_EQ(host.GetClientRect().Width(), client0.Width() + step.dW);
        EXPECT_EQ(host.GetClientRect().Height(), client0.Height() + step.dH);
        EXPECT_EQ(rect(kFrame),
                  (ui::Rect{frame.left, frame.top, frame.right + step.dW, frame.bottom + step.dH}));
        EXPECT_EQ(rect(kLastPixelLabel), last.Offset(step.dW, step.dH));
        EXPECT_EQ(rect(kFirstPixelLabel), first.Offset(0, step.dH));
    }
}
