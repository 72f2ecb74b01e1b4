/*
 * Keeps the scanner's shading area as a byte image with a factory half at 0 and a user half at
 * kHalfSize, and turns it into arrays and back. Depending on the model code the image is either in
 * a pixel-word layout (little-endian words of three 10-bit values, plus byte arrays) or in a
 * segment layout (four quarters of big-endian records spread over 24 segments). Init sets the
 * context and flash address; the arrays must be allocated before decoding and freed with
 * FreeBuffers afterwards. The image is read from flash, decoded, revised (the user front1 and
 * back1 arrays) and encoded back into the user half for writing. It also goes to and from raw or
 * value CSV for Get, Put and the conversions.
 */
#include "imaging/shading_data.h"

#include <cstring>

#include "imaging/median_filter.h"
#include "imaging/shading_csv.h"
#include "imaging/shading_flash.h"
#include "imaging/shading_models.h"
#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "scanner/scanner_context.h"

namespace {

// Segment layout: 24 segments of 312 pixels; a 32-byte position record holds the p-th
// pixel of each segment, value j of the record in segment (j mod 4) * 6 + j / 4.
constexpr size_t kSegmentPositions = 312;
// Each of a quarter's six regions holds 312 records of 32 bytes, 9984 (0x2700) bytes, inside its
// 0x2800 slot; the six slots end at 0xF000, where the quarter's 4096 bytes begin.
constexpr size_t kSegmentSlot = 0x2800;
constexpr size_t kSegmentBytes = 0xF000;
constexpr size_t kSegmentByteCount = 4096;
// 16384 bytes (0x4000) fill 0x0C000 to 0x0FFFF and 0x1C000 to 0x1FFFF of a half.
constexpr size_t kPixelWordBytes = 16384;

size_t SegmentPixel(size_t j, size_t p) {
    // j = 5, p = 10 gives segment (1 * 6 + 1) = 7, pixel 7 * 312 + 10 = 2194; j runs over 0 to 23
    // and reaches each of the 24 segments once.
    return ((j % 4) * 6 + j / 4) * kSegmentPositions + p;
}

// One pixel of a triple per little-endian word: R, G, B in bits 0-9, 10-19, 20-29.
void DecodePixelWords(const uint8_t* words, size_t count, ShadingTriple& triple, size_t first) {
    // All three arrays must hold first + count values, else nothing is decoded, so unallocated
    // arrays stay empty.
    for (const ShadingArray& array : triple.colour) {
        if (array.size() < first + count) {
            return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // Word 0x00300C01 gives R 1, G 3, B 3; bits 30 and 31 are ignored.
        const uint32_t w = LoadLe32(words + 4 * i);
        for (int c = 0; c < 3; ++c) {
            triple.colour[c][first + i] = static_cast<uint16_t>(w >> (10 * c) & 0x3FF);
        }
    }
}

void EncodePixelWords(uint8_t* words, size_t count, const ShadingTriple& triple, size_t first) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t w = 0;
        for (int c = 0; c < 3; ++c) {
            const ShadingArray& array = triple.colour[c];
            // Pixels past an array's end, those of unallocated arrays too, are encoded as 0.
            const uint32_t value = first + i < array.size() ? array[first + i] : 0;
            w |= (value & 0x3FF) << (10 * c);
        }
        StoreLe32(words + 4 * i, w);
    }
}

void DecodeBytes(const uint8_t* bytes, size_t count, ShadingArray& array) {
    // A too short array gets nothing.
    if (array.size() < count) {
        return;
    }
    std::copy(bytes, bytes + count, array.begin());
}

void EncodeBytes(uint8_t* bytes, size_t count, const ShadingArray& array) {
    for (size_t i = 0; i < count; ++i) {
        // Pads with 0 where the array ends early.
        bytes[i] = static_cast<uint8_t>(i < array.size() ? array[i] : 0);
    }
}

}  // namespace

void CShadingData::Init(CScannerContext* context) {
    context_ = context;
    // Without a context the address of model code 0 is used.
    flashAddress_ = ShadingFlashAddress(context ? context->modelCode : 0);
    image_.fill(0);
    factory = {};
    user = {};
    gainFront = gainBack = filteredFront = filteredBack = {};
    debugFlag = 0;
    // Get and Put use the raw CSV form until rawFlag is cleared.
    rawFlag = 1;
}

template <class F>
void CShadingData::ForEachUserTripleArray(F f) {
    // The 12 user triple arrays, which are also the work arrays.
    for (ShadingTriple* triple : {&user.front1, &user.back1, &user.front2, &user.back2}) {
        for (ShadingArray& array : triple->colour) {
            f(array);
        }
    }
}

template <class F>
void CShadingData::ForEachArray(F f) {
    // 12 user triple arrays, then the 4 byte arrays, then the 24 arrays of the other eight
    // triples: 40 in all.
    ForEachUserTripleArray(f);
    for (ShadingArray* bytes :
         {&user.frontBytes, &user.backBytes, &factory.frontBytes, &factory.backBytes}) {
        f(*bytes);
    }
    for (ShadingTriple* triple : {&factory.front1, &factory.back1, &gainFront, &gainBack,
                                  &factory.front2, &factory.back2, &filteredFront, &filteredBack}) {
        for (ShadingArray& array : triple->colour) {
            f(array);
        }
    }
}

int CShadingData::AllocArrays() {
    bool ok = true;
    // The && stops allocating at the first failure.
    ForEachArray([&](ShadingArray& array) { ok = ok && AllocShadingArray(array, kArrayValues); });
    if (!ok) {
        FreeWorkArrays();
    }
    return ok;
}

int CShadingData::AllocWorkArrays() {
    bool ok = true;
    // Only the 12 user triple arrays, of kWorkArrayValues each, which is what DecodeUserHalf
    // fills.
    ForEachUserTripleArray(
        [&](ShadingArray& array) { ok = ok && AllocShadingArray(array, kWorkArrayValues); });
    if (!ok) {
        FreeWorkArrays();
    }
    return ok;
}

void CShadingData::FreeWorkArrays() {
    ForEachUserTripleArray(FreeShadingArray);
}

void CShadingData::FreeBuffers() {
    ForEachArray(FreeShadingArray);
}

void CShadingData::DecodePixelWordHalf(size_t offset, Half& half, bool withBytes) {
    const uint8_t* base = image_.data() + offset;
    // front1 pixels 0-4095 at 0x08000 and 4096-6143 at 0x04000; front2 pixels 0-2047 at 0x06000
    // and 2048-6143 at 0x00000; at 4 bytes a pixel 4096 words span 0x4000 bytes, so the four
    // pieces meet without overlap.
    DecodePixelWords(base + 0x08000, 4096, half.front1, 0);
    DecodePixelWords(base + 0x04000, 2048, half.front1, 4096);
    DecodePixelWords(base + 0x06000, 2048, half.front2, 0);
    DecodePixelWords(base + 0x00000, 4096, half.front2, 2048);
    DecodePixelWords(base + 0x10000, kPixelWordPixels, half.back1, 0);
    DecodePixelWords(base + 0x16000, kPixelWordPixels, half.back2, 0);
    // withBytes false leaves the byte arrays alone, as when only the work arrays are allocated.
    if (withBytes) {
        DecodeBytes(base + 0x0C000, kPixelWordBytes, half.frontBytes);
        DecodeBytes(base + 0x1C000, kPixelWordBytes, half.backBytes);
    }
}

void CShadingData::EncodePixelWordHalf(size_t offset, const Half& half, bool withBytes) {
    uint8_t* base = image_.data() + offset;
    // The offsets must match DecodePixelWordHalf's exactly, or a decoded and encoded image
    // changes.
    EncodePixelWords(base + 0x08000, 4096, half.front1, 0);
    EncodePixelWords(base + 0x04000, 2048, half.front1, 4096);
    EncodePixelWords(base + 0x06000, 2048, half.front2, 0);
    EncodePixelWords(base + 0x00000, 4096, half.front2, 2048);
    EncodePixelWords(base + 0x10000, kPixelWordPixels, half.back1, 0);
    EncodePixelWords(base + 0x16000, kPixelWordPixels, half.back2, 0);
    if (withBytes) {
        EncodeBytes(base + 0x0C000, kPixelWordBytes, half.frontBytes);
        EncodeBytes(base + 0x1C000, kPixelWordBytes, half.backBytes);
    }
}

void CShadingData::DecodePixelWordLayout() {
    // The factory half at 0, the user half at kHalfSize.
    DecodePixelWordHalf(0, factory, true);
    DecodePixelWordHalf(kHalfSize, user, true);
}

void CShadingData::EncodePixelWordLayout() {
    EncodePixelWordHalf(0, factory, true);
    EncodePixelWordHalf(kHalfSize, user, true);
}

void CShadingData::DecodeSegmentQuarter(size_t offset, ShadingTriple& triple1,
                                        ShadingTriple& triple2, ShadingArray& bytes) {
    // Region r, at r * 0x2800, holds triple2's R, G, B, then triple1's R, G, B.
    ShadingArray* regions[6] = {&triple2.colour[0], &triple2.colour[1], &triple2.colour[2],
                                &triple1.colour[0], &triple1.colour[1], &triple1.colour[2]};
    for (size_t r = 0; r < 6; ++r) {
        ShadingArray& array = *regions[r];
        // A short array skips its whole region.
        if (array.size() < kSegmentPixels) {
            continue;
        }
        const uint8_t* region = image_.data() + offset + r * kSegmentSlot;
        for (size_t p = 0; p < kSegmentPositions; ++p) {
            // Record p holds 8 words of 3 fields, values j = 3k + f for j 0 to 23, one pixel p for
            // each segment.
            for (size_t k = 0; k < 8; ++k) {
                const uint8_t* bytes4 = region + 32 * p + 4 * k;
                // FF FF FF 3F is a second form of three erased values.
                const uint32_t w =
                    std::memcmp(bytes4, "\xFF\xFF\xFF\x3F", 4) == 0 ? 0xFFFFFFFF : LoadBe32(bytes4);
                for (size_t f = 0; f < 3; ++f) {
                    array[SegmentPixel(3 * k + f, p)] =
                        static_cast<uint16_t>(w >> (10 * f) & 0x3FF);
                }
            }
        }
    }
    // The quarter's 4096 bytes at 0xF000.
    DecodeBytes(image_.data() + offset + kSegmentBytes, kSegmentByteCount, bytes);
}

void CShadingData::EncodeSegmentQuarter(size_t offset, const ShadingTriple& triple1,
                                        const ShadingTriple& triple2, const ShadingArray& bytes) {
    const ShadingArray* regions[6] = {&triple2.colour[0], &triple2.colour[1], &triple2.colour[2],
                                      &triple1.colour[0], &triple1.colour[1], &triple1.colour[2]};
    for (size_t r = 0; r < 6; ++r) {
        const ShadingArray& array = *regions[r];
        uint8_t* region = image_.data() + offset + r * kSegmentSlot;
        for (size_t p = 0; p < kSegmentPositions; ++p) {
            for (size_t k = 0; k < 8; ++k) {
                uint32_t w = 0;
                for (size_t f = 0; f < 3; ++f) {
                    const size_t pixel = SegmentPixel(3 * k + f, p);
                    const uint32_t value = pixel < array.size() ? array[pixel] : 0;
                    w |= (value & 0x3FF) << (10 * f);
                }
                // Three values of 1023 (0x3FFFFFFF) are stored as 0xFFFFFFFF, so an erased record
                // decodes and encodes back unchanged; in other words the top two bits are 0.
                StoreBe32(region + 32 * p + 4 * k, w == 0x3FFFFFFF ? 0xFFFFFFFF : w);
            }
        }
    }
    EncodeBytes(image_.data() + offset + kSegmentBytes, kSegmentByteCount, bytes);
}

void CShadingData::DecodeSegmentLayout() {
    // Quarters in order: factory front, factory back, user front, user back.
    DecodeSegmentQuarter(0 * kQuarterSize, factory.front1, factory.front2, factory.frontBytes);
    DecodeSegmentQuarter(1 * kQuarterSize, factory.back1, factory.back2, factory.backBytes);
    DecodeSegmentQuarter(2 * kQuarterSize, user.front1, user.front2, user.frontBytes);
    DecodeSegmentQuarter(3 * kQuarterSize, user.back1, user.back2, user.backBytes);
}

void CShadingData::EncodeSegmentLayout() {
    // Every byte no quarter writes, such as the slot tails 0x2700 to 0x27FF, becomes 0xFF,
    // whatever image_ held before.
    image_.fill(0xFF);
    EncodeSegmentQuarter(0 * kQuarterSize, factory.front1, factory.front2, factory.frontBytes);
    EncodeSegmentQuarter(1 * kQuarterSize, factory.back1, factory.back2, factory.backBytes);
    EncodeSegmentQuarter(2 * kQuarterSize, user.front1, user.front2, user.frontBytes);
    EncodeSegmentQuarter(3 * kQuarterSize, user.back1, user.back2, user.backBytes);
}

int CShadingData::DecodeUserHalf() {
    // Freed first so that a repeated call does not keep the arrays of an earlier one.
    FreeWorkArrays();
    if (!AllocWorkArrays()) {
        return 0;
    }
    // The user half only, without byte arrays.
    DecodePixelWordHalf(kHalfSize, user, false);
    if (debugFlag) {
        DumpUserArrays(0);
    }
    return 1;
}

void CShadingData::CopyFactoryToUser() {
    // Changes only image_; the flash holds the old user half until it is written.
    std::copy(image_.begin(), image_.begin() + kHalfSize, image_.begin() + kHalfSize);
}

uint8_t CShadingData::VersionByte(int half) const {
    // The version sits at 0xFF01 of the half chosen.
    return image_[(half ? kHalfSize : 0) + 0xFF01];
}

int CShadingData::ReadArea() {
    if (!context_) {
        return 0;
    }
    // Cleared and the scanner woken before the whole area is read as one piece of kImageSize.
    image_.fill(0);
    context_->WakeUp();
    return ReadFlashPieces(*context_, flashAddress_, image_, kImageSize);
}

int CShadingData::GetShadingData() {
    if (!ReadArea()) {
        return 0;
    }
    if (debugFlag) {
        ui::MessageBox(
            os::Format("GetShadingData シェーディングデータVersion[%d]\n", VersionByte(0)));
    }
    // On success the arrays stay allocated; the caller frees them with FreeBuffers.
    if (!AllocArrays()) {
        return 0;
    }
    DecodeModelLayout();
    return 1;
}

int CShadingData::LoadActiveShading() {
    if (!context_) {
        return 0;
    }
    if (!ReadActiveShadingArea(*context_, flashAddress_, image_, kImageSize, debugFlag)) {
        return 0;
    }
    if (debugFlag) {
        ui::MessageBox(
            os::Format("GetShadingData シェーディングデータVersion[%d]\n", VersionByte(1)));
    }
    // The user half goes into the work arrays.
    return DecodeUserHalf();
}

int CShadingData::SetFlashRomData() {
    if (!context_) {
        return 0;
    }
    // The user triples go into the user half; its byte arrays and the factory half stay as image_
    // holds them.
    EncodePixelWordHalf(kHalfSize, user, false);
    if (debugFlag) {
        ui::MessageBox(
            os::Format("SetFlashRomData シェーディングデータVersion[%d]\n", VersionByte(1)));
    }
    context_->WakeUp();
    const int written =
        WriteFlashKept(*context_, flashAddress_ + kHalfSize,
                       std::span(image_).subspan(kHalfSize, kHalfSize), {kHalfSize, kHalfSize});
    if (written && debugFlag) {
        ui::MessageBox("書き込み完了\n");
    }
    return written;
}

void CShadingData::ComputeGainTables() {
    const ShadingTriple* sources[2] = {&factory.front1, &factory.back1};
    ShadingTriple* targets[2] = {&gainFront, &gainBack};
    for (int face = 0; face < 2; ++face) {
        for (int c = 0; c < 3; ++c) {
            const ShadingArray& source = sources[face]->colour[c];
            ShadingArray& target = targets[face]->colour[c];
            // Limited by the smallest size, so an unallocated array (size 0) gets no work.
            const size_t count = std::min({source.size(), target.size(), kArrayValues});
            for (size_t i = 0; i < count; ++i) {
                target[i] = GainOfValue10(source[i]);
            }
        }
    }
}

int CShadingData::MedianFilterGains(size_t count, int width) {
    auto filter = [&](const ShadingTriple& source, ShadingTriple& target) {
        return MedianFilter3(source.colour[0], source.colour[1], source.colour[2], target.colour[0],
                             target.colour[1], target.colour[2], count, width);
    };
    // The back is filtered only when the front succeeded.
    return filter(gainFront, filteredFront) && filter(gainBack, filteredBack);
}

int CShadingData::Revise(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                         long count, int noWrite, RevisionForm form, const ReviseValue& revise) {
    // Only the user front1 and back1 arrays are revised; "Fr" and "Bk" label the faces.
    const RevisionFace faces[2] = {
        {frontTable,
         {&user.front1.colour[0], &user.front1.colour[1], &user.front1.colour[2]},
         "Fr"},
        {backTable, {&user.back1.colour[0], &user.back1.colour[1], &user.back1.colour[2]}, "Bk"}};
    // A count that does not fit is refused before the log is opened or any array changes.
    if (!RevisionFits(faces, count, 3)) {
        return 0;
    }
    std::string folder;
    GetRevisionLogFolder(folder);
    RevisionLog log;
    log.Open(folder);
    ReviseFaces(faces, static_cast<size_t>(count), 3, form, log, revise);
    log.Close();
    if (debugFlag) {
        DumpUserArrays(2);
    }
    // With noWrite the revision stays in the arrays and 1 is returned; else the user half is
    // encoded and written.
    return noWrite ? 1 : SetFlashRomData();
}

int CShadingData::ReviseByDifference(std::span<const int32_t> frontTable,
                                     std::span<const int32_t> backTable, long count, int factor,
                                     int noWrite) {
    return Revise(frontTable, backTable, count, noWrite, RevisionForm::Difference,
                  [&](size_t, size_t, int, int64_t entry, uint16_t value,
                      int64_t&) -> std::optional<uint16_t> {
                      // Scales an entry of 0 to 255 to 0 to 1023, rounded: factor 1, entry 10
                      // gives (10230 + 128) / 255 = 40; entry 255 gives 1023.
                      const int64_t d = (factor * entry * 1023 + 128) / 255;
                      if (d == 0) {
                          // A zero difference leaves the pixel as it is.
                          return std::nullopt;
                      }
                      return ClampedValueOfGain100(Gain100(value) + d);
                  });
}

int CShadingData::ReviseByRatio(std::span<const int32_t> frontTable,
                                std::span<const int32_t> backTable, long count, int factor,
                                int noWrite) {
    // Factor 0 is refused with 0 before anything is revised or written.
    if (factor == 0) {
        return 0;
    }
    return Revise(frontTable, backTable, count, noWrite, RevisionForm::Ratio,
                  [&](size_t, size_t, int, int64_t entry, uint16_t value,
                      int64_t&) -> std::optional<uint16_t> {
                      // Entry 0 marks a pixel that the detector did not flag.
                      if (entry == 0) {
                          return std::nullopt;
                      }
                      return ClampedValueOfGain100(RatioGain100(entry, factor, value));
                  });
}

void CShadingData::DumpUserArrays(int number) {
    const ShadingArray* arrays[12];
    size_t a = 0;
    // Dump order front1, front2, back1, back2, each R, G, B: 12 arrays.
    for (const ShadingTriple* triple : {&user.front1, &user.front2, &user.back1, &user.back2}) {
        for (const ShadingArray& array : triple->colour) {
            arrays[a++] = &array;
        }
    }
    WriteShadingDump(number, kDumpLines, arrays);
}

void CShadingData::GetRevisionLogFolder(std::string& folder) {
    // The log folder follows the last chosen CSV path.
    folder = RevisionLogFolderFor(csvPath_);
}

// Decoding segment data as pixel words would give nonsense: each model its own layout.
void CShadingData::DecodeModelLayout() {
    // context_ must be set; it is not checked here.
    if (UsesPixelWordLayout(context_->modelCode)) {
        DecodePixelWordLayout();
    } else {
        DecodeSegmentLayout();
    }
}

void CShadingData::EncodeModelLayout() {
    if (UsesPixelWordLayout(context_->modelCode)) {
        EncodePixelWordLayout();
    } else {
        EncodeSegmentLayout();
    }
}

std::vector<ValueColumn> CShadingData::ValueColumns() {
    std::vector<ValueColumn> columns;
    // 24 triple columns of limit 1023, factory before user, then 4 byte columns of limit 255, user
    // before factory: 28 columns. This order is the file's column order, so reading and writing
    // must keep it the same.
    for (ShadingTriple* triple : {&factory.front1, &factory.front2, &factory.back1, &factory.back2,
                                  &user.front1, &user.front2, &user.back1, &user.back2}) {
        for (ShadingArray& array : triple->colour) {
            columns.push_back({&array, 1023});
        }
    }
    for (ShadingArray* bytes :
         {&user.frontBytes, &user.backBytes, &factory.frontBytes, &factory.backBytes}) {
        columns.push_back({bytes, 255});
    }
    return columns;
}

int CShadingData::SelectCsvFile(std::string& path, int open) {
    return SelectShadingCsvFile(csvPath_, path, open);
}

int CShadingData::WriteRawCsv(const std::string& path, int showErrors) {
    return WriteRawShadingCsv(path, image_, showErrors);
}

int CShadingData::ReadRawCsv(const std::string& path, int showErrors) {
    return ReadRawShadingCsv(path, image_, showErrors);
}

int CShadingData::WriteValueCsv(const std::string& path, int showErrors) {
    // Every array must hold kValueCsvRows values, else 0 with no message.
    return WriteValueShadingCsv(path, ValueColumns(), kValueCsvRows, showErrors);
}

int CShadingData::ReadValueCsv(const std::string& path, int showErrors) {
    return ReadValueShadingCsv(path, ValueColumns(), kValueCsvRows, showErrors);
}

int CShadingData::SaveDeviceShadingToCsv(const std::string& path) {
    if (!ReadArea()) {
        return 0;
    }
    // The raw form writes image_ as read, without arrays.
    if (rawFlag) {
        return WriteRawCsv(path, 1);
    }
    if (!AllocArrays()) {
        return 0;
    }
    DecodeModelLayout();
    // The arrays are freed whether or not the write succeeded.
    const int written = WriteValueCsv(path, 1);
    FreeBuffers();
    return written;
}

int CShadingData::WriteCsvShadingToDevice(const std::string& path) {
    if (!context_) {
        return 0;
    }
    // The file is read whole before the scanner is touched: a bad file writes nothing.
    if (rawFlag) {
        // A raw file goes straight into image_.
        if (!ReadRawCsv(path, 1)) {
            return 0;
        }
    } else if (!AllocArrays() || !ReadValueCsv(path, 1)) {
        FreeBuffers();
        return 0;
    }
    std::vector<uint8_t> current(kImageSize);
    context_->WakeUp();
    // The whole area is read, to compare its factory half and as the base for encoding.
    if (!ReadShadingForPut(*context_, flashAddress_, current, kImageSize)) {
        FreeBuffers();
        return 0;
    }
    if (!rawFlag) {
        // The value form encodes over the scanner's current content.
        std::copy(current.begin(), current.end(), image_.begin());
        EncodeModelLayout();
        FreeBuffers();
    }
    // The current factory half decides whether only the user half or the whole area is written.
    return WritePreparedShading(*context_, flashAddress_, image_, current,
                                {kImageSize, kImageSize});
}

int CShadingData::ConvertRawCsvToValueCsv() {
    if (!context_) {
        return 0;
    }
    // decode serves raw to value, encode value to raw; ConvertStoreCsv picks by the flag and frees
    // the arrays at the end.
    return ConvertStoreCsv(
        *this, true, [&] { return AllocArrays(); }, [&] { DecodeModelLayout(); },
        [&] { EncodeModelLayout(); });
}

int CShadingData::ConvertValueCsvToRawCsv() {
    if (!context_) {
        return 0;
    }
    return ConvertStoreCsv(
        *this, false, [&] { return AllocArrays(); }, [&] { DecodeModelLayout(); },
        [&] { EncodeModelLayout(); });
}
