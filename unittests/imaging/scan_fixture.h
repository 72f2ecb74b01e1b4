// A scan reader bound to an emulated scanner of one model code, its work folder in a
// temporary folder, and the emulator's sheets as the oracle of every image.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulator/codes.h"
#include "emulator/image_source.h"
#include "imaging/bitmap.h"
#include "imaging/image.h"
#include "imaging/scan_read.h"
#include "scanner/scanner_context.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "unittests/os/temp_folder.h"
#include "unittests/scsi/scsi_fixture.h"

namespace imagingtest {

using Bytes = std::vector<uint8_t>;

// Records the caption of every box too.
class CaptionScript : public testsupport::BoxScript {
public:
    int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) override {
        captions.emplace_back(caption);
        return BoxScript::OnMessageBox(text, type, caption);
    }
    void OnModal(ui::Dialog&) override {}
    std::vector<std::string> captions;
};

class ScanTest : public scsitest::ScsiTest {
protected:
    void SetUp() override {
        ScsiTest::SetUp();
        ui::SetBackend(&captionBackend_);
    }
    void TearDown() override {
        boxes.answers.clear();
        ScsiTest::TearDown();
    }
    // The scanner, a context for it and the reader (owner window: none).
    emu::EmulatedScanner& Use(uint8_t modelCode) {
        emu::EmulatedScanner& s = Attach(modelCode);
        context.modelCode = modelCode;
        context.hostAdapterId = haId;
        context.targetId = targetId;
        context.numberOfSides = 2;
        reader.Init(&context, nullptr);
        return s;
    }
    // The boxes shown since the last call (unused answers dropped).
    std::vector<testsupport::Box> Shown() {
        std::vector<testsupport::Box> shown = boxes.boxes;
        boxes.boxes.clear();
        boxes.captions.clear();
        boxes.answers.clear();
        return shown;
    }
    void AnswerOk(int count) { boxes.answers.assign(static_cast<size_t>(count), ui::IDOK); }

    // The window the scanner last took for a side.
    emu::ScanWindow Window(bool back = false) {
        emu::ScanWindow w;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == 0x24 && e.dataOut.size() == 72 && (e.dataOut[8] == 0x80) == back) {
                const Bytes& d = e.dataOut;
                w.xResolution = d[10] << 8 | d[11];
                w.yResolution = d[12] << 8 | d[13];
                w.width = emu::GetBe32(d, 22);
                w.length = emu::GetBe32(d, 26);
                w.bits = d[34];
                w.windowMode = d[49] == 0x80;
            }
        }
        return w;
    }
    emu::Sheet LastSheet() {
        return Scanner().Inspect([](auto& state) { return state.scan.LastSheet(); });
    }

    // Row y of an image block, the oracle's bytes per line long.
    static Bytes Row(std::span<const uint8_t> block, uint32_t y, size_t bytes) {
        const imaging::ImageView view(block);
        EXPECT_TRUE(view.Valid());
        const auto row = view.Row(y);
        return Bytes(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(bytes));
    }
    // Line y of a face as the image keeps it: 24-bit pixels blue, green, red.
    static Bytes OracleRow(const emu::Sheet& sheet, const emu::ScanWindow& w, bool back,
                           uint32_t y) {
        Bytes line(w.BytesPerLine());
        emu::SheetLine(sheet, w, back, y, line);
        if (w.bits == 24) {
            for (size_t x = 0; x + 2 < line.size(); x += 3)
                std::swap(line[x], line[x + 2]);
        }
        return line;
    }

    CaptionScript boxes;
    ui::headless::HeadlessBackend captionBackend_{&boxes};
    TempFolder work;
    ScopedEnv state{"XDG_STATE_HOME", work.path()};
    CScannerContext context;
    CUScanRead reader;
};

// An image block of this size filled by `pixel(x, y)` (gray or 1-bit level, or an RGB
// triple packed as 0xRRGGBB for 24 bits).
template <typename F>
Bytes MakeImage(uint32_t width, uint32_t height, uint32_t bits, F pixel) {
    Bytes block(imaging::ImageBlockBytes(width, height, bits), 0);
    imaging::InitBitmapHeader(block, width, height, 600, 600, bits);
    const imaging::ImageView view(block);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = block.data() + view.PixelOffset() + size_t{y} * view.Stride();
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            if (bits == 1) {
                if (v)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else if (bits == 8) {
                row[x] = static_cast<uint8_t>(v);
            } else {
                row[3 * x] = static_cast<uint8_t>(v);
                row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
            }
        }
    }
    return block;
}

// Writes the block as a BMP file.
inline std::string SaveImage(const TempFolder& folder, const std::string& name,
                             const Bytes& block) {
    const std::string path = folder.File(name);
    EXPECT_TRUE(imaging::WriteBitmapFile(path, block));
    return path;
}

}  // namespace imagingtest
