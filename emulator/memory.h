// Scanner memory (0xE2 read, 0xE3 write): two faces (front and back board, by the flag in
// CDB byte 1), each as large as the unit configuration says, kept in pages that come to be
// when first written. Some models address bytes, the others 256-byte blocks; an access
// beyond its face is refused. A stuck bit or a tied address line can be set for tests of the
// memory checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "emulator/command.h"

namespace emu {

struct MemoryLayout {
    uint32_t unit = 1;               // bytes per address step
    uint64_t faceBytes[2] = {0, 0};  // front, back
};

// A bit that reads as `value` whatever was written, in each byte of a range.
struct StuckBit {
    uint8_t face = 0;
    uint64_t byteAddress = 0;
    uint64_t length = 1;
    uint8_t bit = 0;
    bool value = false;
};

// An address line that always carries `value` on one face: the bytes whose addresses differ
// only in that bit share one cell, so the later write wins for both.
struct TiedAddressLine {
    uint8_t face = 0;
    uint8_t bit = 0;  // of the byte address
    bool value = false;
};

class Memory {
public:
    // Front-board memory from a byte address; unwritten bytes read 0.
    std::vector<uint8_t> At(uint32_t address, size_t length) const {
        return Face(0, address, length);
    }
    std::vector<uint8_t> Face(uint8_t face, uint64_t byteAddress, size_t length) const;
    void SetStuckBit(std::optional<StuckBit> stuck) { stuck_ = stuck; }
    void SetTiedAddressLine(std::optional<TiedAddressLine> tied) { tied_ = tied; }

    Outcome Read(const Command& command, const MemoryLayout& layout);
    Outcome Write(const Command& command, const MemoryLayout& layout);

private:
    uint8_t ByteAt(uint8_t face, uint64_t at) const;
    // The cell a byte address reaches.
    uint64_t Cell(uint8_t face, uint64_t at) const;

    std::map<uint64_t, std::vector<uint8_t>> pages_;  // face << 40 | page
    std::optional<StuckBit> stuck_;
    std::optional<TiedAddressLine> tied_;
};

}  // namespace emu
