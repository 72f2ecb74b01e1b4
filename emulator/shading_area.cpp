#include "emulator/shading_area.h"

#include <algorithm>

#include "emulator/bytes.h"
#include "emulator/models.h"

namespace emu {

namespace {

// The values of one block, taken from the response at the block's resolution.
struct Values {
    const ShadingResponseOf& response;
    uint32_t dpi;
    uint16_t Ten(int face, int colour, size_t pixel) const {
        return ShadingValue10(response(face, colour, pixel, dpi));
    }
    uint16_t Sixteen(int face, int colour, size_t pixel) const {
        return ShadingValue16(response(face, colour, pixel, dpi));
    }
};

void PutLe16(std::span<uint8_t> b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(std::span<uint8_t> b, size_t at, uint32_t v) {
    PutLe16(b, at, v);
    PutLe16(b, at + 2, v >> 16);
}

// Values the scanner keeps beside the shading words (byte arrays, extra areas).
uint8_t SideByte(size_t i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

// Model codes 37 to 39: one pixel of a triple per little-endian word.
void PixelWordHalf(std::span<uint8_t> half, const Values& values) {
    auto word = [&](int face, size_t pixel) {
        uint32_t w = 0;
        for (int c = 0; c < 3; ++c) {
            w |= uint32_t{values.Ten(face, c, pixel)} << (10 * c);
        }
        return w;
    };
    // Front triple 1: pixels 0-4095 at 0x8000, 4096-6143 at 0x4000; triple 2 (the same
    // values) pixels 0-2047 at 0x6000, 2048-6143 at 0x0000.
    for (size_t i = 0; i < 6144; ++i) {
        PutLe32(half, i < 4096 ? 0x8000 + 4 * i : 0x4000 + 4 * (i - 4096), word(0, i));
        PutLe32(half, i < 2048 ? 0x6000 + 4 * i : 4 * (i - 2048), word(0, i));
        PutLe32(half, 0x10000 + 4 * i, word(1, i));
        PutLe32(half, 0x16000 + 4 * i, word(1, i));
    }
    for (size_t i = 0; i < 0x4000; ++i) {
        half[0xC000 + i] = SideByte(i);
        half[0x1C000 + i] = SideByte(i + 1);
    }
}

// Every other code of the default family: 24 segments of 312 pixels in position records,
// big-endian words, three values of 1023 stored as FF FF FF FF.
void SegmentQuarter(std::span<uint8_t> quarter, int face, const Values& values) {
    std::fill(quarter.begin(), quarter.end(), 0xFF);
    for (size_t region = 0; region < 6; ++region) {
        const int colour = static_cast<int>(region % 3);
        for (size_t p = 0; p < 312; ++p) {
            for (size_t k = 0; k < 8; ++k) {
                uint32_t w = 0;
                for (size_t f = 0; f < 3; ++f) {
                    const size_t j = 3 * k + f;
                    const size_t pixel = ((j % 4) * 6 + j / 4) * 312 + p;
                    w |= uint32_t{values.Ten(face, colour, pixel)} << (10 * f);
                }
                PutBe32(quarter, region * 0x2800 + 32 * p + 4 * k, w == 0x3FFFFFFF ? ~0u : w);
            }
        }
    }
    for (size_t i = 0; i < 4096; ++i) {
        quarter[0xF000 + i] = SideByte(i + static_cast<size_t>(face));
    }
}

// Model codes 40 and 41: per block front arrays at 0x0000 + 0x1C00 a, back arrays at
// 0x7000 + 0x1C00 a, three values a word with a stride of a third of the line; parameter
// areas at 0xF400 and 0xF600.
void Block7542(std::span<uint8_t> block, size_t n, bool partner, const Values& values) {
    const size_t m = n / 3;
    for (int face = 0; face < 2; ++face) {
        for (size_t a = 0; a < 4; ++a) {
            const int colour = a == 3 ? 0 : static_cast<int>(a);
            const size_t at = (face ? 0x7000 : 0) + a * 0x1C00;
            for (size_t j = 0; j < m; ++j) {
                PutLe32(block, at + 4 * j,
                        uint32_t{values.Ten(face, colour, j)} |
                            uint32_t{values.Ten(face, colour, j + m)} << 10 |
                            uint32_t{values.Ten(face, colour, j + 2 * m)} << 20);
            }
        }
        const size_t params = face ? 0xF600 : 0xF400;
        for (size_t i = 0; i < 512; ++i) {
            block[params + i] = SideByte(i);
        }
        PutBe16(block, params, partner ? kPartnerShadingVersion : kFactoryShadingVersion);
        if (partner) {
            for (size_t c = 0; c < 3; ++c) {
                PutBe16(block, params + 74 + 2 * c, kPartnerShadingGain);
            }
        }
    }
}

// Model codes 42 and 43: 16-bit little-endian values, a 256-byte extra area per block.
void Block7572(std::span<uint8_t> block, int kind, int face, const Values& values) {
    static constexpr size_t kArrays[3][4] = {
        {0x0000, 0x2980, 0x5300, 0x7C80}, {0x0000, 0x14C0, 0x2980, 0x3E40}, {0x0000, 0, 0, 0x2980}};
    static constexpr size_t kExtra[3] = {0xA600, 0x5300, 0x5300};
    const size_t n = kind == 1 ? 2592 : 5184;
    for (size_t a = 0; a < 4; ++a) {
        if (kind == 2 && (a == 1 || a == 2)) {
            continue;
        }
        const int colour = kind == 2 || a == 3 ? 1 : static_cast<int>(a);
        for (size_t i = 0; i < n; ++i) {
            PutLe16(block, kArrays[kind][a] + 2 * i, values.Sixteen(face, colour, i));
        }
    }
    for (size_t i = 0; i < 256; ++i) {
        block[kExtra[kind] + i] = SideByte(i + static_cast<size_t>(kind));
    }
}

}  // namespace

uint32_t ShadingResponse(int face, int colour, size_t pixel) {
    // A smooth rise across the line with a ripple, different per face and colour.
    const uint32_t x = static_cast<uint32_t>(pixel);
    return 800 +
           (x * 7 + static_cast<uint32_t>(face) * 31 + static_cast<uint32_t>(colour) * 17) % 200;
}

uint32_t DustyResponse(int face, int colour, size_t pixel, std::span<const ShadingDust> dust) {
    int64_t response = ShadingResponse(face, colour, pixel);
    for (const ShadingDust& d : dust) {
        if (d.face == face && d.colour == colour && d.pixel == pixel) {
            response = response * (100 + d.percent) / 100;
        }
    }
    return static_cast<uint32_t>(std::max<int64_t>(response, 1));
}

uint16_t ShadingValue10(uint32_t response) {
    // Above the level the value would be negative: the smallest value, 0.
    const uint32_t scaled = kShadedLevel * 1024 / std::max(response, 1u);
    return static_cast<uint16_t>(std::min<uint32_t>(scaled < 512 ? 0 : scaled - 512, 1023));
}

uint16_t ShadingValue16(uint32_t response) {
    return static_cast<uint16_t>(
        std::min<uint32_t>(kShadedLevel * 4096 / std::max(response, 1u), 65535));
}

uint16_t FlatShadingValue10(int face, int colour, size_t pixel) {
    return ShadingValue10(ShadingResponse(face, colour, pixel));
}

uint16_t FlatShadingValue16(int face, int colour, size_t pixel) {
    return ShadingValue16(ShadingResponse(face, colour, pixel));
}

void BuildFactoryShading(uint8_t modelCode, std::string_view product, std::span<uint8_t> area,
                         std::span<const ShadingDust> dust) {
    // Dust lies at the same pixel index of every block, either resolution.
    BuildShadingHalf(modelCode, product, area, 0, kShadingAllResolutions,
                     [dust](int face, int colour, size_t pixel, uint32_t) {
                         return DustyResponse(face, colour, pixel, dust);
                     });
}

void BuildShadingHalf(uint8_t modelCode, std::string_view product, std::span<uint8_t> area,
                      int half, uint8_t resolutions, const ShadingResponseOf& response) {
    const Values at300{response, 300};
    const Values at600{response, 600};
    const size_t halfIndex = half ? 1 : 0;
    if (InSet(Codes({42, 43}), modelCode)) {
        if (area.size() < 0xC0000) {
            return;
        }
        // Blocks 0-5 of a half: 600 dpi colour front, back; 300 dpi colour front, back; gray.
        static constexpr int kKinds[6] = {0, 0, 1, 1, 2, 2};
        static constexpr uint8_t kResolutionOfKind[3] = {kShading600, kShading300, kShading600Gray};
        for (size_t b = 0; b < 6; ++b) {
            if ((resolutions & kResolutionOfKind[kKinds[b]]) != 0) {
                Block7572(area.subspan((halfIndex * 6 + b) * 0x10000, 0x10000), kKinds[b],
                          static_cast<int>(b % 2), kKinds[b] == 1 ? at300 : at600);
            }
        }
        return;
    }
    if (area.size() < 0x40000) {
        return;
    }
    if (InSet(Codes({40, 41}), modelCode)) {
        const bool partner =
            product.starts_with("Lumifold 2992") || product.starts_with("Lumifold 2945");
        if ((resolutions & kShading300) != 0) {
            Block7542(area.subspan(halfIndex * 0x20000, 0x10000), 2592, partner, at300);
        }
        if ((resolutions & kShading600) != 0) {
            Block7542(area.subspan(halfIndex * 0x20000 + 0x10000, 0x10000), 5184, partner, at600);
        }
        return;
    }
    const std::span<uint8_t> target = area.subspan(halfIndex * 0x20000, 0x20000);
    if (InSet(Range(37, 39), modelCode)) {
        PixelWordHalf(target, at600);
        return;
    }
    SegmentQuarter(target.subspan(0, 0x10000), 0, at600);
    SegmentQuarter(target.subspan(0x10000, 0x10000), 1, at600);
}

}  // namespace emu
