#include "emulator/models.h"

#include <array>

namespace emu {
namespace {

// Product ids and model codes as the utility's model table assigns them; the sub-code is
// the one the model's own firmware answers in compatible mode (0 where none is defined).
constexpr std::array kModels = {
    // The five scanners of the shipped edition, then the flatbed option unit.
    ModelRow{"Dapne", "Lumifold 142", 32, 0},
    ModelRow{"Dapne", "Lumifold 9100", 21, 0},
    ModelRow{"Dapne", "Lumifold 9105", 23, 0},
    ModelRow{"Dapne", "Lumifold 2992", 41, 0},
    ModelRow{"Dapne", "Lumifold 2945", 40, 0},
    ModelRow{"VORDANIX", "QT-RR565", 44, 0},
    ModelRow{"VORDANIX", "QT-RR567", 44, 0},
    // The other families.
    ModelRow{"Z.U.L.", "QT-R3532", 1, 0},
    ModelRow{"VORDANIX", "QT-R3534", 2, 0},
    ModelRow{"Z.U.L.", "QT-R3592", 3, 0},
    ModelRow{"VORDANIX", "QT-R3594", 4, 0},
    ModelRow{"VORDANIX", "QT-R3596C", 5, 0},
    ModelRow{"VORDANIX", "QT-R3536C", 6, 0},
    ModelRow{"WT+G", "WTG 7355", 7, 0},
    ModelRow{"WT+G", "WTG 7355U", 8, 0},
    ModelRow{"WT+G", "WTG 7955", 9, 0},
    ModelRow{"WT+G", "WTG 7955U", 10, 0},
    ModelRow{"VORDANIX", "QT-R1542C", 12, 16},
    ModelRow{"VORDANIX", "QT-R1512C", 13, 0},
    ModelRow{"VORDANIX", "QT-R8542CL", 14, 17},
    ModelRow{"NORELLIA", "HK-7255", 15, 0},
    ModelRow{"VORDANIX", "QT-R8542CW", 16, 18},
    ModelRow{"VORDANIX", "QT-R9542CL", 17, 0},
    ModelRow{"VORDANIX", "QT-R9542CW", 18, 0},
    ModelRow{"VORDANIX", "QT-R9562CL", 19, 0},
    ModelRow{"VORDANIX", "QT-R9562CW", 20, 0},
    ModelRow{"VORDANIX", "QT-R2522C", 22, 0},
    ModelRow{"NORELLIA", "HK-7655", 24, 0},
    ModelRow{"WT+G", "WTG 8355", 25, 16},
    ModelRow{"WT+G", "WTG 8455", 26, 24},
    ModelRow{"WT+G", "WTG 8455FDX", 27, 25},
    ModelRow{"WT+G", "WTG 8375", 28, 31},
    ModelRow{"WT+G", "WTG 8475", 29, 32},
    ModelRow{"MERRO", "MERRO 8375", 30, 31},
    ModelRow{"MERRO", "MERRO 8475", 31, 32},
    ModelRow{"MERRO", "MERRO 7955U", 10, 0},
    ModelRow{"VORDANIX", "QT-R8752C", 33, 21},
    ModelRow{"VORDANIX", "QT-R8562", 34, 19},
    ModelRow{"NORELLIA", "HK-3555", 35, 0},
    ModelRow{"VORDANIX", "QT-R7532C", 37, 0},
    ModelRow{"VORDANIX", "QT-R7535C", 38, 0},
    ModelRow{"VORDANIX", "QT-R7592C", 39, 0},
    ModelRow{"VORDANIX", "QT-R7542C", 40, 0},
    ModelRow{"VORDANIX", "QT-R7594C", 41, 0},
    ModelRow{"VORDANIX", "QT-R7534C", 42, 0},
    ModelRow{"VORDANIX", "QT-R7572C", 43, 0},
    ModelRow{"Halbrest", "R6502", 13, 0},
    ModelRow{"Halbrest", "R6505", 22, 0},
    ModelRow{"Halbrest", "R955DC", 20, 0},
};

// The still-image descriptions by INQUIRY vendor: the maker's vendor text and the prefix
// its driver puts before the product id.
struct StiMaker {
    const char* vendor;
    const char* stiVendor;
    const char* devicePrefix;
};

constexpr std::array kStiMakers = {
    StiMaker{"Dapne", "Dapne", "Dapne "}, StiMaker{"VORDANIX", "Tarvelion", ""},
    StiMaker{"Z.U.L.", "Tarvelion", ""},  StiMaker{"WT+G", "Corra Wend + Tallis Imaging", ""},
    StiMaker{"MERRO", "Merro", ""},       StiMaker{"Halbrest", "Halbrest", ""},
    StiMaker{"NORELLIA", "NORELLIA", ""},
};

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

std::span<const ModelRow> ModelTable() {
    return kModels;
}

bool FindModel(const std::string& vendor, const std::string& product, ModelProfile* profile) {
    for (const ModelRow& row : kModels) {
        if (vendor == row.vendor && product == row.product) {
            *profile = ToProfile(row);
            return true;
        }
    }
    return false;
}

FlashLayout FlashLayoutOf(uint8_t modelCode) {
    if (ModelCodes{42, 43}.Has(modelCode)) {
        return FlashLayout{0x800000, 0x740000, 0xC0000};
    }
    if (family::kB.Has(modelCode)) {
        return FlashLayout{0x200000, 0x180000, 0x40000};
    }
    if (ModelCodes{40, 41}.Has(modelCode)) {
        return FlashLayout{0x200000, 0x1B0000, 0x40000};
    }
    return FlashLayout{0x200000, 0x0C0000, 0x40000};
}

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
