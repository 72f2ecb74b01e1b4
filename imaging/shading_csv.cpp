/*
 * Moves shading data between byte images or arrays and CSV files, and runs the scanner-side steps
 * of Put. A raw CSV cuts the image into 65536-byte columns, so line r holds byte r of each column;
 * a value CSV has one column per array, each with its own largest value. Reads go through
 * CCsvFile::ReadStrictTable into a flat row-major vector and are copied to their target only when
 * the whole file fits, so a refused file changes nothing. Writes are built in memory first. The
 * file dialog proposes SH<nnnn>.csv from the last chosen path and remembers the choice.
 */
#include "imaging/shading_csv.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/csv_file.h"
#include "common/remembered_settings.h"
#include "common/work_folder.h"
#include "imaging/shading_flash.h"
#include "platform/os/file.h"
#include "platform/os/file_util.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "scsi/debug_settings.h"

namespace {

// The number a proposal continues from: four digits from the name's third character on
// (SH0012 gives 12), 0 when there are none.
int NumberOfName(const std::string& csvPath) {
    // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole path is kept;
    // the name is then cut at its first '.', so "SH0012.bak.csv" gives "SH0012".
    std::string name = csvPath.substr(csvPath.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    int number = 0;
    // "SH0012" reads "0012" as 12; "SH" or "SHx" give 0. %4d reads at most four characters, so
    // "SH123456" gives 1234, and a sign counts, so "SH-12" gives -12, which the dialog turns into
    // 0.
    if (name.size() <= 2 || std::sscanf(name.c_str() + 2, "%4d", &number) != 1) {
        return 0;
    }
    return number;
}

// Opens `path` for reading; with showErrors a failure is shown.
bool OpenForReading(os::DiskFile& file, const std::string& path, int showErrors) {
    if (file.Open(path, os::DiskFile::Mode::Read)) {
        return true;
    }
    if (showErrors) {
        // The file's error text is cut to 255 characters before it is shown.
        ui::MessageBox(file.ErrorText().substr(0, 255), ui::MB_OK | ui::MB_ICONERROR);
    }
    return false;
}

// The whole table of the form, or false with the reason shown (when asked).
bool ReadTable(const std::string& path, std::span<const uint16_t> limits, size_t rows,
               int showErrors, std::vector<uint16_t>& values) {
    os::DiskFile file;
    if (!OpenForReading(file, path, showErrors)) {
        return false;
    }
    CCsvFile csv;
    // Fills values row-major with rows × limits.size() fields, each checked against its column's
    // limit.
    if (csv.ReadStrictTable(file, limits, static_cast<int>(rows), values)) {
        return true;
    }
    if (showErrors) {
        ui::MessageBox(os::Format("%s cannot be used as shading data (%zu lines of %zu fields "
                                  "are expected): %s",
                                  path.c_str(), rows, limits.size(), csv.GetErrorText().c_str()),
                       ui::MB_OK | ui::MB_ICONERROR);
    }
    return false;
}

// Builds the rows in memory, then replaces the file in one step, so that a failed or cut
// save leaves the previous file whole. A failure is shown with its reason when asked.
int WriteTable(const std::string& path, int showErrors,
               const std::function<int(CCsvFile&)>& write) {
    os::MemoryFile file;
    CCsvFile csv;
    // This message is shown whatever showErrors says; a failed BeginLine or write callback gives
    // 0.
    if (!csv.BeginLine(file) || !write(csv)) {
        ui::MessageBox(csv.GetErrorText().substr(0, 255), ui::MB_OK | ui::MB_ICONERROR);
        return 0;
    }
    std::string error;
    // The in-memory bytes replace the file at path in one step.
    if (!os::ReplaceFileAtomically(path, file.Bytes(), &error)) {
        if (showErrors) {
            ui::MessageBox(error.substr(0, 255), ui::MB_OK | ui::MB_ICONERROR);
        }
        return 0;
    }
    return 1;
}

}  // namespace

int SelectShadingCsvFile(std::string& csvPath, std::string& path, int open) {
    ui::FileDialogRequest request;
    request.open = open != 0;
    request.filter = "Csv file (*.csv)|*.csv||";
    request.defaultExtension = "csv";
    request.folder = LastCsvFolder(csvPath);
    int number = 0;
    if (!request.folder.empty()) {
        // Saving proposes the next number (last SH0012.csv gives SH0013.csv) and opening the same
        // one; 9999 + 1 falls back to 0.
        number = NumberOfName(csvPath) + (open ? 0 : 1);
        if (number < 0 || number > 9999) {
            number = 0;
        }
    } else if (GetWorkFolder(request.folder, "ScanLog")) {
        request.folder += "/";
    }
    request.fileName = os::Format("SH%04d.csv", number);
    std::string chosen;
    if (!ui::GetFileName(request, chosen)) {
        return 0;
    }
    path = chosen;
    csvPath = chosen;
    // Kept in the settings file so the next dialog, also in a later run, starts from this file.
    SaveRememberedValues({{"Setup", "ShadingDataPath", chosen}}, GetKpTremIniPath());
    return 1;
}

int WriteRawShadingCsv(const std::string& path, std::span<const uint8_t> image, int showErrors) {
    std::vector<const uint8_t*> columns;
    // A tail shorter than 65536 bytes gets no column: an image of 0x30000 bytes gives 3 columns.
    for (size_t at = 0; at + kRawCsvRows <= image.size(); at += kRawCsvRows) {
        columns.push_back(image.data() + at);
    }
    return WriteTable(path, showErrors, [&](CCsvFile& csv) {
        return csv.WriteByteColumns(columns.data(), static_cast<int>(columns.size()),
                                    static_cast<int>(kRawCsvRows));
    });
}

int ReadRawShadingCsv(const std::string& path, std::span<uint8_t> image, int showErrors) {
    const size_t k = image.size() / kRawCsvRows;
    // One column per 64 KB block, each limited to 0xFF so every field fits a byte.
    const std::vector<uint16_t> limits(k, 0xFF);
    std::vector<uint16_t> values;
    if (!ReadTable(path, limits, kRawCsvRows, showErrors, values)) {
        return 0;
    }
    for (size_t row = 0; row < kRawCsvRows; ++row) {
        for (size_t column = 0; column < k; ++column) {
            image[column * kRawCsvRows + row] = static_cast<uint8_t>(values[row * k + column]);
        }
    }
    return 1;
}

int WriteValueShadingCsv(const std::string& path, std::span<const ValueColumn> columns, size_t rows,
                         int showErrors) {
    std::vector<const uint16_t*> arrays;
    for (const ValueColumn& column : columns) {
        // Checked before anything is written; 0 with no message.
        if (column.array->size() < rows) {
            return 0;  // the store's arrays were not allocated
        }
        arrays.push_back(column.array->data());
    }
    return WriteTable(path, showErrors, [&](CCsvFile& csv) {
        return csv.WriteShortColumns(arrays.data(), static_cast<int>(arrays.size()),
                                     static_cast<int>(rows));
    });
}

int ReadValueShadingCsv(const std::string& path, std::span<const ValueColumn> columns, size_t rows,
                        int showErrors) {
    std::vector<uint16_t> limits;
    for (const ValueColumn& column : columns) {
        // As in writing, a short array ends the read with 0 and no message, before the file is
        // opened.
        if (column.array->size() < rows) {
            return 0;
        }
        limits.push_back(column.limit);
    }
    std::vector<uint16_t> values;
    if (!ReadTable(path, limits, rows, showErrors, values)) {
        return 0;
    }
    // values holds k fields per line, line after line.
    const size_t k = columns.size();
    for (size_t row = 0; row < rows; ++row) {
        for (size_t column = 0; column < k; ++column) {
            (*columns[column].array)[row] = values[row * k + column];
        }
    }
    return 1;
}

bool ReadShadingForPut(const CScannerContext& context, uint32_t address, std::span<uint8_t> current,
                       size_t piece) {
    if (ReadFlashPieces(context, address, current, piece)) {
        return true;
    }
    ui::MessageBox(
        "The shading data in the scanner could not be read before writing; "
        "nothing was written.",
        ui::MB_OK | ui::MB_ICONERROR);
    return false;
}

int WritePreparedShading(const CScannerContext& context, uint32_t address,
                         std::span<const uint8_t> image, std::span<const uint8_t> current,
                         FlashPieces pieces) {
    const size_t half = image.size() / 2;
    // Compares the image's first half with the scanner's; current must hold at least half bytes.
    if (std::equal(image.begin(), image.begin() + static_cast<long>(half), current.begin())) {
        // Only the user half, at address + half; the pieces are clamped so none exceeds half: with
        // half 0x20000, pieces of 0x40000 become 0x20000.
        return WriteFlashOver(
            context, address + static_cast<uint32_t>(half), image.subspan(half),
            current.subspan(half),
            FlashPieces{std::min(pieces.read, half), std::min(pieces.write, half)});
    }
    if (ui::MessageBox("The factory half of this file differs from the scanner's factory "
                       "shading. Writing it replaces the factory shading the scanner was "
                       "adjusted with.\n\nWrite the factory half too?",
                       ui::MB_OKCANCEL | ui::MB_ICONWARNING) != ui::IDOK) {
        return 0;
    }
    // The whole area, factory half included, with the caller's pieces.
    return WriteFlashOver(context, address, image, current, pieces);
}

int ConvertShadingCsv(const std::function<int(std::string&, int)>& select,
                      const std::function<int(const std::string&)>& read,
                      const std::function<void()>& convert,
                      const std::function<int(const std::string&)>& write) {
    std::string path;
    // select gets 1 for the open dialog; a cancel or a failed read ends before convert runs.
    if (!select(path, 1) || !read(path)) {
        return 0;
    }
    convert();
    // The same path string goes to the save dialog, with 0.
    if (!select(path, 0)) {
        return 0;
    }
    return write(path);
}
