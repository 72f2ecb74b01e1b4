/*
 * Reads and writes the in-memory bitmap block: little-endian field helpers, header encoding and
 * decoding, row and palette sizes, dpi conversion, and a size check. ImageBlockBytes and ImageView
 * both go through that size check. ImageBlockBytes and InitBitmapHeader build a new block, while
 * ImageView checks an existing block against its own header before it exposes rows.
 */
#include "imaging/image.h"

namespace imaging {

namespace {

// Byte `at` is the lowest; the caller must hold four bytes from `at`, which the 40 bytes
// DecodeInfo needs cover for every field.
uint32_t GetLe32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}
uint16_t GetLe16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void PutLe32(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
void PutLe16(std::span<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Whether `height` rows of this width and depth after `head` bytes fit the block limit and
// the header's signed fields; tested by division, so nothing is multiplied out first.
bool RowsFit(uint32_t width, uint32_t height, uint32_t bits, uint64_t head) {
    // Largest value the header's signed width and height fields can hold.
    constexpr uint32_t kSignedMax = 0x7FFFFFFF;
    // A head above the limit is refused first, so the subtraction below cannot wrap.
    if (width == 0 || height == 0 || width > kSignedMax || height > kSignedMax ||
        head > kMaxImageBlockBytes) {
        return false;
    }
    // Compares the stride with the room left per row instead of multiplying height by stride, so
    // even a height of 0x7FFFFFFF cannot overflow.
    return RowStride(width, bits) <= (kMaxImageBlockBytes - head) / height;
}

}  // namespace

uint64_t RowStride(uint32_t width, uint32_t bits) {
    // Rounds the bits of a row up to whole 32-bit words: width 1000 at 1 bit gives (1000 + 31) /
    // 32 = 32 words, 128 bytes; width 5 at 24 bits gives 151 / 32 = 4 words, 16 bytes.
    return (uint64_t{bits} * width + 31) / 32 * 4;
}

// Four bytes per entry, for 2, 16 or 256 entries.
uint32_t PaletteBytes(uint32_t bits) {
    switch (bits) {
        case 1:
            return 8;
        case 4:
            return 64;
        case 8:
            return 1024;
        default:
            return 0;
    }
}

int32_t DpiToPelsPerMeter(uint32_t dpi) {
    // Truncates: 300 dpi gives 3000000 / 254 = 11811.
    return static_cast<int32_t>(uint64_t{dpi} * 10000 / 254);
}

uint32_t PelsPerMeterToDpi(int32_t pelsPerMeter) {
    // Adds half the divisor to round, so the truncation above loses no dot: 11811 gives (2999994 +
    // 5000) / 10000 = 300.
    return static_cast<uint32_t>((int64_t{pelsPerMeter} * 254 + 5000) / 10000);
}

BitmapInfo DecodeInfo(std::span<const uint8_t> b) {
    BitmapInfo info;
    info.size = GetLe32(b, 0);
    info.width = static_cast<int32_t>(GetLe32(b, 4));
    info.height = static_cast<int32_t>(GetLe32(b, 8));
    info.planes = GetLe16(b, 12);
    info.bitCount = GetLe16(b, 14);
    info.compression = GetLe32(b, 16);
    info.imageSize = GetLe32(b, 20);
    info.xPelsPerMeter = static_cast<int32_t>(GetLe32(b, 24));
    info.yPelsPerMeter = static_cast<int32_t>(GetLe32(b, 28));
    info.colorsUsed = GetLe32(b, 32);
    info.colorsImportant = GetLe32(b, 36);
    return info;
}

void EncodeInfo(const BitmapInfo& info, std::span<uint8_t> b) {
    PutLe32(b, 0, info.size);
    PutLe32(b, 4, static_cast<uint32_t>(info.width));
    PutLe32(b, 8, static_cast<uint32_t>(info.height));
    PutLe16(b, 12, info.planes);
    PutLe16(b, 14, info.bitCount);
    PutLe32(b, 16, info.compression);
    PutLe32(b, 20, info.imageSize);
    PutLe32(b, 24, static_cast<uint32_t>(info.xPelsPerMeter));
    PutLe32(b, 28, static_cast<uint32_t>(info.yPelsPerMeter));
    PutLe32(b, 32, info.colorsUsed);
    PutLe32(b, 36, info.colorsImportant);
}

size_t ImageBlockBytes(uint32_t width, uint32_t height, uint32_t bits) {
    const uint64_t head = kInfoHeaderSize + PaletteBytes(bits);
    if (!RowsFit(width, height, bits, head)) {
        return 0;
    }
    // RowsFit passed, so the product stays below kMaxImageBlockBytes and fits size_t.
    return static_cast<size_t>(head + height * RowStride(width, bits));
}

void InitBitmapHeader(std::span<uint8_t> block, uint32_t width, uint32_t height, uint32_t dpiX,
                      uint32_t dpiY, uint32_t bits) {
    // Fields not set keep the BitmapInfo defaults: size 40, one plane, no compression, image size
    // 0 and no colour counts, so PaletteEntries falls back to the standard count.
    BitmapInfo info;
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.bitCount = static_cast<uint16_t>(bits);
    info.xPelsPerMeter = DpiToPelsPerMeter(dpiX);
    info.yPelsPerMeter = DpiToPelsPerMeter(dpiY);
    EncodeInfo(info, block);
    const uint32_t entries = PaletteBytes(bits) / 4;
    for (uint32_t i = 0; i < entries; ++i) {
        // 1 bit: index 0 white, index 1 black; else evenly spaced grays.
        const uint8_t level = bits == 1   ? static_cast<uint8_t>(i == 0 ? 255 : 0)
                              : bits == 4 ? static_cast<uint8_t>(i * 17)
                                          : static_cast<uint8_t>(i);
        // Entries follow the 40-byte header as blue, green, red and a zero byte; i * 17 spans 0 to
        // 255 over the 16 entries of 4 bits.
        uint8_t* entry = block.data() + kInfoHeaderSize + 4 * i;
        entry[0] = entry[1] = entry[2] = level;
        entry[3] = 0;
    }
}

uint32_t PaletteEntries(const BitmapInfo& info) {
    // A header's own count wins, so a header with a shorter palette puts row 0 earlier in the
    // block.
    if (info.colorsUsed != 0) {
        return info.colorsUsed;
    }
    return info.bitCount == 1 ? 2 : info.bitCount == 4 ? 16 : info.bitCount == 8 ? 256 : 0;
}

ImageView::ImageView(std::span<const uint8_t> block) : block_(block) {
    if (block.size() < kInfoHeaderSize) {
        return;
    }
    const BitmapInfo info = DecodeInfo(block);
    // Any failed check leaves valid_ false and every accessor at zero.
    if (info.size != kInfoHeaderSize || info.width <= 0 || info.height <= 0 ||
        (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24) ||
        PaletteEntries(info) > 256) {
        return;
    }
    const uint32_t width = static_cast<uint32_t>(info.width);
    const uint32_t height = static_cast<uint32_t>(info.height);
    // The palette size comes from the header rather than the depth, so the pixel offset follows
    // colorsUsed.
    const size_t pixelOffset = kInfoHeaderSize + size_t{PaletteEntries(info)} * 4;
    if (!RowsFit(width, height, info.bitCount, pixelOffset)) {
        return;
    }
    // These fields are set before the block length is checked, so Width() and the others report
    // the header even when Valid() is false.
    width_ = width;
    height_ = height;
    bits_ = info.bitCount;
    stride_ = static_cast<uint32_t>(RowStride(width_, bits_));
    pixelOffset_ = pixelOffset;
    // Computed in 64 bits; RowsFit already bounds the sum.
    valid_ = pixelOffset_ + uint64_t{height_} * stride_ <= block.size();
}

}  // namespace imaging
