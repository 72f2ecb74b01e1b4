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

// A scanner may pose as another model; the sub-code it answers (byte 0 of the compatible-mode
// block) names what it is. The model code it is then taken for and, where that changes too,
// its product id (null: the id stays). Constant data, so that the emulator knows which model
// the utility takes it for.
struct CompatibleRemap {
    uint8_t modelCode;
    const char* product;
};

// The models whose compatible-mode block is never read: they keep the table's code.
inline constexpr ModelSet kNoCompatibleModeRead = Codes({15, 35}) | Range(37, 43);

namespace compatible_remap {
struct Row {
    uint8_t subCode;
    CompatibleRemap remap;
};
inline constexpr Row kWtg[] = {
    {16, {25, "WTG 8355"}}, {24, {26, "WTG 8455"}}, {25, {27, "WTG 8455FDX"}},
    {31, {28, "WTG 8375"}}, {32, {29, "WTG 8475"}},
};
inline constexpr Row kMerro[] = {{31, {28, "MERRO 8375"}}, {32, {29, "MERRO 8475"}}};
inline constexpr Row kOthers[] = {
    {15, {12, "QT-R1542C"}},  {16, {12, "QT-R1542C"}}, {17, {14, "QT-R8542CL"}},
    {18, {16, "QT-R8542CW"}}, {19, {34, "QT-R8562"}},  {20, {34, "QT-R8562"}},
    {21, {33, "QT-R8752C"}},
};
}  // namespace compatible_remap

// What a scanner of the table's model code that answered `subCode` is taken for.
constexpr CompatibleRemap RemapByCompatibleMode(uint8_t code, uint8_t subCode) {
    namespace cr = compatible_remap;
    const auto find = [subCode](std::span<const cr::Row> rows, CompatibleRemap none) {
        for (const cr::Row& row : rows) {
            if (row.subCode == subCode)
                return row.remap;
        }
        return none;
    };
    const CompatibleRemap unchanged{code, nullptr};
    if (InRange(code, 25, 29))
        return find(cr::kWtg, unchanged);
    // The partner's two models are taken for the maker's 28 and 29 whatever else they answer.
    if (code == 30 || code == 31)
        return find(cr::kMerro, {static_cast<uint8_t>(code == 30 ? 28 : 29), nullptr});
    // Partner models keep their identity whatever they answer.
    if (code == 21 || code == 23 || code == 32)
        return unchanged;
    return find(cr::kOthers, unchanged);
}
