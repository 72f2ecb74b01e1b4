/*
 * Sizes, allocates and reshapes the image blocks of a scan. ImageBlock reallocates only when asked
 * for more than its capacity, so a reused block keeps its storage; AllocateBlock adds the size
 * limit to that growth and gives the storage back when memory runs out. ScanBlockBytes adds the
 * spare rows before the block size rule, and FlipRows swaps rows in place through an ImageView of
 * the block.
 */
#include "imaging/scan_block.h"

#include <algorithm>
#include <new>

#include "imaging/image.h"

namespace imaging {

// A block within the limit has rows of fewer than 2^32 bytes, so a size it holds has its
// bytes per line in 32 bits.
static_assert(kMaxImageBlockBytes < uint64_t{1} << 32);

void ImageBlock::resize(size_t bytes) {
    // Shrinking, or growing within the capacity, only moves size_.
    if (bytes > capacity_) {
        // Default-initialised: the new bytes are left as they are.
        std::unique_ptr<uint8_t[]> grown(new uint8_t[bytes]);
        // Since bytes exceeds capacity_, which is at least size_, all size_ old bytes are kept.
        std::copy_n(storage_.get(), size_, grown.get());
        storage_ = std::move(grown);
        capacity_ = bytes;
    }
    size_ = bytes;
}

void ImageBlock::assign(std::span<const uint8_t> bytes) {
    clear();
    resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), begin());
}

void ImageBlock::release() {
    storage_.reset();
    size_ = capacity_ = 0;
}

size_t ScanBlockBytes(uint32_t pixels, uint32_t lines, uint32_t bits) {
    // Keeps lines + kScanSpareRows from wrapping past 32 bits.
    if (lines == 0 || lines > UINT32_MAX - kScanSpareRows) {
        return 0;
    }
    return ImageBlockBytes(pixels, lines + kScanSpareRows, bits);
}

bool AllocateBlock(ImageBlock& block, size_t bytes) {
    if (bytes == 0 || bytes > kMaxImageBlockBytes) {
        return false;
    }
    try {
        block.resize(bytes);
    } catch (const std::bad_alloc&) {
        block.release();
        return false;
    }
    return true;
}

void ClearFrom(ImageBlock& block, size_t offset) {
    if (offset < block.size()) {
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(offset), block.end(), 0);
    }
}

void FlipRows(ImageBlock& block) {
    const ImageView image(block);
    if (!image.Valid()) {
        return;
    }
    uint8_t* rows = block.data() + image.PixelOffset();
    const uint32_t stride = image.Stride();
    for (uint32_t i = 0; i < image.Height() / 2; ++i) {
        uint8_t* a = rows + size_t{i} * stride;
        uint8_t* b = rows + size_t{image.Height() - 1 - i} * stride;
        std::swap_ranges(a, a + stride, b);
    }
}

uint32_t TransferBlockUnits(uint32_t unitBytes, bool large) {
    if (unitBytes == 0) {
        return 0;
    }
    // For 3000-byte units: 65536 / 3000 = 21, rounded down to the even 20.
    return large ? kLargeTransferBlockBytes / unitBytes : kTransferBlockBytes / unitBytes / 2 * 2;
}

}  // namespace imaging
