// The file side of the three shading stores: the file dialog with its running SH<nnnn>
// numbering, the raw CSV (the image byte for byte, one column per 64 KB block) and the
// value CSV (one column per array), and the course of Get, Put and the conversions.
// Files are read strictly: a file of any other shape than its form is refused whole, with
// its first bad line and column named, so no partial or wrong data reach a store.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "imaging/shading_common.h"
#include "imaging/shading_flash.h"
#include "scanner/scanner_context.h"

// One column of a value CSV: its array and the largest value its field may hold.
struct ValueColumn {
    ShadingArray* array;
    uint16_t limit;
};

constexpr size_t kRawCsvRows = 0x10000;

// The open (open nonzero) or save dialog of a shading CSV file. The proposal follows the
// last file ([Setup] ShadingDataPath, kept in csvPath): its number, plus one for saving,
// in its folder; else SH0000.csv in the work folder's ScanLog. On OK the chosen path goes
// to `path`, csvPath and [Setup] ShadingDataPath and the result is 1; Cancel gives 0.
int SelectShadingCsvFile(std::string& csvPath, std::string& path, int open);

// The image as a raw CSV. With showErrors a file that cannot be created is reported; an
// error while writing always is. 1 on success.
int WriteRawShadingCsv(const std::string& path, std::span<const uint8_t> image, int showErrors);
// A raw CSV into the image, which it must fill exactly (all or nothing). With showErrors a
// file that cannot be opened or used is reported. 1 on success.
int ReadRawShadingCsv(const std::string& path, std::span<uint8_t> image, int showErrors);

// The first `rows` values of each column's array (each must hold that many) as a value CSV.
int WriteValueShadingCsv(const std::string& path, std::span<const ValueColumn> columns, size_t rows,
                         int showErrors);
// A value CSV of exactly `rows` lines of the columns into their arrays (all or nothing).
int ReadValueShadingCsv(const std::string& path, std::span<const ValueColumn> columns, size_t rows,
                        int showErrors);

// Put's read of what the scanner holds; a failure is reported as nothing written.
bool ReadShadingForPut(const CScannerContext& context, uint32_t address, std::span<uint8_t> current,
                       size_t piece);

// Put's write: the user half alone when the image's factory half equals `current` (what
// the scanner holds); else, after the user confirms a warning, the whole area. The write
// keeps `current` to put back after a failure (WriteFlashOver). 1 when written and verified.
int WritePreparedShading(const CScannerContext& context, uint32_t address,
                         std::span<const uint8_t> image, std::span<const uint8_t> current,
                         FlashPieces pieces);

// The course of both conversions: the source chosen (`select`, as SelectCsvFile) and
// read, converted, the target chosen and written. Cancel or a failed read ends it with 0;
// else the write's result.
int ConvertShadingCsv(const std::function<int(std::string&, int)>& select,
                      const std::function<int(const std::string&)>& read,
                      const std::function<void()>& convert,
                      const std::function<int(const std::string&)>& write);

// A conversion of a store: raw to value (toValue) or back, between its buffers' allocation
// (`alloc`) and FreeBuffers.
template <class Store>
int ConvertStoreCsv(Store& store, bool toValue, const std::function<int()>& alloc,
                    const std::function<void()>& decode, const std::function<void()>& encode) {
    const int result = ConvertShadingCsv(
        [&](std::string& path, int open) { return store.SelectCsvFile(path, open); },
        [&](const std::string& path) {
            return alloc() && (toValue ? store.ReadRawCsv(path, 1) : store.ReadValueCsv(path, 1));
        },
        toValue ? decode : encode,
        [&](const std::string& path) {
            return toValue ? store.WriteValueCsv(path, 1) : store.WriteRawCsv(path, 1);
        });
    store.FreeBuffers();
    return result;
}

// Get of the block stores (40, 41 and 42, 43): the area in the store's read pieces, then
// the raw or the value form.
template <class Store>
int SaveBlockShadingToCsv(Store& store, CScannerContext& context, const std::string& path) {
    if (!store.AllocBuffers()) {
        return 0;
    }
    std::span<uint8_t> image = store.Image();
    std::fill(image.begin(), image.end(), 0);
    context.WakeUp();
    int written = 0;
    if (ReadFlashPieces(context, store.GetFlashAddress(), image, Store::kReadPiece)) {
        if (store.rawFlag) {
            written = store.WriteRawCsv(path, 1);
        } else {
            store.DecodeImage();
            written = store.WriteValueCsv(path, 1);
        }
    }
    store.FreeBuffers();
    return written;
}

// Put of the block stores. The file is read whole before the scanner is touched, so a bad
// file writes nothing; values are encoded over what the scanner holds, so bytes that no
// array covers keep their content.
template <class Store>
int WriteCsvBlockShadingToDevice(Store& store, CScannerContext& context, const std::string& path) {
    if (!store.AllocBuffers()) {
        return 0;
    }
    if (!(store.rawFlag ? store.ReadRawCsv(path, 1) : store.ReadValueCsv(path, 1))) {
        store.FreeBuffers();
        return 0;
    }
    std::vector<uint8_t> current(Store::kImageSize);
    std::span<uint8_t> image = store.Image();
    context.WakeUp();
    int written = 0;
    if (ReadShadingForPut(context, store.GetFlashAddress(), current, Store::kReadPiece)) {
        if (!store.rawFlag) {
            std::copy(current.begin(), current.end(), image.begin());
            store.EncodeImage();
        }
        written = WritePreparedShading(context, store.GetFlashAddress(), image, current,
                                       FlashPieces{Store::kReadPiece, Store::kWritePiece});
    }
    store.FreeBuffers();
    return written;
}
