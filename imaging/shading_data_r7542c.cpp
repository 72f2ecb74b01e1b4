/*
 * Moves shading data between the program's copy of the 256 KB flash area and per-block arrays, and
 * revises the user blocks. Each of the four 64 KB blocks holds, per face, four packed 10-bit
 * arrays in 0x1C00-byte slots (the back face's from 0x7000) and a 512-byte parameter area.
 * DecodeBlock and EncodeBlock do every transfer between image and arrays in this file; the
 * whole-image and user-half methods only choose the blocks and whether records take part. On
 * partner products, StoreBandAverages fills the reference averages that EncodeUserHalf then uses
 * to rescale the front record's gains before packing. AllocBuffers must run before any decode or
 * encode; without an area these do nothing or return 0.
 */
#include "imaging/shading_data_r7542c.h"

#include <cstring>

#include "imaging/median_filter.h"
#include "imaging/shading_flash.h"
#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"

namespace {

// Each slot is 0x1C00 bytes: a 600 dpi array of 5184 values packs into 1728 words, 6912 bytes, and
// four slots fill the 0x7000 bytes before the back face's slots.
constexpr size_t kArraySlot = 0x1C00;
constexpr size_t kBackArrays = 0x7000;
// An erased flash word 0xFFFFFFFF unpacks to 1023 in each of its three 10-bit fields, so 1023
// marks an erased value.
constexpr uint16_t kErased = 1023;

// Byte offsets of the parameter record's big-endian words; the bytes between them are
// not part of the record.
constexpr size_t kRecordOffsets[] = {0,  2,  4,  8,  10, 12, 16, 18, 20, 24, 26, 28, 32, 34, 36, 40,
                                     42, 48, 56, 58, 60, 72, 74, 76, 78, 80, 82, 84, 86, 88, 90};
// Word indices into the record: the version word comes from byte 0; RescaleGains acts only when it
// is 6 or more.
constexpr size_t kRecordVersion = 0;
constexpr size_t kRecordGain = 74 / 2;  // channels 0, 1, 2 at 74, 76, 78

// With m = n / 3, word j holds values j, j + m and j + 2m in bits 0-9, 10-19 and 20-29; for n =
// 2592, word 0 carries pixels 0, 864 and 1728. Bits 30 and 31 are ignored, and if n is not a
// multiple of 3 the last n % 3 values keep their old contents.
void UnpackArray(const uint8_t* words, size_t n, ShadingArray& array) {
    const size_t m = n / 3;
    for (size_t j = 0; j < m; ++j) {
        const uint32_t w = LoadLe32(words + 4 * j);
        array[j] = static_cast<uint16_t>(w & 0x3FF);
        array[j + m] = static_cast<uint16_t>(w >> 10 & 0x3FF);
        array[j + 2 * m] = static_cast<uint16_t>(w >> 20 & 0x3FF);
    }
}

// Only an array of nothing but erased values takes the erased form.
void PackArray(uint8_t* words, size_t n, const ShadingArray& array) {
    const size_t m = n / 3;
    // Reading the first n values needs array.size() >= n, which both callers test before calling.
    if (std::all_of(array.begin(), array.begin() + static_cast<long>(n),
                    [](uint16_t value) { return value == kErased; })) {
        // An all-erased array is written as all-ones bytes, bits 30 and 31 included, so it reads
        // back as erased flash; the packing below leaves those two bits 0.
        std::memset(words, 0xFF, 4 * m);
        return;
    }
    for (size_t j = 0; j < m; ++j) {
        StoreLe32(words + 4 * j, (array[j] & 0x3FFu) | (array[j + m] & 0x3FFu) << 10 |
                                     (array[j + 2 * m] & 0x3FFu) << 20);
    }
}

// Takes the big-endian word at each listed byte offset k of the parameter bytes into record word k
// / 2. Words at offsets not listed keep their old values, and only the low byte of each parameter
// element is used.
void DecodeRecord(const ShadingArray& params, ShadingArray& record) {
    for (size_t k : kRecordOffsets) {
        record[k / 2] = static_cast<uint16_t>((params[k] & 0xFF) << 8 | (params[k + 1] & 0xFF));
    }
}

// Inverse of DecodeRecord: writes the high and then the low byte of each listed word into params,
// leaving the bytes between the listed offsets untouched.
void EncodeRecord(const ShadingArray& record, ShadingArray& params) {
    for (size_t k : kRecordOffsets) {
        params[k] = record[k / 2] >> 8;
        params[k + 1] = record[k / 2] & 0xFF;
    }
}

}  // namespace

void CShadingDataR7542C::Init(CScannerContext* context) {
    context_ = context;
    // Without a context, the flash address of model code 40 is used. The area is released here, so
    // AllocBuffers must run again before any decode or encode.
    flashAddress_ = ShadingFlashAddress(context ? context->modelCode : 40);
    image_.reset();
    blocks = {};
    for (int r = 0; r < 2; ++r) {
        for (int f = 0; f < 2; ++f) {
            gains[r][f] = filtered[r][f] = {};
        }
    }
    debugFlag = 0;
    rawFlag = 1;
}

int CShadingDataR7542C::IsOemModel() const {
    if (!context_) {
        return 0;
    }
    // Compares the first 13 characters of the product ID with the two partner products' IDs;
    // records are decoded and encoded only when this returns nonzero.
    return std::strncmp(context_->productId, "Lumifold 2992", 13) == 0 ||
           std::strncmp(context_->productId, "Lumifold 2945", 13) == 0;
}

template <class F>
void CShadingDataR7542C::ForEachArray(F f) {
    // Visits the four value arrays and the parameter area of each face of each block, then the
    // gain and filtered tables. The record arrays are handled by AllocBuffers and FreeBuffers
    // instead.
    for (Block& block : blocks) {
        for (Face* face : {&block.front, &block.back}) {
            for (ShadingArray& array : face->array) {
                f(array);
            }
            f(face->params);
        }
    }
    ForEachGainArray(gains, filtered, f);
}

int CShadingDataR7542C::AllocBuffers() {
    // Records are allocated only for user blocks 2 and 3: the front record always, the back record
    // only on partner products. The loop stops at the first failed allocation, and everything
    // allocated so far is then freed, so the result is 1 or 0.
    bool ok = AllocAreaAndArrays();
    const bool oem = IsOemModel();
    for (int b = 2; b < 4 && ok; ++b) {
        ok = AllocShadingArray(blocks[b].front.record, kRecordWords) &&
             (!oem || AllocShadingArray(blocks[b].back.record, kRecordWords));
    }
    if (!ok) {
        FreeBuffers();
    }
    return ok;
}

void CShadingDataR7542C::FreeBuffers() {
    FreeAreaAndArrays();
    for (Block& block : blocks) {
        // Releases the records of all four blocks and both faces, including those AllocBuffers
        // never gave storage.
        FreeShadingArray(block.front.record);
        FreeShadingArray(block.back.record);
    }
}

void CShadingDataR7542C::DecodeBlock(int b, bool withRecords) {
    // Block b starts at b × 64 KB in the image; n is 2592 for blocks 0 and 2 and 5184 for blocks 1
    // and 3.
    const uint8_t* base = image_->data() + b * kBlockSize;
    const size_t n = PixelsOfBlock(b);
    Block& block = blocks[b];
    for (size_t a = 0; a < 4; ++a) {
        // An array pair is decoded only when both faces' arrays can hold n values; otherwise both
        // keep their old contents.
        if (block.front.array[a].size() >= n && block.back.array[a].size() >= n) {
            UnpackArray(base + a * kArraySlot, n, block.front.array[a]);
            UnpackArray(base + kBackArrays + a * kArraySlot, n, block.back.array[a]);
        }
    }
    for (auto [face, offset] :
         {std::pair{&block.front, kFrontParams}, {&block.back, kBackParams}}) {
        // A parameter area smaller than 512 elements is skipped, and the record decode is skipped
        // with it.
        if (face->params.size() < kParamBytes) {
            continue;
        }
        AreaToArray(base + offset, kParamBytes, face->params);
        // Records are decoded only when asked for, and only into a record of exactly 46 words,
        // which is the size AllocBuffers gives.
        if (withRecords && face->record.size() == kRecordWords) {
            DecodeRecord(face->params, face->record);
        }
    }
}

void CShadingDataR7542C::EncodeBlock(int b) {
    uint8_t* base = image_->data() + b * kBlockSize;
    const size_t n = PixelsOfBlock(b);
    const Block& block = blocks[b];
    for (size_t a = 0; a < 4; ++a) {
        if (block.front.array[a].size() >= n && block.back.array[a].size() >= n) {
            PackArray(base + a * kArraySlot, n, block.front.array[a]);
            PackArray(base + kBackArrays + a * kArraySlot, n, block.back.array[a]);
        }
    }
    for (auto [face, offset] :
         {std::pair{&block.front, kFrontParams}, {&block.back, kBackParams}}) {
        // Copies all 512 parameter bytes of each face; params must already hold at least 512
        // elements here.
        ArrayToArea(face->params, kParamBytes, base + offset);
    }
}

void CShadingDataR7542C::DecodeImage() {
    if (!image_) {
        return;
    }
    for (int b = 0; b < 4; ++b) {
        // The whole-image decode leaves the records out, so they keep whatever DecodeUserHalf last
        // put in them.
        DecodeBlock(b, false);
    }
}

void CShadingDataR7542C::EncodeImage() {
    if (!image_) {
        return;
    }
    for (int b = 0; b < 4; ++b) {
        EncodeBlock(b);
    }
}

void CShadingDataR7542C::DecodeUserHalf() {
    if (!image_) {
        return;
    }
    const bool oem = IsOemModel();
    // Decodes only the user blocks, with their records on partner products, so RescaleGains and
    // EncodeRecord have a record to work on.
    DecodeBlock(2, oem);
    DecodeBlock(3, oem);
}

void CShadingDataR7542C::CopyFactoryToUser() {
    CopyFactoryHalfToUser();
}

int CShadingDataR7542C::EncodeUserHalf() {
    if (!image_) {
        return 0;
    }
    // The whole user half is erased first, so every byte EncodeBlock does not write reads back as
    // erased flash: the slot tails, arrays skipped for size, and the space between the arrays and
    // the parameter areas.
    std::fill(image_->begin() + kHalfSize, image_->end(), 0xFF);
    const bool oem = IsOemModel();
    for (int b = 2; b < 4; ++b) {
        Face& front = blocks[b].front;
        if (oem) {
            // Set b - 2 pairs block 2 with the 300 dpi averages (set 0) and block 3 with the 600
            // dpi averages (set 1). The record must be rescaled and written into params before
            // EncodeBlock, because EncodeBlock copies params into the image. Only the front record
            // is written back.
            RescaleGains(b - 2, front.record);
            if (front.record.size() == kRecordWords && front.params.size() >= kParamBytes) {
                EncodeRecord(front.record, front.params);
            }
        }
        EncodeBlock(b);
    }
    return 1;
}

int CShadingDataR7542C::HasNoZeroValue() const {
    // Tests only the user blocks' three colour arrays on each face, over the block's pixel count;
    // the fourth array may hold zeros.
    for (int b = 2; b < 4; ++b) {
        const size_t n = PixelsOfBlock(b);
        for (const Face* face : {&blocks[b].front, &blocks[b].back}) {
            for (int a = 0; a < 3; ++a) {
                if (HoldsZero(face->array[a], n)) {
                    return 0;
                }
            }
        }
    }
    return 1;
}

int CShadingDataR7542C::ReadVersions(int& version300, int& version600) {
    if (!context_) {
        return 0;
    }
    uint8_t bytes[2][256];
    for (int b = 0; b < 2; ++b) {
        // Reads 256 bytes, one read command, straight from flash at the front parameter area of
        // factory blocks 0 and 1, not from the image. If any read fails, neither output is
        // written.
        if (!ReadFlashRom(context_->hostAdapterId, context_->targetId,
                          flashAddress_ + static_cast<uint32_t>(b * kBlockSize + kFrontParams),
                          sizeof bytes[b], bytes[b])) {
            return 0;
        }
    }
    // The version is the big-endian word at byte 0 of the parameter area, the same word the record
    // keeps as its version.
    version300 = bytes[0][0] << 8 | bytes[0][1];
    version600 = bytes[1][0] << 8 | bytes[1][1];
    return 1;
}

void CShadingDataR7542C::ComputeGainTables() {
    // Gains come from the factory blocks only. Here r is both the block and the resolution, so
    // gains[0] is 300 dpi and gains[1] is 600 dpi. Only the three colour arrays are used, and
    // count stops at the shortest array.
    for (int r = 0; r < 2; ++r) {
        const size_t n = PixelsOfBlock(r);
        const Face* faces[2] = {&blocks[r].front, &blocks[r].back};
        for (int f = 0; f < 2; ++f) {
            for (int c = 0; c < 3; ++c) {
                const ShadingArray& source = faces[f]->array[c];
                ShadingArray& target = gains[r][f].colour[c];
                const size_t count = std::min({n, source.size(), target.size()});
                for (size_t i = 0; i < count; ++i) {
                    target[i] = GainOfValue10(source[i]);
                }
            }
        }
    }
}

int CShadingDataR7542C::MedianFilterGains(int width) {
    int ok = 1;
    for (int r = 0; r < 2; ++r) {
        for (int f = 0; f < 2; ++f) {
            const ShadingTriple& source = gains[r][f];
            ShadingTriple& target = filtered[r][f];
            // Filters all four resolution and face pairs even after one fails; the result becomes
            // 0 once any call returns 0.
            ok &= MedianFilter3(source.colour[0], source.colour[1], source.colour[2],
                                target.colour[0], target.colour[1], target.colour[2],
                                PixelsOfBlock(r), width);
        }
    }
    return ok;
}

void CShadingDataR7542C::StoreBandAverages(int set, int frontFirst, int frontEnd, int backFirst,
                                           int backEnd, std::span<const uint8_t> frontLine,
                                           std::span<const uint8_t> backLine) {
    // Nothing is stored for an empty line or for a set other than 0 or 1.
    if (frontLine.empty() || backLine.empty() || set < 0 || set > 1) {
        return;
    }
    auto average = [](std::span<const uint8_t> line, int first, int end, uint8_t* out) {
        // Lines hold 3 bytes per pixel. The range is clipped to 0..pixels, and an empty range
        // stores 0. For a 10-pixel line with first -5 and end 20, all ten pixels are averaged.
        // Sums are divided with truncation.
        const long pixels = static_cast<long>(line.size() / 3);
        const long from = std::max<long>(first, 0);
        const long to = std::min<long>(end, pixels);
        for (int c = 0; c < 3; ++c) {
            uint64_t sum = 0;
            for (long x = from; x < to; ++x) {
                sum += line[3 * x + c];
            }
            out[c] = from < to ? static_cast<uint8_t>(sum / static_cast<uint64_t>(to - from)) : 0;
        }
    };
    // Front averages go to elements 0-2 of the set and back averages to elements 3-5, the places
    // RescaleGains reads them from.
    average(frontLine, frontFirst, frontEnd, referenceAverages[set]);
    average(backLine, backFirst, backEnd, referenceAverages[set] + 3);
}

void CShadingDataR7542C::RescaleGains(int set, ShadingArray& record) const {
    // Only a 46-word record of version 6 or later, with a set of 0 or 1, is rescaled.
    if (record.size() != kRecordWords || record[kRecordVersion] < 6 || set < 0 || set > 1) {
        return;
    }
    const uint8_t* front = referenceAverages[set];
    const uint8_t* back = referenceAverages[set] + 3;
    // All three gains and front averages are checked before any write, so a single zero leaves the
    // whole record unchanged instead of rescaling some channels.
    for (int c = 0; c < 3; ++c) {
        if (record[kRecordGain + c] == 0 || front[c] == 0) {
            return;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const uint64_t gain = record[kRecordGain + c];
        // Rounds gain × back / front to the nearest integer by way of thousandths, capped at
        // 65535. For example, gain 1001, back 1 and front 3 give 333666; adding 500 gives 334166,
        // and dividing by 1000 gives 334. A back average of 0 sets the gain to 0.
        const uint64_t scaled = (gain * back[c] * 1000 / front[c] + 500) / 1000;
        record[kRecordGain + c] = static_cast<uint16_t>(std::min<uint64_t>(scaled, 65535));
    }
}

std::optional<std::array<RevisionFace, 2>> CShadingDataR7542C::RevisionFaces(
    std::span<const int32_t> frontTable, std::span<const int32_t> backTable, long count,
    int resolution) {
    // Resolution 0 revises user block 2 and any other value revises block 3. Only the three colour
    // arrays of each face take part.
    Block& block = blocks[resolution ? 3 : 2];
    std::array<RevisionFace, 2> faces = {
        RevisionFace{frontTable,
                     {&block.front.array[0], &block.front.array[1], &block.front.array[2]},
                     "Fr"},
        RevisionFace{
            backTable, {&block.back.array[0], &block.back.array[1], &block.back.array[2]}, "Bk"}};
    // The erased test reads the first arrays of both faces, with or without a table.
    const size_t pixels = static_cast<size_t>(std::max(count, 0L));
    // On any of these failures both revisions return 0 and leave every array untouched.
    if (!RevisionFits(faces, count, 3) || block.front.array[0].size() < pixels ||
        block.back.array[0].size() < pixels || FirstArraysErased(faces, pixels, kErased)) {
        return std::nullopt;
    }
    return faces;
}

int CShadingDataR7542C::ReviseByDifference(std::span<const int32_t> frontTable,
                                           std::span<const int32_t> backTable, long count,
                                           int factor, int resolution, int& changed) {
    // changed is cleared first, so it reads 0 on every early return.
    changed = 0;
    auto faces = RevisionFaces(frontTable, backTable, count, resolution);
    if (!faces) {
        return 0;
    }
    // Each correction is weighted by the pixel's share of its array's highest gain.
    int64_t highest[2][3] = {};
    // highest stays 0 for a face without a table, and the weighting below then uses the unscaled
    // correction.
    for (size_t f = 0; f < 2; ++f) {
        if ((*faces)[f].table.data() == nullptr) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const ShadingArray& array = *(*faces)[f].colour[c];
            for (long i = 0; i < count; ++i) {
                // Only the first count values are scanned, which are the pixels being revised.
                highest[f][c] = std::max(highest[f][c], Gain100(array[i]));
            }
        }
    }
    std::string folder;
    GetRevisionLogFolder(folder);
    RevisionLog log;
    log.Open(folder);
    changed = ReviseFaces(*faces, static_cast<size_t>(count), 3, RevisionForm::Difference, log,
                          [&](size_t f, size_t, int c, int64_t entry, uint16_t value,
                              int64_t&) -> std::optional<uint16_t> {
                              // The 8-bit detector entry is scaled to the 10-bit range and
                              // multiplied by factor: factor 2 and entry 51 give 2 × 51 × 1023 /
                              // 255 = 409. A result of 0, including every case with factor 0,
                              // leaves the pixel unchanged.
                              int64_t d = factor * entry * 1023 / 255;
                              if (d == 0) {
                                  return std::nullopt;
                              }
                              const int64_t gain = Gain100(value);
                              if (highest[f][c] != 0) {
                                  // Weights d by the pixel's gain over the highest gain: with gain
                                  // 150, highest 300 and d 409, d becomes 204.
                                  d = gain * d / highest[f][c];
                              }
                              const int64_t revised = ValueOfGain100(gain + d);
                              // A result above 1023 does not fit the 10-bit field PackArray keeps,
                              // so the pixel keeps its old value.
                              if (revised > 1023) {
                                  return std::nullopt;
                              }
                              return static_cast<uint16_t>(revised);
                          });
    log.Close();
    // The dump is written only with the debug flag, after the log is closed; ReviseByRatio writes
    // none.
    if (debugFlag) {
        DumpUserArrays(2);
    }
    return 1;
}

int CShadingDataR7542C::ReviseByRatio(std::span<const int32_t> frontTable,
                                      std::span<const int32_t> backTable, long count, int factor,
                                      int resolution, int& changed) {
    changed = 0;
    auto faces = RevisionFaces(frontTable, backTable, count, resolution);
    // A factor of 0 stops the ratio revision before anything changes.
    if (!faces || factor == 0) {
        return 0;
    }
    std::string folder;
    GetRevisionLogFolder(folder);
    RevisionLog log;
    log.Open(folder);
    changed = ReviseFaces(*faces, static_cast<size_t>(count), 3, RevisionForm::Ratio, log,
                          [&](size_t, size_t, int, int64_t entry, uint16_t value,
                              int64_t&) -> std::optional<uint16_t> {
                              // Entry 0 marks a pixel that the detector did not flag.
                              if (entry == 0) {
                                  return std::nullopt;
                              }
                              // The new gain comes from RatioGain100 of the entry, factor and old
                              // value, and is turned back into a 10-bit value; results above 1023
                              // leave the pixel as it was.
                              const int64_t revised =
                                  ValueOfGain100(RatioGain100(entry, factor, value));
                              if (revised > 1023) {
                                  return std::nullopt;
                              }
                              return static_cast<uint16_t>(revised);
                          });
    log.Close();
    return 1;
}

void CShadingDataR7542C::DumpUserArrays(int number) {
    // Sixteen entries: user blocks 2 and 3, front before back, four arrays each, in that order.
    const ShadingArray* arrays[16];
    size_t a = 0;
    for (int b = 2; b < 4; ++b) {
        for (const Face* face : {&blocks[b].front, &blocks[b].back}) {
            for (const ShadingArray& array : face->array) {
                arrays[a++] = &array;
            }
        }
    }
    // The row count passed is the 300 dpi pixel count, 2592, for all sixteen arrays.
    WriteShadingDump(number, PixelsOfBlock(2), arrays);
}

std::vector<ValueColumn> CShadingDataR7542C::ValueColumns() {
    // Columns come block by block, front before back: four value arrays per face tagged 1023, then
    // the eight parameter areas tagged 255, giving 24 columns in all.
    std::vector<ValueColumn> columns;
    for (Block& block : blocks) {
        for (Face* face : {&block.front, &block.back}) {
            for (ShadingArray& array : face->array) {
                columns.push_back({&array, 1023});
            }
        }
    }
    for (Block& block : blocks) {
        columns.push_back({&block.front.params, 255});
        columns.push_back({&block.back.params, 255});
    }
    return columns;
}
