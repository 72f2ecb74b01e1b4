#include "imaging/scan_read.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "common/work_folder.h"
#include "imaging/bitmap.h"
#include "imaging/image.h"
#include "imaging/pixel_order.h"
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

using imaging::ImageView;
using imaging::RowStride;

namespace {

// The window lengths and widths of the scans, 1/1200 inch.
constexpr uint32_t kChartLength = 14032;
constexpr uint32_t kBilevelLength = 15435;
constexpr uint32_t kWhiteSheetLength = 14030;
constexpr uint32_t kWhiteSheetWidth = 10752;
constexpr uint32_t kNarrowWhiteSheetWidth = 10368;
// Transfer blocks.
constexpr uint32_t kBlockBytes = 65536;
constexpr uint32_t kLargeBlockBytes = 262144;
constexpr int kStatusReads = 300;
constexpr uint32_t kStatusPauseMs = 200;

const char* const kOverflow = "Read Data is Overflow \n";
const char* const kFailedToCreate = "Failed to create file !";

int ModelCode(const CScannerContext* context) {
    return context != nullptr ? context->modelCode : 0;
}

uint8_t HaId(const CScannerContext* context) {
    return context != nullptr ? context->hostAdapterId : 0;
}

uint8_t TargetId(const CScannerContext* context) {
    return context != nullptr ? context->targetId : 0;
}

std::string BaseName(const char* path) {
    return std::filesystem::path(path).filename().string();
}

void MemoryError(int line) {
    char text[256];
    std::snprintf(text, sizeof text, "Memory allocation error (%s, %d)\n",
                  BaseName(__FILE__).c_str(), line);
    ui::MessageBox(text, ui::MB_OK);
}

}  // namespace

void ImageBlock::resize(size_t bytes) {
    if (bytes > capacity_) {
        // Default-initialised: the new bytes are left as they are.
        std::unique_ptr<uint8_t[]> grown(new uint8_t[bytes]);
        std::copy_n(storage_.get(), size_, grown.get());
        storage_ = std::move(grown);
        capacity_ = bytes;
    }
    size_ = bytes;
}

void ImageBlock::assign(std::span<const uint8_t> bytes) {
    clear();
    resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), begin());
}

void ImageBlock::release() {
    storage_.reset();
    size_ = capacity_ = 0;
}

namespace {

// A block of `bytes` in the storage of the last one, its bytes left for the read to
// write; empty when it cannot be had.
bool Allocate(ImageBlock& block, size_t bytes) {
    if (bytes == 0 || bytes > imaging::kMaxImageBlockBytes) {
        return false;
    }
    try {
        block.resize(bytes);
    } catch (const std::bad_alloc&) {
        block.release();
        return false;
    }
    return true;
}

// A scan's image block holds the rows of the size the scanner announces and 80 more.
constexpr uint32_t kSpareRows = 80;
// A block within the limit has rows of fewer than 2^32 bytes, so a size it holds has its
// bytes per line in 32 bits.
static_assert(imaging::kMaxImageBlockBytes < uint64_t{1} << 32);

// Bytes of the image block of an announced size; 0 when no block can hold it (no pixels
// or no lines, or a block past the limit).
size_t ScanBlockBytes(uint32_t pixels, uint32_t lines, uint32_t bits) {
    if (lines == 0 || lines > UINT32_MAX - kSpareRows) {
        return 0;
    }
    return imaging::ImageBlockBytes(pixels, lines + kSpareRows, bits);
}

// Zeroes a block from `offset` to its end: the rows a read did not deliver.
void ClearFrom(ImageBlock& block, size_t offset) {
    if (offset < block.size()) {
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(offset), block.end(), 0);
    }
}

// The edges are looked for among the first and among the last 628 columns; a dark run
// counts when it starts within 40 pixels at 600 dpi of the side.
constexpr uint32_t kEdgeColumns = 628;
constexpr uint32_t kEdgeZone = 40;

// The rows at the top and at the bottom of a white sheet that the measurement leaves out:
// 708 lines at 600 dpi, with the rows the scanner adds at the top.
uint32_t MarginRows(int extraTop, int yResolution) {
    return static_cast<uint32_t>((extraTop + 708) * yResolution / 600);
}

// Writes one delivered line into its row and zeroes the row's padding.
void PutRow(const uint8_t* line, uint32_t bytes, uint8_t* row, uint32_t stride, bool bgr) {
    if (bgr) {
        const uint32_t x = bytes / 3 * 3;
        imaging::CopyRgbAsBgr(line, row, bytes / 3);
        std::copy(line + x, line + bytes, row + x);
    } else {
        std::copy_n(line, bytes, row);
    }
    std::fill(row + bytes, row + stride, 0);
}

}  // namespace

CUScanRead::CUScanRead() {
    Reset();
}

CUScanRead::CUScanRead(CScannerContext* context, ui::Dialog* owner) {
    Init(context, owner);
}

CUScanRead::~CUScanRead() = default;

void CUScanRead::Init(CScannerContext* context, ui::Dialog* owner) {
    Reset();
    context_ = context;
    owner_ = owner;
}

void CUScanRead::Reset() {
    FreeImages();
    FreeColumnLevels(1);
    FreeColumnLevels(0);
    frontMargins = ScanMargins{};
    backMargins = ScanMargins{};
    saveImage = 0;
    debug = 0;
    windowMode_ = 0;
    windowYResolution_ = 0;
    frontOnly_ = 1;
    subScanDivisor = 1;
    lineOffset = 0;
    measuredWidth_ = 0;
    pixelsPerLine_ = bytesPerLine_ = rowStride_ = lines_ = 0;
}

// --- the frame of every scan -------------------------------------------------------------

int CUScanRead::BeginScan() {
    const int code = AcquireScanner(HaId(context_), TargetId(context_), 1, 1000);
    if (!ReportAcquireError(HaId(context_), TargetId(context_), code, 1)) {
        return 0;
    }
    if (!WaitScannerReady(HaId(context_), TargetId(context_), 0)) {
        ReleaseScanner();
        return 0;
    }
    return 1;
}

void CUScanRead::Pump() {
    if (owner_ == nullptr) {
        return;
    }
    ui::PumpMessages();
    ui::SetCursor(ui::Cursor::Wait);
}

int CUScanRead::FailScan(const std::string& why) {
    ui::MessageBox("The image data of the scanner are not valid: " + why + ".", ui::MB_OK);
    return 0;
}

int CUScanRead::ScanForPositionAdjust(int frontOnly) {
    frontOnly_ = frontOnly;
    FreeImages();
    const int model = ModelCode(context_);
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
    if (!SendWindows(resolution, resolution, static_cast<uint32_t>(scanWidth), kChartLength, 1, 0,
                     0) ||
        !StartScanAndReadSize() || !AllocImagesForChart()) {
        ReleaseScanner();
        return 0;
    }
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
    lineOffset = 0;
    FreeImages();
    if (!BeginScan()) {
        return 0;
    }
    for (;;) {
        int retry = 0;
        if (!SendWindows(resolution, resolution, static_cast<uint32_t>(scanWidth), kBilevelLength,
                         1, duplexAdjust, 0)) {
            ReleaseScanner();
            return 0;
        }
        if (StartScan(&retry, 1)) {
            break;
        }
        if (!retry) {
            ReleaseScanner();
            return 0;
        }
    }
    if (!ReadImage(resolution, 1, duplexAdjust)) {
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
            if (i > 0) {
                os::Sleep(kStatusPauseMs);
            }
            if (!status.Read(0) || status.statusByte0 == 0) {
                break;
            }
        }
    }
    return 1;
}

CUScanRead::RowRange CUScanRead::RowsToMeasure(int yResolution) const {
    const uint32_t margin = MarginRows(0, yResolution);
    if (lines_ <= 2 * margin) {
        return {};
    }
    return {margin, lines_ - margin};
}

int CUScanRead::ScanColorAndMeasure(int scanResolution) {
    FreeImages();
    const int model = ModelCode(context_);
    const uint8_t ha = HaId(context_);
    const uint8_t target = TargetId(context_);
    if (!BeginScan()) {
        return 0;
    }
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
    const int divisor = std::max(subScanDivisor, 1);
    const int yResolution = scanResolution / divisor + (InSet(kLargeScanBlocks, model) ? 50 : 0);
    const uint32_t width =
        InSet(kNarrowColorWindow, model) ? kNarrowWhiteSheetWidth : kWhiteSheetWidth;
    const int twoSided = context_ != nullptr && context_->numberOfSides == 2;
    for (;;) {
        int retry = 0;
        if (!SendWindows(scanResolution, yResolution, width, kWhiteSheetLength, 24, twoSided, 0)) {
            return fail();
        }
        if (StartScan(&retry, 24)) {
            break;
        }
        if (!retry) {
            return fail();
        }
    }
    measureRows_ = RowsToMeasure(yResolution);
    const int read = ReadImage(scanResolution, 24, 1);
    measureRows_ = {};
    if (!read) {
        return fail();
    }
    int extraTop = 0;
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
    const int divisor = std::max(subScanDivisor, 1);
    const int yResolution = scanResolution / divisor + (InSet(kLargeScanBlocks, model) ? 50 : 0);
    const int twoSided = context_ != nullptr && context_->numberOfSides == 2;
    for (;;) {
        int retry = 0;
        if (!SendWindows(scanResolution, yResolution, kWhiteSheetWidth, kWhiteSheetLength, 8,
                         twoSided, 0)) {
            ReleaseScanner();
            return 0;
        }
        if (StartScan(&retry, 8)) {
            break;
        }
        if (!retry) {
            ReleaseScanner();
            return 0;
        }
    }
    measureRows_ = RowsToMeasure(yResolution);
    const int read = ReadImage(scanResolution, 8, 1);
    measureRows_ = {};
    if (!read) {
        ReleaseScanner();
        return 0;
    }
    ReleaseScanner();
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
    frontOnly_ = 1;
    FreeImages();
    if (!BeginScan()) {
        return 0;
    }
    // Once a window went out it is cleared again, whatever happens next.
    auto fail = [&] {
        ClearWindow();
        ReleaseScanner();
        return 0;
    };
    for (;;) {
        int retry = 0;
        if (!SendWindowEx(xResolution, yResolution, width, length, bits)) {
            return fail();
        }
        if (StartScan(&retry, bits)) {
            break;
        }
        if (!retry) {
            return fail();
        }
    }
    if (!ReadImage(xResolution, bits, 0)) {
        return fail();
    }
    ClearWindow();
    ReleaseScanner();
    FlipImagesVertically();
    if (saveImage) {
        SaveBitmapFiles(0, 1);
    }
    return 1;
}

// --- windows and the start of a scan -----------------------------------------------------

int CUScanRead::SendWindows(int xResolution, int yResolution, uint32_t width, uint32_t length,
                            int bits, int duplex, int compression) {
    const int model = ModelCode(context_);
    ScanWindow w;
    w.windowId = 0;
    w.xResolution = static_cast<uint16_t>(xResolution);
    w.yResolution = static_cast<uint16_t>(yResolution);
    w.width = width;
    w.length = length;
    w.imageComposition = bits == 8 ? 2 : bits == 24 ? 5 : 0;
    w.bitsPerPixel = static_cast<uint8_t>(bits);
    w.bitOrdering = InSet(kLargeScanBlocks, model) ? 0 : 1;
    w.compressionType = static_cast<uint8_t>(compression);
    w.vendorByte41 = windowMode_ ? 0x80 : 0;
    w.vendorByte47 = !windowMode_ && (bits != 1 || InSet(kScanSetting47Bilevel, model)) ? 0x40 : 0;
    windowYResolution_ = w.yResolution;
    // A refused front window ends the scan as every other failed command does.
    if (!SetScanWindow(HaId(context_), TargetId(context_), &w)) {
        return 0;
    }
    if (!(duplex == 0 && (frontOnly_ || windowMode_))) {
        w.windowId = 0x80;
        return SetScanWindow(HaId(context_), TargetId(context_), &w);
    }
    return 1;
}

int CUScanRead::SendWindowEx(int xResolution, int yResolution, uint32_t width, uint32_t length,
                             int bits) {
    ScanWindow w;
    w.xResolution = static_cast<uint16_t>(xResolution);
    w.yResolution = static_cast<uint16_t>(yResolution);
    w.width = width;
    w.length = length;
    w.imageComposition = bits == 8 ? 2 : bits == 24 ? 5 : 0;
    w.bitsPerPixel = static_cast<uint8_t>(bits);
    w.bitOrdering = 1;
    w.vendorByte41 = 0x80;
    w.vendorByte44 = 2;
    windowYResolution_ = w.yResolution;
    return SetScanWindow(HaId(context_), TargetId(context_), &w);
}

int CUScanRead::CheckAnnouncedSize(int bits) {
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

int CUScanRead::ClearWindow() {
    return SetScanWindow(HaId(context_), TargetId(context_), nullptr);
}

int CUScanRead::StartScanAndReadSize() {
    const uint8_t ha = HaId(context_);
    const uint8_t target = TargetId(context_);
    if (!StartScanAndWait(ha, target) || !ReadImageSize(ha, target, &pixelsPerLine_, &lines_, 0) ||
        !CheckAnnouncedSize(1)) {
        return 0;
    }
    bytesPerLine_ = pixelsPerLine_ / 8;
    if (!frontOnly_) {
        uint16_t offset = 0;
        if (!ReadFrontBackLineOffset(ha, target, &offset)) {
            return 0;
        }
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
    bytesPerLine_ = static_cast<uint32_t>(uint64_t{pixelsPerLine_} * bits / 8);
    FreeImages();
    if (!AllocImages(bits)) {
        MemoryError(__LINE__);
        return 0;
    }
    if (!StartScanAndWaitPumping(HaId(context_), TargetId(context_), retry)) {
        ClearImages();
        return 0;
    }
    return 1;
}

int CUScanRead::AllocImagesForChart() {
    if (!Allocate(front_, ScanBlockBytes(pixelsPerLine_, lines_, 1))) {
        MemoryError(__LINE__);
        return 0;
    }
    return 1;
}

int CUScanRead::AllocImages(int bits) {
    const size_t bytes = ScanBlockBytes(pixelsPerLine_, lines_, static_cast<uint32_t>(bits));
    if (!Allocate(front_, bytes)) {
        return 0;
    }
    const int model = ModelCode(context_);
    const bool back = context_ != nullptr && context_->numberOfSides == 2 && !windowMode_ &&
                      !InSet(kFlatbedUnit, model);
    if (back && !Allocate(back_, bytes)) {
        front_.clear();
        return 0;
    }
    return 1;
}

void CUScanRead::FreeImages() {
    front_.clear();
    back_.clear();
    measuredValid_ = false;
}

void CUScanRead::ClearImages() {
    ClearFrom(front_, 0);
    ClearFrom(back_, 0);
}

int CUScanRead::AllocateColumnLevels(int color) {
    const ImageView front(front_);
    if (!front.Valid()) {
        return 0;
    }
    FreeColumnLevels(color);
    try {
        if (color) {
            for (std::vector<uint32_t>& levels : colorLevels_) {
                levels.assign(front.Width(), 0);
            }
        } else {
            for (std::vector<uint32_t>& levels : grayLevels_) {
                levels.assign(front.Width(), 0);
            }
        }
    } catch (const std::bad_alloc&) {
        FreeColumnLevels(color);
        return 0;
    }
    return 1;
}

void CUScanRead::FreeColumnLevels(int color) {
    if (color) {
        for (std::vector<uint32_t>& levels : colorLevels_) {
            levels = {};
        }
    } else {
        for (std::vector<uint32_t>& levels : grayLevels_) {
            levels = {};
        }
    }
}

void CUScanRead::GetColorColumnLevels(uint32_t** frontR, uint32_t** frontG, uint32_t** frontB,
                                      uint32_t** backR, uint32_t** backG, uint32_t** backB,
                                      uint32_t* width) {
    uint32_t** out[6] = {frontR, frontG, frontB, backR, backG, backB};
    for (int i = 0; i < 6; ++i) {
        *out[i] = colorLevels_[i].empty() ? nullptr : colorLevels_[i].data();
    }
    *width = measuredWidth_;
}

void CUScanRead::GetGrayColumnLevels(uint32_t** front, uint32_t** back, uint32_t* width) {
    *front = grayLevels_[0].empty() ? nullptr : grayLevels_[0].data();
    *back = grayLevels_[1].empty() ? nullptr : grayLevels_[1].data();
    *width = measuredWidth_;
}

// --- the read loops ----------------------------------------------------------------------

int CUScanRead::ReadBlock(uint32_t length, uint8_t* buffer, uint8_t side, SenseInfo* sense) {
    g_LastSenseInfo = SenseInfo{};
    if (!ReadImageData(HaId(context_), TargetId(context_), length, buffer, 0, side)) {
        return 0;
    }
    GetLastSenseInfo(sense);
    return 1;
}

int CUScanRead::ReadUnits(uint32_t blockBytes, uint32_t unit, int side, bool residueAtEnd,
                          uint32_t room, int* surplusBlocks, SenseInfo* sense, uint32_t* units,
                          uint8_t* buffer) {
    Pump();
    if (!ReadBlock(blockBytes, buffer, side ? 0x80 : 0, sense)) {
        return 0;
    }
    *units = blockBytes / unit;
    if (sense->endOfMedium || sense->incorrectLength) {
        if (sense->information > blockBytes) {
            return FailScan("the residue is larger than the block");
        }
        if (sense->incorrectLength || residueAtEnd) {
            *units = (blockBytes - sense->information) / unit;
        }
    }
    if (*units > room) {
        // Surplus once is dropped; a second block of it means the side never ends.
        if (++*surplusBlocks > 1) {
            return FailScan("the data do not end");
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
    const uint32_t limit = InSet(kLargeScanBlocks, model) ? kLargeBlockBytes : kBlockBytes;
    const uint32_t blockLines = bpl == 0                         ? 0
                                : InSet(kLargeScanBlocks, model) ? limit / bpl
                                                                 : limit / bpl / 2 * 2;
    if (blockLines == 0) {
        return FailScan("a line is wider than the transfer block");
    }
    const uint32_t blockBytes = blockLines * bpl;
    transfer_.resize(blockBytes);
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
    const int sidesInRound = both || !frontOnly_ ? 2 : 1;
    bool ended[2] = {false, false};
    int surplus[2] = {0, 0};
    int emptyBlocks = 0;
    int side = 0;
    for (;;) {
        SenseInfo sense{};
        uint32_t got = 0;
        const uint32_t room = lines - count[side];
        uint8_t* const firstRow =
            target[side] != nullptr ? target[side] + size_t{count[side]} * rowStride_ : nullptr;
        // Where the rows lie back to back and a whole block fits, the block is read straight
        // into them, its colours turned there; otherwise it goes through the transfer buffer.
        const bool inPlace = firstRow != nullptr && rowStride_ == bpl && room >= blockLines;
        if (!ReadUnits(blockBytes, bpl, side, true, room, &surplus[side], &sense, &got,
                       inPlace ? firstRow : transfer_.data())) {
            return 0;
        }
        if (inPlace && bits == 24) {
            imaging::CopyRgbAsBgr(firstRow, firstRow, size_t{got} * bpl / 3);
        } else if (firstRow != nullptr && !inPlace) {
            uint8_t* row = firstRow;
            for (uint32_t i = 0; i < got; ++i, row += rowStride_) {
                PutRow(transfer_.data() + size_t{i} * bpl, bpl, row, rowStride_, bits == 24);
            }
        }
        // The block's rows among those to measure.
        const uint32_t from = std::max(count[side], measureRows_.first);
        const uint32_t to = std::min(count[side] + got, measureRows_.end);
        if (firstRow != nullptr && from < to) {
            const int image = side == 1 && both ? 1 : 0;
            const uint8_t* const rows = firstRow + size_t{from - count[side]} * rowStride_;
            rowSums_[image].Add(rows, rowStride_, to - from);
            for (uint32_t i = 0; i < to - from; ++i) {
                rowEdges_[image].Add(rows + size_t{i} * rowStride_);
            }
        }
        count[side] += got;
        if (got == 0 && !sense.endOfMedium) {
            if (++emptyBlocks >= sidesInRound) {
                return FailScan("no side delivers data");
            }
        } else if (got > 0) {
            emptyBlocks = 0;
        }
        bool switchSide = false;
        if (sense.endOfMedium) {
            ended[side] = true;
            if ((!both && frontOnly_) || (ended[0] && ended[1])) {
                break;
            }
            switchSide = true;
        } else if (sense.incorrectLength) {
            switchSide = true;
        }
        if (switchSide) {
            side = side == 0 && (both || !frontOnly_) ? 1 : 0;
        }
    }
    return 1;
}

int CUScanRead::ReadImage(int scanResolution, int bits, int both) {
    both = both && !back_.empty();
    const uint32_t pixels = pixelsPerLine_;
    const uint32_t lines = lines_;
    const uint32_t res = static_cast<uint32_t>(scanResolution);
    const uint32_t yRes = windowYResolution_;
    const uint32_t ubits = static_cast<uint32_t>(bits);
    const size_t blockBytes = imaging::ImageBlockBytes(pixels, lines, ubits);
    if (blockBytes == 0 || front_.size() < blockBytes || (both && back_.size() < front_.size())) {
        ClearImages();
        return FailScan("the image is larger than its block");
    }
    rowStride_ = static_cast<uint32_t>(RowStride(pixels, ubits));
    imaging::InitBitmapHeader(front_, pixels, lines, res, yRes, ubits);
    if (both) {
        imaging::InitBitmapHeader(back_, pixels, lines, res, yRes, ubits);
    }
    const size_t pixelOffset = ImageView(front_).PixelOffset();

    // The lines each side delivered; whatever way the read ends, the rows after them and
    // an image no side fills are zero.
    uint32_t count[2] = {0, 0};
    measuredValid_ = false;
    measuredFirst_ = measureRows_.first;
    const bool measuring = measureRows_.first < measureRows_.end;
    if (measuring) {
        const uint32_t zone = res * kEdgeZone / 600;
        for (int image = 0; image < 2; ++image) {
            const bool kept = image == 0 || both;
            rowSums_[image].Reset(kept ? bytesPerLine_ : 0);
            rowEdges_[image].Reset(kept ? pixels : 0, ubits / 8, zone);
        }
    }
    const int read = g_bDummyDevice ? 1 : ReadSides(lines, bits, both, pixelOffset, count);
    ClearFrom(front_, pixelOffset + size_t{count[both || frontOnly_ ? 0 : 1]} * rowStride_);
    ClearFrom(back_, both ? pixelOffset + size_t{count[1]} * rowStride_ : 0);
    if (!read) {
        return 0;
    }

    uint32_t finalPixels = 0;
    uint32_t finalLines = 0;
    if (!ReadImageSize(HaId(context_), TargetId(context_), &finalPixels, &finalLines, 0)) {
        return 0;
    }
    if (finalLines > lines || finalPixels != pixels) {
        return FailScan("the final size differs from the announced one");
    }
    pixelsPerLine_ = finalPixels;
    lines_ = finalLines;
    bytesPerLine_ = static_cast<uint32_t>(uint64_t{finalPixels} * ubits / 8);
    imaging::InitBitmapHeader(front_, finalPixels, finalLines, res, yRes, ubits);
    if (both) {
        imaging::InitBitmapHeader(back_, finalPixels, finalLines, res, yRes, ubits);
    }
    measuredValid_ = measuring && !g_bDummyDevice;
    if (g_bDummyDevice) {
        LoadDummyImages();
    }
    return 1;
}

int CUScanRead::ReadBilevelImage() {
    uint32_t lines = lines_;
    const uint32_t offset = frontOnly_ ? 0 : lineOffset;
    if (!frontOnly_) {
        if (offset >= lines) {
            return FailScan("the line offset is not below the line count");
        }
        lines -= offset;
    }
    rowStride_ = static_cast<uint32_t>(RowStride(pixelsPerLine_, 1));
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
    ClearFrom(front_, pixelOffset + size_t{kept} * rowStride_);
    return read;
}

int CUScanRead::ReadChartLines(uint8_t* rows, uint32_t lines, uint32_t offset, uint32_t* kept) {
    const int model = ModelCode(context_);
    const uint32_t bpl = bytesPerLine_;
    const uint32_t scannerLines = lines_;
    const bool alternating = InSet(kAlternatingBlockTransfer, model);
    const bool linePair = InSet(kLinePairTransfer, model);
    const bool singleLines = frontOnly_ || alternating;
    const uint32_t unit = singleLines ? bpl : 2 * bpl;
    const uint32_t blockUnits = unit == 0 ? 0 : kBlockBytes / unit / 2 * 2;
    if (blockUnits == 0) {
        return FailScan("a line is wider than the transfer block");
    }
    const uint32_t blockBytes = blockUnits * unit;
    transfer_.resize(blockBytes);
    const int sidesInRound = !frontOnly_ && alternating ? 2 : 1;
    uint32_t count[2] = {0, 0};
    int surplus[2] = {0, 0};
    int emptyBlocks = 0;
    int side = 0;
    for (;;) {
        SenseInfo sense{};
        uint32_t units = 0;
        if (!ReadUnits(blockBytes, unit, side, false, scannerLines - count[side], &surplus[side],
                       &sense, &units, transfer_.data())) {
            return 0;
        }
        for (uint32_t i = 0; i < units; ++i) {
            const uint8_t* data = transfer_.data() + size_t{i} * unit;
            const uint8_t* line = nullptr;
            if (frontOnly_) {
                line = count[0] < lines ? data : nullptr;
            } else if (linePair) {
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
        if (units == 0 && !sense.endOfMedium) {
            if (++emptyBlocks >= sidesInRound) {
                return FailScan("no side delivers data");
            }
        } else if (units > 0) {
            emptyBlocks = 0;
        }
        if (sense.endOfMedium && (linePair || frontOnly_ || (alternating && side == 1))) {
            break;
        }
        if (alternating && !frontOnly_) {
            side = 1 - side;
        }
    }
    return 1;
}

// --- measurement -------------------------------------------------------------------------

namespace {

// Rows whose byte sums still fit 16 bits.
constexpr uint32_t kRowsPerPartialSum = 257;

// Rows go into the lanes four at a time where they can: one pass over the lanes for four.
constexpr uint32_t kRowsPerPass = 4;

// The lane loops in 64- or 32-byte vectors where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_LANES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define WIDE_LANES
#endif

WIDE_LANES void AddBytes(const uint8_t* __restrict row, uint16_t* __restrict partial, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        partial[i] = static_cast<uint16_t>(partial[i] + row[i]);
    }
}

WIDE_LANES void AddFourRows(const uint8_t* __restrict row, size_t stride,
                            uint16_t* __restrict partial, size_t n) {
    const uint8_t* __restrict a = row;
    const uint8_t* __restrict b = row + stride;
    const uint8_t* __restrict c = row + 2 * stride;
    const uint8_t* __restrict d = row + 3 * stride;
    for (size_t i = 0; i < n; ++i) {
        partial[i] = static_cast<uint16_t>(partial[i] + a[i] + b[i] + c[i] + d[i]);
    }
}

WIDE_LANES void AddPartialSums(const uint16_t* __restrict partial, uint32_t* __restrict totals,
                               size_t n) {
    for (size_t i = 0; i < n; ++i) {
        totals[i] += partial[i];
    }
}

// The edge searches pass over the paper and over the dark border 32 pixels at a time: a
// group whose every byte is 128 or more holds no dark pixel, one whose every byte is below
// 128 only dark ones (dark: every channel below 128).
constexpr uint32_t kEdgeGroup = 32;
constexpr uint32_t kPrefetchRows = 8;
constexpr size_t kPrefetchBytes = 256;

bool GroupUniform(const uint8_t* p, size_t bytes, bool dark) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const uint64_t expect = dark ? 0 : kHigh;
    uint64_t differ = 0;
    for (size_t i = 0; i < bytes; i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        differ |= (word & kHigh) ^ expect;
    }
    return differ == 0;
}

// The first column from `x` up to `end` that may differ from `dark`; the ones before it
// are all dark, or all not dark.
uint32_t SkipUniformUp(const uint8_t* row, uint32_t x, uint32_t end, uint32_t channels, bool dark) {
    while (x + kEdgeGroup <= end && GroupUniform(row + x * channels, kEdgeGroup * channels, dark)) {
        x += kEdgeGroup;
    }
    return x;
}

// The end of the columns from `lowest` below `top` that may differ from `dark`; from it
// up to `top` all are dark, or all not dark.
uint32_t SkipUniformDown(const uint8_t* row, uint32_t top, uint32_t lowest, uint32_t channels,
                         bool dark) {
    while (top >= lowest + kEdgeGroup &&
           GroupUniform(row + (top - kEdgeGroup) * channels, kEdgeGroup * channels, dark)) {
        top -= kEdgeGroup;
    }
    return top;
}

}  // namespace

void ColumnSums::Reset(size_t rowBytes) {
    totals_.assign(rowBytes, 0);
    partial_.assign(rowBytes, 0);
    partialRows_ = 0;
    rows_ = 0;
}

void ColumnSums::Flush() {
    AddPartialSums(partial_.data(), totals_.data(), totals_.size());
    std::fill(partial_.begin(), partial_.end(), 0);
    partialRows_ = 0;
}

void ColumnSums::Add(const uint8_t* first, size_t stride, uint32_t count) {
    const uint8_t* row = first;
    while (count > 0) {
        const bool four =
            count >= kRowsPerPass && partialRows_ + kRowsPerPass <= kRowsPerPartialSum;
        const uint32_t n = four ? kRowsPerPass : 1;
        if (four) {
            AddFourRows(row, stride, partial_.data(), partial_.size());
        } else {
            AddBytes(row, partial_.data(), partial_.size());
        }
        row += n * stride;
        count -= n;
        rows_ += n;
        partialRows_ += n;
        if (partialRows_ == kRowsPerPartialSum) {
            Flush();
        }
    }
}

const std::vector<uint32_t>& ColumnSums::Totals() {
    if (partialRows_ > 0) {
        Flush();
    }
    return totals_;
}

void EdgeSearch::Reset(uint32_t width, uint32_t channels, uint32_t zone) {
    *this = EdgeSearch();
    width_ = width;
    channels_ = channels;
    zone_ = zone;
    right_ = width > 0 ? width - 1 : 0;
}

bool EdgeSearch::SameAs(const EdgeSearch& other) const {
    return width_ == other.width_ && channels_ == other.channels_ && zone_ == other.zone_;
}

bool EdgeSearch::Dark(const uint8_t* row, uint32_t x) const {
    if (channels_ == 1) {
        return row[x] < 128;
    }
    const uint8_t* p = row + 3 * x;
    return p[0] < 128 && p[1] < 128 && p[2] < 128;
}

void EdgeSearch::Add(const uint8_t* row) {
    ++rows_;
    // Outside a run, pixels not dark change nothing; inside, dark ones move the edge.
    const uint32_t leftEnd = std::min(kEdgeColumns, width_);
    const uint32_t start = SkipUniformUp(row, 0, leftEnd, channels_, leftRun_);
    if (leftRun_ && start > 0) {
        left_ = std::max(left_, start - 1);
    }
    for (uint32_t x = start; x < leftEnd; ++x) {
        if (Dark(row, x)) {
            if (!leftRun_ && x >= zone_) {
                break;
            }
            leftRun_ = true;
            left_ = std::max(left_, x);
        } else if (leftRun_) {
            break;
        }
    }
    // The same from the other side.
    if (width_ < kEdgeColumns) {
        return;
    }
    const uint32_t lowest = width_ - kEdgeColumns;
    const uint32_t top = SkipUniformDown(row, width_, lowest, channels_, rightRun_);
    if (rightRun_ && top < width_) {
        right_ = std::min(right_, top);
    }
    for (uint32_t x = top; x > lowest;) {
        --x;
        if (Dark(row, x)) {
            if (!rightRun_ && x + zone_ <= width_) {
                break;
            }
            rightRun_ = true;
            right_ = std::min(right_, x);
        } else if (rightRun_) {
            break;
        }
    }
}

int CUScanRead::MeasureMarginsAndLevels(int color, int xResolution, int yResolution, int extraTop) {
    const uint32_t d = MarginRows(extraTop, yResolution);
    const ImageView front(front_);
    if (!front.Valid()) {
        return 0;
    }
    measuredWidth_ = front.Width();
    if (!MeasureSide(color, 0, xResolution, d)) {
        return 0;
    }
    if (!back_.empty() && !MeasureSide(color, 1, xResolution, d)) {
        return 0;
    }
    return 1;
}

int CUScanRead::MeasureSide(int color, int back, int xResolution, uint32_t d) {
    const ImageView front(front_);
    const ImageView image(back ? back_ : front_);
    const uint32_t w = front.Width();
    const uint32_t h = front.Height();
    const uint32_t e = static_cast<uint32_t>(xResolution * 628 / 600);
    const uint32_t zone = static_cast<uint32_t>(xResolution) * kEdgeZone / 600;
    const uint32_t bits = color ? 24 : 8;
    if (!image.Valid() || image.Width() != w || image.Height() != h || image.Bits() != bits) {
        return 0;
    }
    if (color ? (h < 3 * d || w < 3 * e) : (w < 3 * e || h <= 2 * d)) {
        return 0;
    }
    std::vector<uint32_t>* levels = color ? &colorLevels_[back ? 3 : 0] : &grayLevels_[back];
    const int channels = color ? 3 : 1;
    for (int c = 0; c < channels; ++c) {
        if (levels[c].size() < w) {
            return 0;
        }
    }
    const uint32_t first = d;
    const uint32_t end = h - d;  // rows first .. end - 1
    const size_t rowBytes = size_t{w} * static_cast<size_t>(channels);

    // The edges the read found in the used rows, or a search of them here. The search
    // touches a few bytes at each end of a row, rows a stride apart: the bytes of the rows
    // ahead are asked for early.
    const bool measured = measuredValid_ && measuredFirst_ == first;
    const EdgeSearch& found = rowEdges_[back];
    EdgeSearch search;
    search.Reset(w, static_cast<uint32_t>(channels), zone);
    const bool edgesFound = measured && found.Rows() == end - first && found.SameAs(search);
    if (!edgesFound) {
        const size_t tail = rowBytes > kPrefetchBytes ? rowBytes - kPrefetchBytes : 0;
        for (uint32_t y = first; y < end; ++y) {
            if (y + kPrefetchRows < end) {
                const uint8_t* ahead = image.Row(y + kPrefetchRows).data();
                for (size_t line = 0; line < kPrefetchBytes; line += 64) {
                    __builtin_prefetch(ahead + line);
                    __builtin_prefetch(ahead + tail + line);
                }
            }
            search.Add(image.Row(y).data());
        }
    }
    const EdgeSearch& edges = edgesFound ? found : search;
    uint32_t left = edges.Left();
    if (left > 0) {
        left += 10;
    }
    uint32_t right = edges.Right();
    if (right < w - 1) {
        // An edge in the first ten columns leaves no area (and must not wrap).
        right = right >= 10 ? right - 10 : 0;
    }

    // Column averages over the used rows, summed in the pixels' own order: the totals the
    // read kept, less the rows they hold outside the used ones (the scanner's extra top
    // rows), or the used rows summed here.
    const uint32_t used = end - first;
    ColumnSums& kept = rowSums_[back];
    const uint32_t keptEnd = measuredFirst_ + kept.Rows();
    const bool covered = measuredValid_ && kept.Totals().size() == rowBytes &&
                         measuredFirst_ <= first && end <= keptEnd && keptEnd <= h;
    ColumnSums sums;
    sums.Reset(rowBytes);
    const uint8_t* const rows = image.Row(0).data();
    if (covered) {
        sums.Add(rows + size_t{measuredFirst_} * image.Stride(), image.Stride(),
                 first - measuredFirst_);
        sums.Add(rows + size_t{end} * image.Stride(), image.Stride(), keptEnd - end);
    } else {
        sums.Add(rows + size_t{first} * image.Stride(), image.Stride(), end - first);
    }
    std::vector<uint32_t> totals = sums.Totals();
    if (covered) {
        const std::vector<uint32_t>& all = kept.Totals();
        for (size_t i = 0; i < rowBytes; ++i) {
            totals[i] = all[i] - totals[i];
        }
    }
    uint32_t* sum[3] = {levels[0].data(), color ? levels[1].data() : nullptr,
                        color ? levels[2].data() : nullptr};
    for (int c = 0; c < channels; ++c) {
        std::fill(levels[c].begin(), levels[c].end(), 0);
        // Blue, green, red in the image; red, green, blue in the levels.
        const size_t byte = color ? static_cast<size_t>(2 - c) : 0;
        for (uint32_t x = 0; x < w; ++x) {
            sum[c][x] = totals[size_t{x} * static_cast<size_t>(channels) + byte] / used;
        }
    }
    auto darkColumn = [&](uint32_t x) {
        return sum[0][x] < 128 && sum[1][x] < 128 && sum[2][x] < 128;
    };
    if (color && !back) {
        uint32_t n = 0;
        for (uint32_t x = left; x < w / 2 && darkColumn(x); ++x) {
            ++n;
        }
        if (n > 80) {
            return 0;
        }
        n = 0;
        for (uint32_t x = right; x > w / 2 && darkColumn(x); --x) {
            ++n;
        }
        if (n > 80) {
            return 0;
        }
    }
    if (color && back) {
        uint32_t found = w - 1;
        bool any = false;
        for (uint32_t x = w - 1; x + e > w; --x) {
            if (darkColumn(x)) {
                found = x;
                any = true;
            }
        }
        right = w - 1;
        if (any) {
            right = found < w - 1 ? found - static_cast<uint32_t>(xResolution * 10 / 600) : found;
        }
    }
    if (right < left || right - left < e) {
        return 0;
    }
    ScanMargins& margins = back ? backMargins : frontMargins;
    margins = ScanMargins{d, h - d, left, right};
    if (debug) {
        const char* format = back ? "裏面上余白:%d 裏面下余白：%d\n裏面左余白：%d 裏面右余白：%d"
                                  : "表面上余白:%d 表面下余白：%d\n表面左余白：%d 表面右余白：%d";
        char text[256];
        std::snprintf(text, sizeof text, format, static_cast<int>(d),
                      static_cast<int>(h - margins.bottom), static_cast<int>(left),
                      static_cast<int>(w - right));
        ui::MessageBox(text, ui::MB_OK);
    }
    return 1;
}

// --- band searches -----------------------------------------------------------------------

std::span<const uint8_t> CUScanRead::BandImage() const {
    if (!frontOnly_ && duplexAdjust) {
        return back_;
    }
    return front_;
}

namespace {

// The rectangle clipped to the image; false when nothing of it is left.
bool Clip(const ImageView& image, const ScanRect& rect, ScanRect* out) {
    if (!image.Valid() || image.Bits() != 1 || rect.bottom < rect.top) {
        return false;
    }
    out->left = std::max(rect.left, 0);
    out->top = std::max(rect.top, 0);
    out->right = std::min(rect.right, static_cast<int>(image.Width()) - 1);
    out->bottom = std::min(rect.bottom, static_cast<int>(image.Height()) - 1);
    return out->top <= out->bottom;
}

bool BlackRow(const ImageView& image, const ScanRect& r, int y) {
    for (int x = r.left; x <= r.right; ++x) {
        if (!image.Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) {
            return false;
        }
    }
    return true;
}

bool BlackColumn(const ImageView& image, const ScanRect& r, int x) {
    for (int y = r.top; y <= r.bottom; ++y) {
        if (!image.Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) {
            return false;
        }
    }
    return true;
}

// The first run of black lines from `from` towards `to` that a non-black line ends.
template <typename IsBlack>
bool FindRun(int from, int to, IsBlack black, int* centre) {
    const int step = from <= to ? 1 : -1;
    int start = 0;
    bool inRun = false;
    for (int i = from;; i += step) {
        if (black(i)) {
            if (!inRun) {
                start = i;
                inRun = true;
            }
        } else if (inRun) {
            const int a = std::min(start, i - step);
            const int b = std::max(start, i - step);
            *centre = a + (b - a) / 2;
            return true;
        }
        if (i == to) {
            return false;
        }
    }
}

enum class BandSearch { RowsDown, ColumnsRight, ColumnsLeft };

// The centre of the first black band of the rectangle (clipped to the image) in the
// direction of the search: rows from the top, columns from the left or from the right.
bool FindBand(std::span<const uint8_t> block, const ScanRect& rect, BandSearch search,
              int* centre) {
    const ImageView image(block);
    ScanRect r;
    // A rectangle left of the image or right of it keeps no column.
    if (!Clip(image, rect, &r) || r.right < r.left) {
        return false;
    }
    switch (search) {
        case BandSearch::RowsDown:
            return FindRun(
                r.top, r.bottom, [&](int y) { return BlackRow(image, r, y); }, centre);
        case BandSearch::ColumnsRight:
            return FindRun(
                r.left, r.right, [&](int x) { return BlackColumn(image, r, x); }, centre);
        case BandSearch::ColumnsLeft:
            return FindRun(
                r.right, r.left, [&](int x) { return BlackColumn(image, r, x); }, centre);
    }
    return false;
}

}  // namespace

int CUScanRead::FindBlackBandCenterRow(const ScanRect& rect, int* row) const {
    return FindBand(BandImage(), rect, BandSearch::RowsDown, row) ? 1 : 0;
}

int CUScanRead::FindLastBlackRow(const ScanRect& rect, int* row) const {
    const ImageView image(BandImage());
    ScanRect r;
    if (!Clip(image, rect, &r)) {
        return 0;
    }
    for (int y = r.bottom; y >= r.top; --y) {
        if (BlackRow(image, r, y)) {
            *row = y;
            return 1;
        }
    }
    return 0;
}

int CUScanRead::FindBlackBandCenterColumn(const ScanRect& rect, int* column) const {
    return FindBand(BandImage(), rect, BandSearch::ColumnsRight, column) ? 1 : 0;
}

int CUScanRead::FindBlackBandCenterColumnFromRight(const ScanRect& rect, int* column) const {
    return FindBand(BandImage(), rect, BandSearch::ColumnsLeft, column) ? 1 : 0;
}

// --- BMP files ---------------------------------------------------------------------------

int CUScanRead::FlipImagesVertically() {
    measuredValid_ = false;
    for (ImageBlock* block : {&front_, &back_}) {
        const ImageView image(*block);
        if (!image.Valid()) {
            continue;
        }
        std::vector<uint8_t> buffer;
        try {
            buffer.resize(image.Stride());
        } catch (const std::bad_alloc&) {
            return 0;
        }
        uint8_t* rows = block->data() + image.PixelOffset();
        const uint32_t stride = image.Stride();
        for (uint32_t i = 0; i < image.Height() / 2; ++i) {
            uint8_t* a = rows + size_t{i} * stride;
            uint8_t* b = rows + size_t{image.Height() - 1 - i} * stride;
            std::swap_ranges(a, a + stride, b);
        }
    }
    return 1;
}

int CUScanRead::GetScanLogFolder(std::string& folder) {
    return GetWorkFolder(folder, "ScanLog");
}

int CUScanRead::WriteBitmapFile(const std::string& path, std::span<const uint8_t> image) {
    std::string why;
    if (!imaging::WriteBitmapFile(path, image, &why)) {
        ui::MessageBox(std::string(kFailedToCreate) + "\n" + why, ui::MB_OK);
        return 0;
    }
    return 1;
}

int CUScanRead::SaveBitmapFiles(int both, int timestamped) {
    std::string folder = saveFolder;
    if (folder.empty() && !GetScanLogFolder(folder)) {
        ui::MessageBox(kFailedToCreate, ui::MB_OK);
        return 0;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    // A timestamped name that is taken gets "_2", "_3" ...: two saves within one second
    // keep both files.
    auto stampedName = [&](char prefix) {
        const os::LocalTime t = os::GetLocalTime();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%c%04d%02d%02d%02d%02d%02d", prefix, t.year, t.month,
                      t.day, t.hour, t.minute, t.second);
        std::string name = std::string(stamp) + ".bmp";
        // A link counts as taken even where it leads nowhere.
        const auto taken = [&](const std::string& file) {
            std::error_code error;
            return std::filesystem::exists(std::filesystem::symlink_status(folder + file, error));
        };
        for (int n = 2; taken(name); ++n) {
            name = std::string(stamp) + "_" + std::to_string(n) + ".bmp";
        }
        return name;
    };
    int result = 1;
    const bool frontSide = both || frontOnly_;
    std::string name = timestamped ? stampedName(frontSide ? 'F' : 'B')
                                   : std::string(frontSide ? "testFront.bmp" : "testBak.bmp");
    if (!front_.empty()) {
        if (WriteBitmapFile(folder + name, front_)) {
            if (timestamped) {
                lastSavedFile = name;
            }
        } else {
            result = 0;
        }
    }
    if (both && !back_.empty()) {
        name = timestamped ? stampedName('B') : std::string("testBak.bmp");
        if (WriteBitmapFile(folder + name, back_)) {
            if (timestamped) {
                lastSavedFile = name;
            }
        } else {
            result = 0;
        }
    }
    return result;
}

int CUScanRead::LoadBitmapFile(const std::string& path, uint32_t* xDpi, uint32_t* yDpi, int front) {
    std::vector<uint8_t> block;
    if (!imaging::ReadBitmapFile(path, &block, xDpi, yDpi)) {
        return 0;
    }
    Image(front).assign(block);
    measuredValid_ = false;
    return 1;
}

int CUScanRead::LoadDummyImages() {
    std::string folder;
    if (!GetScanLogFolder(folder)) {
        return 0;
    }
    uint32_t x = 0;
    uint32_t y = 0;
    std::vector<uint8_t> front;
    std::vector<uint8_t> back;
    const bool haveFront = imaging::ReadBitmapFile(folder + "/testFront2.bmp", &front, &x, &y);
    const bool haveBack = imaging::ReadBitmapFile(folder + "/testBak2.bmp", &back, &x, &y);
    // The two sides of one sheet: a back of another size than the front is refused.
    const auto sizeOf = [](std::span<const uint8_t> block) {
        const ImageView v(block);
        return std::array<uint32_t, 3>{v.Width(), v.Height(), v.Bits()};
    };
    measuredValid_ = false;
    if (haveFront) {
        front_.assign(front);
    }
    if (haveBack && (front_.empty() || sizeOf(back) == sizeOf(front_))) {
        back_.assign(back);
    }
    AllocateColumnLevels(1);
    return haveFront && haveBack ? 1 : 0;
}
