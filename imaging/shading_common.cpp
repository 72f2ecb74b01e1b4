/*
 * Holds the shading helpers shared by the stores: the flash address lookup, per-pixel array
 * storage, the CSV and revision-log folders, the revision log file, the revision loop and the CSV
 * dump. The revision functions all take RevisionFace lists. RevisionFits checks the sizes first.
 * ReviseFaces then applies the caller's ReviseValue and logs each change through a RevisionLog,
 * which is opened with Open and finished with Close. FirstArraysErased tests whether each face's
 * first array still holds only the erased value.
 */
#include "imaging/shading_common.h"

#include <cstdarg>
#include <filesystem>
#include <new>

#include "common/work_folder.h"
#include "imaging/shading_models.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "scsi/debug_settings.h"

// The debug settings are loaded again on each call, so a changed address is used by the next call.
uint32_t ShadingFlashAddress(uint8_t modelCode) {
    CDebugSettings settings;
    settings.Load();
    return settings.shadingDataAddress != -1 ? static_cast<uint32_t>(settings.shadingDataAddress)
                                             : DefaultShadingAddress(modelCode);
}

bool AllocShadingArray(ShadingArray& array, size_t values) {
    try {
        // An array that already has the size keeps its storage and is only zero-filled; any other
        // size is rebuilt by assign.
        if (array.size() != values) {
            array.assign(values, 0);
        } else {
            std::fill(array.begin(), array.end(), 0);
        }
    } catch (const std::bad_alloc&) {
        // After bad_alloc the array is left empty, which is the not-allocated state the other
        // helpers test for.
        FreeShadingArray(array);
        return false;
    }
    return true;
}

void FreeShadingArray(ShadingArray& array) {
    // Swapping with an empty temporary also gives back the capacity, which clear() would keep.
    ShadingArray().swap(array);
}

std::string LastCsvFolder(std::string& csvPath) {
    // A non-empty ini value replaces csvPath, and the caller keeps it. For a path "a/b/c.csv" the
    // result is "a/b/" when that directory exists. The error_code overload makes a failed check
    // give an empty result instead of throwing.
    std::string stored =
        os::GetPrivateProfileString("Setup", "ShadingDataPath", "", GetKpTremIniPath().c_str());
    if (!stored.empty()) {
        csvPath = stored;
    }
    const size_t slash = csvPath.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    std::string folder = csvPath.substr(0, slash + 1);
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

std::string RevisionLogFolderFor(std::string& csvPath) {
    std::string folder = LastCsvFolder(csvPath);
    if (!folder.empty()) {
        return folder;
    }
    if (!GetWorkFolder(folder, "ScanLog")) {
        return {};
    }
    // The work folder comes without a trailing separator, so one is added to match the form
    // LastCsvFolder returns.
    return folder + "/";
}

void RevisionLog::Open(const std::string& folder) {
    // Any earlier writer is dropped first. When Shipment is 0 or the folder is empty, the log
    // stays closed and Printf does nothing.
    writer_.reset();
    CDebugSettings settings;
    settings.Load();
    if (settings.shipment != 0 && !folder.empty()) {
        writer_.emplace(folder + "SHRevice.log");
    }
}

void RevisionLog::Printf(const char* format, ...) {
    if (!writer_) {
        return;
    }
    va_list args;
    va_start(args, format);
    writer_->Write(os::FormatV(format, args));
    va_end(args);
}

void RevisionLog::Close() {
    if (writer_) {
        writer_->Close();
        writer_.reset();
    }
}

bool RevisionFits(std::span<const RevisionFace> faces, long count, int colours) {
    // A negative count is refused before the size_t cast could wrap it. Each pixel needs three
    // table entries, so a count of 100 needs at least 300. Faces with a null table are skipped,
    // and their arrays are not checked.
    if (count < 0) {
        return false;
    }
    const size_t pixels = static_cast<size_t>(count);
    for (const RevisionFace& face : faces) {
        if (face.table.data() == nullptr) {
            continue;
        }
        if (face.table.size() / 3 < pixels) {
            return false;
        }
        for (int c = 0; c < colours; ++c) {
            if (face.colour[c]->size() < pixels) {
                return false;
            }
        }
    }
    return true;
}

bool ReviseFaces(std::span<const RevisionFace> faces, size_t count, int colours, RevisionForm form,
                 RevisionLog& log, const ReviseValue& revise) {
    static const char kColour[3] = {'R', 'G', 'B'};
    bool changed = false;
    for (size_t f = 0; f < faces.size(); ++f) {
        const RevisionFace& face = faces[f];
        if (face.table.data() == nullptr) {
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < colours; ++c) {
                uint16_t& value = (*face.colour[c])[i];
                // The entry for pixel i and colour c sits at 3*i + c; green of pixel 2, for
                // example, is index 7.
                const int64_t entry = face.table[3 * i + c];
                int64_t shown = entry;
                std::optional<uint16_t> revised = revise(f, i, c, entry, value, shown);
                // A value that revise leaves alone or returns unchanged is neither logged nor
                // counted as a change.
                if (!revised || *revised == value) {
                    continue;
                }
                if (form == RevisionForm::Difference) {
                    log.Printf("[%s:%05zu][%c:Dif:%04lld] %05u -> %05u\n", face.tag, i, kColour[c],
                               static_cast<long long>(shown), value, *revised);
                } else {
                    log.Printf("[%s:%05zu:%c] %05u -> %05u\n", face.tag, i, kColour[c], value,
                               *revised);
                }
                value = *revised;
                changed = true;
            }
        }
    }
    return changed;
}

bool FirstArraysErased(std::span<const RevisionFace> faces, size_t count, uint16_t erased) {
    for (const RevisionFace& face : faces) {
        const ShadingArray& first = *face.colour[0];
        // Unlike the other two functions, this one does not skip faces with a null table.
        if (!std::all_of(first.begin(), first.begin() + static_cast<long>(count),
                         [&](uint16_t value) { return value == erased; })) {
            return false;
        }
    }
    return true;
}

void WriteShadingDump(int number, size_t lines, std::span<const ShadingArray* const> arrays) {
    std::string folder;
    if (!GetWorkFolder(folder, "ScanLog")) {
        return;
    }
    os::TextFileWriter dump(os::Format("%s/DumpShading%d.csv", folder.c_str(), number));
    std::string line;
    for (size_t i = 0; i < lines; ++i) {
        line.clear();
        for (size_t a = 0; a < arrays.size(); ++a) {
            const ShadingArray& array = *arrays[a];
            if (a != 0) {
                line += ',';
            }
            // A short array gives 0 here, so every line keeps one field per array.
            line += std::to_string(i < array.size() ? array[i] : 0);
        }
        line += '\n';
        dump.Write(line);
    }
    dump.Close();
}
