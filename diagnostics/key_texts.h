// Texts the key and sensor monitors build from status bytes.
#pragma once

#include <cstdint>
#include <string>

// String 2043 "ON" for a set bit, 2044 "OFF" for a clear one.
std::string GetOnOffText(int on);
// The size code's name, then its bits 4 to 0 in parentheses: "A4 (01000)".
std::string GetPaperSizeText(uint8_t code);
// " " then "1 " or "0 " for bits 0 to 5; the colour models (22, 23) leave bits 2 and 5 out.
std::string GetSizeDetectorText(uint8_t bits, uint8_t modelCode);

// Where a monitor's value comes from: a bit, the size name or the bit list of one status
// byte (0 to 3 the four sensor bytes, 4 the fifth, 5 the key byte).
enum class KeySource : uint8_t { Bit, SizeName, BitList };
struct KeyValue {
    unsigned control;
    uint8_t byte;
    uint8_t bit;
    KeySource source = KeySource::Bit;
};
std::string KeyValueText(const KeyValue& value, const uint8_t bytes[6], uint8_t modelCode);
