// The model table: product-id prefix to one-byte model code, and the compatible-mode
// names the scanner can pose as. Every model difference is asked of the model sets
// (scanner/model_sets.h).
#pragma once

#include <cstdint>
#include <span>

#include "scanner/model_sets.h"

struct TargetTableEntry {
    const char* prefix;  // an empty prefix ends the table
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
