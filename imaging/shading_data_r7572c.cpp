/*
 * Moves shading data between the program's copy of the flash area and per-block arrays of 16-bit
 * little-endian values, and revises the user blocks. Blocks from 6 up form the user half and the
 * blocks below form the factory half; even blocks are front faces and odd ones back faces. Each
 * block's kind selects its slot offsets, its used slots and its extra area from kLayouts.
 * DecodeBlock and EncodeBlock do every transfer; the whole-image and user-half methods only choose
 * the blocks, and they do nothing until AllocBuffers has provided an area.
 */
#include "imaging/shading_data_r7572c.h"

#include "imaging/median_filter.h"
#include "imaging/shading_flash.h"
#include "scanner/scanner_context.h"

namespace {

// Where a block kind keeps its array slots (0: slot unused) and its extra area.
struct BlockLayout {
    // Byte offsets of the four array slots within a block; the offset of an unused slot is never
    // read.
    size_t arrays[4];
    bool used[4];
    size_t extra;
};
// Indexed by block kind: the colour kinds use all four slots, and the gray kind uses only slots 0
// and 3. A spacing of 0x14C0 bytes holds 2656 values, and 0x2980 holds 5312.
constexpr BlockLayout kLayouts[3] = {
    {{0x0000, 0x14C0, 0x2980, 0x3E40}, {true, true, true, true}, 0x5300},  // 300 dpi colour
    {{0x0000, 0x2980, 0x5300, 0x7C80}, {true, true, true, true}, 0xA600},  // 600 dpi colour
    {{0x0000, 0, 0, 0x2980}, {true, false, false, true}, 0x5300},          // 600 dpi gray
};

}  // namespace

void CShadingDataR7572C::Init(CScannerContext* context) {
    context_ = context;
    // Without a context, the flash address of model code 42 is used. The area is released, so
    // AllocBuffers must run again before any decode or encode.
    flashAddress_ = ShadingFlashAddress(context ? context->modelCode : 42);
    image_.reset();
    blocks = {};
    // One gain triple and one filtered triple per block kind and face.
    for (int k = 0; k < 3; ++k) {
        for (int f = 0; f < 2; ++f) {
            gains[k][f] = filtered[k][f] = {};
        }
    }
    debugFlag = 0;
    rawFlag = 1;
}

template <class F>
void CShadingDataR7572C::ForEachArray(F f) {
    for (Block& block : blocks) {
        for (ShadingArray& array : block.array) {
            f(array);
        }
        // Visits each block's four arrays, used or not, and its extra area, then the gain and
        // filtered tables.
        f(block.extra);
    }
    ForEachGainArray(gains, filtered, f);
}

int CShadingDataR7572C::AllocBuffers() {
    return AllocAreaAndArrays();
}

void CShadingDataR7572C::FreeBuffers() {
    FreeAreaAndArrays();
}

void CShadingDataR7572C::DecodeBlock(int b) {
    const uint8_t* base = image_->data() + b * kBlockSize;
    const Kind kind = KindOfBlock(b);
    const BlockLayout& layout = kLayouts[kind];
    const size_t n = PixelsOfKind(kind);
    Block& block = blocks[b];
    for (size_t a = 0; a < 4; ++a) {
        ShadingArray& array = block.array[a];
        // Each array is decided on its own: an unused slot, or an array shorter than the kind's
        // pixel count, keeps its old contents.
        if (!layout.used[a] || array.size() < n) {
            continue;
        }
        const uint8_t* values = base + layout.arrays[a];
        for (size_t i = 0; i < n; ++i) {
            // Low byte first: bytes 0x34 and 0x12 give 0x1234.
            array[i] = static_cast<uint16_t>(values[2 * i] | values[2 * i + 1] << 8);
        }
    }
    AreaToArray(base + layout.extra, kExtraBytes, block.extra);
}

void CShadingDataR7572C::EncodeBlock(int b) {
    uint8_t* base = image_->data() + b * kBlockSize;
    const Kind kind = KindOfBlock(b);
    const BlockLayout& layout = kLayouts[kind];
    const size_t n = PixelsOfKind(kind);
    const Block& block = blocks[b];
    for (size_t a = 0; a < 4; ++a) {
        const ShadingArray& array = block.array[a];
        if (!layout.used[a] || array.size() < n) {
            continue;
        }
        uint8_t* values = base + layout.arrays[a];
        for (size_t i = 0; i < n; ++i) {
            values[2 * i] = static_cast<uint8_t>(array[i]);
            values[2 * i + 1] = static_cast<uint8_t>(array[i] >> 8);
        }
    }
    ArrayToArea(block.extra, kExtraBytes, base + layout.extra);
}

void CShadingDataR7572C::DecodeImage() {
    // The area is tested on every pass; without it nothing is decoded.
    for (int b = 0; image_ && b < static_cast<int>(kBlocks); ++b) {
        DecodeBlock(b);
    }
}

void CShadingDataR7572C::EncodeImage() {
    for (int b = 0; image_ && b < static_cast<int>(kBlocks); ++b) {
        EncodeBlock(b);
    }
}

void CShadingDataR7572C::DecodeUserHalf() {
    // Decodes only blocks 6 and up, the user half.
    for (int b = 6; image_ && b < static_cast<int>(kBlocks); ++b) {
        DecodeBlock(b);
    }
}

void CShadingDataR7572C::CopyFactoryToUser() {
    CopyFactoryHalfToUser();
}

int CShadingDataR7572C::EncodeUserHalf() {
    if (!image_) {
        return 0;
    }
    // Nothing erases the user half first, so skipped slots and the bytes between slots keep
    // whatever the image already held.
    for (int b = 6; b < static_cast<int>(kBlocks); ++b) {
        EncodeBlock(b);
    }
    return 1;
}

int CShadingDataR7572C::HasNoZeroValue() const {
    for (int b = 6; b < static_cast<int>(kBlocks); ++b) {
        const Kind kind = KindOfBlock(b);
        // Gray blocks test only array 0 and colour blocks test arrays 0 to 2; slot 3 is never
        // tested.
        const int colours = kind == k600DpiGray ? 1 : 3;
        for (int a = 0; a < colours; ++a) {
            if (HoldsZero(blocks[b].array[a], PixelsOfKind(kind))) {
                return 0;
            }
        }
    }
    return 1;
}

void CShadingDataR7572C::ComputeGainTables() {
    // Gains come from factory blocks 0 to 5 only, stored by kind and by face b % 2; a gray block
    // fills only channel 0 of its triple.
    for (int b = 0; b < 6; ++b) {
        const Kind kind = KindOfBlock(b);
        const int colours = kind == k600DpiGray ? 1 : 3;
        for (int c = 0; c < colours; ++c) {
            const ShadingArray& source = blocks[b].array[c];
            ShadingArray& target = gains[kind][b % 2].colour[c];
            const size_t count = std::min({PixelsOfKind(kind), source.size(), target.size()});
            for (size_t i = 0; i < count; ++i) {
                target[i] = GainOfValue16(source[i]);
            }
        }
    }
}

int CShadingDataR7572C::MedianFilterGains(int width) {
    int ok = 1;
    // Filters every kind and face even after one fails; the result becomes 0 once any call returns
    // 0.
    for (Kind kind : {k300Dpi, k600Dpi, k600DpiGray}) {
        for (int f = 0; f < 2; ++f) {
            const ShadingTriple& source = gains[kind][f];
            ShadingTriple& target = filtered[kind][f];
            ok &= MedianFilter3(source.colour[0], source.colour[1], source.colour[2],
                                target.colour[0], target.colour[1], target.colour[2],
                                PixelsOfKind(kind), width);
        }
    }
    return ok;
}

int CShadingDataR7572C::ReviseByDifference(std::span<const int32_t> frontTable,
                                           std::span<const int32_t> backTable, long count,
                                           int factor, int resolution, int& changed, int gray) {
    changed = 0;
    // Resolution 0 takes blocks 8 and 9 whatever gray is. Otherwise gray takes blocks 10 and 11
    // and colour takes 6 and 7. A gray revision changes only array 0.
    const int front = resolution == 0 ? 8 : gray ? 10 : 6;
    const int colours = gray ? 1 : 3;
    Block& frontBlock = blocks[front];
    Block& backBlock = blocks[front + 1];
    const RevisionFace faces[2] = {
        {frontTable, {&frontBlock.array[0], &frontBlock.array[1], &frontBlock.array[2]}, "Fr"},
        {backTable, {&backBlock.array[0], &backBlock.array[1], &backBlock.array[2]}, "Bk"}};
    // The erased test reads the first arrays of both faces, with or without a table.
    const size_t pixels = static_cast<size_t>(std::max(count, 0L));
    if (!RevisionFits(faces, count, colours) || frontBlock.array[0].size() < pixels ||
        backBlock.array[0].size() < pixels || FirstArraysErased(faces, pixels, kErased)) {
        return 0;
    }
    std::string folder;
    GetRevisionLogFolder(folder);
    RevisionLog log;
    log.Open(folder);
    // factor is divided by 10 with truncation: 25 gives 2, and any factor below 10 gives 0.
    const int64_t k = factor / 10;
    changed = ReviseFaces(faces, pixels, colours, RevisionForm::Difference, log,
                          [&](size_t, size_t, int, int64_t entry, uint16_t value,
                              int64_t& shown) -> std::optional<uint16_t> {
                              if (entry == 0) {
                                  return std::nullopt;
                              }
                              // For example, k 2 and entry 51 give d = 2 × 51 × 65535 / 255 =
                              // 26214. Value 4096 gives 134215680 / 4096 = 32767; times 10 that is
                              // 327670, plus d is 353884, and 1342156800 / 353884 = 3792. So a
                              // positive entry lowers the value.
                              const int64_t d = k * entry * 65535 / 255;
                              // A zero value is taken as 1, so the division is never by zero.
                              const int64_t w = std::max<int64_t>(value, 1);
                              // The clamp keeps revised between 1342156800 / 655350 = 2048 and
                              // 1342156800 / 20480 = 65535.
                              const int64_t gain =
                                  std::clamp<int64_t>(134215680 / w * 10 + d, 20480, 655350);
                              const int64_t revised = 1342156800 / gain;
                              // d is passed back through shown for the log before the range test.
                              shown = d;
                              if (revised < 1 || revised > 65535) {
                                  return std::nullopt;
                              }
                              return static_cast<uint16_t>(revised);
                          });
    log.Close();
    if (debugFlag) {
        DumpUserArrays(2);
    }
    return 1;
}

int CShadingDataR7572C::ReviseByRatio(std::span<const int32_t>, std::span<const int32_t>, long, int,
                                      int, int&, int) {
    return 1;
}

void CShadingDataR7572C::DumpUserArrays(int number) {
    // Collects only the used slots of the user blocks, four per colour block and two per gray
    // block, in block order. The row count passed is the 300 dpi kind's pixel count.
    std::vector<const ShadingArray*> arrays;
    for (int b = 6; b < static_cast<int>(kBlocks); ++b) {
        for (int a = 0; a < 4; ++a) {
            if (kLayouts[KindOfBlock(b)].used[a]) {
                arrays.push_back(&blocks[b].array[a]);
            }
        }
    }
    WriteShadingDump(number, PixelsOfKind(k300Dpi), arrays);
}

std::vector<ValueColumn> CShadingDataR7572C::ValueColumns() {
    // Per half: 300 dpi front and back, 600 dpi front, gray front, 600 dpi back, gray back.
    static constexpr int kArrayOrder[] = {2, 3, 0, 4, 1, 5, 8, 9, 6, 10, 7, 11};
    static constexpr int kExtraOrder[] = {2, 3, 0, 1, 4, 5, 8, 9, 6, 7, 10, 11};
    // Array columns follow kArrayOrder and are tagged 0xFFFF, with gray blocks giving only slots 0
    // and 3. The twelve extra areas follow, tagged 255.
    std::vector<ValueColumn> columns;
    for (int b : kArrayOrder) {
        const bool gray = KindOfBlock(b) == k600DpiGray;
        for (int a = 0; a < 4; ++a) {
            if (!gray || a == 0 || a == 3) {
                columns.push_back({&blocks[b].array[a], 0xFFFF});
            }
        }
    }
    for (int b : kExtraOrder) {
        columns.push_back({&blocks[b].extra, 255});
    }
    return columns;
}
