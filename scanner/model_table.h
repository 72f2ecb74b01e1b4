// The model table: product-id prefix to one-byte model code, and the compatible-mode
// names the scanner can pose as. Every model difference is a switch on the model code.
#pragma once

#include <cstdint>
#include <span>

struct TargetTableEntry {
    char prefix[21];  // NUL-terminated; an empty prefix ends the table
    uint8_t modelCode;
};

// Rows in lookup order, ended by a row with an empty prefix.
extern const TargetTableEntry Target_Table[];
std::span<const TargetTableEntry> TargetTableRows();  // without the end row

// Model code of the first row whose prefix equals the start of the product id (up to 16
// characters, not necessarily terminated), 0 when none matches.
uint8_t FindTargetModelCode(const char* productId, size_t length = 16);

struct CompatibleModeEntry {
    uint8_t code;
    uint32_t stringId;
};
// Ended by the row {0, 0}.
extern const CompatibleModeEntry CompatibleModeTable[];

// Model-code groups that many Parts switch on.
inline bool InRange(uint8_t code, uint8_t first, uint8_t last) {
    return code >= first && code <= last;
}
// Board-version family B: 13, 17-24, 28, 29 (second gate-array numbers, 28-byte firmware
// block, qualified sensor lines).
inline bool IsFamilyB(uint8_t code) {
    return code == 13 || InRange(code, 17, 24) || code == 28 || code == 29;
}
// Board-version family A: 12, 14, 15, 16, 25, 26, 27, 32.
inline bool IsFamilyA(uint8_t code) {
    return code == 12 || InRange(code, 14, 16) || InRange(code, 25, 27) || code == 32;
}
