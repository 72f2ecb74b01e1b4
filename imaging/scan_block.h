// The image blocks of a scan and the rules of their size: the store that a reader keeps
// from scan to scan, how large the block of an announced size is, which announced sizes
// can be held at all, and how many lines one transfer block carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace imaging {

// Storage of the image blocks: growing one leaves its new bytes as they are, and clearing
// it keeps its storage, so a block reused from scan to scan costs neither zero-filling nor
// fresh pages, nor a pass over its bytes. The reads define every byte themselves.
class ImageBlock {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return storage_.get(); }
    const uint8_t* data() const { return storage_.get(); }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    // `bytes` long, the bytes below both lengths kept; throws std::bad_alloc.
    void resize(size_t bytes);
    // A copy of `bytes`; throws std::bad_alloc.
    void assign(std::span<const uint8_t> bytes);
    void clear() { size_ = 0; }
    // Gives the storage back.
    void release();

private:
    std::unique_ptr<uint8_t[]> storage_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// A scan's image block holds the rows of the size the scanner announces and this many more.
inline constexpr uint32_t kScanSpareRows = 80;

// Bytes of the image block of an announced size: header, palette and the announced lines
// plus kScanSpareRows rows. 0 when no block can hold the size (no pixels or no lines, or a
// block past kMaxImageBlockBytes); this is the one rule of which announced sizes a scan
// reads, and a size it passes has its bytes per line in 32 bits.
size_t ScanBlockBytes(uint32_t pixels, uint32_t lines, uint32_t bits);

// Makes the block `bytes` long in the storage of the last one, its bytes left for the read
// to write; false when it cannot be had (0 bytes, past the limit, no memory: the storage
// is then given back).
bool AllocateBlock(ImageBlock& block, size_t bytes);
// Zeroes a block from `offset` to its end: the rows a read did not deliver.
void ClearFrom(ImageBlock& block, size_t offset);
// Turns the image of a block upside down, row i swapped in place with row height - 1 - i.
// A block holding no sound image is left alone.
void FlipRows(ImageBlock& block);

// Image data travel in blocks of 64 KiB, 256 KiB on the models with large blocks.
inline constexpr uint32_t kTransferBlockBytes = 65536;
inline constexpr uint32_t kLargeTransferBlockBytes = 262144;
// Units (lines, or line pairs) of `unitBytes` in one transfer block: on the models with
// large blocks as many as fit, on the others the largest even count that fits; 0 when not
// one fits.
uint32_t TransferBlockUnits(uint32_t unitBytes, bool large);

}  // namespace imaging
