// A 600 dpi colour page (5376 x 3507 x 3 bytes a face) drawn once by the emulator, and a
// scan reader whose READs are served from it, so benchmarks time the program's work and
// not the emulator's drawing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/image_source.h"
#include "emulator/models.h"
#include "imaging/scan_read.h"
#include "scanner/scanner_context.h"
#include "unittests/support/emulated_device.h"

namespace bench {

constexpr uint32_t kPixels = 5376;
constexpr uint32_t kLines = 3507;
constexpr uint32_t kBytesPerLine = kPixels * 3;
constexpr size_t kFaceBytes = size_t{kLines} * kBytesPerLine;

// One emulated scanner of model `code` on the SCSI stand-in and a two-sided context on it;
// false unless the enumeration finds exactly that scanner.
inline bool OpenScanner(int code, emu::EmulatedScanners& scanners, CScannerContext& context) {
    emu::ModelProfile profile;
    emu::FindModelByCode(code, &profile);
    scanners =
        testsupport::OpenEmulated({emu::EmulateEntry{emu::EmulatedInterface::Aspi, profile}});
    const testsupport::Selection selection = testsupport::SelectFirstDevice();
    context.modelCode = code;
    context.numberOfSides = 2;
    context.hostAdapterId = selection.record.haId;
    context.targetId = selection.record.targetId;
    return selection.count == 1;
}

// Both faces of the sheet, every line as the sheet's first.
inline void RenderFaces(const emu::Sheet& sheet, const emu::ScanWindow& window,
                        std::vector<uint8_t> faces[2]) {
    std::vector<uint8_t> line(kBytesPerLine);
    for (int face = 0; face < 2; ++face) {
        faces[face].resize(kFaceBytes);
        emu::SheetLine(sheet, window, face == 1, 0, line);
        for (uint32_t y = 0; y < kLines; ++y)
            std::memcpy(faces[face].data() + size_t{y} * kBytesPerLine, line.data(), line.size());
    }
}

// READs take the next bytes of the side's face, the last one short with end-of-medium; a
// read after the end starts the face over (the next scan).
class PrerenderedReader : public CUScanRead {
public:
    PrerenderedReader(CScannerContext* context, const std::vector<uint8_t>* faces)
        : CUScanRead(context, nullptr), faces_(faces) {}
    void Rewind() { served_[0] = served_[1] = 0; }
    // Every READ but a face's last brings this many bytes less than it asks, with good
    // status: only the bytes that arrived tell, and the next READ goes on from there.
    void SetShortBy(uint32_t bytes) { shortBy_ = bytes; }

    // Public too, so that a benchmark can time the transfer by itself.
    int ReadBlock(uint32_t length, uint8_t* buffer, uint8_t side, SenseInfo* sense,
                  uint32_t* arrived) override {
        const int face = side == 0x80 ? 1 : 0;
        if (served_[face] == kFaceBytes)
            served_[face] = 0;
        size_t n = std::min<size_t>(length, kFaceBytes - served_[face]);
        if (served_[face] + n < kFaceBytes) {
            n -= std::min<size_t>(n, shortBy_);
        }
        std::memcpy(buffer, faces_[face].data() + served_[face], n);
        served_[face] += n;
        *arrived = static_cast<uint32_t>(n);
        *sense = SenseInfo{};
        if (served_[face] == kFaceBytes) {
            sense->endOfMedium = 1;
            sense->incorrectLength = n < length;
            sense->information = static_cast<uint32_t>(length - n);
        }
        return 1;
    }

private:
    const std::vector<uint8_t>* faces_;
    size_t served_[2] = {0, 0};
    uint32_t shortBy_ = 0;
};

}  // namespace bench
