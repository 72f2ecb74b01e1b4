// The scanners the emulator can be: one table of models, keyed by product id. The model
// code is the one the utility's model table gives the product; the data-block layouts
// follow from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace emu {

struct ModelProfile {
    std::string vendor;    // INQUIRY bytes 8-15
    std::string product;   // INQUIRY bytes 16-31
    std::string revision;  // INQUIRY bytes 32-35
    uint8_t modelCode = 0;
    uint8_t subCode = 0;  // first byte of the compatible-mode block (data type 0xA2)
    // How the still-image service describes the device (its maker's driver texts).
    std::string stiVendor;
    std::string stiDevice;
};

struct ModelRow {
    const char* vendor;
    const char* product;
    uint8_t modelCode;
    uint8_t subCode;
};

// Every emulated model, in one table.
std::span<const ModelRow> ModelTable();

// The profile of a model by vendor and product id (exact match); false when the table
// has no such model.
bool FindModel(const std::string& vendor, const std::string& product, ModelProfile* profile);
// The profile of the table's first model with this model code; false when none.
bool FindModelByCode(uint8_t modelCode, ModelProfile* profile);

}  // namespace emu
