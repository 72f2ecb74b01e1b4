// BMP files of images: the 14-byte file header ("BM", file size, two reserved zeros, the
// offset of the pixels; little-endian) followed by the image block. Reading checks what
// the file says before it sizes anything: an information header of 40 bytes, one plane,
// 1, 4, 8 or 24 bits, no compression, a bounded width and height and every row inside the
// file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging {

// The largest width and height a file may give.
inline constexpr uint32_t kMaxBitmapSide = 65535;

// Writes the file header and the image (header, palette, rows) through the atomic writer,
// so that an interrupted or failed save leaves the old file whole. False when the block is
// no sound image or the file cannot be written, the reason then in `error` when given.
bool WriteBitmapFile(const std::string& path, std::span<const uint8_t> image,
                     std::string* error = nullptr);
// The image block of a file's bytes and its resolution (72 dpi when the file gives none);
// false, outputs unchanged, when the bytes are no sound BMP file.
bool ParseBitmap(std::span<const uint8_t> file, std::vector<uint8_t>* image, uint32_t* xDpi,
                 uint32_t* yDpi);
bool ReadBitmapFile(const std::string& path, std::vector<uint8_t>* image, uint32_t* xDpi,
                    uint32_t* yDpi);

}  // namespace imaging
