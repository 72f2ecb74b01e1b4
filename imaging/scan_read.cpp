/*
 * Drives the test scans: each scan claims the scanner, sends its window or windows, starts the
 * scan, sizes image blocks from the size the scanner announces, pulls the image through a read
 * loop and releases the scanner on each path once it holds it. ReadSides (colour, gray and 1-bit
 * scans) and ReadChartLines (chart scans) both read through ReadUnits, which carries part-lines
 * from block to block in a ReadTally and bounds the surplus a side may send. The size fields
 * pixelsPerLine_, lines_, bytesPerLine_ and rowStride_ are set when the scan starts and in
 * ReadImage, and the loops depend on them, so a window must go out before the start and the start
 * must come before the read. Each failure tells the user why in a message box and returns 0.
 */
#include "imaging/scan_read.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixel_order.h"
#include "imaging/scan_block.h"
#include "imaging/scan_window.h"
#include "platform/os/clock.h"
#include "platform/os/format.h"
#include "platform/ui/backend.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/scanner_lock.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"

using imaging::AllocateBlock;
using imaging::ClearFrom;
using imaging::ImageView;
using imaging::RowStride;
using imaging::ScanBlockBytes;
using imaging::WindowSize;

namespace {

// The idle wait after a bilevel scan makes at most this many status reads; with the pause below
// between them, that is 299 pauses of 200 ms, just under 60 s.
constexpr int kStatusReads = 300;
constexpr uint32_t kStatusPauseMs = 200;

// Shown for each block that brings more whole lines than its side still has room for.
const char* const kOverflow = "Read Data is Overflow \n";
// Whole transfer blocks of surplus a side may send before its end, however short its
// window: 4 MiB (16 MiB in large blocks).
constexpr uint64_t kSurplusBlocks = 64;

// Without a context the model code, host adapter and target all read as 0.
int ModelCode(const CScannerContext* context) {
    return context != nullptr ? context->modelCode : 0;
}

uint8_t HaId(const CScannerContext* context) {
    return context != nullptr ? context->hostAdapterId : 0;
}

uint8_t TargetId(const CScannerContext* context) {
    return context != nullptr ? context->targetId : 0;
}

// Only the file name of the path is kept, so the memory message shows this source file's name
// without its folder.
std::string BaseName(const char* path) {
    return std::filesystem::path(path).filename().string();
}

// Reports a failed allocation with the line it came from; callers still return 0 themselves.
void MemoryError(int line) {
    char text[256];
    std::snprintf(text, sizeof text, "Memory allocation error (%s, %d)\n",
                  BaseName(__FILE__).c_str(), line);
    ui::MessageBox(text, ui::MB_OK);
}

// Writes one delivered line into its row and zeroes the row's padding.
void PutRow(const uint8_t* line, uint32_t bytes, uint8_t* row, uint32_t stride, bool bgr) {
    // Only whole 3-byte pixels are swapped: with bytes 10, three pixels are turned and byte 9 is
    // copied as it is.
    if (bgr) {
        const uint32_t x = bytes / 3 * 3;
        imaging::CopyRgbAsBgr(line, row, bytes / 3);
        std::copy(line + x, line + bytes, row + x);
    } else {
        std::copy_n(line, bytes, row);
    }
    // The padding from the line's end to the stride is zeroed, so stride must be at least bytes.
    std::fill(row + bytes, row + stride, 0);
}

}  // namespace

CUScanRead::CUScanRead() {
    // A default-built reader has no context or owner until Init binds them.
    Reset();
}

CUScanRead::CUScanRead(CScannerContext* context, ui::Dialog* owner) {
    Init(context, owner);
}

CUScanRead::~CUScanRead() = default;

void CUScanRead::Init(CScannerContext* context, ui::Dialog* owner) {
    // Reset comes first so the images and levels of an earlier binding are dropped before the new
    // context takes over.
    Reset();
    context_ = context;
    owner_ = owner;
}

void CUScanRead::Reset() {
    // Both level sets are freed, colour (1) and gray (0); the caller-set resolution, scan width,
    // duplex flag and strings are left as they are.
    FreeImages();
    FreeColumnLevels(1);
    FreeColumnLevels(0);
    frontMargins = ScanMargins{};
    backMargins = ScanMargins{};
    saveImage = 0;
    debug = 0;
    windowMode_ = 0;
    windowYResolution_ = 0;
    // frontOnly_ goes back to 1, so a reader that is not told otherwise reads one side.
    frontOnly_ = 1;
    subScanDivisor = 1;
    lineOffset = 0;
    measuredWidth_ = 0;
    pixelsPerLine_ = bytesPerLine_ = rowStride_ = lines_ = 0;
}

// --- the frame of every scan -------------------------------------------------------------

int CUScanRead::BeginScan() {
    // When the claim fails, ReportAcquireError shows it and the scan ends without a release, since
    // nothing is held.
    const int code = AcquireScanner(HaId(context_), TargetId(context_), 1, 1000);
    if (!ReportAcquireError(HaId(context_), TargetId(context_), code, 1)) {
        return 0;
    }
    // Once the scanner is claimed, a failed ready wait must give it back before returning.
    if (!WaitScannerReady(HaId(context_), TargetId(context_), 0)) {
        ReleaseScanner();
        return 0;
    }
    return 1;
}

void CUScanRead::Pump() {
    // Without an owner dialog the read loops run with no message pumping and no cursor change.
    if (owner_ == nullptr) {
        return;
    }
    ui::PumpMessages();
    // The wait cursor is set again after each pump, while the read goes on.
    ui::SetCursor(ui::Cursor::Wait);
}

int CUScanRead::FailScan(const std::string& why) {
    // Always returns 0, so a caller can return the call itself as its failure.
    ui::MessageBox("The image data of the scanner are not valid: " + why + ".", ui::MB_OK);
    return 0;
}

int CUScanRead::ScanForPositionAdjust(int frontOnly) {
    frontOnly_ = frontOnly;
    FreeImages();
    const int model = ModelCode(context_);
    // Reading the back is allowed only for the line-pair and alternating-block families, the two
    // ways ReadChartLines can take it apart.
    if (!frontOnly && !InSet(kLinePairTransfer | kAlternatingBlockTransfer, model)) {
        // Neither family delivers the back in a way the chart read knows.
        char text[128];
        std::snprintf(text, sizeof text, "Model code %d cannot read the back of the chart.", model);
        ui::MessageBox(text, ui::MB_OK);
        return 0;
    }
    if (!BeginScan()) {
        return 0;
    }
    // The chart scan starts first and reads its size afterwards (StartScanAndReadSize), with no
    // retry, and sizes a single 1-bit front block from that size.
    if (!SendWindows(resolution, resolution, static_cast<uint32_t>(scanWidth),
                     imaging::kChartLength, 1, 0, 0) ||
        !StartScanAndReadSize() || !AllocImagesForChart()) {
        ReleaseScanner();
        return 0;
    }
    // Cleared once the chart scan has its block, so a following ScanBilevel sends duplex 0 and
    // reads one image unless the caller sets the flag again.
    duplexAdjust = 0;
    if (!ReadBilevelImage()) {
        ReleaseScanner();
        return 0;
    }
    ReleaseScanner();
    if (debug) {
        SaveBitmapFiles(1, 0);
    }
    return 1;
}

int CUScanRead::ScanBilevel(int frontOnly, int windowMode) {
    frontOnly_ = frontOnly;
    windowMode_ = windowMode;
    // The line offset belongs to the chart read alone; a bilevel scan starts with none.
    lineOffset = 0;
    FreeImages();
    if (!BeginScan()) {
        return 0;
    }
    // The lambda is called again on each retry of the start, so each retry sends fresh windows.
    const auto windows = [&] {
        return SendWindows(resolution, resolution, static_cast<uint32_t>(scanWidth),
                           imaging::kBilevelLength, 1, duplexAdjust, 0);
    };
    // duplexAdjust doubles as `both`: the back is read into its own image only when it is set and
    // a back block was allocated.
    if (!WindowAndStart(windows, 1) || !ReadImage(resolution, 1, duplexAdjust)) {
        ReleaseScanner();
        return 0;
    }
    ReleaseScanner();
    if (debug) {
        SaveBitmapFiles(1, 0);
    }
    if (InSet(kStatusWaitAfterBilevel, ModelCode(context_))) {
        // The scanner is still ejecting the chart: wait until it is idle.
        CScannerStatus status;
        status.context = context_;
        for (int i = 0; i < kStatusReads; ++i) {
            // The first status read comes at once; each later one waits kStatusPauseMs.
            if (i > 0) {
                os::Sleep(kStatusPauseMs);
            }
            // The wait ends at a status byte of 0, at a failed status read or after kStatusReads
            // reads, and none of these fails the scan.
            if (!status.Read(0) || status.statusByte0 == 0) {
                break;
            }
        }
    }
    return 1;
}

int CUScanRead::ScanColorAndMeasure(int scanResolution) {
    FreeImages();
    const int model = ModelCode(context_);
    const uint8_t ha = HaId(context_);
    const uint8_t target = TargetId(context_);
    if (!BeginScan()) {
        return 0;
    }
    // Shading correction is switched on before the window goes out; from here on each exit,
    // through `fail` or at the end, switches it off again.
    const bool shading = InSet(kShadingCorrectedScan, model);
    if (shading && !SetShadingCorrection(ha, target, 1)) {
        ReleaseScanner();
        return 0;
    }
    auto fail = [&] {
        if (shading) {
            SetShadingCorrection(ha, target, 0);
        }
        ReleaseScanner();
        return 0;
    };
    // The white-sheet window, built from model, resolution, divisor and depth, gives the vertical
    // resolution that the measurement later uses.
    const WindowSize size = imaging::WhiteSheetWindow(model, scanResolution, subScanDivisor, 24);
    const int yResolution = size.yResolution;
    // A two-sided context sends the back window too, whatever frontOnly_ holds.
    const int twoSided = context_ != nullptr && context_->numberOfSides == 2;
    const auto windows = [&] {
        return SendWindows(size.xResolution, yResolution, size.width, size.length, size.bits,
                           twoSided, 0);
    };
    if (!WindowAndStart(windows, 24)) {
        return fail();
    }
    // Set only around this read, so that ReadImage has gathered_ sum these rows; it is cleared
    // whatever the read returns, so that later reads gather nothing.
    measureRows_ = imaging::RowsToMeasure(lines_, yResolution);
    const int read = ReadImage(scanResolution, 24, 1);
    measureRows_ = {};
    if (!read) {
        return fail();
    }
    int extraTop = 0;
    // Only large-block models report an extra top, the third paper position value; a failed read
    // of it leaves 0.
    if (InSet(kLargeScanBlocks, model)) {
        uint16_t values[3] = {};
        if (ReadPaperPositionValues(ha, target, values, 0)) {
            extraTop = values[2];
        }
    }
    if (debug) {
        SaveBitmapFiles(1, 0);
    }
    if (shading) {
        SetShadingCorrection(ha, target, 0);
    }
    ReleaseScanner();
    // The levels are allocated and measured after the scanner is released, from the images held in
    // memory.
    if (!AllocateColumnLevels(1)) {
        return 0;
    }
    return MeasureMarginsAndLevels(1, scanResolution, yResolution, extraTop);
}

int CUScanRead::ScanGrayAndMeasure(int scanResolution) {
    const int model = ModelCode(context_);
    if (!BeginScan()) {
        return 0;
    }
    const WindowSize size = imaging::WhiteSheetWindow(model, scanResolution, subScanDivisor, 8);
    const int yResolution = size.yResolution;
    const int twoSided = context_ != nullptr && context_->numberOfSides == 2;
    const auto windows = [&] {
        return SendWindows(size.xResolution, yResolution, size.width, size.length, size.bits,
                           twoSided, 0);
    };
    if (!WindowAndStart(windows, 8)) {
        ReleaseScanner();
        return 0;
    }
    measureRows_ = imaging::RowsToMeasure(lines_, yResolution);
    const int read = ReadImage(scanResolution, 8, 1);
    measureRows_ = {};
    if (!read) {
        ReleaseScanner();
        return 0;
    }
    ReleaseScanner();
    // Unlike the colour scan, this one saves its debug files only after the measurement succeeded.
    if (!AllocateColumnLevels(0) || !MeasureMarginsAndLevels(0, scanResolution, yResolution, 0)) {
        return 0;
    }
    if (debug) {
        SaveBitmapFiles(1, 0);
    }
    return 1;
}

int CUScanRead::ScanImage(int xResolution, int yResolution, uint32_t width, uint32_t length,
                          int bits) {
    // A free-form scan always reads the front alone, into the front image.
    frontOnly_ = 1;
    FreeImages();
    if (!BeginScan()) {
        return 0;
    }
    // Once a window went out it is cleared again, whatever happens next.
    auto fail = [&] {
        // The window is cleared before the release on both the failing and the succeeding path.
        ClearWindow();
        ReleaseScanner();
        return 0;
    };
    const auto window = [&] { return SendWindowEx(xResolution, yResolution, width, length, bits); };
    if (!WindowAndStart(window, bits) || !ReadImage(xResolution, bits, 0)) {
        return fail();
    }
    ClearWindow();
    ReleaseScanner();
    // The rows are flipped after the read and before any save, so the saved file holds them
    // flipped.
    FlipImagesVertically();
    if (saveImage) {
        // Saved under a timestamped name, and only when saveImage is set.
        SaveBitmapFiles(0, 1);
    }
    return 1;
}

// --- windows and the start of a scan -----------------------------------------------------

int CUScanRead::SendWindows(int xResolution, int yResolution, uint32_t width, uint32_t length,
                            int bits, int duplex, int compression) {
    // SideWindow may change what was asked for, so the header later takes the vertical resolution
    // from the window it built, not from the argument.
    ScanWindow w = imaging::SideWindow({xResolution, yResolution, width, length, bits},
                                       ModelCode(context_), windowMode_ != 0, compression);
    windowYResolution_ = w.yResolution;
    // A refused front window ends the scan as every other failed command does.
    if (!SetScanWindow(HaId(context_), TargetId(context_), &w)) {
        return 0;
    }
    // A back window (id 0x80, the same value ReadUnits sends for side 1) goes out unless duplex is
    // 0 and the scan is front-only or in window mode; for example frontOnly_ 0 with windowMode_ 0
    // sends it even with duplex 0.
    if (!(duplex == 0 && (frontOnly_ || windowMode_))) {
        // Only the window id changes: the back window repeats the front one's settings.
        w.windowId = 0x80;
        return SetScanWindow(HaId(context_), TargetId(context_), &w);
    }
    return 1;
}

int CUScanRead::SendWindowEx(int xResolution, int yResolution, uint32_t width, uint32_t length,
                             int bits) {
    // A single window with no back counterpart and no model adjustment.
    ScanWindow w = imaging::FreeFormWindow({xResolution, yResolution, width, length, bits});
    windowYResolution_ = w.yResolution;
    return SetScanWindow(HaId(context_), TargetId(context_), &w);
}

int CUScanRead::CheckAnnouncedSize(int bits) {
    // The simulated scanner skips the check, since its images come from files.
    if (g_bDummyDevice) {
        return 1;  // the simulated scanner's fixed size
    }
    // A scanner may announce more than the window (its line offset, an overscan): the block
    // is sized from what it announces, and only a size no block can hold is refused.
    if (ScanBlockBytes(pixelsPerLine_, lines_, static_cast<uint32_t>(bits)) == 0) {
        return FailScan(
            os::Format("the announced size of %u x %u cannot be held", pixelsPerLine_, lines_));
    }
    return 1;
}

int CUScanRead::WindowAndStart(const std::function<int()>& sendWindows, int bits) {
    // The loop ends only when a send fails, the start succeeds, or the start fails without asking
    // for a retry.
    for (;;) {
        // Cleared on each pass, so only the latest start decides whether to go round again.
        int retry = 0;
        if (!sendWindows()) {
            return 0;
        }
        if (StartScan(&retry, bits)) {
            return 1;
        }
        if (!retry) {
            return 0;
        }
    }
}

int CUScanRead::ClearWindow() {
    // A null window is what clears the windows sent earlier.
    return SetScanWindow(HaId(context_), TargetId(context_), nullptr);
}

int CUScanRead::StartScanAndReadSize() {
    const uint8_t ha = HaId(context_);
    const uint8_t target = TargetId(context_);
    if (!StartScanAndWait(ha, target) || !ReadImageSize(ha, target, &pixelsPerLine_, &lines_, 0) ||
        !CheckAnnouncedSize(1)) {
        return 0;
    }
    // Chart scans are 1-bit: 4960 pixels give 620 bytes a line.
    bytesPerLine_ = pixelsPerLine_ / 8;
    if (!frontOnly_) {
        uint16_t offset = 0;
        if (!ReadFrontBackLineOffset(ha, target, &offset)) {
            return 0;
        }
        // The offset comes in 1/1200 inch and is scaled to scan lines: 300 at 400 dpi gives 100
        // lines; the 32-bit product cannot overflow for a 16-bit offset.
        lineOffset =
            static_cast<uint16_t>(uint32_t{offset} * static_cast<uint32_t>(resolution) / 1200);
    }
    return 1;
}

int CUScanRead::StartScan(int* retry, int bits) {
    *retry = 0;
    if (!ReadImageSize(HaId(context_), TargetId(context_), &pixelsPerLine_, &lines_, 0) ||
        !CheckAnnouncedSize(bits)) {
        return 0;
    }
    // Worked out in 64 bits: 5100 pixels at 24 bits give 15300 bytes.
    bytesPerLine_ = static_cast<uint32_t>(uint64_t{pixelsPerLine_} * bits / 8);
    // Each start, retries included, drops the earlier images and allocates blocks for the size
    // just announced.
    FreeImages();
    if (!AllocImages(bits)) {
        MemoryError(__LINE__);
        return 0;
    }
    if (!StartScanAndWaitPumping(HaId(context_), TargetId(context_), retry)) {
        // A failed start leaves the blocks allocated but zeroed.
        ClearImages();
        return 0;
    }
    return 1;
}

int CUScanRead::AllocImagesForChart() {
    if (!AllocateBlock(front_, ScanBlockBytes(pixelsPerLine_, lines_, 1))) {
        MemoryError(__LINE__);
        return 0;
    }
    return 1;
}

int CUScanRead::AllocImages(int bits) {
    const size_t bytes = ScanBlockBytes(pixelsPerLine_, lines_, static_cast<uint32_t>(bits));
    if (!AllocateBlock(front_, bytes)) {
        return 0;
    }
    const int model = ModelCode(context_);
    // A back block exists only for a two-sided context, outside window mode and on models outside
    // the flatbed set.
    const bool back = context_ != nullptr && context_->numberOfSides == 2 && !windowMode_ &&
                      !InSet(kFlatbedUnit, model);
    if (back && !AllocateBlock(back_, bytes)) {
        // Without its back, the front block is dropped too, so a failed allocation leaves no
        // image.
        front_.clear();
        return 0;
    }
    return 1;
}

void CUScanRead::FreeImages() {
    front_.clear();
    back_.clear();
    // The gathered rows belong to the dropped images and go with them.
    gathered_.Forget();
}

void CUScanRead::ClearImages() {
    ClearFrom(front_, 0);
    ClearFrom(back_, 0);
}

// --- the read loops ----------------------------------------------------------------------

int CUScanRead::ReadBlock(uint32_t length, uint8_t* buffer, uint8_t side, SenseInfo* sense,
                          uint32_t* arrived) {
    // Reset before each READ so that the sense of an earlier command is never taken as this
    // block's.
    g_LastSenseInfo = SenseInfo{};
    if (!ReadImageData(HaId(context_), TargetId(context_), length, buffer, 0, side, arrived)) {
        return 0;
    }
    // The sense is fetched only after a successful READ; a failed one leaves `sense` as the caller
    // set it.
    GetLastSenseInfo(sense);
    return 1;
}

CUScanRead::ReadTally CUScanRead::BeginTransfer(uint32_t blockBytes, uint32_t unit,
                                                int sidesInRound) {
    // The held-part slots lie past the block, so a READ into transfer_ with blockBytes of room
    // never overwrites them: unit 620 and 105 units give blockBytes 65100 and a buffer of 66340.
    transfer_.resize(size_t{blockBytes} + 2 * size_t{unit});
    ReadTally tally;
    tally.sidesInRound = sidesInRound;
    // The slots are taken after the resize, which may move the buffer; side 0's starts at 65100
    // and side 1's at 65720 in that example.
    tally.heldUnit[0] = transfer_.data() + blockBytes;
    tally.heldUnit[1] = tally.heldUnit[0] + unit;
    return tally;
}

int CUScanRead::ReadUnits(uint32_t blockBytes, uint32_t unit, int side, bool residueAtEnd,
                          uint32_t room, ReadTally* tally, SenseInfo* sense, uint32_t* units,
                          uint8_t* buffer) {
    Pump();
    // A scanner sends the bytes a short block withheld first in the side's next READ: the
    // part of a unit already here goes before them, and the READ asks for the block's rest.
    uint32_t& held = tally->held[side];
    // Up to a unit less one byte is moved to the start of the block, ahead of the new data.
    std::copy_n(tally->heldUnit[side], held, buffer);
    const uint32_t length = blockBytes - held;
    uint32_t arrived = 0;
    if (!ReadBlock(length, buffer + held, side ? 0x80 : 0, sense, &arrived)) {
        return 0;
    }
    uint32_t bytes = length;
    if (sense->endOfMedium || sense->incorrectLength) {
        // The residue is what the READ did not deliver, so it can never exceed what was asked for.
        if (sense->information > length) {
            return FailScan("the residue is larger than the block");
        }
        // A short block always has its residue taken off; the end of medium only when
        // residueAtEnd, which the chart read does not set.
        if (sense->incorrectLength || residueAtEnd) {
            bytes = length - sense->information;
        }
    }
    // A block may come short with good status and its sense silent: past the bytes the
    // transfer brought, the buffer holds what it held before.
    bytes = std::min(bytes, arrived);
    *units = (held + bytes) / unit;
    // Example: held 200, length 64900, residue 1000 leave 63900 bytes; 64100 in all make 103 lines
    // of 620 and 240 held bytes.
    held = (held + bytes) % unit;
    std::copy_n(buffer + size_t{*units} * unit, held, tally->heldUnit[side]);
    if (sense->endOfMedium) {
        // Nothing of the side follows its end: a part of a line the image would keep stays
        // a part.
        if (held != 0 && *units < room) {
            return FailScan("a side ends within a line");
        }
        // At the end the held part is dropped, and it is an error only when the side still had
        // room for that line.
        held = 0;
    }
    // A block that delivers only surplus or a part of a line still delivers: the side is
    // going to its end.
    if (bytes == 0 && !sense->endOfMedium) {
        // Counts blocks in a row that brought nothing without ending; with two sides in turn, both
        // sides must come up empty in a row before the scan fails.
        if (++tally->emptyBlocks >= tally->sidesInRound) {
            return FailScan("no side delivers data");
        }
    } else if (bytes > 0) {
        tally->emptyBlocks = 0;
    }
    // Only the block that ends its side is free of the bound below: data a side sends
    // after its end are surplus like any other.
    const bool endsSide = sense->endOfMedium && !tally->ended[side];
    if (sense->endOfMedium) {
        tally->ended[side] = true;
    }
    if (*units > room) {
        // Surplus is dropped block by block until the side's end of medium, which may come
        // with any number of such lines. A side whose surplus outside that block passes both
        // the announced lines once more and kSurplusBlocks whole blocks is not ending; a
        // short window thus leaves an overscan as much room as a long one.
        if (!endsSide) {
            uint64_t& surplus = tally->surplus[side];
            surplus += *units - room;
            // The bound is the larger of the announced lines and kSurplusBlocks blocks: 6600 lines
            // and 105 lines a block give max(6600, 6720) = 6720 lines.
            if (surplus > std::max<uint64_t>(lines_, kSurplusBlocks * (blockBytes / unit))) {
                return FailScan("the data do not end");
            }
        }
        ui::MessageBox(kOverflow, ui::MB_OK, "debug");
        *units = room;
    }
    return 1;
}

int CUScanRead::ReadSides(uint32_t lines, int bits, bool both, size_t pixelOffset,
                          uint32_t count[2]) {
    const int model = ModelCode(context_);
    const uint32_t bpl = bytesPerLine_;
    // The block holds whole lines only, so a line wider than the block leaves 0 lines a block.
    const uint32_t blockLines = imaging::TransferBlockUnits(bpl, InSet(kLargeScanBlocks, model));
    if (blockLines == 0) {
        return FailScan("a line is wider than the transfer block");
    }
    const uint32_t blockBytes = blockLines * bpl;
    // Where a side's lines go: with `both` each to its own image; without, the side
    // the scan keeps goes to the front image and the other is dropped.
    uint8_t* target[2] = {nullptr, nullptr};
    if (both) {
        target[0] = front_.data() + pixelOffset;
        target[1] = back_.data() + pixelOffset;
    } else if (frontOnly_) {
        target[0] = front_.data() + pixelOffset;
    } else {
        target[1] = front_.data() + pixelOffset;
    }
    // Two sides are read in turn whenever the back is read, into its own image or into the front
    // one.
    ReadTally tally = BeginTransfer(blockBytes, bpl, both || !frontOnly_ ? 2 : 1);
    int side = 0;
    for (;;) {
        SenseInfo sense{};
        uint32_t got = 0;
        // count never passes lines, since ReadUnits caps the units at this room.
        const uint32_t room = lines - count[side];
        uint8_t* const firstRow =
            target[side] != nullptr ? target[side] + size_t{count[side]} * rowStride_ : nullptr;
        // Where the rows lie back to back and a whole block fits, the block is read straight
        // into them, its colours turned there; otherwise it goes through the transfer buffer.
        const bool inPlace = firstRow != nullptr && rowStride_ == bpl && room >= blockLines;
        if (!ReadUnits(blockBytes, bpl, side, true, room, &tally, &sense, &got,
                       inPlace ? firstRow : transfer_.data())) {
            return 0;
        }
        if (inPlace && bits == 24) {
            // The colours of an in-place block are swapped in its rows, as PutRow does for copied
            // blocks.
            imaging::CopyRgbAsBgr(firstRow, firstRow, size_t{got} * bpl / 3);
        } else if (firstRow != nullptr && !inPlace) {
            uint8_t* row = firstRow;
            for (uint32_t i = 0; i < got; ++i, row += rowStride_) {
                PutRow(transfer_.data() + size_t{i} * bpl, bpl, row, rowStride_, bits == 24);
            }
        }
        if (firstRow != nullptr) {
            // The back's rows are gathered as image 1 only when they have their own image; a back
            // read into the front image is gathered as 0.
            gathered_.AddRows(side == 1 && both ? 1 : 0, count[side], firstRow, rowStride_, got);
        }
        count[side] += got;
        bool switchSide = false;
        if (sense.endOfMedium) {
            // Reading the front alone ends at its end of medium; otherwise the loop goes on until
            // both sides have ended.
            if ((!both && frontOnly_) || (tally.ended[0] && tally.ended[1])) {
                break;
            }
            switchSide = true;
        } else if (sense.incorrectLength) {
            switchSide = true;
        }
        if (switchSide) {
            // From the back, or when only the front is read, the next side is always 0; a short
            // block switches sides as an end does.
            side = side == 0 && (both || !frontOnly_) ? 1 : 0;
        }
    }
    return 1;
}

int CUScanRead::ReadImage(int scanResolution, int bits, int both) {
    // The back is read into its own image only when AllocImages made a back block.
    both = both && !back_.empty();
    const uint32_t pixels = pixelsPerLine_;
    const uint32_t lines = lines_;
    const uint32_t res = static_cast<uint32_t>(scanResolution);
    const uint32_t yRes = windowYResolution_;
    const uint32_t ubits = static_cast<uint32_t>(bits);
    const size_t blockBytes = imaging::ImageBlockBytes(pixels, lines, ubits);
    // Sized from the announced width and lines; the back block must be at least as large as the
    // front.
    if (blockBytes == 0 || front_.size() < blockBytes || (both && back_.size() < front_.size())) {
        ClearImages();
        return FailScan("the image is larger than its block");
    }
    rowStride_ = static_cast<uint32_t>(RowStride(pixels, ubits));
    // The headers first take the announced size, and are rewritten below once the final size is
    // known.
    imaging::InitBitmapHeader(front_, pixels, lines, res, yRes, ubits);
    if (both) {
        imaging::InitBitmapHeader(back_, pixels, lines, res, yRes, ubits);
    }
    const size_t pixelOffset = ImageView(front_).PixelOffset();

    // The lines each side delivered; whatever way the read ends, the rows after them and
    // an image no side fills are zero.
    uint32_t count[2] = {0, 0};
    gathered_.Begin(measureRows_, both, pixels, ubits / 8, imaging::EdgeZone(res));
    // The simulated scanner transfers nothing: its counts stay 0, its images are zeroed and then
    // loaded from files.
    const int read = g_bDummyDevice ? 1 : ReadSides(lines, bits, both, pixelOffset, count);
    // The front image holds side 1's lines only when the back alone is read into it.
    ClearFrom(front_, pixelOffset + size_t{count[both || frontOnly_ ? 0 : 1]} * rowStride_);
    // Without a back image of its own, the back block is zeroed whole.
    ClearFrom(back_, both ? pixelOffset + size_t{count[1]} * rowStride_ : 0);
    if (!read) {
        return 0;
    }

    uint32_t finalPixels = 0;
    uint32_t finalLines = 0;
    if (!ReadImageSize(HaId(context_), TargetId(context_), &finalPixels, &finalLines, 0)) {
        return 0;
    }
    // Only the line count may change after the transfer; the width must match.
    if (finalPixels != pixels) {
        // The rows lie at the announced width's stride: another width would misplace them.
        return FailScan("the final width differs from the announced one");
    }
    // More lines than announced stand where the block has their rows (its spare rows);
    // a header claiming rows past the block is refused.
    const size_t finalBytes = imaging::ImageBlockBytes(pixels, finalLines, ubits);
    // Fewer lines than announced are taken as they come: the rows past them are already zero.
    if (finalLines > lines &&
        (finalBytes == 0 || finalBytes > front_.size() || (both && finalBytes > back_.size()))) {
        return FailScan(
            os::Format("the final size of %u lines does not fit its block", finalLines));
    }
    pixelsPerLine_ = finalPixels;
    lines_ = finalLines;
    bytesPerLine_ = static_cast<uint32_t>(uint64_t{finalPixels} * ubits / 8);
    imaging::InitBitmapHeader(front_, finalPixels, finalLines, res, yRes, ubits);
    if (both) {
        imaging::InitBitmapHeader(back_, finalPixels, finalLines, res, yRes, ubits);
    }
    // The gathering closes whatever the device, but gathered rows count only from a real scan.
    gathered_.End(!g_bDummyDevice);
    if (g_bDummyDevice) {
        LoadDummyImages();
    }
    return 1;
}

int CUScanRead::ReadBilevelImage() {
    uint32_t lines = lines_;
    // The back is read past its line offset: 6600 lines with an offset of 100 keep 6500.
    const uint32_t offset = frontOnly_ ? 0 : lineOffset;
    if (!frontOnly_) {
        if (offset >= lines) {
            return FailScan("the line offset is not below the line count");
        }
        lines -= offset;
    }
    rowStride_ = static_cast<uint32_t>(RowStride(pixelsPerLine_, 1));
    // The header width is the stride counted in pixels, so the chart image spans its padding bits
    // as pixels.
    const size_t blockBytes = imaging::ImageBlockBytes(rowStride_ * 8, lines, 1);
    if (blockBytes == 0 || front_.size() < blockBytes) {
        ClearImages();
        return FailScan("the image is larger than its block");
    }
    imaging::InitBitmapHeader(front_, rowStride_ * 8, lines, static_cast<uint32_t>(resolution),
                              static_cast<uint32_t>(resolution), 1);
    const size_t pixelOffset = ImageView(front_).PixelOffset();
    // Whatever way the read ends, the rows after the kept lines are zero.
    uint32_t kept = 0;
    const int read = ReadChartLines(front_.data() + pixelOffset, lines, offset, &kept);
    // Zeroes what the read did not fill, even when the read failed.
    ClearFrom(front_, pixelOffset + size_t{kept} * rowStride_);
    return read;
}

int CUScanRead::ReadChartLines(uint8_t* rows, uint32_t lines, uint32_t offset, uint32_t* kept) {
    const int model = ModelCode(context_);
    const uint32_t bpl = bytesPerLine_;
    const uint32_t scannerLines = lines_;
    const bool alternating = InSet(kAlternatingBlockTransfer, model);
    const bool linePair = InSet(kLinePairTransfer, model);
    // A unit is one line for the front alone and for alternating blocks; the line-pair family
    // sends front and back as one unit of two lines.
    const bool singleLines = frontOnly_ || alternating;
    const uint32_t unit = singleLines ? bpl : 2 * bpl;
    const uint32_t blockUnits = imaging::TransferBlockUnits(unit, false);
    if (blockUnits == 0) {
        return FailScan("a line is wider than the transfer block");
    }
    const uint32_t blockBytes = blockUnits * unit;
    // Only alternating blocks read two sides in turn; a line pair brings both sides in each block.
    ReadTally tally = BeginTransfer(blockBytes, unit, !frontOnly_ && alternating ? 2 : 1);
    uint32_t count[2] = {0, 0};
    int side = 0;
    for (;;) {
        SenseInfo sense{};
        uint32_t units = 0;
        // The room is counted against the scanner's line count, not the kept lines, since the
        // lines before the offset are read and dropped too.
        if (!ReadUnits(blockBytes, unit, side, false, scannerLines - count[side], &tally, &sense,
                       &units, transfer_.data())) {
            return 0;
        }
        for (uint32_t i = 0; i < units; ++i) {
            const uint8_t* data = transfer_.data() + size_t{i} * unit;
            const uint8_t* line = nullptr;
            if (frontOnly_) {
                line = count[0] < lines ? data : nullptr;
            } else if (linePair) {
                // In a pair the back line is the second half; back lines count from the first, so
                // the first `offset` pairs are skipped.
                line = count[0] >= offset ? data + bpl : nullptr;
            } else if (alternating && side == 1) {
                line = count[1] >= offset ? data : nullptr;
            }
            if (line != nullptr && *kept < lines) {
                PutRow(line, bpl, rows + size_t{*kept} * rowStride_, rowStride_, false);
                ++*kept;
            }
            ++count[side];
        }
        // The loop ends at the end of medium of the side whose lines are kept.
        if (sense.endOfMedium && (linePair || frontOnly_ || (alternating && side == 1))) {
            break;
        }
        if (alternating && !frontOnly_) {
            // Alternating blocks switch side after each block, short or not.
            side = 1 - side;
        }
    }
    return 1;
}
