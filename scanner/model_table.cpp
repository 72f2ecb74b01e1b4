#include "scanner/model_table.h"

#include <cstring>

// Longer product ids come before the ids they start with, so that a prefix lookup can
// reach them: WTG 8455FDX before WTG 8455, and the catch-all QT-R row last.
const TargetTableEntry Target_Table[] = {
    {"QT-R3532", 1},       {"QT-R3592", 3},
    {"QT-R3534", 2},       {"QT-R3594", 4},
    {"QT-R3596C", 5},      {"QT-R3536C", 6},
    {"QT-R1542C", 12},     {"QT-R1512C", 13},
    {"QT-R8542CL", 14},    {"QT-R8542CW", 16},
    {"QT-R4522W", 12},     {"QT-R4592W", 12},
    {"QT-R3522L", 14},     {"QT-R3542L", 14},
    {"QT-R3522W", 16},     {"QT-R3542W", 16},
    {"QT-R9542CL", 17},    {"QT-R9542CW", 18},
    {"QT-R9562CL", 19},    {"QT-R9562CW", 20},
    {"QT-R2522C", 22},     {"HK-7655", 24},
    {"QT-R8752C", 33},     {"QT-R8562", 34},
    {"HK-3555", 35},       {"HK-7255", 15},
    {"QT-RR052", 33},      {"QT-RR622", 33},
    {"WTG 7355U", 8},      {"WTG 7355", 7},
    {"WTG 7955U", 10},     {"WTG 7955", 9},
    {"WTG 8355", 25},      {"WTG 8455FDX", 27},
    {"WTG 8455", 26},      {"Lumifold 142", 32},
    {"Lumifold 9100", 21}, {"Lumifold 9105", 23},
    {"Lumifold 2992", 41}, {"Lumifold 2945", 40},
    {"R6502", 13},         {"R6505", 22},
    {"R955DC", 20},        {"YV-025", 13},
    {"YV-055", 22},        {"YV-005", 20},
    {"WTG 8375", 28},      {"WTG 8475", 29},
    {"MERRO 7955U", 10},   {"MERRO 8375", 30},
    {"MERRO 8475", 31},    {"QT-R7532C", 37},
    {"QT-R7535C", 38},     {"QT-R7592C", 39},
    {"QT-R7542C", 40},     {"QT-R7594C", 41},
    {"QT-R7534C", 42},     {"QT-R7572C", 43},
    {"QT-RR565", 44},      {"QT-RR567", 44},
    {"QT-R", 12},          {"", 0},
};

std::span<const TargetTableEntry> TargetTableRows() {
    return {Target_Table, std::size(Target_Table) - 1};
}

uint8_t FindTargetModelCode(const char* productId, size_t length) {
    for (const TargetTableEntry& row : TargetTableRows()) {
        const size_t n = std::strlen(row.prefix);
        if (n <= length && std::memcmp(row.prefix, productId, n) == 0)
            return row.modelCode;
    }
    return 0;
}

const CompatibleModeEntry CompatibleModeTable[] = {
    {1, 3125},  {2, 3121},  {3, 3123},  {4, 3126},  {5, 3119},  {6, 3138},  {7, 3137},  {8, 3127},
    {9, 3120},  {10, 3128}, {11, 3129}, {12, 3130}, {13, 3131}, {14, 3132}, {15, 3133}, {16, 3116},
    {17, 3117}, {18, 3118}, {21, 3179}, {19, 3180}, {20, 3181}, {0, 0},
};
