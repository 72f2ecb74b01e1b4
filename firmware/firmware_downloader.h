// The firmware download engine. It holds one firmware image of the scanner in a 2 MB memory
// image: read from S-record or raw files (single, or two files with the even and the odd
// bytes), identified (model, unit, buffer id, download area, versions) and checksummed.
// Without an owner window it shows no message boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CScannerContext;
namespace ui {
class Dialog;
}

// Size of the image memory; every image position lies below it.
inline constexpr size_t kFirmwareImageSize = 0x200000;

// The 8-bit sum of the bytes.
uint8_t Sum8(const uint8_t* buffer, size_t length);
// "0"-"9", "a"-"e" and "A"-"E" give 0-14; every other character gives 15.
int HexDigitValue(char c);

class CFirmwareDownloader {
public:
    // Load states.
    static constexpr int kNothingLoaded = 0;
    static constexpr int kLoaded = 1;
    static constexpr int kCancelled = 2;
    static constexpr int kOneLaneLoaded = 3;

    CFirmwareDownloader() = default;
    CFirmwareDownloader(const CFirmwareDownloader&) = delete;
    CFirmwareDownloader& operator=(const CFirmwareDownloader&) = delete;

    // Reads a firmware file into the image: 1 when it was read (and, for a complete image,
    // identified and summed), 0 otherwise. Without a path the open dialog asks for one.
    int LoadFile(const char* path = nullptr);
    // Checks one S-record line at the start of `text` and decodes its data bytes into
    // `data` (room for 255) and `count`; sets the record kind and address. Returns the
    // characters consumed including the line feed, or 0 after the "LineRead Error" box.
    int ParseSRecordLine(std::string_view text, int lineNumber, uint8_t* data, size_t& count);
    // Model, unit, buffer id, download area and versions of the image: 1 when a model
    // string was found.
    int IdentifyImage();
    // Checksum insertion for ".mot" images: 1, or 0 with the "SumCalc Error" box.
    int InsertUnit1Sums(uint8_t* image, size_t length);
    int InsertSum(uint8_t* image, uint32_t blockEnd);
    int InsertComplementSum(uint8_t* image, uint32_t blockEnd);
    // Checks the checksums an identified image carries against the rules their insertion
    // follows: 1 when all hold, or 0 with "SUM value is bad !!".
    int VerifySums();

    // Reads the connected scanner's identity and imprinter flags: 1 when it answered.
    int IdentifyScanner();
    // Sends the image to the scanner when it fits it: 1 when every block and the final
    // command were taken; the writing flag and the wait then tell the dialog to count down.
    int Transfer();
    // The scanner's or the engine's message for a sense triple, in a warning box.
    void ShowScannerError(ui::Dialog* window, uint8_t senseKey, uint8_t asc, uint8_t ascq) const;
    // Paints the progress bar (the owner's control 1006) at `percentage`, which is kept;
    // -1 repaints the kept one.
    void PaintProgress(int percentage);

    // A checksum the load inserted or checked: the block [start, end) whose last byte is
    // its slot, summed (plus 0xFF for the slot) or, for a complement, summing to 0.
    struct RecordedSum {
        bool complement;
        uint32_t start;
        uint32_t end;
    };

    static uint16_t Sum16(const uint8_t* image, size_t length);
    static void SwapBytePairs(uint8_t* buffer, size_t length);

    // Fields in the system's order.
    std::vector<uint8_t> image;       // kFirmwareImageSize bytes once a load started
    std::vector<uint8_t> fileBuffer;  // the whole file last read
    int loadState = kNothingLoaded;
    uint16_t sum16 = 0;  // bytes 0 up to and including the checksum slot
    int suffixSearch = 1;
    uint8_t lane = 0;  // 0 single file, 1 even bytes, 2 odd bytes
    int postImprinter = 0;
    uint8_t openMask = 0;  // bit 0 even lane, bit 1 odd lane; 5 a single file
    int progress = 0;      // per cent
    std::string vendor;
    std::string productId;
    std::string revision;
    uint8_t frontImprinter = 0;
    uint8_t backImprinter = 0;
    uint8_t interfaceKind = 0;
    std::string modelText;    // up to 24 characters
    std::string unitName;     // up to 16
    std::string mainVersion;  // up to 16
    std::string bootVersion;  // up to 16
    int hostAdapterId = 0;
    int targetId = 0;
    uint8_t downloadArea = 5;  // 3 boot, 4 main, 5 both, 6 and 7 the main areas of unit 49
    uint8_t aVersion = 0;
    uint8_t unitCode = 0;
    int slot = 0;  // checksum slot position
    uint8_t slotByte = 0;
    uint8_t bufferId = 0;  // WRITE BUFFER buffer id
    uint8_t recordKind = 0;
    uint32_t recordAddress = 0;
    int lastIndex = 0;  // highest image position the file filled; bounds the searches
    int optionUnit = 0;
    CScannerContext* context = nullptr;
    std::string settingsFile = "BRASKO.INI";  // in the Windows folder
    ui::Dialog* owner = nullptr;
    int serviceFlags = 0;
    int writing = 0;
    int waitSeconds = 0;
    // The sums the loads of the present image inserted or checked; the transfer checks
    // these again before the first block.
    std::vector<RecordedSum> recordedSums;

private:
    struct FileKind;
    int Fail();
    void Box(std::string_view text, const char* caption) const;
    void LineError(std::string_view text, int lineNumber, std::string_view found) const;
    int ReadFileBytes(int fd, size_t size);
    int ReadSRecords(const FileKind& kind, bool extendLane);
    int ComputeSums(bool insert);
    void RecordSum(RecordedSum sum);
    // The first recorded sum with its slot in [first, last] that no longer holds, or none.
    const RecordedSum* BadRecordedSum(uint32_t first, uint32_t last) const;
    // "SUM value is bad !!" with the sum that does not hold and the byte it calls for.
    void BadSumBox(const RecordedSum& sum) const;
    int SendImage(uint8_t buffer, uint32_t imageOffset, uint32_t length, uint32_t scannerOffset);
    void WriteTempCopy();
    std::string SettingsPath() const;

    // The next load adds to the image: one lane is in, or a boot or first main area of a
    // split image loaded.
    bool addToImage_ = false;
};
