/*
 * Saves and loads BMP files around the in-memory image block that ImageView reads (information
 * header, palette, rows). Writing puts a 14-byte file header in front of the block, with its size
 * and pixel-offset fields taken from the view, and hands the whole buffer to the atomic file
 * replacer. Reading loads the file in pieces. ParseBitmap then checks the information header
 * before ImageView bounds the rows, and copies out only the header, palette and rows.
 */
#include "imaging/bitmap.h"

#include <algorithm>
#include <fstream>

#include "imaging/image.h"
#include "platform/os/file_util.h"

namespace imaging {

namespace {

// The image block starts at this offset in the file, so every offset inside the block moves up by
// this many bytes in the file.
constexpr uint32_t kFileHeaderSize = 14;

// Stores v with its lowest byte first, whatever the host byte order: 0x00012345 becomes 45 23 01
// 00.
void PutLe32(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

bool WriteBitmapFile(const std::string& path, std::span<const uint8_t> image, std::string* error) {
    const ImageView view(image);
    if (!view.Valid()) {
        if (error) {
            *error = path + ": the image is not valid";
        }
        return false;
    }
    // The block length is the pixel offset inside the block plus height × stride: a pixel offset
    // of 48 and 100 rows of 52 bytes give 5248. Bytes of the span past that length are not
    // written.
    const size_t imageBytes = view.PixelOffset() + size_t{view.Height()} * view.Stride();
    // The buffer starts zero-filled, so the two reserved fields at bytes 6 to 9 stay zero without
    // being set.
    std::string bytes(kFileHeaderSize + imageBytes, '\0');
    uint8_t* header = reinterpret_cast<uint8_t*>(bytes.data());
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, static_cast<uint32_t>(kFileHeaderSize + imageBytes));
    // The pixel offset in the file is the offset inside the block plus the 14 header bytes.
    PutLe32(header + 10, static_cast<uint32_t>(kFileHeaderSize + view.PixelOffset()));
    std::copy_n(image.data(), imageBytes, header + kFileHeaderSize);
    return os::ReplaceFileAtomically(path, bytes, error);
}

bool ParseBitmap(std::span<const uint8_t> file, std::vector<uint8_t>* image, uint32_t* xDpi,
                 uint32_t* yDpi) {
    // The whole information header must be present before DecodeInfo reads its fields.
    if (file.size() < kFileHeaderSize + kInfoHeaderSize) {
        return false;
    }
    const std::span<const uint8_t> block = file.subspan(kFileHeaderSize);
    const BitmapInfo info = DecodeInfo(block);
    const bool bitsValid =
        info.bitCount == 1 || info.bitCount == 4 || info.bitCount == 8 || info.bitCount == 24;
    if (info.size != kInfoHeaderSize || info.planes != 1 || !bitsValid || info.compression != 0 ||
        info.width <= 0 || info.height <= 0 || static_cast<uint32_t>(info.width) > kMaxBitmapSide ||
        static_cast<uint32_t>(info.height) > kMaxBitmapSide) {
        return false;
    }
    // The palette may have at most 2^bits entries for 1, 4 or 8 bits (2, 16 or 256), and at most
    // 256 for 24 bits.
    const uint32_t maxEntries = info.bitCount == 24 ? 256 : 1u << info.bitCount;
    if (PaletteEntries(info) > maxEntries) {
        return false;
    }
    const ImageView view(block);
    if (!view.Valid()) {
        return false;  // rows beyond the end of the file
    }
    const size_t bytes = view.PixelOffset() + size_t{view.Height()} * view.Stride();
    image->assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(bytes));
    // A zero or negative resolution in the header counts as none given, so both axes report 72
    // dpi.
    if (info.xPelsPerMeter <= 0 || info.yPelsPerMeter <= 0) {
        *xDpi = 72;
        *yDpi = 72;
    } else {
        *xDpi = PelsPerMeterToDpi(info.xPelsPerMeter);
        *yDpi = PelsPerMeterToDpi(info.yPelsPerMeter);
    }
    return true;
}

bool ReadBitmapFile(const std::string& path, std::vector<uint8_t>* image, uint32_t* xDpi,
                    uint32_t* yDpi) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Read in pieces: a file's length may change while it is read.
    std::vector<uint8_t> bytes;
    constexpr size_t kPiece = size_t{1} << 20;
    // Starting got at a full piece makes the loop run at least once. Each pass grows the buffer by
    // a piece, then trims it to what actually arrived. The first short read ends the loop, so
    // bytes holds exactly what was read. An empty file gives no bytes, and ParseBitmap rejects it.
    for (size_t got = kPiece; got == kPiece;) {
        const size_t at = bytes.size();
        bytes.resize(at + kPiece);
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(kPiece));
        got = static_cast<size_t>(in.gcount());
        bytes.resize(at + got);
    }
    return ParseBitmap(bytes, image, xDpi, yDpi);
}

}  // namespace imaging
