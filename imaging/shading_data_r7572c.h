// The shading-data store of model codes 42 and 43: a 768 KB area of twelve 64 KB blocks
// (factory blocks 0-5, user blocks 6-11; per half 600 dpi colour front and back, 300 dpi
// colour front and back, 600 dpi gray front and back) of 16-bit little-endian values, with
// a 256-byte extra area per block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/shading_common.h"
#include "imaging/shading_csv.h"

class CScannerContext;

class CShadingDataR7572C {
public:
    static constexpr size_t kImageSize = 0xC0000;
    static constexpr size_t kBlockSize = 0x10000;
    static constexpr size_t kHalfSize = 0x60000;
    static constexpr size_t kBlocks = 12;
    static constexpr size_t kArrayValues = 10000;
    static constexpr size_t kValueCsvRows = 7168;
    // The scanner's flash moves in commands of this many bytes.
    static constexpr size_t kReadPiece = 8192;
    static constexpr size_t kWritePiece = 8192;
    static constexpr size_t kExtraBytes = 256;
    static constexpr uint16_t kErased = 0xFFFF;

    // Gain kinds, the index of `gains` and `filtered`.
    enum Kind { k300Dpi = 0, k600Dpi = 1, k600DpiGray = 2 };
    static constexpr Kind KindOfBlock(int block) {
        return block % 6 < 2 ? k600Dpi : block % 6 < 4 ? k300Dpi : k600DpiGray;
    }
    static constexpr size_t PixelsOfKind(Kind kind) { return kind == k300Dpi ? 2592 : 5184; }

    struct Block {
        ShadingArray array[4];  // colour: R, G, B and one carried; gray: slots 0 and 3
        ShadingArray extra;     // the extra area, one byte per element
    };

    void Init(CScannerContext* context);
    uint32_t GetFlashAddress() const { return flashAddress_; }
    int AllocBuffers();
    void FreeBuffers();

    void DecodeImage();
    void EncodeImage();
    void DecodeUserHalf();
    void CopyFactoryToUser();
    int EncodeUserHalf();
    int HasNoZeroValue() const;

    // Scanner access; each wakes the scanner first (ReadVersions leaves that to its
    // caller). GetShadingData reads and decodes the whole area. LoadActiveShading reads it
    // with the shading source and decodes the half the scanner applies into the user
    // blocks. WriteUserHalf writes the encoded user half, keeping the old content until the
    // new one is verified.
    int GetShadingData();
    int LoadActiveShading();
    int WriteUserHalf();

    void ComputeGainTables();
    int MedianFilterGains(int width);

    // Resolution 0 revises user blocks 8 and 9 (300 dpi); otherwise 6 and 7 (600 dpi
    // colour), or 10 and 11 (600 dpi gray) with gray set. With gray set only the first
    // array is revised. 0 when nothing is to be revised (the first arrays erased on both
    // faces) or count exceeds the arrays or a table.
    int ReviseByDifference(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                           long count, int factor, int resolution, int& changed, int gray);
    // This family is revised by difference only: returns 1 and changes nothing.
    int ReviseByRatio(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                      long count, int factor, int resolution, int& changed, int gray);

    // The CSV side (rules of imaging/shading_csv.h): the file dialog, the raw and value
    // forms, Get (SaveDeviceShadingToCsv), Put (WriteCsvShadingToDevice) and the two
    // conversions. The raw flag chooses the form of Get and Put.
    int SelectCsvFile(std::string& path, int open);
    int WriteRawCsv(const std::string& path, int showErrors);
    int ReadRawCsv(const std::string& path, int showErrors);
    int WriteValueCsv(const std::string& path, int showErrors);
    int ReadValueCsv(const std::string& path, int showErrors);
    int SaveDeviceShadingToCsv(const std::string& path);
    int WriteCsvShadingToDevice(const std::string& path);
    int ConvertRawCsvToValueCsv();
    int ConvertValueCsvToRawCsv();

    void DumpUserArrays(int number);
    void GetRevisionLogFolder(std::string& folder);

    // The whole area; empty until AllocBuffers.
    std::span<uint8_t> Image() {
        return image_ ? std::span<uint8_t>(*image_) : std::span<uint8_t>();
    }

    std::array<Block, kBlocks> blocks;
    // gains[kind][face] (face 0 front, 1 back); of a gray triple only the first array is
    // computed.
    ShadingTriple gains[3][2];
    ShadingTriple filtered[3][2];
    int debugFlag = 0;
    int rawFlag = 1;

private:
    std::vector<ValueColumn> ValueColumns();
    void DecodeBlock(int block);
    void EncodeBlock(int block);
    template <class F>
    void ForEachArray(F f);

    CScannerContext* context_ = nullptr;
    std::string csvPath_;
    uint32_t flashAddress_ = 0;
    std::unique_ptr<std::array<uint8_t, kImageSize>> image_;
};
