// Reading firmware files into the image: the file's kind by extension, the raw and the
// S-record readers, two-lane files, the settings file and the temporary copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "common/remembered_settings.h"
#include "common/work_folder.h"
#include "firmware/firmware_downloader.h"
#include "platform/os/file_util.h"
#include "platform/os/folders.h"
#include "platform/os/ini.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"

namespace {

constexpr const char* kOpenCaption = "File_Open Error";
constexpr const char* kLineCaption = "LineRead Error";

// Pairs of description and pattern separated by '|' and ended by "||"; each lane form shares one
// entry for both of its extensions.
constexpr const char* kOpenFilter =
    "Sum Files(*.sum)|*.sum|Sform Files(*.mot)|*.mot|Swp Files(*.swp)|*.swp|"
    "Binary Files(*.bin)|*.bin|Sum Files(*.sum1;*.sum2)|*.sum1;*.sum2|"
    "Binary Files(*.bin1;*.bin2)|*.bin1;*.bin2||";

// The owner's control that shows the chosen file's name.
constexpr unsigned kFileNameControl = 1008;

// A raw lane file fills every second byte of the image.
constexpr size_t kLaneSize = kFirmwareImageSize / 2;
// S-records of a full image take about 5 MB; far more is no firmware file.
constexpr size_t kMaxSRecordText = 64u << 20;
// Longest line read, line feed included.
constexpr size_t kMaxLine = 1024;
// The file is read in pieces so that the window stays responsive.
constexpr size_t kReadPiece = 0x8000;

// Digit values by character; kNotHex marks every character that is no hex digit.
constexpr uint8_t kNotHex = 0x10;
// Built at compile time: each of the 256 byte values maps to its digit value, or to kNotHex.
constexpr std::array<uint8_t, 256> kHexValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(kNotHex);
    for (int c = 0; c < 10; ++c)
        values['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        values['a' + c] = static_cast<uint8_t>(10 + c);
        values['A' + c] = static_cast<uint8_t>(10 + c);
    }
    return values;
}();

// The cast through unsigned char makes characters above 0x7F index 128 to 255 rather than a
// negative position.
uint8_t HexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

// A character as a box shows it.
std::string Shown(char c) {
    // Printable characters are quoted and all others shown in hex, so a tab appears as 0x09.
    char text[16];
    if (c >= 0x20 && c < 0x7F) {
        std::snprintf(text, sizeof text, "\"%c\"", c);
    } else {
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
    }
    return text;
}

// The result is cut at 159 characters.
std::string Format(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The text after the last '/', or the whole path when there is none.
std::string_view FileNameOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The open dialog's start folder: the folder asked for or the nearest folder above it that
// exists. A dialog handed a missing folder proposes its last component as the file name.
std::string ExistingFolder(std::string folder) {
    // The error-code form of is_directory does not throw, so an unreadable folder simply counts as
    // missing.
    std::error_code error;
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        // Steps up one component: a missing "/a/b" becomes "/a", and "/a" becomes "/". A relative
        // name with no slash gives an empty folder.
        folder.resize(slash == 0 ? 1 : slash);
    }
    return folder;
}

}  // namespace

// Kinds by extension. The lane forms come first: five characters are compared for them and
// four for the single forms, so a longer extension that begins like one is read as it.
struct CFirmwareDownloader::FileKind {
    const char* extension;
    // S-record text rather than raw bytes.
    bool sRecords;
    uint8_t lane;  // 0 single, 1 even, 2 odd
    // Each stored byte goes to its pair partner's position (".swp").
    bool swapPairs;
    // Checksums are inserted rather than checked (".mot").
    bool insertSums;
};

// Adds in unsigned and keeps the low 8 bits: 0x80 + 0x90 = 0x110 gives 0x10. An empty range gives
// 0.
uint8_t Sum8(const uint8_t* buffer, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += buffer[i];
    return static_cast<uint8_t>(sum);
}

// The table's kNotHex (16) is clipped to 15.
int HexDigitValue(char c) {
    return std::min<int>(HexValue(c), 15);
}

// The unsigned total cannot wrap over the image: 0x200000 bytes of 0xFF come to 0x1FE00000. Only
// the low 16 bits are kept.
uint16_t CFirmwareDownloader::Sum16(const uint8_t* image, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += image[i];
    return static_cast<uint16_t>(sum);
}

// Swaps neighbours from position 0 on; an odd length leaves the last byte where it is.
void CFirmwareDownloader::SwapBytePairs(uint8_t* buffer, size_t length) {
    for (size_t i = 0; i + 1 < length; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

// Without an owner nothing is shown, and callers still return their failure.
void CFirmwareDownloader::Box(std::string_view text, const char* caption) const {
    if (owner)
        ui::MessageBox(text, ui::MB_OK | ui::MB_ICONWARNING, caption);
}

void CFirmwareDownloader::LineError(std::string_view text, int lineNumber,
                                    std::string_view found) const {
    std::string message(text);
    message += "\n\nLine " + std::to_string(lineNumber) + ": ";
    message += found;
    Box(message, kLineCaption);
}

// Returns 0 so that a caller can end with return Fail(); the next load then finds no lane pending.
int CFirmwareDownloader::Fail() {
    loadState = kNothingLoaded;
    openMask = 0;
    lane = 0;
    return 0;
}

std::string CFirmwareDownloader::SettingsPath() const {
    return os::GetWindowsFolder() + "/" + settingsFile;
}

int CFirmwareDownloader::ParseSRecordLine(std::string_view text, int lineNumber, uint8_t* data,
                                          size_t& count) {
    // count is 0 after every failure.
    count = 0;
    // The line feed is sought only within the first 1024 characters.
    const size_t window = std::min(text.size(), kMaxLine);
    const void* feed = std::memchr(text.data(), '\n', window);
    if (!feed) {
        // No line feed and fewer than 1024 characters left means the file ends within the line.
        if (text.size() < kMaxLine) {
            LineError("Line Feed is not found!", lineNumber, "the file ends within the line");
        } else {
            LineError("Line is too long!", lineNumber,
                      Format("no line feed within %zu characters", kMaxLine));
        }
        return 0;
    }
    const size_t n = static_cast<size_t>(static_cast<const char*>(feed) - text.data());
    const std::string_view line = text.substr(0, n);

    if (line.empty() || line[0] != 'S') {
        LineError("First Char is not 'S'!", lineNumber,
                  line.empty() ? std::string("an empty line") : Shown(line[0]));
        return 0;
    }
    // Lines must end in CR LF; the carriage return is the line's last character.
    if (line.back() != '\r') {
        LineError("Length Code is bad value!", lineNumber,
                  "the line ends in a line feed without a carriage return (CR LF expected)");
        return 0;
    }
    // Digits run from column 2 up to the carriage return.
    const size_t digitsEnd = n - 1;  // before the carriage return
    // The type and the count need 4 characters, so "S1\r" fails here.
    if (digitsEnd < 4) {
        LineError("Length Code is bad value!", lineNumber, "no count");
        return 0;
    }
    // Every digit pair after the type, decoded at once; the count, address, data and
    // checksum are then checked on the bytes.
    uint8_t bytes[kMaxLine / 2];
    const size_t pairs = (digitsEnd - 2) / 2;
    unsigned bad = 0;
    for (size_t k = 0; k < pairs; ++k) {
        const uint8_t high = HexValue(line[2 + 2 * k]);
        const uint8_t low = HexValue(line[3 + 2 * k]);
        // Valid digits are below 16, so OR-ing all values leaves kNotHex set when any character is
        // not a hex digit. One test then covers the whole line.
        bad |= high | low;
        bytes[k] = static_cast<uint8_t>(high << 4 | low);
    }
    // A lone trailing digit is only checked to be hex; its odd digit count then fails the count
    // check.
    if ((digitsEnd - 2) % 2)
        bad |= HexValue(line[digitsEnd - 1]);
    if (bad & kNotHex) {
        size_t i = 2;
        // The carriage return stops this scan at the latest; the column reported counts from 1.
        while (HexValue(line[i]) != kNotHex)
            ++i;
        LineError("Hex Code is bad value!", lineNumber,
                  Shown(line[i]) + " at column " + std::to_string(i + 1));
        return 0;
    }
    const unsigned length = bytes[0];
    const size_t digits = digitsEnd - 4;
    // Each counted byte needs exactly two digits after the count, so count 0x13 calls for 38.
    if (digits != 2u * length) {
        LineError("Length Code is bad value!", lineNumber,
                  Format("count %02X, %zu digits follow it", length, digits));
        return 0;
    }
    unsigned addressBytes = 0;
    // S0, S1 and S9 carry 2-byte addresses, S2 and S8 3, and S3 and S7 4. S4, S5, S6 and any other
    // character are rejected.
    switch (line[1]) {
        case '0':
        case '1':
        case '9':
            addressBytes = 2;
            break;
        case '2':
        case '8':
            addressBytes = 3;
            break;
        case '3':
        case '7':
            addressBytes = 4;
            break;
        default:
            LineError(
                "Address Type Code is bad value!", lineNumber,
                "type " + (line[1] > 0x20 && line[1] < 0x7F ? std::string("\"S") + line[1] + "\""
                                                            : Shown(line[1])));
            return 0;
    }
    // The count must cover the address and the checksum byte. An S3 line with count 4 fails, while
    // count 5 gives an empty record.
    if (length < addressBytes + 1) {
        LineError("Length Code is bad value!", lineNumber,
                  Format("count %02X leaves no room for a %u-byte address and the checksum", length,
                         addressBytes));
        return 0;
    }
    // bytes: count, address, data, checksum; all of them sum to 0xFF.
    uint32_t address = 0;
    // The address is big-endian.
    for (unsigned i = 1; i <= addressBytes; ++i)
        address = address << 8 | bytes[i];
    const size_t dataCount = length - addressBytes - 1;
    // The count byte is at index 0, so the checksum, the last byte, is at index `length`.
    const uint8_t checksum = bytes[length];
    // The checksum is the ones' complement of the low byte of the sum of the count, address and
    // data bytes.
    const uint8_t expected = static_cast<uint8_t>(~Sum8(bytes, length));
    if (checksum != expected) {
        LineError("Check Sum is bad value!", lineNumber,
                  Format("checksum %02X, the record needs %02X", checksum, expected));
        return 0;
    }
    // At most 254 data bytes, within the 255 the caller provides room for.
    std::memcpy(data, bytes + 1 + addressBytes, dataCount);
    recordKind = static_cast<uint8_t>(line[1] - '0');
    recordAddress = address;
    count = dataCount;
    // Consumes the line through its line feed.
    return static_cast<int>(n + 1);
}

int CFirmwareDownloader::ReadSRecords(const FileKind& kind, bool extendLane) {
    const std::string_view text(reinterpret_cast<const char*>(fileBuffer.data()),
                                fileBuffer.size());
    const size_t size = text.size();
    uint8_t record[256];
    // Stays -1 until a data byte lands.
    int64_t highest = -1;
    size_t position = 0;
    int line = 0;
    bool ended = false;
    while (position < size) {
        ++line;
        size_t count = 0;
        int used = ParseSRecordLine(text.substr(position), line, record, count);
        if (used == 0)
            return 0;
        position += static_cast<size_t>(used);
        // Reading took progress to 60 and parsing fills 60 to 100; half the text consumed gives
        // 80.
        progress = static_cast<int>(100 - (size - position) * 40 / size);
        ui::PumpMessages();
        // S7, S8 and S9 end the records, and any text after them is not read.
        if (recordKind >= 7) {
            ended = true;
            break;
        }
        // S0 headers and empty records store nothing.
        if (recordKind == 0 || count == 0)
            continue;
        // Positions in 64 bits: a high address must not wrap into the image.
        const uint64_t a = recordAddress;
        const uint64_t odd = kind.lane == 2 ? 1 : 0;
        // In a lane file the address counts lane bytes and the image position is twice the
        // address, plus 1 for odd. An even-lane record at 0x100 with 4 bytes ends at 0x206.
        const uint64_t last = kind.lane == 0 ? a + count - 1 : 2 * (a + count - 1) + odd;
        // The whole record is checked before any byte is written, so a record out of range changes
        // nothing.
        if (last >= kFirmwareImageSize) {
            LineError("Address is out of image!", line,
                      Format("%zu bytes at address %08X", count, recordAddress));
            return 0;
        }
        uint8_t* target = image.data();
        if (kind.lane != 0) {
            for (size_t j = 0; j < count; ++j)
                target[2 * (a + j) + odd] = record[j];
        } else if (kind.swapPairs) {
            // Only the bytes this file stores change places with their partners.
            for (size_t j = 0; j < count; ++j)
                target[(a + j) ^ 1] = record[j];
            // The swapped positions of the record's last two addresses hold its highest. Last 0x12
            // gives 0x13 and 0x10, and 0x13 is where address 0x12 went.
            highest = std::max<int64_t>(highest, static_cast<int64_t>(last ^ 1));
            if (count > 1)
                highest = std::max<int64_t>(highest, static_cast<int64_t>((last - 1) ^ 1));
            continue;
        } else {
            std::memcpy(target + a, record, count);
        }
        highest = std::max<int64_t>(highest, static_cast<int64_t>(last));
    }
    if (!ended) {
        LineError("End Record is not found!", line, "the file ends without an S7, S8 or S9 record");
        return 0;
    }
    // A file without data bytes leaves lastIndex 0.
    const int found = static_cast<int>(std::max<int64_t>(highest, 0));
    // The lane that completes the pair keeps the further reach of the two lanes.
    lastIndex = extendLane ? std::max(lastIndex, found) : found;
    return 1;
}

int CFirmwareDownloader::ReadFileBytes(int fd, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A file of at most one piece is asked for whole; a larger one is read in pieces of 0x8000
        // bytes.
        size_t piece = size <= kReadPiece ? size : std::min(kReadPiece, size - done);
        ssize_t got = ::read(fd, fileBuffer.data() + done, piece);
        // An interrupted read is retried.
        if (got < 0 && errno == EINTR)
            continue;
        // A read at end of file or an error before `size` bytes fails the load.
        if (got <= 0)
            return 0;  // the file shrank or cannot be read
        done += static_cast<size_t>(got);
        // Only a file read in several pieces reports progress, over 0 to 60.
        if (size > kReadPiece) {
            progress = static_cast<int>(done * 60 / size);
            ui::PumpMessages();
        }
    }
    progress = 60;
    return 1;
}

void CFirmwareDownloader::WriteTempCopy() {
    std::string folder;
    std::string error;
    // The whole image is written to dlp1.tmp in the work folder. A failure only shows a box, and
    // the load goes on.
    if (!GetWorkFolder(folder, "ScanLog") ||
        !os::ReplaceFileAtomically(
            folder + "/dlp1.tmp",
            std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &error)) {
        Box("Temp File Open failed!!", kOpenCaption);
    }
}

int CFirmwareDownloader::LoadFile(const char* pathArgument) {
    // The lane forms come first, so ".sum1" is read as a lane file while ".summary" still matches
    // ".sum". Matching ignores case.
    static constexpr FileKind kKinds[] = {
        {".sum1", true, 1, false, false},  {".sum2", true, 2, false, false},
        {".bin1", false, 1, false, false}, {".bin2", false, 2, false, false},
        {".sum", true, 0, false, false},   {".swp", true, 0, true, false},
        {".mot", true, 0, false, true},    {".bin", false, 0, false, false},
    };

    loadState = kNothingLoaded;
    // Whatever happens now, a load that does not succeed makes the next one start clean.
    const bool add = addToImage_;
    const uint8_t pendingMask = openMask;
    addToImage_ = false;

    const std::string ini = SettingsPath();
    char directory[256];
    char fileName[256];
    // "None" marks a value the settings file does not hold.
    os::GetPrivateProfileString("Open File", "Directory", "None", directory, sizeof directory,
                                ini.c_str());
    os::GetPrivateProfileString("Open File", "File Name", "None", fileName, sizeof fileName,
                                ini.c_str());

    // A path given by the caller skips the open dialog.
    std::string path = pathArgument ? pathArgument : "";
    if (path.empty()) {
        ui::FileDialogRequest request;
        request.open = true;
        request.filter = kOpenFilter;
        request.folder =
            ExistingFolder(std::strcmp(directory, "None") == 0 ? os::GetDocumentsFolder()
                                                               : std::string(directory));
        request.fileName = std::strcmp(fileName, "None") == 0 ? "" : fileName;
        request.fileMustExist = true;
        // Fail resets the load first, then kCancelled tells a cancel apart from a failure.
        if (!ui::GetFileName(request, path)) {
            Fail();
            loadState = kCancelled;
            return 0;
        }
    }

    // Only a regular file is loaded; a FIFO at the path must not hang the open.
    const int fd = os::OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return Fail();
    // Closes the file on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Fail();
    const size_t size = static_cast<size_t>(st.st_size);
    const std::string_view name = FileNameOf(path);
    // The name is shown before the kind and size checks.
    if (owner)
        owner->SetDlgItemText(kFileNameControl, name);

    const FileKind* kind = nullptr;
    // The extension starts at the last dot of the file name.
    if (size_t dot = name.find_last_of('.'); dot != std::string_view::npos) {
        const std::string_view extension = name.substr(dot);
        for (const FileKind& k : kKinds) {
            const size_t length = std::strlen(k.extension);
            if (extension.size() >= length &&
                strncasecmp(extension.data(), k.extension, length) == 0) {
                kind = &k;
                break;
            }
        }
    }
    if (!kind) {
        Box("File Attribute is not .mot, .sum or .bin !!", kOpenCaption);
        return Fail();
    }
    // Sizes are checked before they size a copy.
    if (size == 0) {
        Box("File is empty!!", kOpenCaption);
        return Fail();
    }
    // S-record text may take up to 64 MB, a raw lane half the image and a raw single file the
    // whole image, so raw bytes always fit.
    const size_t limit =
        kind->sRecords ? kMaxSRecordText : (kind->lane ? kLaneSize : kFirmwareImageSize);
    if (size > limit) {
        Box("File is too large!!", kOpenCaption);
        return Fail();
    }

    // A lane pending is completed by the other lane; a single file then starts anew.
    const bool lanePending = add && (pendingMask == 1 || pendingMask == 2);
    // After a boot area, a single main-area file adds to the image, and so does a lane file. A
    // single file after one lane starts over.
    const bool keepImage = add && (kind->lane != 0 || !lanePending);
    try {
        fileBuffer.clear();
        fileBuffer.shrink_to_fit();
        // The first load allocates the image; every fresh image also drops the recorded sums.
        if (image.size() != kFirmwareImageSize) {
            image.assign(kFirmwareImageSize, 0xFF);
            recordedSums.clear();
        } else if (!keepImage) {
            std::fill(image.begin(), image.end(), 0xFF);
            recordedSums.clear();
        }
        fileBuffer.resize(size);
    } catch (const std::bad_alloc&) {
        // Both buffers are freed. With no image, IdentifyImage returns 0 until a later load
        // allocates one again.
        fileBuffer = {};
        image = {};
        Box("Short of Memory!!", kOpenCaption);
        return Fail();
    }
    if (!keepImage)
        openMask = 0;
    lane = kind->lane;
    // A single file marks 5. Lanes set bit 0 for even and bit 1 for odd, so both lanes make 3.
    openMask = kind->lane == 0 ? 5 : static_cast<uint8_t>(openMask | (1u << (kind->lane - 1)));

    if (!ReadFileBytes(fd, size))
        return Fail();

    // Only the lane that completes a pending pair merges its reach with the first lane's.
    const bool extendLane = kind->lane != 0 && lanePending;
    if (kind->sRecords) {
        if (!ReadSRecords(*kind, extendLane))
            return Fail();
    } else if (kind->lane == 0) {
        // A raw single file fills the image from 0, so it reaches size - 1.
        std::memcpy(image.data(), fileBuffer.data(), size);
        lastIndex = static_cast<int>(size - 1);
    } else {
        const size_t odd = kind->lane == 2 ? 1 : 0;
        // A lane of at most half the image interleaves within it, and either lane of 0x100 bytes
        // reaches 0x1FF.
        for (size_t i = 0; i < size; ++i)
            image[2 * i + odd] = fileBuffer[i];
        const int found = static_cast<int>(2 * size - 1);
        lastIndex = extendLane ? std::max(lastIndex, found) : found;
    }

    // The temporary copy is written only when the settings file sets the Temp option to "ON".
    if (os::GetPrivateProfileString("Option", "Temp", "OFF", ini.c_str()) == "ON")
        WriteTempCopy();

    // A single file, or both lanes, make a complete image.
    if (openMask == 5 || openMask == 3) {
        openMask = 0;
        lane = 0;
        // The image is identified first, because the checksums depend on its unit, area and
        // versions.
        if (!IdentifyImage() || !ComputeSums(kind->insertSums))
            return Fail();
        // sum16 covers bytes 0 up to the slot that identification or the sums set.
        sum16 = Sum16(image.data(), static_cast<size_t>(slot) + 1);
        loadState = kLoaded;
        // A boot area, or unit 49's areas 6 and 7, leave the image open for the next load to add
        // to.
        addToImage_ = downloadArea == 3 || downloadArea == 6 || downloadArea == 7;
    } else {
        loadState = kOneLaneLoaded;
        // One lane waits for the other.
        addToImage_ = true;
    }

    const std::string folder = os::FolderOf(path);
    // One group: a kill or another program never finds one file's folder with another's name.
    std::string notKept;
    // Failing to keep the settings only shows a box; the load still succeeds.
    if (!os::WritePrivateProfileValues({{"Inifile", "Name", settingsFile},
                                        {"Open File", "Directory", folder},
                                        {"Open File", "File Name", std::string(name)}},
                                       ini.c_str(), &notKept))
        Box(SettingsNotKeptText(ini, notKept), kOpenCaption);
    // Progress returns to 0 once the load is done.
    progress = 0;
    return 1;
}
