// The scan reader: drives one test scan on the connected scanner (SET WINDOW, SCAN, GET
// DATA BUFFER STATUS, READ) and keeps what it read as image blocks in memory (imaging/
// image.h), a front image and, where the scan reads the back, a back image. It is the only
// part of the imaging layer that sends commands; its users are the chart position
// adjuster, the line reduction and the flatbed carriage test.
//
// The scan itself (windows, start, the read loops, side switching, failures) is in
// scan_read.cpp; what a scan leaves and how the reader hands it out (column levels,
// margins, band searches, image files) in scan_results.cpp. The work behind those lies in
// their own places: the windows of the scans (scan_window.h), the image block and its size
// rules (scan_block.h), the margin and level measurement (margin_measure.h), the band search
// (band_search.h) and BMP files (bitmap.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "imaging/band_search.h"
#include "imaging/margin_measure.h"
#include "imaging/scan_block.h"
#include "scsi/scsi_request.h"

class CScannerContext;
namespace ui {
class Dialog;
}

class CUScanRead {
public:
    CUScanRead();
    CUScanRead(CScannerContext* context, ui::Dialog* owner);
    virtual ~CUScanRead();
    CUScanRead(const CUScanRead&) = delete;
    CUScanRead& operator=(const CUScanRead&) = delete;
    // Binds a default-constructed reader and resets it (keeping the strings, the
    // resolution, the scan width and the duplex-adjust flag).
    void Init(CScannerContext* context, ui::Dialog* owner);

    // The five scans; 1 on success, 0 on failure (the user has seen why).
    int ScanForPositionAdjust(int frontOnly);
    int ScanBilevel(int frontOnly, int windowMode);
    int ScanColorAndMeasure(int resolution);
    int ScanGrayAndMeasure(int resolution);
    // Width and length in 1/1200 inch; bits 1, 8 or 24.
    int ScanImage(int xResolution, int yResolution, uint32_t width, uint32_t length, int bits);

    // The arrays stay owned by the reader.
    void GetColorColumnLevels(uint32_t** frontR, uint32_t** frontG, uint32_t** frontB,
                              uint32_t** backR, uint32_t** backG, uint32_t** backB,
                              uint32_t* width);
    void GetGrayColumnLevels(uint32_t** front, uint32_t** back, uint32_t* width);
    void FreeColumnLevels(int color);
    uint32_t GetLineCount() const { return lines_; }
    // Which face the band searches see after a both-faces read: 0 the back.
    void SetFrontOnly(int frontOnly) { frontOnly_ = frontOnly; }
    uint32_t GetPixelsPerLine() const { return pixelsPerLine_; }

    // Searches in the last 1-bit image; 1 and the position when found.
    int FindBlackBandCenterRow(const ScanRect& rect, int* row) const;
    int FindLastBlackRow(const ScanRect& rect, int* row) const;
    int FindBlackBandCenterColumn(const ScanRect& rect, int* column) const;
    int FindBlackBandCenterColumnFromRight(const ScanRect& rect, int* column) const;

    // The image blocks (header, palette, rows); empty when there is none.
    std::span<const uint8_t> FrontImage() const { return front_; }
    std::span<const uint8_t> BackImage() const { return back_; }

    // Steps of the scans.
    int SendWindows(int xResolution, int yResolution, uint32_t width, uint32_t length, int bits,
                    int duplex, int compression);
    int SendWindowEx(int xResolution, int yResolution, uint32_t width, uint32_t length, int bits);
    int ClearWindow();
    int StartScanAndReadSize();
    int StartScan(int* retry, int bits);
    int AllocImagesForChart();
    int AllocImages(int bits);
    int AllocateColumnLevels(int color);
    int ReadBilevelImage();
    int ReadImage(int resolution, int bits, int both);
    int MeasureMarginsAndLevels(int color, int xResolution, int yResolution, int extraTop);
    int FlipImagesVertically();
    // Drops the images; their storage stays for the next scan.
    void FreeImages();
    int SaveBitmapFiles(int both, int timestamped);
    int LoadBitmapFile(const std::string& path, uint32_t* xDpi, uint32_t* yDpi, int front);
    int LoadDummyImages();

    // Set by the callers before a scan.
    int resolution = 400;  // dpi of chart scans
    int scanWidth = 9922;  // 1/1200 inch
    int duplexAdjust = 0;
    int subScanDivisor = 1;
    int debug = 0;
    int saveImage = 0;
    std::string saveFolder;  // empty: the scan-log folder
    // Read by the callers after a scan.
    ScanMargins frontMargins;
    ScanMargins backMargins;
    std::string lastSavedFile;
    uint16_t lineOffset = 0;

    // The folder of the BMP dumps and the dummy images: ScanLog in the work folder.
    static int GetScanLogFolder(std::string& folder);

protected:
    // One READ of image data into the transfer buffer with its sense summary and the bytes
    // that arrived; the benchmark serves prerendered blocks through it.
    virtual int ReadBlock(uint32_t length, uint8_t* buffer, uint8_t side, SenseInfo* sense,
                          uint32_t* arrived);

private:
    void Reset();
    int BeginScan();
    void Pump();
    int FailScan(const std::string& why);
    // Sends the window(s) and starts the scan, both again while the start asks to retry.
    int WindowAndStart(const std::function<int()>& sendWindows, int bits);
    // Whether the announced size has a block that can hold it; 0 fails the scan.
    int CheckAnnouncedSize(int bits);
    // Zeroes the images whole: the state of blocks no read has written.
    void ClearImages();
    // The transfer of a colour, gray or 1-bit scan: every side's lines into its rows (see
    // ReadImage), `count` the lines each side delivered. 0 fails the scan.
    int ReadSides(uint32_t lines, int bits, bool both, size_t pixelOffset, uint32_t count[2]);
    // The transfer of a chart scan: `lines` lines from the front, or from the back past
    // `offset`, into `rows`; `kept` the lines written. 0 fails the scan.
    int ReadChartLines(uint8_t* rows, uint32_t lines, uint32_t offset, uint32_t* kept);
    // What a read loop counts across its blocks: the units each side delivered past the
    // lines announced outside the block that ended it, the sides that have ended, the
    // blocks in a row that delivered nothing, and the part of a unit each side's last block
    // brought without its rest: `held` bytes kept at `heldUnit`, one unit of room a side.
    struct ReadTally {
        int sidesInRound = 1;  // the sides the loop reads in turn
        uint64_t surplus[2] = {0, 0};
        bool ended[2] = {false, false};
        int emptyBlocks = 0;
        uint32_t held[2] = {0, 0};
        uint8_t* heldUnit[2] = {nullptr, nullptr};
    };
    // Sizes the transfer buffer for blocks of `blockBytes` and the held part of a unit of
    // each side past them, and starts the tally of a read loop on it.
    ReadTally BeginTransfer(uint32_t blockBytes, uint32_t unit, int sidesInRound);
    // Reads one block of a side into `buffer` (`blockBytes` of room): the part of a unit the
    // side's last block left goes first and the READ asks for the rest of the block. The
    // whole units then in the buffer (counting the bytes of a short read that arrived, less
    // its residue, and at the side's end when `residueAtEnd`), at most `room` of them; units
    // past `room` are surplus and dropped, and the bytes of a unit past the whole ones are
    // held for the side's next block. 0 fails the scan.
    int ReadUnits(uint32_t blockBytes, uint32_t unit, int side, bool residueAtEnd, uint32_t room,
                  ReadTally* tally, SenseInfo* sense, uint32_t* units, uint8_t* buffer);
    imaging::ImageBlock& Image(int front) { return front ? front_ : back_; }
    std::span<const uint8_t> BandImage() const;
    int WriteBitmapFile(const std::string& path, std::span<const uint8_t> image);

    // The vertical resolution of the window last sent: the image's header takes it.
    uint16_t windowYResolution_ = 0;
    int windowMode_ = 0;
    uint32_t measuredWidth_ = 0;
    int frontOnly_ = 1;
    CScannerContext* context_ = nullptr;
    imaging::ImageBlock front_;
    imaging::ImageBlock back_;
    uint32_t pixelsPerLine_ = 0;
    uint32_t bytesPerLine_ = 0;
    uint32_t rowStride_ = 0;
    uint32_t lines_ = 0;
    std::vector<uint32_t> colorLevels_[6];  // front R, G, B, back R, G, B
    std::vector<uint32_t> grayLevels_[2];
    ui::Dialog* owner_ = nullptr;
    std::vector<uint8_t> transfer_;  // one reused transfer buffer
    // The measuring scans have the rows the measurement will use summed and searched for the
    // paper's edges while the read has them at hand; set around their read, empty for every
    // other.
    imaging::RowRange measureRows_;
    // What the last read gathered of those rows of the front and back image.
    imaging::RowGather gathered_;
};
