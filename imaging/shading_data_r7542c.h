// The shading-data store of model codes 40 and 41: a 256 KB area of four 64 KB blocks
// (factory 300 dpi, factory 600 dpi, user 300 dpi, user 600 dpi), 10-bit values packed
// three to a word with a stride of a third of the line, and a 512-byte parameter area per
// face and block. On the two partner products the user blocks' parameter areas carry a
// record whose three channel gains follow the white levels of the last line reduction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/shading_block_store.h"
#include "imaging/shading_common.h"
#include "imaging/shading_csv.h"

class CScannerContext;

class CShadingDataR7542C : public BlockShadingStore<CShadingDataR7542C> {
public:
    static constexpr size_t kImageSize = 0x40000;
    static constexpr size_t kBlockSize = 0x10000;
    static constexpr size_t kHalfSize = 0x20000;
    static constexpr size_t kArrayValues = 10000;
    static constexpr size_t kValueCsvRows = 7168;
    // The scanner reads its flash in 256-byte commands only, and takes a write of the
    // whole area or the user half in one command.
    static constexpr size_t kReadPiece = 256;
    static constexpr size_t kWritePiece = kImageSize;
    static constexpr size_t kParamBytes = 512;
    static constexpr size_t kRecordWords = 46;
    static constexpr size_t kFrontParams = 0xF400;
    static constexpr size_t kBackParams = 0xF600;
    // Values per array in a block: 300 dpi in blocks 0 and 2, 600 dpi in 1 and 3.
    static constexpr size_t PixelsOfBlock(int block) { return block % 2 ? 5184 : 2592; }

    struct Face {
        ShadingArray array[4];  // R, G, B, and one carried through
        ShadingArray params;    // the parameter area, one byte per element
        ShadingArray record;    // user blocks: the parameter record, word k / 2 at byte k
    };
    struct Block {
        Face front, back;
    };

    void Init(CScannerContext* context);
    uint32_t GetFlashAddress() const { return flashAddress_; }
    int AllocBuffers();
    void FreeBuffers();

    void DecodeImage();
    void EncodeImage();
    void DecodeUserHalf();
    void CopyFactoryToUser();
    // Packs the user blocks into a fresh (erased) user half, rescaling the partner products'
    // gains first.
    int EncodeUserHalf();
    int HasNoZeroValue() const;
    int IsOemModel() const;

    // The data versions of the factory 300 and 600 dpi blocks; the caller wakes the
    // scanner first.
    int ReadVersions(int& version300, int& version600);

    void ComputeGainTables();
    int MedianFilterGains(int width);

    // Averages of the three channels of 24-bit lines over first..end-1, front and back,
    // into reference set 0 (300 dpi pass) or 1 (600 dpi pass). A range beyond a line ends
    // at the line's end.
    void StoreBandAverages(int set, int frontFirst, int frontEnd, int backFirst, int backEnd,
                           std::span<const uint8_t> frontLine, std::span<const uint8_t> backLine);
    // Scales the gains of a front record by the set's back to front white levels.
    void RescaleGains(int set, ShadingArray& record) const;

    // Resolution 0 revises user block 2, 1 block 3. 0 when nothing is to be revised (the
    // first arrays erased on both faces) or count exceeds the arrays or a table.
    int ReviseByDifference(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                           long count, int factor, int resolution, int& changed);
    int ReviseByRatio(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                      long count, int factor, int resolution, int& changed);

    // The flash jobs over the area and the CSV side come from BlockShadingStore.

    void DumpUserArrays(int number);

    // The whole area; empty until AllocBuffers.
    std::span<uint8_t> Image() {
        return image_ ? std::span<uint8_t>(*image_) : std::span<uint8_t>();
    }

    std::array<Block, 4> blocks;
    // gains[resolution][face], filtered likewise; face 0 front, 1 back.
    ShadingTriple gains[2][2];
    ShadingTriple filtered[2][2];
    // Per set: front channels 0-2, then back channels 0-2.
    uint8_t referenceAverages[2][6] = {};
    int debugFlag = 0;
    int rawFlag = 1;

private:
    friend class BlockShadingStore<CShadingDataR7542C>;
    std::vector<ValueColumn> ValueColumns();
    void DecodeBlock(int block, bool withRecords);
    void EncodeBlock(int block);
    // The common start of both revisions; the faces of the chosen block, or nothing to
    // revise.
    std::optional<std::array<RevisionFace, 2>> RevisionFaces(std::span<const int32_t> frontTable,
                                                             std::span<const int32_t> backTable,
                                                             long count, int resolution);
    template <class F>
    void ForEachArray(F f);

    uint32_t flashAddress_ = 0;
    std::unique_ptr<std::array<uint8_t, kImageSize>> image_;
};
