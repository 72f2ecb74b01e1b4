// Big-endian fields of CDBs and data blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace emu {

// Reads b[at] as the high byte and b[at + 1] as the low one, so bytes 0x01 0x2C give 300; the
// caller keeps at + 1 inside b, since span indexing is not checked.
inline uint32_t GetBe16(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 8 | b[at + 1];
}
inline uint32_t GetBe24(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 16 | uint32_t{b[at + 1]} << 8 | b[at + 2];
}
inline uint32_t GetBe32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Writes the low 16 bits of v, high byte first; higher bits are dropped, so 0x12345 stores 0x23
// 0x45.
inline void PutBe16(std::span<uint8_t> b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
inline void PutBe24(std::span<uint8_t> b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 16);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v);
}
// Byte at holds bits 24-31 of v and byte at + 3 bits 0-7; all four offsets must lie inside b.
inline void PutBe32(std::span<uint8_t> b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

}  // namespace emu
