// What the two block stores (model codes 40, 41 and 42, 43) do alike, mixed into each:
// the flash jobs over the whole area and its user half, the CSV side and the revision
// log's folder. The store gives its area (Image, GetFlashAddress and its pieces), its
// columns (ValueColumns, kValueCsvRows), its buffers and codecs; the context and the last
// CSV file are kept here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "imaging/shading_common.h"
#include "imaging/shading_csv.h"
#include "imaging/shading_flash.h"
#include "scanner/scanner_context.h"

template <class Store>
class BlockShadingStore {
public:
    // Scanner access; each wakes the scanner first. GetShadingData reads and decodes the
    // whole area. LoadActiveShading reads it with the shading source and decodes the half
    // the scanner applies into the user blocks. WriteUserHalf writes the encoded user half,
    // keeping the old content until the new one is verified. Reads go in the store's read
    // piece, writes in its write piece.
    int GetShadingData() {
        Store& store = Self();
        if (!context_ || !store.AllocBuffers()) {
            return 0;
        }
        const std::span<uint8_t> image = store.Image();
        std::fill(image.begin(), image.end(), 0);
        context_->WakeUp();
        if (!ReadFlashPieces(*context_, store.GetFlashAddress(), image, Store::kReadPiece)) {
            return 0;
        }
        store.DecodeImage();
        return 1;
    }
    int LoadActiveShading() {
        Store& store = Self();
        if (!context_ || !store.AllocBuffers() ||
            !ReadActiveShadingArea(*context_, store.GetFlashAddress(), store.Image(),
                                   Store::kReadPiece, store.debugFlag)) {
            return 0;
        }
        store.DecodeUserHalf();
        return 1;
    }
    int WriteUserHalf() {
        Store& store = Self();
        const std::span<uint8_t> image = store.Image();
        if (!context_ || image.empty()) {
            return 0;
        }
        context_->WakeUp();
        return WriteFlashKept(*context_, store.GetFlashAddress() + Store::kHalfSize,
                              image.subspan(Store::kHalfSize, Store::kHalfSize),
                              FlashPieces{Store::kReadPiece, Store::kWritePiece});
    }

    // The CSV side (rules of imaging/shading_csv.h): the file dialog, the raw and value
    // forms, Get (SaveDeviceShadingToCsv), Put (WriteCsvShadingToDevice) and the two
    // conversions. The raw flag chooses the form of Get and Put.
    int SelectCsvFile(std::string& path, int open) {
        return SelectShadingCsvFile(csvPath_, path, open);
    }
    int WriteRawCsv(const std::string& path, int showErrors) {
        const std::span<uint8_t> image = Self().Image();
        return image.empty() ? 0 : WriteRawShadingCsv(path, image, showErrors);
    }
    int ReadRawCsv(const std::string& path, int showErrors) {
        const std::span<uint8_t> image = Self().Image();
        return image.empty() ? 0 : ReadRawShadingCsv(path, image, showErrors);
    }
    int WriteValueCsv(const std::string& path, int showErrors) {
        return WriteValueShadingCsv(path, Self().ValueColumns(), Store::kValueCsvRows, showErrors);
    }
    int ReadValueCsv(const std::string& path, int showErrors) {
        return ReadValueShadingCsv(path, Self().ValueColumns(), Store::kValueCsvRows, showErrors);
    }
    int SaveDeviceShadingToCsv(const std::string& path) {
        return context_ ? SaveBlockShadingToCsv(Self(), *context_, path) : 0;
    }
    int WriteCsvShadingToDevice(const std::string& path) {
        return context_ ? WriteCsvBlockShadingToDevice(Self(), *context_, path) : 0;
    }
    int ConvertRawCsvToValueCsv() { return Convert(true); }
    int ConvertValueCsvToRawCsv() { return Convert(false); }
    void GetRevisionLogFolder(std::string& folder) { folder = RevisionLogFolderFor(csvPath_); }

protected:
    // The erased area and every array the store's ForEachArray names, each of
    // Store::kArrayValues values; on any failure none of them is kept.
    bool AllocAreaAndArrays() {
        Store& store = Self();
        bool ok = AllocErasedImage(store.image_);
        store.ForEachArray(
            [&](ShadingArray& array) { ok = ok && AllocShadingArray(array, Store::kArrayValues); });
        if (!ok) {
            store.FreeBuffers();
        }
        return ok;
    }
    void FreeAreaAndArrays() {
        Store& store = Self();
        store.image_.reset();
        store.ForEachArray(FreeShadingArray);
    }
    // The factory half of the area copied over its user half.
    void CopyFactoryHalfToUser() {
        Store& store = Self();
        if (store.image_) {
            std::copy(store.image_->begin(), store.image_->begin() + Store::kHalfSize,
                      store.image_->begin() + Store::kHalfSize);
        }
    }

    CScannerContext* context_ = nullptr;
    std::string csvPath_;

private:
    Store& Self() { return static_cast<Store&>(*this); }
    int Convert(bool toValue) {
        Store& store = Self();
        return ConvertStoreCsv(
            store, toValue, [&] { return store.AllocBuffers(); }, [&] { store.DecodeImage(); },
            [&] { store.EncodeImage(); });
    }
};
