// The line graph view shared by the sensor-line tool and the shading checker: a plot of up
// to three series along one sensor line on frame 1177, with a dotted grid, guide lines and
// markers, and the display-range controls (edits, spins, move buttons, scroll bar) and the
// resizing around it. The drawing is a pure function of the settings; the owning dialog
// supplies the series and says how its spins and move buttons behave.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/painter.h"

namespace line_graph {

// The same ids in every dialog that shows the view.
inline constexpr unsigned kFrame = 1177;
inline constexpr unsigned kRangeStartEdit = 1178;
inline constexpr unsigned kRangeEndEdit = 1179;
inline constexpr unsigned kRangeStartSpin = 1181;
inline constexpr unsigned kFullDisplay = 1183;
inline constexpr unsigned kRangeEndSpin = 1184;
inline constexpr unsigned kPartialDisplay = 1185;
inline constexpr unsigned kFirstPixelLabel = 1186;
inline constexpr unsigned kLastPixelLabel = 1187;
inline constexpr unsigned kTopValueLabel = 1188;
inline constexpr unsigned kMiddleValueLabel = 1189;
inline constexpr unsigned kBottomValueLabel = 1190;
inline constexpr unsigned kScrollBar = 1192;
inline constexpr unsigned kMoveLeft = 1193;
inline constexpr unsigned kMoveMiddle = 1194;
inline constexpr unsigned kMoveRight = 1195;
inline constexpr unsigned kFront = 1198;
inline constexpr unsigned kBack = 1199;

// The pixels of a sensor line at 300 and 600 dpi.
inline constexpr int kPixels300 = 2592;
inline constexpr int kPixels600 = 5184;

inline constexpr ui::Color kGridColor = ui::RGB(109, 158, 232);

enum class GridRule { A, B };

// One series: values by pixel index; indexes past `length` read as 0.
struct LineSeries {
    const uint16_t* shorts = nullptr;
    const uint8_t* bytes = nullptr;
    const int32_t* ints = nullptr;
    int length = 0;
    ui::Color color = 0;
    bool drawn = false;

    int At(int index) const;
};

// A horizontal guide at `percent` of `whole` of the plot height above the bottom, the
// height rounded to the nearest pixel or truncated.
struct GuideLine {
    ui::Color color = 0;
    int percent = 0;
    int whole = 100;
    bool rounded = true;
};

struct LineGraphSettings {
    // The range: pixel count N, display mode (0 full, 1 partial), 1-based start and end.
    int pixelCount = 0;
    int dispMode = 0;
    int start = 1;
    int end = 0;

    LineSeries series[3];
    int divisor = 255;         // the value at the top edge
    bool limitValues = false;  // values limited to 0 .. divisor
    int subtract = 0;          // taken from every value first; below 0 becomes 0
    GridRule rule = GridRule::B;
    bool fullEndsAtN = true;  // the full display's end index: N, else N - 1
    std::vector<GuideLine> guides;
    std::vector<int> markers;  // pixel indexes
    bool growAllSides = true;  // else the background grows only above and below
};

// Draws the plot of a frame of `width` by `height` pixels.
void DrawLineGraph(ui::Painter& painter, int width, int height, const LineGraphSettings& s);

// Digits only, and when not empty a number within 1 .. pixelCount. An empty edit is valid
// and leaves `value` alone.
bool ParseRangeEdit(std::string_view text, int pixelCount, int& value);

// Writes a display list as text, one operation a line, for golden files.
std::string DisplayListText(const ui::DisplayList& list);

}  // namespace line_graph

class CLineGraphView {
public:
    // What the owner decides for each drawing: the series, divisor, rule and extras of a
    // side. The range fields are filled in by the view.
    using SettingsFor = std::function<line_graph::LineGraphSettings(int side)>;

    struct Rules {
        bool spinsKeepOrder = false;  // the start spin stays below the end, the end above
        // Applied to the move width before the move buttons use it; may be empty.
        std::function<int(int width, int pixelCount)> limitMoveWidth;
        // Controls that keep their x and move down with the window; every other control
        // named in `moveRightDown` moves right and down.
        std::vector<unsigned> keepX;
        std::vector<unsigned> moveRightDown;
    };

    CLineGraphView(ui::Dialog& owner, SettingsFor settings, Rules rules);

    // State the owner reads and sets.
    int m_PixelCount = 0;
    int m_DispMode = 0;
    int m_Start = 1;
    int m_End = 0;
    int m_Side = 0;
    bool m_Initialised = false;

    // Registers the edit, spin, scroll, move, display-mode, size and min-max handlers.
    void Wire();
    // The owner's data exchange of the display mode and side radios.
    void Exchange(ui::DataExchange& dx);
    // Keeps the window size and the rectangles of the controls that move; ends the layout.
    void KeepGeometry();
    // Both range spins get 1 .. N.
    void SetSpinRanges();
    // A remembered range within 1 .. N: a start outside becomes 1, an end outside N, and an
    // end below the start gives the whole line.
    void SetLimitedRange(int start, int end);

    void Draw();
    void RangeRefresh(bool saveAndValidate);
    void UpdateScrollBar();
    void ReadRangeEdits();
    void WriteRangeEdits();
    void WriteAxisLabels();

    void OnStartSpin(ui::NMUPDOWN& nm);
    void OnEndSpin(ui::NMUPDOWN& nm);
    void OnScroll(unsigned code, int thumbPos);
    void OnMove(unsigned buttonId);
    void OnDisplayMode();
    void OnSize(int cx, int cy);
    void OnGetMinMaxInfo(ui::MinMaxInfo& info) const;

private:
    struct Kept {
        unsigned id;
        ui::Rect rect;
    };
    const ui::Rect* KeptRect(unsigned id) const;

    ui::Dialog& owner_;
    SettingsFor settings_;
    Rules rules_;
    // The client area's size at the start. The window's size changes with it while the
    // frame stays; the window system's frame does not always stay (a maximised window has
    // no borders), and the controls are laid out for the client area.
    int initialClientWidth_ = 0;
    int initialClientHeight_ = 0;
    std::vector<Kept> kept_;
};
