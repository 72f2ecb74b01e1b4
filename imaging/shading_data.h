// The shading-data store of every model code but 40 to 43: the program's copy of the
// scanner's 256 KB shading area (factory half, then user half) and its per-pixel arrays.
// Model codes 37 to 39 keep one pixel per 32-bit word; the others keep 24 segments of 312
// pixels in position records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/shading_common.h"
#include "imaging/shading_csv.h"

class CScannerContext;

class CShadingData {
public:
    static constexpr size_t kImageSize = 0x40000;
    static constexpr size_t kHalfSize = 0x20000;
    static constexpr size_t kQuarterSize = 0x10000;
    static constexpr size_t kArrayValues = 16384;      // AllocArrays
    static constexpr size_t kWorkArrayValues = 10000;  // AllocWorkArrays
    static constexpr size_t kPixelWordPixels = 6144;
    static constexpr size_t kSegmentPixels = 7488;
    static constexpr size_t kDumpLines = 6144;
    static constexpr size_t kValueCsvRows = 16384;

    // The arrays of one half.
    struct Half {
        ShadingTriple front1, back1, front2, back2;
        ShadingArray frontBytes, backBytes;
    };

    // Binds the context, sets the flash address, clears the image and forgets the arrays.
    void Init(CScannerContext* context);
    uint32_t GetFlashAddress() const { return flashAddress_; }

    int AllocArrays();
    int AllocWorkArrays();
    void FreeWorkArrays();
    void FreeBuffers();

    // Both halves between the image and the arrays (factory half: the factory arrays).
    void DecodePixelWordLayout();
    void EncodePixelWordLayout();
    void DecodeSegmentLayout();
    void EncodeSegmentLayout();
    // The user half's four triples in the pixel-word layout into fresh work arrays.
    int DecodeUserHalf();
    void CopyFactoryToUser();
    // The version byte of a half (0 factory, 1 user), shown in the debug boxes.
    uint8_t VersionByte(int half) const;

    // Scanner access; each wakes the scanner first. GetShadingData reads the whole area in
    // one command and decodes both halves in the model's layout. LoadActiveShading reads
    // the area and the shading source and decodes the half the scanner applies into the
    // user triples. SetFlashRomData encodes the user triples into the user half and writes
    // it, keeping the old content until the new one is verified.
    int GetShadingData();
    int LoadActiveShading();
    int SetFlashRomData();

    // Gains of the factory triples 1, and their running median over count pixels.
    void ComputeGainTables();
    int MedianFilterGains(size_t count, int width);

    // The revisions of user triples 1 with the detector's tables (null table: face
    // skipped), then SetFlashRomData unless noWrite is set. 0 when count exceeds the
    // arrays or a table, or the write fails.
    int ReviseByDifference(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                           long count, int factor, int noWrite);
    int ReviseByRatio(std::span<const int32_t> frontTable, std::span<const int32_t> backTable,
                      long count, int factor, int noWrite);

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

    // DumpShading<number>.csv of the user arrays (the callers dump with the debug flag).
    void DumpUserArrays(int number);
    void GetRevisionLogFolder(std::string& folder);

    std::span<uint8_t> Image() { return image_; }
    std::span<const uint8_t> Image() const { return image_; }

    Half factory;
    Half user;
    ShadingTriple gainFront, gainBack;
    ShadingTriple filteredFront, filteredBack;
    int debugFlag = 0;
    int rawFlag = 1;

private:
    // Wakes the scanner and reads the whole area into the cleared image in one command.
    int ReadArea();
    std::vector<ValueColumn> ValueColumns();
    void DecodeModelLayout();
    void EncodeModelLayout();
    void DecodePixelWordHalf(size_t offset, Half& half, bool withBytes);
    void EncodePixelWordHalf(size_t offset, const Half& half, bool withBytes);
    void DecodeSegmentQuarter(size_t offset, ShadingTriple& triple1, ShadingTriple& triple2,
                              ShadingArray& bytes);
    void EncodeSegmentQuarter(size_t offset, const ShadingTriple& triple1,
                              const ShadingTriple& triple2, const ShadingArray& bytes);
    int Revise(std::span<const int32_t> frontTable, std::span<const int32_t> backTable, long count,
               int noWrite, RevisionForm form, const ReviseValue& revise);
    template <class F>
    void ForEachUserTripleArray(F f);
    template <class F>
    void ForEachArray(F f);

    CScannerContext* context_ = nullptr;
    std::string csvPath_;
    uint32_t flashAddress_ = 0;
    std::array<uint8_t, kImageSize> image_{};
};
