// Scanner and flatbed status records and the error tables that give each status code its
// label, message and remedy.
#pragma once

#include <cstdint>

class CScannerContext;

struct ErrorTableEntry {
    uint8_t code;
    char label[7];
    uint32_t messageId;
    uint32_t remedyId;
};
static_assert(sizeof(ErrorTableEntry) == 16);

// Code of the end row of every table; its row is also the answer when nothing matches.
inline constexpr uint8_t kErrorTableEnd = 0xFF;

// The five tables (each ended by its end row): 1 default, 2, 3 (model codes 37, 38),
// 4 (model codes 33-35) and 5, the flatbed table; null for other numbers.
inline constexpr int kFlatbedErrorTable = 5;
const ErrorTableEntry* GetErrorTable(int table);
// The table a scanner of this model code and product id uses (1 to 4).
int ChooseErrorTable(uint8_t modelCode, const char* productId);
// The first row of the table with this code, or its end row.
const ErrorTableEntry* FindErrorRow(const ErrorTableEntry* table, uint8_t code);

class CScannerStatus {
public:
    int Read(int quiet);
    const ErrorTableEntry* FindErrorEntry() const;

    CScannerContext* context = nullptr;
    uint32_t statusWord = 0;      // block bytes 8-11
    uint8_t statusBytes[4] = {};  // block bytes 4-7; the first is the error code
    uint8_t statusByte0 = 0;
    uint16_t lastResult = 0;  // ScsiStatus of the last read
};

class CFlatbedStatus {
public:
    int Read(int quiet);
    const ErrorTableEntry* FindErrorEntry() const;

    CScannerContext* context = nullptr;
    uint8_t statusBytes[4] = {};  // the first is the flatbed error code
    uint8_t statusByte0 = 0;
    uint16_t lastResult = 0;
};
