#include "diagnostics/line_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/csv_file.h"
#include "common/model_names.h"
#include "common/work_folder.h"
#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/file_util.h"
#include "platform/os/format.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "scanner/model_sets.h"

namespace fs = std::filesystem;

namespace {

// How a name's rows are read back.
enum class NameKind { OneColumn, ThreeColumns, Family40 };

// One row of the model-name table: the first row whose code and pixel count match names the
// file; a product that starts with a prefix takes that prefix's name. Pixel count 0: any.
struct ModelNameRow {
    int code;
    int pixels;
    const char* name;
    NameKind kind;
    const char* prefix1 = nullptr;
    const char* name1 = nullptr;
    const char* prefix2 = nullptr;
    const char* name2 = nullptr;
};

using namespace model_names;
using K = NameKind;

const ModelNameRow kModelNames[] = {
    {14, 5360, "QT-R8542CL", K::OneColumn},
    {16, 7120, "QT-R8542CW", K::OneColumn},
    {17, 5262, "QT-R9542CL", K::OneColumn},
    {18, 7134, "QT-R9542CW", K::OneColumn},
    {24, 7134, "HK-7655", K::OneColumn},
    {19, 5262, "QT-R9562CL", K::OneColumn},
    {20, 7134, "QT-R9562CW", K::OneColumn, kR955Dc, "R955DC", kYv005, "YV_005"},
    {21, 7134, "LF_9100", K::OneColumn},
    {22, 7301, "QT-R2522C", K::OneColumn, kR6505, "R6505", kYv055, "YV_055"},
    {23, 7301, "LF_9105", K::OneColumn},
    {17, 5616, "QT-R9542CL IMG_OUT", K::ThreeColumns},
    {18, 7488, "QT-R9542CW IMG_OUT", K::ThreeColumns},
    {19, 5616, "QT-R9562CL IMG_OUT", K::ThreeColumns},
    {20, 7488, "QT-R9562CW IMG_OUT", K::ThreeColumns, kR955Dc, "R955DC IMG_OUT", kYv005,
     "YV_005 IMG_OUT"},
    {21, 7488, "LF_9100 IMG_OUT", K::ThreeColumns},
    {22, 7488, "QT-R2522C IMG_OUT", K::ThreeColumns, kR6505, "R6505 IMG_OUT", kYv055,
     "YV_055 IMG_OUT"},
    {23, 7488, "LF_9105 IMG_OUT", K::ThreeColumns},
    {24, 7488, "HK-7655 IMG_OUT", K::ThreeColumns},
    {13, 7488, "QT-R1512 IMG_OUT", K::ThreeColumns, kR6502, "R6502 IMG_OUT", kYv025,
     "YV_025 IMG_OUT"},
    {28, 7488, "WTG8375 IMG_OUT", K::ThreeColumns},
    {29, 7488, "WTG8475 IMG_OUT", K::ThreeColumns},
    {15, 7120, "HK-7255", K::OneColumn},
    {33, 5000, "QT-R8752C", K::ThreeColumns},
    {34, 5000, "QT-R8562", K::ThreeColumns},
    {35, 5000, "HK-3555", K::ThreeColumns},
    {12, 7120, "QT-R1542C", K::OneColumn},
    {13, 7134, "QT-R1512C", K::OneColumn, kR6502, "R6502", kYv025, "YV_025"},
    {28, 7134, "WTG8375", K::OneColumn},
    {29, 7134, "WTG8475", K::OneColumn},
    {25, 7120, "WTG8355", K::OneColumn},
    {26, 7120, "WTG8455", K::OneColumn},
    {27, 7120, "WTG8455FDX", K::OneColumn},
    {32, 7120, "ZB8455", K::OneColumn},
    {37, 5400, "QT-R7532C", K::ThreeColumns},
    {39, 5400, "QT-R7592C", K::ThreeColumns},
    {38, 5400, "QT-R7535C", K::ThreeColumns},
    // The family names take the resolution, and on 42 and 43 Gray and Shading Correction.
    {40, 0, "QT-R7542C", K::Family40, kLumifold2945, "LF_2945"},
    {41, 0, "QT-R7594C", K::Family40, kLumifold2992, "LF_2992"},
    {42, 0, "QT-R7534C", K::Family40},
    {43, 0, "QT-R7572C", K::Family40},
};

// The names of the line modes, for settings no row names.
const char* const kTestModelNames[] = {"QT-R_TEST_MODEL_WHITE", "QT-R_TEST_MODEL_MTF",
                                       "QT-R_TEST_MODEL_VDMA", "QT-R_TEST_MODEL_MEIKO"};

constexpr int kFamilyRows = 5184;
constexpr int kFamilyPixels300 = 2592;
constexpr int kMaxProposal = 9999;
constexpr int kMaxReferenceNumber = 9998;

const char kAverageWhite[] = "_REVICE_AVE.csv";
const char kAverageBlack[] = "_BLACK_REVICE_AVE.csv";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string FamilySuffix(int code, int resolution, int gray, int shading) {
    std::string s = resolution == 1 ? " 600DPI" : " 300DPI";
    if (code >= 42) {
        if (resolution == 1 && gray)
            s += " GRAY";
        if (shading)
            s += " SH";
    }
    return s;
}

// Every name a row can give, with the settings a family name carries.
struct NameVariant {
    std::string name;
    int resolution = -1;
    int gray = 0;
    int shading = 0;
};

std::vector<NameVariant> Variants(const ModelNameRow& row) {
    std::vector<NameVariant> out;
    std::vector<std::string> bases = {row.name};
    if (row.name1)
        bases.push_back(row.name1);
    if (row.name2)
        bases.push_back(row.name2);
    if (row.kind != K::Family40) {
        for (const std::string& b : bases)
            out.push_back({b});
        return out;
    }
    for (const std::string& b : bases) {
        for (int res : {1, 0}) {
            for (int gray : {1, 0}) {
                for (int sh : {1, 0}) {
                    if (row.code < 42 && (gray || sh))
                        continue;
                    if (res == 0 && gray)
                        continue;
                    out.push_back({b + FamilySuffix(row.code, res, gray, sh), res, gray, sh});
                }
            }
        }
    }
    return out;
}

// The table's row and name that a model line names: the first equal name, in table order.
struct NameMatch {
    const ModelNameRow* row = nullptr;
    NameVariant variant;
};

NameMatch FindModelName(const std::string& model) {
    for (const ModelNameRow& row : kModelNames) {
        for (const NameVariant& v : Variants(row)) {
            if (model == "MODEL:" + v.name)
                return {&row, v};
        }
    }
    return {};
}

// The line that ends the front and leads to the back, as the writer names it.
constexpr std::string_view kBackData = "BACK_DATA";
// The lines before the rows: the model line and the front's section line.
constexpr int kFirstRowLine = 3;
constexpr int kLastFrontStop = kFirstRowLine + kCisLineSamples;

// Reads the model line and steps to the first front row, which is left in hand; false when
// the reading stopped first, the reason left in `csv`. Both passes over a file count their
// row lines from here.
bool ReadToFirstRow(os::File& file, CCsvFile& csv, std::string& model) {
    if (!csv.ReadLine(file))
        return false;
    csv.GetNextField(model);
    while (csv.GetLineNumber() < kFirstRowLine) {
        if (!csv.ReadLine(file))
            return false;
    }
    return true;
}

// Where a line file's sections part, found in a first pass before its rows are read.
class SectionLines {
public:
    // Reads the file from its start to its section line, or to its end when it has none;
    // false when the reading failed other than at the file's end, the failure left in `scan`.
    bool Find(os::File& file, CCsvFile& scan);
    // The line a front ends at, at the latest, before its rows run out; 0: none. That is the
    // BACK_DATA line; in a file without one, a one-column front also ends at the first line
    // that holds no number, which an editor may have made of the section line.
    int FrontEnd(bool oneColumn) const {
        if (back_ != 0)
            return back_;
        return oneColumn && !textLines_.empty() ? textLines_.front() : 0;
    }
    // The section line that the back follows once the front stopped at line `stop`: the
    // BACK_DATA line, else the first line from there that holds no number (the rest of a
    // longer front is passed over); 0 when there is neither and the rows after the front are
    // the back.
    int BackSection(int stop) const {
        if (back_ != 0)
            return back_;
        const auto text = std::lower_bound(textLines_.begin(), textLines_.end(), stop);
        return text != textLines_.end() ? *text : 0;
    }

private:
    int back_ = 0;  // the first row line whose first field is BACK_DATA; 0: none
    // Without such a line, the row lines that hold no number: every one up to the last line
    // a front can stop at, and the first after it.
    std::vector<int> textLines_;
};

// The section line as the writer names it, blanks and case aside, whatever fields follow.
bool IsBackDataField(std::string_view field) {
    const size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    field = field.substr(first, field.find_last_not_of(" \t") - first + 1);
    return field.size() == kBackData.size() &&
           std::equal(field.begin(), field.end(), kBackData.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

bool SectionLines::Find(os::File& file, CCsvFile& scan) {
    std::string field;
    if (!ReadToFirstRow(file, scan, field))
        return scan.GetFailure() == CCsvFile::Failure::TooFewData;
    for (;;) {
        const int line = scan.GetLineNumber();
        const bool holdsNumber = scan.LineHoldsNumber();
        scan.GetNextField(field);
        if (IsBackDataField(field)) {
            back_ = line;
            return true;
        }
        if (!holdsNumber && (textLines_.empty() || textLines_.back() <= kLastFrontStop))
            textLines_.push_back(line);
        scan.ClearLine(file);
        if (!scan.ReadLine(file))
            return scan.GetFailure() == CCsvFile::Failure::TooFewData;
    }
}

std::string FileName(const std::string& path) {
    return fs::path(path).filename().string();
}

std::string FolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool FolderExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

// Files (no folders) of `folder` whose name starts with `first` (either case) and ends in
// ".csv", in name order.
std::vector<std::string> ListReferenceFiles(const std::string& folder, char first) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string name = it->path().filename().string();
        if (name.size() < 5 || (name[0] != first && name[0] != first + ('a' - 'A')))
            continue;
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".csv")
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A file must read back as it was written: the reader takes its layout and row count from
// the name alone. So a row names a file only when the lines fit what the reader will take
// for that name: a one-column name only for one-column lines, a family name only for the
// resolution's pixel count. Any other file takes the line mode's name, which reads as three
// columns of the pixel count.
const ModelNameRow* NamingRow(const CCisLineFiles& f) {
    const bool threeColumnLines = UsesReferenceLines(f.modelCode, f.focusMode);
    for (const ModelNameRow& row : kModelNames) {
        if (row.code != f.modelCode || (row.pixels != 0 && row.pixels != f.pixelCount))
            continue;
        if (row.kind == K::OneColumn && threeColumnLines)
            return nullptr;
        if (row.kind == K::Family40 &&
            f.pixelCount != (f.resolution == 1 ? kFamilyRows : kFamilyPixels300))
            return nullptr;
        return &row;
    }
    return nullptr;
}

// The pixel count after a change of line mode: the dark-offset modes count 48 samples more.
int PixelCountInMode(int pixelCount, int from, int to) {
    if (IsDarkLineMode(to) && !IsDarkLineMode(from))
        return std::min(pixelCount + kDarkModeExtraSamples, kCisLineSamples);
    if (IsDarkLineMode(from) && !IsDarkLineMode(to))
        return std::max(pixelCount - kDarkModeExtraSamples, 1);
    return pixelCount;
}

// What a file's model line makes of its read: the layout and row count of its sections, the
// lines they fill, and the settings the name carries, which are taken over only once the
// rows were read, so that a refused file changes none of them.
struct NamedRead {
    NameKind kind = K::ThreeColumns;
    int rows = 0;
    int into = kCisSamples;
    int resolution = 0, pixelCount = 0, gray = 0, shading = 0, lineMode = 0;
    bool exchangeOut = false;  // the controls show the settings the name sets
    bool averages = false;     // the MTF name averages the references over the whole line
    bool darkMode = false;     // a dark-mode name: its lines are samples, whatever the read
};

NamedRead ReadOfName(const CCisLineFiles& f, const std::string& model, int destination) {
    NamedRead r;
    r.into = destination;
    r.resolution = f.resolution;
    r.pixelCount = f.pixelCount;
    r.gray = f.gray;
    r.shading = f.shading;
    r.lineMode = f.lineMode;
    const NameMatch match = FindModelName(model);
    if (match.row) {
        const ModelNameRow& row = *match.row;
        const NameVariant& v = match.variant;
        r.kind = row.kind;
        r.rows = row.kind == K::Family40 ? kFamilyRows : row.pixels;
        if (row.kind == K::Family40) {
            if (row.code != 40 || destination == kCisSamples) {
                r.resolution = v.resolution;
                r.pixelCount = v.resolution == 1 ? kFamilyRows : kFamilyPixels300;
                r.exchangeOut = true;
            }
            if (v.gray)
                r.gray = 1;
            if (v.shading)
                r.shading = 1;
        }
    } else {
        const auto names = [&](int mode) {
            return model == std::string("MODEL:") + kTestModelNames[mode];
        };
        int mode = -1;
        if (names(kLineModeVmdk) || names(kLineModeMeiko)) {
            mode = names(kLineModeVmdk) ? kLineModeVmdk : kLineModeMeiko;
            // The dark modes' lines are samples, whatever the destination.
            r.into = kCisSamples;
            r.darkMode = true;
            r.exchangeOut = true;
        } else if (destination == kCisSamples && names(kLineModeWhite)) {
            mode = kLineModeWhite;
            r.exchangeOut = true;
        } else if (destination == kCisSamples && names(kLineModeMtf)) {
            mode = kLineModeMtf;
            r.exchangeOut = true;
            r.averages = true;
        }
        if (mode >= 0) {
            r.pixelCount = PixelCountInMode(r.pixelCount, r.lineMode, mode);
            r.lineMode = mode;
        }
        // The averaging may change the pixel count the MTF name's samples take: all the rows
        // the file holds are read, and the samples take them once the averaging ran.
        r.rows = r.averages ? kCisLineSamples : r.pixelCount;
    }
    r.rows = std::clamp(r.rows, 0, kCisLineSamples);
    return r;
}

// Reads the front from the first row line in hand, then the back behind its section line,
// into the 16-bit `shorts` or the 8-bit `bytes` lines. True when the rows were read or the
// file ended before them; false when the reading failed otherwise, the failure left in `csv`.
bool ReadFaces(os::File& file, CCsvFile& csv, const SectionLines& sections, NameKind kind, int rows,
               uint16_t (*shorts)[kCisLineSamples], uint8_t (*bytes)[kCisLineSamples]) {
    const bool oneColumn = kind == K::OneColumn;
    const auto endedFile = [&]() { return csv.GetFailure() == CCsvFile::Failure::TooFewData; };
    // The front of the one-column layout: one value per field, across lines, as the column
    // reader takes them, up to the line where the front ends.
    const auto oneColumnFront = [&](int l, int end) {
        bool lineBegun = false;  // values of the line in hand were taken
        for (int i = 0; i < rows; ++i) {
            if (!csv.HasFieldLeft()) {
                csv.ClearLine(file);
                if (!csv.ReadLine(file))
                    return 0;
                lineBegun = false;
            }
            if (!lineBegun && end != 0 && csv.GetLineNumber() >= end)
                return 1;
            lineBegun = true;
            if (!(bytes ? csv.ReadByteColumn(bytes[l] + i, 1)
                        : csv.ReadShortColumn(shorts[l] + i, 1)))
                return 0;
        }
        return 1;
    };
    // Up to `rows` rows of a face. A three-column read ends early at a row with a field
    // missing, and a three-column front at its end at the latest.
    const auto face = [&](int f) {
        const int l0 = CisLineIndex(f, 0), l1 = CisLineIndex(f, 1), l2 = CisLineIndex(f, 2);
        const int end = f == 0 ? sections.FrontEnd(oneColumn) : 0;
        int done;
        if (oneColumn) {
            done = f == 0  ? oneColumnFront(l0, end)
                   : bytes ? csv.ReadByteColumn(bytes[l0], rows)
                           : csv.ReadShortColumn(shorts[l0], rows);
        } else {
            const int n = end != 0 ? std::min(rows, end - csv.GetLineNumber()) : rows;
            done = bytes ? csv.ReadByteColumns3(bytes[l0], bytes[l1], bytes[l2], n)
                         : csv.ReadShortColumns3(shorts[l0], shorts[l1], shorts[l2], n);
        }
        return done || endedFile();
    };

    if (!face(0))
        return false;
    if (csv.GetLineText().empty())
        return endedFile();
    const int sectionLine = sections.BackSection(csv.GetLineNumber());
    if (sectionLine != 0) {
        while (csv.GetLineNumber() < sectionLine) {
            csv.ClearLine(file);
            if (!csv.ReadLine(file))
                return endedFile();
        }
        if (!csv.ReadLine(file))
            return endedFile();
    }
    return face(1);
}

}  // namespace

bool UsesReferenceLines(int modelCode, int focusMode) {
    if (InSet(Codes({13}) | Range(17, 24) | Codes({28, 29}), modelCode))
        return !focusMode;
    return InSet(Range(33, 35) | Range(37, 43), modelCode);
}

void SmoothLine5(uint8_t* bytes, int first, int last) {
    if (!bytes || last < first)
        return;
    std::vector<int> x(bytes + first, bytes + last + 1);
    auto at = [&](int i) { return x[static_cast<size_t>(std::clamp(i, first, last) - first)]; };
    for (int i = first; i <= last; ++i) {
        int y = (2 * at(i - 2) + 4 * at(i - 1) + 4 * at(i) + 4 * at(i + 1) + 2 * at(i + 2)) / 16;
        bytes[i] = static_cast<uint8_t>(std::clamp(y, 0, 255));
    }
}

std::string CCisLineFiles::ModelName() const {
    const ModelNameRow* row = NamingRow(*this);
    if (!row)
        return kTestModelNames[std::clamp(lineMode, 0, 3)];
    std::string name = row->name;
    if (row->prefix1 && StartsWith(product, row->prefix1))
        name = row->name1;
    else if (row->prefix2 && StartsWith(product, row->prefix2))
        name = row->name2;
    if (row->kind == K::Family40)
        name += FamilySuffix(row->code, resolution, gray, shading);
    return name;
}

std::string CCisLineFiles::WorkFolder() const {
    std::string folder;
    GetWorkFolder(folder, "ScanLog");
    return folder;
}

void CCisLineFiles::Clear(int destination) {
    for (int l = 0; l < 6; ++l) {
        if (destination == kCisSamples)
            std::fill(std::begin(lines->samples[l]), std::end(lines->samples[l]), 0);
        else if (destination == kCisWhite)
            std::fill(std::begin(lines->white[l]), std::end(lines->white[l]), 0);
        else
            std::fill(std::begin(lines->black[l]), std::end(lines->black[l]), 0);
    }
}

void CCisLineFiles::SetLineMode(int mode) {
    pixelCount = PixelCountInMode(pixelCount, lineMode, mode);
    lineMode = mode;
}

int CCisLineFiles::WriteLineFile(const std::string& path, int source) {
    if (InRange(modelCode, 40, 43) && exchange)
        exchange(true);
    const std::string name = ModelName();
    // The lines are built in memory and replace the file in one step: a failed or cut save
    // leaves the previous file whole.
    os::MemoryFile file;
    const int n = std::clamp(pixelCount, 0, kCisLineSamples);
    // Three columns unless the name reads back as one: one-column lines under a three-column
    // name take their other channels along, as the reader fills them.
    const ModelNameRow* row = NamingRow(*this);
    const bool three = !row || row->kind != K::OneColumn;
    CCsvFile csv;
    auto header = [&](const std::string& text) {
        return csv.BeginLine(file) && csv.AddField(text) && csv.FlushLine(file);
    };
    auto rows = [&](int face) {
        if (!csv.BeginLine(file))
            return false;
        int ok;
        if (source == kCisSamples) {
            auto* l = lines->samples;
            ok = three ? csv.WriteShortColumns3(l[CisLineIndex(face, 0)], l[CisLineIndex(face, 1)],
                                                l[CisLineIndex(face, 2)], n)
                       : csv.WriteShortColumn(l[CisLineIndex(face, 0)], n);
        } else {
            auto* l = source == kCisWhite ? lines->white : lines->black;
            ok = three ? csv.WriteByteColumns3(l[CisLineIndex(face, 0)], l[CisLineIndex(face, 1)],
                                               l[CisLineIndex(face, 2)], n)
                       : csv.WriteByteColumn(l[CisLineIndex(face, 0)], n);
        }
        // The writers leave a begun, empty line after the last row: nothing to flush.
        return ok != 0;
    };
    if (!header("MODEL:" + name) || !header("FRONT_DATA") || !rows(0) ||
        !header(std::string(kBackData)) || !rows(1)) {
        ui::MessageBox(csv.GetErrorText());
        return 0;
    }
    std::string error;
    if (!os::ReplaceFileAtomically(path, file.Bytes(), &error)) {
        ui::MessageBox(error);
        return 0;
    }
    return 1;
}

int CCisLineFiles::ReadLineFile(const std::string& path, int showErrors, int destination) {
    return Read(path, showErrors, destination, false);
}

int CCisLineFiles::Read(const std::string& path, int showErrors, int destination, bool averaging) {
    os::DiskFile file;
    if (!file.Open(path, os::DiskFile::Mode::Read)) {
        if (showErrors)
            ui::MessageBox(file.ErrorText());
        return 0;
    }
    Clear(destination);

    // The result once the reading stopped. A file that ends early keeps the rows it held, the
    // rest zero, without a word: files also come from editors, other tools and earlier
    // builds. Anything else (a read error, memory running out, a value that does not fit its
    // column) is no short file: it is shown with its line, and none of the file's rows stay.
    const auto refused = [&](const CCsvFile& reader) {
        if (showErrors) {
            // After a read that ran into the file's end, or failed on the next line, no line
            // is in hand.
            const int line = reader.GetLineNumber() + (reader.GetLineText().empty() ? 1 : 0);
            ui::MessageBox(path + ", line " + std::to_string(line) + ": " + reader.GetErrorText());
        }
        Clear(destination);
        return 0;
    };
    const auto endedFile = [](const CCsvFile& reader) {
        return reader.GetFailure() == CCsvFile::Failure::TooFewData;
    };

    SectionLines sections;
    {
        CCsvFile scan;
        if (!sections.Find(file, scan))
            return refused(scan);
    }
    if (file.Seek(0, os::File::Origin::Begin) != 0) {
        if (showErrors)
            ui::MessageBox(file.ErrorText());
        return 0;
    }

    CCsvFile csv;
    csv.SetRangeChecked(true);
    std::string model;
    if (!ReadToFirstRow(file, csv, model))
        return endedFile(csv) ? 1 : refused(csv);

    // The name decides the layout, the row count and the lines they fill. Sample lines other
    // than the destination, and those of the MTF name, are filled aside and take the rows
    // only once the file was read.
    const NamedRead named = ReadOfName(*this, model, destination);
    if (averaging && named.darkMode)
        return 0;
    std::unique_ptr<uint16_t[][kCisLineSamples]> aside;
    uint16_t(*shorts)[kCisLineSamples] = nullptr;
    uint8_t(*bytes)[kCisLineSamples] = nullptr;
    if (named.into != destination || named.averages) {
        aside = std::make_unique<uint16_t[][kCisLineSamples]>(6);
        shorts = aside.get();
    } else if (named.into == kCisSamples) {
        shorts = lines->samples;
    } else {
        bytes = named.into == kCisWhite ? lines->white : lines->black;
    }
    if (!ReadFaces(file, csv, sections, named.kind, named.rows, shorts, bytes))
        return refused(csv);

    resolution = named.resolution;
    pixelCount = named.pixelCount;
    gray = named.gray;
    shading = named.shading;
    lineMode = named.lineMode;
    if (named.exchangeOut && exchange)
        exchange(false);
    if (named.averages) {
        reviseStart = 0;
        reviseEnd = pixelCount;
        AverageReferences();
    }
    if (aside) {
        // Whole lines: the rows up to the pixel count, as the averaging left it, and zeros.
        const int n = std::clamp(pixelCount, 0, kCisLineSamples);
        for (int l = 0; l < 6; ++l) {
            std::copy(aside[l], aside[l] + n, lines->samples[l]);
            std::fill(lines->samples[l] + n, std::end(lines->samples[l]), 0);
        }
    }
    return 1;
}

int CCisLineFiles::ChooseDataFile(std::string& path) {
    const bool family = InRange(modelCode, 40, 43);
    const char letter = focusMode ? 'F' : 'I';
    std::string folder;
    int number = 0;
    std::string suffix;
    if (family)
        suffix = resolution == 1 ? "_600" : "_300";
    if (!lastDataFile.empty() && FolderExists(FolderOf(lastDataFile))) {
        folder = FolderOf(lastDataFile);
        std::string name = FileName(lastDataFile);
        name = name.substr(0, name.find('.'));
        // A name without a number after its first letter proposes 0000.
        int last = -1;
        if (name.size() > 1 && std::sscanf(name.c_str() + 1, "%4d", &last) == 1)
            number = last + 1;
        if (number < 0 || number > kMaxProposal)
            number = 0;
    } else {
        folder = WorkFolder();
        if (family && resolution == 1 && gray)
            suffix = "_600_GRAY";
    }
    char proposal[64];
    std::snprintf(proposal, sizeof proposal, "%c%04d%s.csv", letter, number, suffix.c_str());

    ui::FileDialogRequest request;
    request.open = false;
    request.filter = "Csv file (*.csv)|*.csv||";
    request.defaultExtension = "csv";
    request.fileName = proposal;
    request.folder = folder;
    request.overwritePrompt = true;
    std::string chosen;
    if (!ui::GetFileName(request, chosen))
        return 0;
    path = chosen;
    // The next proposal counts on from this one, whatever name was typed.
    lastDataFile = WithSeparator(FolderOf(chosen)) + proposal;
    return 1;
}

int CCisLineFiles::ChooseReferenceFile(std::string& path, int black) {
    if (!FolderExists(reviseFolder))
        reviseFolder = WithSeparator(WorkFolder());
    const char letter = black ? 'K' : 'R';
    int number = 0;
    char proposal[32];
    for (;; ++number) {
        std::snprintf(proposal, sizeof proposal, "%c%04d.csv", letter, number);
        std::error_code ec;
        if (number >= kMaxReferenceNumber || !fs::exists(reviseFolder + proposal, ec))
            break;
    }
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = "Csv file (*.csv)|*.csv||";
    request.defaultExtension = "csv";
    request.fileName = proposal;
    request.folder = reviseFolder;
    request.overwritePrompt = true;
    std::string chosen;
    if (!ui::GetFileName(request, chosen))
        return 0;
    path = chosen;
    reviseFolder = WithSeparator(FolderOf(chosen));
    return 1;
}

std::string CCisLineFiles::GetAverageFileName(int black) {
    if (reviseFolder.empty())
        reviseFolder = WithSeparator(WorkFolder());
    return reviseFolder + (black ? kAverageBlack : kAverageWhite);
}

int CCisLineFiles::AverageReferences() {
    Clear(kCisWhite);
    Clear(kCisBlack);
    // Each file adds its lines up to the pixel count its read left (a family name sets it),
    // and each sample is the mean of the files that reached it: files of two widths leave the
    // samples past the narrower one to the wider files, and a sample no file reached is 0.
    std::vector<uint32_t> sums(6 * static_cast<size_t>(kCisLineSamples));
    std::vector<uint32_t> counts(kCisLineSamples);
    const auto at = [](int l, int i) {
        return static_cast<size_t>(l) * kCisLineSamples + static_cast<size_t>(i);
    };
    const auto accumulate = [&](uint8_t(*ref)[kCisLineSamples]) {
        const int n = std::clamp(pixelCount, 0, kCisLineSamples);
        for (int i = 0; i < n; ++i)
            ++counts[static_cast<size_t>(i)];
        for (int l = 0; l < 6; ++l)
            for (int i = 0; i < n; ++i)
                sums[at(l, i)] += ref[l][i];
    };
    const auto average = [&](uint8_t(*ref)[kCisLineSamples]) {
        for (int l = 0; l < 6; ++l) {
            for (int i = 0; i < kCisLineSamples; ++i) {
                const uint32_t count = counts[static_cast<size_t>(i)];
                ref[l][i] = static_cast<uint8_t>(count != 0 ? sums[at(l, i)] / count : 0);
            }
        }
    };
    const std::string folder = reviseFolder.empty() ? WithSeparator(WorkFolder()) : reviseFolder;

    int whites = 0;
    for (const std::string& path : ListReferenceFiles(folder, 'R')) {
        if (Read(path, 1, kCisWhite, true)) {
            ++whites;
            accumulate(lines->white);
        }
    }
    if (whites > 0) {
        average(lines->white);
        WriteLineFile(GetAverageFileName(0), kCisWhite);
    }

    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    int blacks = 0;
    for (const std::string& path : ListReferenceFiles(folder, 'K')) {
        const int read = Read(path, 1, kCisBlack, true);
        // The smoothing covers the line's samples as the read left them, not one past them.
        const int n = std::clamp(pixelCount, 0, kCisLineSamples);
        for (int l = 0; l < 6; ++l)
            SmoothLine5(lines->black[l], 0, n - 1);
        if (read) {
            ++blacks;
            accumulate(lines->black);
        }
    }
    if (blacks > 0) {
        average(lines->black);
        WriteLineFile(GetAverageFileName(1), kCisBlack);
    }
    return whites > 0 || blacks > 0 ? 1 : 0;
}

std::string CCisLineFiles::MakeTimedSaveName() const {
    std::string folder = lastDataFile.empty() ? WorkFolder() : FolderOf(lastDataFile);
    char name[32];
    // The tick count is unsigned: ten digits cover all of it.
    std::snprintf(name, sizeof name, "FCS%010u.csv", static_cast<unsigned>(os::GetTickCount()));
    return WithSeparator(folder) + name;
}

void CCisLineFiles::ReviseAllClear() {
    const std::string folder = WithSeparator(WorkFolder());
    std::vector<std::string> doomed = ListReferenceFiles(folder, 'R');
    std::vector<std::string> blacks = ListReferenceFiles(folder, 'K');
    doomed.insert(doomed.end(), blacks.begin(), blacks.end());
    doomed.push_back(folder + kAverageWhite);
    doomed.push_back(folder + kAverageBlack);
    for (const std::string& path : doomed) {
        std::error_code ec;
        if (!fs::is_directory(path, ec))
            fs::remove(path, ec);
    }
    Clear(kCisWhite);
    Clear(kCisBlack);
    blackReviseActive = 0;
}

void CCisLineFiles::SaveRaw() {
    std::memcpy(lines->raw, lines->samples, sizeof lines->raw);
}

void CCisLineFiles::RestoreRaw() {
    std::memcpy(lines->samples, lines->raw, sizeof lines->samples);
}

void CCisLineFiles::SubtractDarkOffset() {
    const int n = std::clamp(pixelCount, 0, kCisLineSamples);
    for (auto& line : lines->samples) {
        int sum = 0;
        for (int i = 9; i <= 31; ++i)
            sum += line[i];
        int mean = sum / 23;
        for (int i = 0; i < n; ++i)
            line[i] = static_cast<uint16_t>(std::max(line[i] - mean, 0));
    }
}

void CCisLineFiles::Normalise(int first, int end) {
    SaveRaw();
    first = std::max(first, 0);
    end = std::min(end, kCisLineSamples);
    for (int l = 0; l < 6; ++l) {
        for (int i = first; i < end; ++i) {
            int white = lines->white[l][i];
            int black = lines->black[l][i];
            if (black < white) {
                int v = std::max(lines->samples[l][i] - black, 0) * 255 / (white - black);
                lines->samples[l][i] = static_cast<uint16_t>(std::min(v, 255));
            }
        }
    }
}

void CCisLineFiles::SubtractBlack(int first, int end) {
    SaveRaw();
    first = std::max(first, 0);
    end = std::min(end, kCisLineSamples);
    for (int l = 0; l < 6; ++l)
        for (int i = first; i < end; ++i)
            lines->samples[l][i] =
                static_cast<uint8_t>(std::max(lines->samples[l][i] - lines->black[l][i], 0));
}
