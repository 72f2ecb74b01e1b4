/*
 * Maps product ids to model codes. FindTargetModelCode walks Target_Table in order and returns the
 * code of the first row whose prefix starts the id, so the order of the rows decides which code
 * wins. Several ids share one code, e.g. four rows give 12. Each table ends in a row of empty
 * prefix or zero code; TargetTableRows leaves that row out. CompatibleModeTable pairs model codes
 * with a second number and is ended the same way.
 */
#include "scanner/model_table.h"

#include <cstring>

#include "common/model_names.h"

// Longer product ids come before the ids they start with, so that a prefix lookup can
// reach them: WTG 8455FDX before WTG 8455, and the catch-all QT-R row last.
const TargetTableEntry Target_Table[] = {
    {model_names::kQtR3532, 1},       {model_names::kQtR3592, 3},
    {model_names::kQtR3534, 2},       {model_names::kQtR3594, 4},
    {model_names::kQtR3596C, 5},      {model_names::kQtR3536C, 6},
    {model_names::kQtR1542C, 12},     {model_names::kQtR1512C, 13},
    {model_names::kQtR8542Cl, 14},    {model_names::kQtR8542Cw, 16},
    {model_names::kQtR4522W, 12},     {model_names::kQtR4592W, 12},
    {model_names::kQtR3522L, 14},     {model_names::kQtR3542L, 14},
    {model_names::kQtR3522W, 16},     {model_names::kQtR3542W, 16},
    {model_names::kQtR9542Cl, 17},    {model_names::kQtR9542Cw, 18},
    {model_names::kQtR9562Cl, 19},    {model_names::kQtR9562Cw, 20},
    {model_names::kQtR2522C, 22},     {model_names::kHk7655, 24},
    {model_names::kQtR8752C, 33},     {model_names::kQtR8562, 34},
    {model_names::kHk3555, 35},       {model_names::kHk7255, 15},
    {model_names::kQtRr052, 33},      {model_names::kQtRr622, 33},
    {model_names::kWtg7355U, 8},      {model_names::kWtg7355, 7},
    {model_names::kWtg7955U, 10},     {model_names::kWtg7955, 9},
    {model_names::kWtg8355, 25},      {model_names::kWtg8455Fdx, 27},
    {model_names::kWtg8455, 26},      {model_names::kLumifold142, 32},
    {model_names::kLumifold9100, 21}, {model_names::kLumifold9105, 23},
    {model_names::kLumifold2992, 41}, {model_names::kLumifold2945, 40},
    {model_names::kR6502, 13},        {model_names::kR6505, 22},
    {model_names::kR955Dc, 20},       {model_names::kYv025, 13},
    {model_names::kYv055, 22},        {model_names::kYv005, 20},
    {model_names::kWtg8375, 28},      {model_names::kWtg8475, 29},
    {model_names::kMerro7955U, 10},   {model_names::kMerro8375, 30},
    {model_names::kMerro8475, 31},    {model_names::kQtR7532C, 37},
    {model_names::kQtR7535C, 38},     {model_names::kQtR7592C, 39},
    {model_names::kQtR7542C, 40},     {model_names::kQtR7594C, 41},
    {model_names::kQtR7534C, 42},     {model_names::kQtR7572C, 43},
    {model_names::kQtRr565, 44},      {model_names::kQtRr567, 44},
    {model_names::kQtR, 12},          {"", 0},
};

std::span<const TargetTableEntry> TargetTableRows() {
    // Dropping the last row keeps the empty terminator out of every caller's loop.
    return {Target_Table, std::size(Target_Table) - 1};
}

uint8_t FindTargetModelCode(const char* productId, size_t length) {
    for (const TargetTableEntry& row : TargetTableRows()) {
        const size_t n = std::strlen(row.prefix);
        // n <= length keeps memcmp within the id's given length, so the id needs no terminator; a
        // 13-character prefix is skipped for a 10-character id.
        if (n <= length && std::memcmp(row.prefix, productId, n) == 0)
            return row.modelCode;
    }
    // 0 means no row matched; it is not one of the model codes in the table.
    return 0;
}

// The rows are in code order except that 21 comes before 19 and 20, so indexing by code minus one
// would give the wrong row.
const CompatibleModeEntry CompatibleModeTable[] = {
    {1, 3125},  {2, 3121},  {3, 3123},  {4, 3126},  {5, 3119},  {6, 3138},  {7, 3137},  {8, 3127},
    {9, 3120},  {10, 3128}, {11, 3129}, {12, 3130}, {13, 3131}, {14, 3132}, {15, 3133}, {16, 3116},
    {17, 3117}, {18, 3118}, {21, 3179}, {19, 3180}, {20, 3181}, {0, 0},
};
