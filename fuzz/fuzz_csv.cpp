// The CSV reader over arbitrary bytes: lines, fields and the column readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/csv_file.h"
#include "platform/os/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        os::MemoryFile file(bytes);
        CCsvFile csv;
        std::string field;
        // The 64-line cap bounds the work per input; the inner loop drains the fields, and
        // ClearLine runs before the next line is read.
        for (int lines = 0; lines < 64 && csv.ReadLine(file) > 0; ++lines) {
            while (csv.GetNextField(field)) {
            }
            csv.ClearLine(file);
        }
    }
    // A fresh file and reader, so the column readers start at the first line.
    os::MemoryFile file(bytes);
    CCsvFile csv;
    if (csv.ReadLine(file) > 0) {
        // Each array holds 8 entries, matching the count of 8 passed to both readers.
        uint8_t a[8], b[8], c[8];
        uint16_t x[8], y[8];
        uint16_t* columns[] = {x, y};
        csv.ReadByteColumns3(a, b, c, 8);
        csv.ReadShortColumns(columns, 2, 8);
    }
    return 0;
}
