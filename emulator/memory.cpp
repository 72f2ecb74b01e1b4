/*
 * Holds sparse two-face scanner memory in 64 KiB pages keyed by face and page index. Locate turns
 * the CDB block address into a byte address scaled by the layout's unit and checks that the access
 * ends inside its face. Cell then applies any tied address line, and ByteAt overlays any stuck
 * bit. Read and Write share the tied-line mapping, while only reads see stuck bits.
 */
#include "emulator/memory.h"

namespace emu {
namespace {

constexpr uint32_t kPage = 0x10000;

// Face goes above bit 40, page index below, e.g. face 1, cell 0x12345 gives key (1 << 40) | 1.
uint64_t PageKey(uint64_t face, uint64_t at) {
    return face << 40 | at / kPage;
}

// The byte address of a command and whether it stays inside its face.
bool Locate(const Command& command, const MemoryLayout& layout, size_t length, uint8_t* face,
            uint64_t* at) {
    *face = command.cdb[1] & 1;
    *at = uint64_t{GetBe32(command.cdb, 2)} * layout.unit;
    // With unit 256 and CDB address 4, at is 1024; a 16-byte access needs faceBytes of at least
    // 1040.
    return *at + length <= layout.faceBytes[*face];
}

}  // namespace

uint64_t Memory::Cell(uint8_t face, uint64_t at) const {
    if (!tied_ || tied_->face != face)
        return at;
    const uint64_t mask = uint64_t{1} << tied_->bit;
    // Forces the tied bit, e.g. bit 3 tied high sends both 0x10 and 0x18 to cell 0x18.
    return tied_->value ? at | mask : at & ~mask;
}

uint8_t Memory::ByteAt(uint8_t face, uint64_t at) const {
    const uint64_t cell = Cell(face, at);
    auto it = pages_.find(PageKey(face, cell));
    uint8_t value = it == pages_.end() ? 0 : it->second[cell % kPage];
    // The stuck range is matched on the address as given, before tying.
    if (stuck_ && stuck_->face == face && at >= stuck_->byteAddress &&
        at - stuck_->byteAddress < stuck_->length) {
        const uint8_t mask = static_cast<uint8_t>(1u << stuck_->bit);
        value = stuck_->value ? value | mask : value & ~mask;
    }
    return value;
}

std::vector<uint8_t> Memory::Face(uint8_t face, uint64_t byteAddress, size_t length) const {
    std::vector<uint8_t> bytes(length, 0);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = ByteAt(face, byteAddress + i);
    return bytes;
}

Outcome Memory::Read(const Command& command, const MemoryLayout& layout) {
    const size_t n = command.MovedIn();
    uint8_t face = 0;
    uint64_t at = 0;
    if (!Locate(command, layout, n, &face, &at)) {
        return Fail(kSenseInvalidField);
    }
    // Caches the current page so a run inside one page costs one lookup; a missing page reads as
    // zeros without being created.
    const std::vector<uint8_t>* page = nullptr;
    uint64_t pageKey = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t cell = Cell(face, at + i);
        if (i == 0 || PageKey(face, cell) != pageKey) {
            pageKey = PageKey(face, cell);
            auto it = pages_.find(pageKey);
            page = it == pages_.end() ? nullptr : &it->second;
        }
        command.in[i] = page == nullptr ? 0 : (*page)[cell % kPage];
    }
    // A second pass through ByteAt lays the stuck bit over what the fast loop read.
    if (stuck_) {
        for (size_t i = 0; i < n; ++i)
            command.in[i] = ByteAt(face, at + i);
    }
    return Done(n);
}

Outcome Memory::Write(const Command& command, const MemoryLayout& layout) {
    const size_t n = command.MovedOut();
    uint8_t face = 0;
    uint64_t at = 0;
    if (!Locate(command, layout, n, &face, &at)) {
        return Fail(kSenseInvalidField);
    }
    std::vector<uint8_t>* page = nullptr;
    uint64_t pageKey = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t cell = Cell(face, at + i);
        // One page lookup per page the command touches.
        if (page == nullptr || PageKey(face, cell) != pageKey) {
            pageKey = PageKey(face, cell);
            // operator[] creates an empty page on first write; resize zero-fills it and leaves an
            // existing full page unchanged.
            page = &pages_[pageKey];
            page->resize(kPage, 0);
        }
        (*page)[cell % kPage] = command.out[i];
    }
    return Done(n);
}

}  // namespace emu
