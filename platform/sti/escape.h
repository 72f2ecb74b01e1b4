// The Escape requests that the scanner's still-image driver understands: their codes and
// the sizes of their request and reply layouts. The transport builds them and the
// emulated driver parses them, so both read this one definition. Multi-byte fields of
// these layouts are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sti {

inline constexpr uint32_t kEscapeCommandIn = 0x1002;   // transfer kind 1, data in
inline constexpr uint32_t kEscapeCommandOut = 0x1001;  // transfer kind 1, data out
inline constexpr uint32_t kEscapeStructured = 1;       // transfer kind 2
inline constexpr uint32_t kEscapeTransferKind = 0x1004;
inline constexpr uint32_t kEscapeDeviceMode = 5;
inline constexpr uint32_t kEscapeUsbSpeed1 = 0x1003;  // transfer kind 1
inline constexpr uint32_t kEscapeUsbSpeed2 = 4;       // transfer kind 2

inline constexpr size_t kFlatRequestHeader = 24;  // WOW64 flat request before its data
inline constexpr size_t kFlatReplyHeader = 68;    // WOW64 flat reply before its data
inline constexpr size_t kStructuredCdb = 10;      // CDB bytes of a structured request

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace sti
