// Big-endian fields of CDBs and data blocks.
#pragma once

#include <cstdint>

namespace scsi {

// Each getter puts the first byte highest in a uint32_t, so b must hold at least 2, 3 or 4 bytes.
// Example: bytes 01 02 give 0x0102, which is 258.
inline uint32_t GetBe16(const uint8_t* b) {
    return uint32_t{b[0]} << 8 | b[1];
}
inline uint32_t GetBe24(const uint8_t* b) {
    return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
}
inline uint32_t GetBe32(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
// Each putter writes the low 16, 24 or 32 bits of v, most significant first, and drops the higher
// bits. Example: PutBe24 of 0x01234567 writes 23 45 67.
inline void PutBe16(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}
inline void PutBe24(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v >> 16);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

}  // namespace scsi
