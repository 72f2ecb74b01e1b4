// Images in memory: one block laid out as a device-independent bitmap without the file
// header (a 40-byte information header, the palette, then the rows in scan order, row 0
// the leading edge). 24-bit pixels are blue, green, red; in 1-bit images a set bit is
// black. Every row, in memory and in a BMP file, is ((bits * width + 31) / 32) * 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

inline constexpr uint32_t kInfoHeaderSize = 40;
// No image block is larger: a size from a scanner or a file beyond it is refused, which
// also keeps every row offset and block size below from wrapping.
inline constexpr uint64_t kMaxImageBlockBytes = uint64_t{1} << 30;

// The fields of the information header, little-endian at bytes 0-39.
struct BitmapInfo {
    uint32_t size = kInfoHeaderSize;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

// Bytes of one row of this width and depth, in 64 bits: no width makes it wrap.
uint64_t RowStride(uint32_t width, uint32_t bits);
// Palette bytes of the standard palette: 8, 64, 1024, or 0 for 24 bits.
uint32_t PaletteBytes(uint32_t bits);
// Pixels per metre of a resolution in dpi, and back (rounded).
int32_t DpiToPelsPerMeter(uint32_t dpi);
uint32_t PelsPerMeterToDpi(int32_t pelsPerMeter);

// Decodes and encodes the header; Decode needs 40 bytes.
BitmapInfo DecodeInfo(std::span<const uint8_t> block);
void EncodeInfo(const BitmapInfo& info, std::span<uint8_t> block);

// Bytes of a whole image block (header, palette, rows); 0 when width or height is 0 or
// above the header's signed range, or the block would exceed kMaxImageBlockBytes.
size_t ImageBlockBytes(uint32_t width, uint32_t height, uint32_t bits);
// Writes the header and the standard palette (1 bit: white, black; 4 bits: grays i * 17;
// 8 bits: grays i) at the start of the block, which must hold them.
void InitBitmapHeader(std::span<uint8_t> block, uint32_t width, uint32_t height, uint32_t dpiX,
                      uint32_t dpiY, uint32_t bits);

// An image block read through its header. Valid() when the header is sound, the rows fit
// kMaxImageBlockBytes and the block holds every one; the accessors are only meaningful then.
class ImageView {
public:
    explicit ImageView(std::span<const uint8_t> block);
    bool Valid() const { return valid_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Bits() const { return bits_; }
    uint32_t Stride() const { return stride_; }
    // Offset of row 0 in the block.
    size_t PixelOffset() const { return pixelOffset_; }
    std::span<const uint8_t> Row(uint32_t y) const {
        return block_.subspan(pixelOffset_ + size_t{y} * stride_, stride_);
    }
    // Pixel tests for 1-bit images and the channels of 8- and 24-bit ones.
    bool Black(uint32_t x, uint32_t y) const { return (Row(y)[x / 8] & (0x80 >> (x % 8))) != 0; }

private:
    std::span<const uint8_t> block_;
    bool valid_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bits_ = 0;
    uint32_t stride_ = 0;
    size_t pixelOffset_ = 0;
};

// Palette entries of a header: colours used when nonzero, else 2, 16 or 256 for 1, 4 or
// 8 bits and none for others.
uint32_t PaletteEntries(const BitmapInfo& info);

}  // namespace imaging
