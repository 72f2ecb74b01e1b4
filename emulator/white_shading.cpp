/*
 * Scales the white-sheet lines of a scan by the shading values kept in the scanner's flash and by
 * a sensor response that planted streaks can alter, and rebuilds a shading half from that
 * response. ShadeWhiteSheet takes the half from the shading source block and reads each sample's
 * value through ShadingValue in the model's layout. It divides planted response times that value
 * by flat response times the factory flat value, so factory values without a streak leave a byte
 * as drawn. RebuildShading hands PlantedResponse to the flash's rebuild of the selected half as
 * its source of responses.
 */
#include "emulator/white_shading.h"

#include <algorithm>
#include <optional>

#include "emulator/codes.h"
#include "emulator/scanner_state.h"
#include "emulator/shading_area.h"
#include "scanner/model_sets.h"

namespace emu {

namespace {

// Shaded only while the scan reports shading as applied.
constexpr ModelSet kShadedWhenSwitchedOn = Range(37, 41);
constexpr ModelSet kAlwaysShaded = Codes({42, 43});
// One 32-bit word per pixel holding three 10-bit colours; these models also read shading from
// pixel x + 24.
constexpr ModelSet kPixelWordLayout = Range(37, 39);
// Each 32-bit word holds three pixels, one from each third of the line, 10 bits apiece.
constexpr ModelSet kPackedBlocks = Codes({40, 41});

// A shading value and its width in bits.
struct Value {
    uint32_t value;
    int bits;
};

// Little-endian read with no bounds check, so callers check the area's size first; bytes {0x34,
// 0x12} give 0x1234.
uint32_t Le(std::span<const uint8_t> b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | b[at + static_cast<size_t>(i)];
    }
    return v;
}

// The value of shading pixel p in the half (0 factory, 1 user), as the model's layout keeps
// it (the layouts of emulator/shading_area.cpp); nothing beyond the arrays.
std::optional<Value> ShadingValue(uint8_t model, std::span<const uint8_t> area, int half, int face,
                                  int colour, size_t p, uint32_t dpi, bool gray) {
    if (InSet(kPixelWordLayout, model)) {
        // Front pixels 0..4095 lie at 0x8000 and 4096..6143 at 0x4000, back pixels at 0x10000, and
        // the user half 0x20000 higher; front pixel 4100 of the factory half is at 0x4010.
        if (p >= 6144 || area.size() < 0x40000) {
            return std::nullopt;
        }
        const size_t base = half ? 0x20000 : 0;
        const size_t at = face       ? 0x10000 + 4 * p
                          : p < 4096 ? 0x8000 + 4 * p
                                     : 0x4000 + 4 * (p - 4096);
        return Value{Le(area, base + at, 4) >> (10 * colour) & 0x3FF, 10};
    }
    if (InSet(kPackedBlocks, model)) {
        const size_t n = dpi == 600 ? 5184 : 2592;
        if (p >= n || area.size() < 0x40000) {
            return std::nullopt;
        }
        // At 600 dpi m is 1728, so pixel 2000 is word 272 and field 1 (bits 10..19); the
        // 0x1C00-byte colour arrays hold 1792 words.
        const size_t m = n / 3;
        const size_t block = static_cast<size_t>(half) * 2 + (dpi == 600 ? 1 : 0);
        const size_t at = block * 0x10000 + (face ? 0x7000 : 0) +
                          static_cast<size_t>(colour) * 0x1C00 + 4 * (p % m);
        return Value{Le(area, at, 4) >> (10 * (p / m)) & 0x3FF, 10};
    }
    // 16-bit values: six 64 KiB blocks per half, two per kind (600 dpi colour, 300 dpi colour,
    // gray), one per face, with one array per colour inside a block.
    static constexpr size_t kArrays[3][3] = {
        {0x0000, 0x2980, 0x5300}, {0x0000, 0x14C0, 0x2980}, {0x0000, 0, 0}};
    const int kind = gray ? 2 : dpi == 600 ? 0 : 1;
    const size_t n = kind == 1 ? 2592 : 5184;
    if (p >= n || area.size() < 0xC0000) {
        return std::nullopt;
    }
    static constexpr size_t kFirstBlock[3] = {0, 2, 4};
    // User half, 300 dpi, back: block 6 + 2 + 1 = 9.
    const size_t block =
        static_cast<size_t>(half) * 6 + kFirstBlock[kind] + static_cast<size_t>(face);
    const size_t at = block * 0x10000 + kArrays[kind][gray ? 0 : colour] + 2 * p;
    return Value{Le(area, at, 2), 16};
}

// The half the shading source block selects: 1 the user half, else the factory half.
int SelectedHalf(ScannerState& state) {
    const std::vector<uint8_t>& source = state.blocks.Stored(type::kShadingSource);
    // A missing or empty source block selects the factory half.
    return !source.empty() && source[0] == 1 ? 1 : 0;
}

}  // namespace

uint32_t PlantedResponse(std::span<const ResponseStreak> streaks, int face, int colour,
                         size_t pixel, uint32_t dpi) {
    const uint32_t response = ShadingResponse(face, colour, pixel);
    // The 600 dpi pixels this one covers.
    const uint64_t first = dpi == 300 ? 2 * uint64_t{pixel} : pixel;
    const uint64_t last = dpi == 300 ? first + 1 : first;
    for (const ResponseStreak& s : streaks) {
        // A streak covers s.first .. s.first + width - 1; with first 11 and width 3, 300 dpi pixel
        // 5 (600 dpi 10 and 11) overlaps it. Only the first matching streak counts.
        if (s.face == face && first < uint64_t{s.first} + s.width && last >= s.first) {
            // Percent -30 scales by 70/100; anything below -100 gives 0 instead of a negative
            // value.
            return static_cast<uint32_t>(
                std::max<int64_t>(int64_t{response} * (100 + s.percent) / 100, 0));
        }
    }
    return response;
}

void ShadeWhiteSheet(ScannerState& state) {
    const uint8_t model = state.profile.modelCode;
    if (!(InSet(kAlwaysShaded, model) ||
          (InSet(kShadedWhenSwitchedOn, model) && state.scan.ShadingApplied()))) {
        return;
    }
    const FlashLayout layout = FlashLayoutOf(model);
    const std::span<const uint8_t> flash = state.flash.Contents();
    // The sum is taken in 64 bits so that a large address cannot wrap past the flash's end.
    if (layout.shadingSize == 0 ||
        uint64_t{layout.shadingAddress} + layout.shadingSize > flash.size()) {
        return;
    }
    const std::span<const uint8_t> area = flash.subspan(layout.shadingAddress, layout.shadingSize);
    const int half = SelectedHalf(state);
    const size_t offset = InSet(kPixelWordLayout, model) ? 24 : 0;
    for (int face = 0; face < 2; ++face) {
        std::vector<uint8_t>* line = state.scan.AlikeLine(face);
        const ScanWindow* window = state.scan.Window(face);
        // Faces with no line or window, or with a resolution or depth the tables lack, are left as
        // read.
        if (line == nullptr || window == nullptr ||
            (window->xResolution != 300 && window->xResolution != 600) ||
            (window->bits != 24 && window->bits != 8)) {
            continue;
        }
        const bool gray = window->bits == 8;
        const size_t channels = gray ? 1 : 3;
        // Limited by the line's length too, so indexing never runs past the buffer.
        const size_t pixels = std::min<size_t>(window->Pixels(), line->size() / channels);
        for (size_t x = 0; x < pixels; ++x) {
            for (size_t c = 0; c < channels; ++c) {
                // Gray takes colour 1's response and streaks but reads shading array 0.
                const int colour = gray ? 1 : static_cast<int>(c);
                const std::optional<Value> v =
                    ShadingValue(model, area, half, face, gray ? 0 : colour, x + offset,
                                 window->xResolution, gray);
                // Pixels beyond the shading arrays keep their drawn value.
                if (!v) {
                    continue;
                }
                // Against the factory's flat value, so that it reads the sheet exactly.
                const size_t p = x + offset;
                const uint64_t planted =
                    PlantedResponse(state.responseStreaks, face, colour, p, window->xResolution);
                const uint64_t flat = ShadingResponse(face, colour, p);
                // A 10-bit value acts with an offset of 512: value 612 against a flat 512 scales
                // byte 200 to 200 * 1124 / 1024 = 219.
                const uint64_t numerator = planted * (v->bits == 10 ? v->value + 512 : v->value);
                const uint64_t denominator =
                    flat * (v->bits == 10 ? FlatShadingValue10(face, colour, p) + 512u
                                          : FlatShadingValue16(face, colour, p));
                uint8_t& byte = (*line)[x * channels + c];
                // Clamped at 255; a zero denominator is taken as 1.
                byte = static_cast<uint8_t>(
                    std::min<uint64_t>(byte * numerator / std::max<uint64_t>(denominator, 1), 255));
            }
        }
    }
}

void RebuildShading(ScannerState& state, uint8_t parameter) {
    const uint8_t model = state.profile.modelCode;
    uint8_t resolutions = kShadingAllResolutions;
    // Bit 0 of the parameter picks 600 dpi, otherwise 300.
    if (InSet(kPackedBlocks, model)) {
        resolutions = (parameter & 1) != 0 ? kShading600 : kShading300;
    } else if (InSet(kAlwaysShaded, model)) {
        resolutions = parameter & kShadingAllResolutions;
    }
    const std::vector<ResponseStreak>& streaks = state.responseStreaks;
    // The lambda holds the streaks by reference and is only called during this rebuild.
    state.flash.RebuildShadingHalf(SelectedHalf(state), resolutions,
                                   [&streaks](int face, int colour, size_t pixel, uint32_t dpi) {
                                       return PlantedResponse(streaks, face, colour, pixel, dpi);
                                   });
}

}  // namespace emu
