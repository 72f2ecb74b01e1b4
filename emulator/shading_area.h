// The factory shading the emulated scanner ships with: a per-pixel response per face and
// colour, and the factory half of the shading area holding, in the model family's own
// layout, the values that make every column read flat under the scanner's rule (level =
// response x (v + 512) / 1024 for 10-bit values, response x v / 4096 for 16-bit ones).
// Dust on the sensor when the factory shading was taken changes the response at its
// pixels, and so their values. The user half stays erased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace emu {

// The level every column reads after shading.
inline constexpr uint32_t kShadedLevel = 700;

// Response of pixel `pixel` of a face (0 front, 1 back) and colour (0-2; gray: 1).
uint32_t ShadingResponse(int face, int colour, size_t pixel);
// The value that makes a pixel of this response read kShadedLevel: 10 or 16 bits.
uint16_t ShadingValue10(uint32_t response);
uint16_t ShadingValue16(uint32_t response);
// The value that makes that pixel read kShadedLevel: 10 or 16 bits.
uint16_t FlatShadingValue10(int face, int colour, size_t pixel);
uint16_t FlatShadingValue16(int face, int colour, size_t pixel);

// Version word of the factory parameter areas of model codes 40 and 41 (partner products
// carry a record of version 6 with the gains 1000 at byte offsets 74, 76 and 78).
inline constexpr uint16_t kFactoryShadingVersion = 5;
inline constexpr uint16_t kPartnerShadingVersion = 6;
inline constexpr uint16_t kPartnerShadingGain = 1000;

// Dust at one pixel of a face (0 front, 1 back) and colour (0-2; the gray blocks of 42
// and 43 take colour 1): the response changed by `percent` (-40: 40 per cent darker), at
// that pixel index of every block, either resolution.
struct ShadingDust {
    int face = 0;
    int colour = 0;
    size_t pixel = 0;
    int percent = 0;
};

// The response of a pixel with the dust that lies on it.
uint32_t DustyResponse(int face, int colour, size_t pixel, std::span<const ShadingDust> dust);

// Fills the factory half of `area` (the whole shading area of the model) and leaves the
// rest as it is.
void BuildFactoryShading(uint8_t modelCode, std::string_view product, std::span<uint8_t> area,
                         std::span<const ShadingDust> dust = {});

// The response a shading is taken from: pixel `pixel` of a face and colour, counted at the
// block's resolution (300 or 600 dpi).
using ShadingResponseOf = std::function<uint32_t(int face, int colour, size_t pixel, uint32_t dpi)>;

// The blocks of a half by resolution: 40 and 41 keep 300 and 600 dpi colour, 42 and 43 also
// 600 dpi gray; the other codes keep one set of values for every resolution, built at 600.
inline constexpr uint8_t kShading300 = 0x01;
inline constexpr uint8_t kShading600 = 0x02;
inline constexpr uint8_t kShading600Gray = 0x04;
inline constexpr uint8_t kShadingAllResolutions = 0x07;

// Fills half `half` (0 factory, 1 user) of `area` with the values that make every column of
// `response` read flat, in the blocks of the chosen resolutions, with the side bytes the
// scanner keeps beside them; the rest of the area stays as it is.
void BuildShadingHalf(uint8_t modelCode, std::string_view product, std::span<uint8_t> area,
                      int half, uint8_t resolutions, const ShadingResponseOf& response);

}  // namespace emu
