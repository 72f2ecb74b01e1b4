#include "emulator/image_source.h"

#include <algorithm>

namespace emu {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// In hundredths of a millimetre, so that a transform's tenths land between pixels.
bool InLine(int64_t at, int64_t centreTenths) {
    return at >= centreTenths * 10 - 20 && at < centreTenths * 10 + 20;  // 0.4 mm
}

// What a chart row holds across the window; its sheet row alone decides, and for a row of
// the lines along the sheet the column does too.
enum class ChartRow { White, Black, Lines };

// The sheet row, in hundredths, that lands on window row y.
int64_t ChartRowAt(const ChartTransform& t, const ScanWindow& window, uint32_t y) {
    const int64_t yh = int64_t{y} * 2540 / window.yResolution;
    return (yh - int64_t{t.dyTenths} * 10) * 10000 / t.scaleY;
}

ChartRow ChartRowKind(const ChartSheet& chart, int64_t v) {
    if (v < 0 || v >= int64_t{chart.lengthTenths} * 10) {
        return ChartRow::White;
    }
    if (InLine(v, 300) || InLine(v, 2480)) {
        return ChartRow::Black;
    }
    return v >= 1000 && v <= 3000 ? ChartRow::Lines : ChartRow::White;
}

// Whether column x of a row of the lines along the sheet (sheet row v) is on one of them.
bool ChartColumnBlack(const ChartSheet& chart, const ChartTransform& t, const ScanWindow& window,
                      int64_t v, uint32_t x) {
    int64_t xh = int64_t{x} * 2540 / window.xResolution;
    int64_t middle = 0;  // where the across scale is centred, in sheet hundredths
    if (chart.centred) {
        xh -= (int64_t{window.Pixels()} * 2540 / window.xResolution - 21000) / 2;
        middle = 10500;
    }
    // Invert the transform: the sheet point that lands on this window point.
    const int64_t u =
        middle + (xh - middle - int64_t{t.dxTenths} * 10 - v * t.skew / 10000) * 10000 / t.scaleX;
    return InLine(u, 250) || InLine(u, 1850);
}

Rgb ChartPixel(const ChartSheet& chart, const ChartTransform& t, const ScanWindow& window,
               uint32_t x, uint32_t y) {
    const int64_t v = ChartRowAt(t, window, y);
    switch (ChartRowKind(chart, v)) {
        case ChartRow::White:
            return kWhite;
        case ChartRow::Black:
            return kBlack;
        case ChartRow::Lines:
            break;
    }
    return ChartColumnBlack(chart, t, window, v, x) ? kBlack : kWhite;
}

Rgb WhitePixel(const WhiteSheet& sheet, bool back, uint32_t x) {
    if (x < sheet.offsetTenths || x >= sheet.offsetTenths + sheet.widthTenths) {
        return {sheet.background, sheet.background, sheet.background};
    }
    std::array<int, 3> level{sheet.level[0], sheet.level[1], sheet.level[2]};
    for (const PlantedColumn& c : sheet.columns) {
        if (c.atTenths == x && c.face == (back ? 1 : 0)) {
            for (int i = 0; i < 3; ++i) {
                level[i] += c.delta[i];
            }
        }
    }
    Rgb out;
    for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<uint8_t>(std::clamp(level[i], 0, 255));
    }
    return out;
}

// Pixel (x, y) of a sheet whose kind is resolved.
Rgb ResolvedPixel(const Sheet& s, const ScanWindow& window, bool back, uint32_t x, uint32_t y) {
    const uint32_t xt = static_cast<uint32_t>(uint64_t{x} * 254 / window.xResolution);
    switch (s.kind) {
        case SheetKind::Chart:
            return ChartPixel(s.chart, s.chart.face[back ? 1 : 0], window, x, y);
        case SheetKind::Blank:
            return kWhite;
        default:
            return WhitePixel(s.white, back, xt);
    }
}

}  // namespace

Sheet ResolveSheet(const Sheet& sheet, const ScanWindow& window) {
    Sheet out = sheet;
    if (out.kind == SheetKind::Default) {
        out.kind = window.bits == 1 ? SheetKind::Chart : SheetKind::White;
    }
    return out;
}

uint32_t SheetLines(const Sheet& sheet, const ScanWindow& window) {
    const Sheet s = ResolveSheet(sheet, window);
    int64_t length = s.white.lengthTenths;
    if (s.kind == SheetKind::Chart) {
        const int64_t lead = s.chart.leadTenths;
        length = lead + (int64_t{s.chart.lengthTenths} - lead) * s.chart.face[0].scaleY / 10000 +
                 s.chart.paperEndTenths;
        length = std::max<int64_t>(length, 0);
    }
    // Lines whose position lies on the sheet: y * 254 / R < length; the chart's end is where
    // the scanner senses it, to the nearest line.
    const uint64_t round = s.kind == SheetKind::Chart ? 127 : 253;
    const uint64_t lines = (static_cast<uint64_t>(length) * window.yResolution + round) / 254;
    return static_cast<uint32_t>(std::min<uint64_t>(lines, window.Lines()));
}

bool SheetRowsAlike(const Sheet& sheet, const ScanWindow& window) {
    const SheetKind kind = ResolveSheet(sheet, window).kind;
    return kind == SheetKind::White || kind == SheetKind::Blank;
}

Rgb SheetPixel(const Sheet& sheet, const ScanWindow& window, bool back, uint32_t x, uint32_t y) {
    return ResolvedPixel(ResolveSheet(sheet, window), window, back, x, y);
}

namespace {

// Pixel x of a line as the window's depth carries it, into a line that starts zeroed.
void PutPixel(std::span<uint8_t> out, uint8_t bits, uint32_t x, const Rgb& p) {
    switch (bits) {
        case 1:
            if (p[1] < 128) {
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            break;
        case 4:
            out[x / 2] |= static_cast<uint8_t>((p[1] >> 4) << (x % 2 == 0 ? 4 : 0));
            break;
        case 8:
            out[x] = p[1];
            break;
        default:
            std::copy(p.begin(), p.end(), out.begin() + 3 * x);
            break;
    }
}

}  // namespace

void SheetLine(const Sheet& sheet, const ScanWindow& window, bool back, uint32_t y,
               std::span<uint8_t> out) {
    const Sheet s = ResolveSheet(sheet, window);
    std::fill(out.begin(), out.end(), 0);
    const uint32_t pixels = window.Pixels();
    // A chart row is worked out once, and its columns only where lines run along the sheet.
    const ChartTransform& t = s.chart.face[back ? 1 : 0];
    const bool chart = s.kind == SheetKind::Chart;
    const int64_t v = chart ? ChartRowAt(t, window, y) : 0;
    const ChartRow row = chart ? ChartRowKind(s.chart, v) : ChartRow::Lines;
    if (row != ChartRow::Lines) {
        // One colour across: its first 8 pixels (whole bytes at every depth), repeated.
        const Rgb p = row == ChartRow::Black ? kBlack : kWhite;
        for (uint32_t x = 0; x < 8 && x < pixels; ++x) {
            PutPixel(out, window.bits, x, p);
        }
        const size_t bytes = std::min<size_t>(out.size(), size_t{pixels} * window.bits / 8);
        for (size_t i = window.bits; i < bytes; ++i) {
            out[i] = out[i - window.bits];
        }
        return;
    }
    for (uint32_t x = 0; x < pixels; ++x) {
        const Rgb p = chart ? (ChartColumnBlack(s.chart, t, window, v, x) ? kBlack : kWhite)
                            : ResolvedPixel(s, window, back, x, y);
        PutPixel(out, window.bits, x, p);
    }
}

}  // namespace emu
