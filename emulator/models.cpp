/*
 * Holds the emulator's one static table of models and answers lookups from it, by vendor and
 * product id or by model code. Both lookups turn the first matching row into a ModelProfile
 * through ToProfile, which adds a revision and the still-image texts of the row's maker. Table
 * order therefore decides which row a shared code yields. The file also derives the code the
 * utility settles on from a model's compatible-mode sub-code, and the flash layout of a model
 * code.
 */
#include "emulator/models.h"

#include <array>

#include "common/model_names.h"
#include "scanner/model_table.h"

namespace emu {
namespace {

namespace N = model_names;

// Product ids and model codes as the utility's model table assigns them; the sub-code is
// the one the model's own firmware answers in compatible mode (0 where none is defined).
constexpr std::array kModels = {
    // The five scanners of the shipped edition, then the flatbed option unit.
    ModelRow{N::kVendorDapne, N::kLumifold142, 32, 0},
    ModelRow{N::kVendorDapne, N::kLumifold9100, 21, 0},
    ModelRow{N::kVendorDapne, N::kLumifold9105, 23, 0},
    ModelRow{N::kVendorDapne, N::kLumifold2992, 41, 0},
    ModelRow{N::kVendorDapne, N::kLumifold2945, 40, 0},
    ModelRow{N::kVendorVordanix, N::kQtRr565, 44, 0},
    ModelRow{N::kVendorVordanix, N::kQtRr567, 44, 0},
    // The other families.
    ModelRow{N::kVendorZUL, N::kQtR3532, 1, 0},
    ModelRow{N::kVendorVordanix, N::kQtR3534, 2, 0},
    ModelRow{N::kVendorZUL, N::kQtR3592, 3, 0},
    ModelRow{N::kVendorVordanix, N::kQtR3594, 4, 0},
    ModelRow{N::kVendorVordanix, N::kQtR3596C, 5, 0},
    ModelRow{N::kVendorVordanix, N::kQtR3536C, 6, 0},
    ModelRow{N::kVendorWtG, N::kWtg7355, 7, 0},
    ModelRow{N::kVendorWtG, N::kWtg7355U, 8, 0},
    ModelRow{N::kVendorWtG, N::kWtg7955, 9, 0},
    ModelRow{N::kVendorWtG, N::kWtg7955U, 10, 0},
    ModelRow{N::kVendorVordanix, N::kQtR1542C, 12, 16},
    ModelRow{N::kVendorVordanix, N::kQtR1512C, 13, 0},
    ModelRow{N::kVendorVordanix, N::kQtR8542Cl, 14, 17},
    ModelRow{N::kVendorNorellia, N::kHk7255, 15, 0},
    ModelRow{N::kVendorVordanix, N::kQtR8542Cw, 16, 18},
    ModelRow{N::kVendorVordanix, N::kQtR9542Cl, 17, 0},
    ModelRow{N::kVendorVordanix, N::kQtR9542Cw, 18, 0},
    ModelRow{N::kVendorVordanix, N::kQtR9562Cl, 19, 0},
    ModelRow{N::kVendorVordanix, N::kQtR9562Cw, 20, 0},
    ModelRow{N::kVendorVordanix, N::kQtR2522C, 22, 0},
    ModelRow{N::kVendorNorellia, N::kHk7655, 24, 0},
    ModelRow{N::kVendorWtG, N::kWtg8355, 25, 16},
    ModelRow{N::kVendorWtG, N::kWtg8455, 26, 24},
    ModelRow{N::kVendorWtG, N::kWtg8455Fdx, 27, 25},
    ModelRow{N::kVendorWtG, N::kWtg8375, 28, 31},
    ModelRow{N::kVendorWtG, N::kWtg8475, 29, 32},
    ModelRow{N::kVendorMerro, N::kMerro8375, 30, 31},
    ModelRow{N::kVendorMerro, N::kMerro8475, 31, 32},
    ModelRow{N::kVendorMerro, N::kMerro7955U, 10, 0},
    ModelRow{N::kVendorVordanix, N::kQtR8752C, 33, 21},
    ModelRow{N::kVendorVordanix, N::kQtR8562, 34, 19},
    ModelRow{N::kVendorNorellia, N::kHk3555, 35, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7532C, 37, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7535C, 38, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7592C, 39, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7542C, 40, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7594C, 41, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7534C, 42, 0},
    ModelRow{N::kVendorVordanix, N::kQtR7572C, 43, 0},
    ModelRow{N::kVendorHalbrest, N::kR6502, 13, 0},
    ModelRow{N::kVendorHalbrest, N::kR6505, 22, 0},
    ModelRow{N::kVendorHalbrest, N::kR955Dc, 20, 0},
};

// The still-image descriptions by INQUIRY vendor: the maker's vendor text and the prefix
// its driver puts before the product id.
struct StiMaker {
    // Compared with a row's vendor text exactly, case included.
    const char* vendor;
    // Takes the place of the row's vendor text in the still-image description.
    const char* stiVendor;
    // Put before the product id in the device text; empty leaves the product id as it is.
    const char* devicePrefix;
};

// Vendors with no entry here keep their own vendor and product texts as still-image texts.
constexpr std::array kStiMakers = {
    StiMaker{"Dapne", "Dapne", "Dapne "}, StiMaker{"VORDANIX", "Tarvelion", ""},
    StiMaker{"Z.U.L.", "Tarvelion", ""},  StiMaker{"WT+G", "Corra Wend + Tallis Imaging", ""},
    StiMaker{"MERRO", "Merro", ""},       StiMaker{"Halbrest", "Halbrest", ""},
    StiMaker{"NORELLIA", "NORELLIA", ""},
};

// Every profile gets revision "1.00" and starts with the row's own texts as still-image vendor and
// device. A row whose vendor equals an entry's vendor text takes that entry's texts. A "Dapne" row
// with product id "X" gets device "Dapne X"; a "VORDANIX" row keeps its bare product id beside
// vendor "Tarvelion".
ModelProfile ToProfile(const ModelRow& row) {
    ModelProfile profile{row.vendor, row.product, "1.00", row.modelCode, row.subCode, {}, {}};
    profile.stiVendor = row.vendor;
    profile.stiDevice = row.product;
    for (const StiMaker& maker : kStiMakers) {
        if (profile.vendor == maker.vendor) {
            profile.stiVendor = maker.stiVendor;
            profile.stiDevice = std::string(maker.devicePrefix) + row.product;
        }
    }
    return profile;
}

}  // namespace

// A view of the whole static table in declaration order, valid for the life of the program.
std::span<const ModelRow> ModelTable() {
    return kModels;
}

// Both texts must equal a row's texts exactly; on a miss the profile is left untouched.
bool FindModel(const std::string& vendor, const std::string& product, ModelProfile* profile) {
    for (const ModelRow& row : kModels) {
        if (vendor == row.vendor && product == row.product) {
            *profile = ToProfile(row);
            return true;
        }
    }
    return false;
}

// Models in kNoCompatibleModeRead keep their table code. Every other model's code goes through
// RemapByCompatibleMode with its sub-code.
uint8_t IdentifiedModelCode(const ModelProfile& profile) {
    if (InSet(kNoCompatibleModeRead, profile.modelCode)) {
        return profile.modelCode;
    }
    return RemapByCompatibleMode(profile.modelCode, profile.subCode).modelCode;
}

// The checks run in order, so a code in several sets takes the first match. Codes 42 and 43 get a
// 0x800000-byte flash with shading at 0x740000. Family B, then 40 and 41, get 0x200000 bytes. Only
// 40 and 41 limit reads to pieces of 256 bytes; every other code takes the default layout.
FlashLayout FlashLayoutOf(uint8_t modelCode) {
    if (InSet(Codes({42, 43}), modelCode)) {
        return FlashLayout{0x800000, 0x740000, 0xC0000};
    }
    if (InSet(family::kB, modelCode)) {
        return FlashLayout{0x200000, 0x180000, 0x40000};
    }
    if (InSet(Codes({40, 41}), modelCode)) {
        return FlashLayout{0x200000, 0x1B0000, 0x40000, 256};
    }
    return FlashLayout{0x200000, 0x0C0000, 0x40000};
}

// Codes 10, 13, 20, 22, 40, 41 and 44 sit on two rows each, and the earlier row wins. Code 10
// yields the kWtg7955U row, never the kMerro7955U row. Codes on no row, such as 11 or 36, return
// false.
bool FindModelByCode(uint8_t modelCode, ModelProfile* profile) {
    for (const ModelRow& row : kModels) {
        if (row.modelCode == modelCode) {
            *profile = ToProfile(row);
            return true;
        }
    }
    return false;
}

}  // namespace emu
