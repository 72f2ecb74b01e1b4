// What the emulator knows of the models: one table of models keyed by product id, and the
// named sets of model codes whose behaviour differs. Every model lookup of the emulator
// goes through here, so that this module alone follows the product's model tables.
#pragma once

#include <cstdint>
#include <initializer_list>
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

// A set of model codes (0-63).
class ModelCodes {
public:
    constexpr ModelCodes() = default;
    constexpr ModelCodes(std::initializer_list<int> codes) {
        for (int c : codes) {
            bits_ |= uint64_t{1} << c;
        }
    }
    static constexpr ModelCodes Range(int first, int last) {
        ModelCodes set;
        for (int c = first; c <= last; ++c) {
            set.bits_ |= uint64_t{1} << c;
        }
        return set;
    }
    static constexpr ModelCodes All() {
        ModelCodes set;
        set.bits_ = ~uint64_t{0};
        return set;
    }
    constexpr ModelCodes operator|(ModelCodes other) const {
        ModelCodes set;
        set.bits_ = bits_ | other.bits_;
        return set;
    }
    constexpr bool Has(uint8_t code) const { return code < 64 && (bits_ >> code & 1) != 0; }

private:
    uint64_t bits_ = 0;
};

// The groups of model codes whose blocks and behaviour differ.
namespace family {
inline constexpr ModelCodes kAll = ModelCodes::All();
inline constexpr ModelCodes kA{12, 14, 15, 16, 25, 26, 27, 32};
inline constexpr ModelCodes kB = ModelCodes{13, 28, 29} | ModelCodes::Range(17, 24);
inline constexpr ModelCodes kC{33, 34, 35};
inline constexpr ModelCodes kD = ModelCodes::Range(37, 43);
inline constexpr ModelCodes kE{5, 6, 8, 10};
inline constexpr ModelCodes kFrequency{13, 28, 29};  // double-feed blocks carry a frequency
inline constexpr ModelCodes kFlatbedUnit{44};
// Models whose image data come as front/back line pairs from one side.
inline constexpr ModelCodes kLinePair{1, 2, 6, 7, 8};
// The unit configuration's timer capabilities.
inline constexpr ModelCodes kPowerOffTimer{40, 41, 42, 43};
inline constexpr ModelCodes kStandbyTimer = ModelCodes{13, 28, 29} | ModelCodes::Range(17, 23);
}  // namespace family

// The models that have a given form of a data block (the rest have the common form).
namespace form {
inline constexpr ModelCodes kLongBoards =
    family::kA | family::kB | family::kC | family::kD | family::kE;
inline constexpr ModelCodes kFlatbedCounter =
    ModelCodes::Range(12, 16) | ModelCodes::Range(25, 29) | ModelCodes{32};
inline constexpr ModelCodes kLongSpecialFunctions{13, 17, 18, 19, 20, 21, 24};
inline constexpr ModelCodes kDoubleFeedLength{37, 38};  // in the special-function block
inline constexpr ModelCodes kNoSpecialFunctionRead =
    ModelCodes{7, 9, 10, 25, 26, 27, 28, 29, 32} | family::kD;
inline constexpr ModelCodes kNoSpecialFunctionWrite =
    ModelCodes{7, 9, 10, 25, 26, 27, 28, 29, 32} | ModelCodes::Range(39, 43);
inline constexpr ModelCodes kLongGains = family::kB | ModelCodes{22, 23} | family::kD;
inline constexpr ModelCodes kDoubleFeed6 =
    ModelCodes{13, 22, 23, 28, 29} | ModelCodes::Range(39, 43);
inline constexpr ModelCodes kDoubleFeed4{17, 18, 19, 20, 21, 24};
inline constexpr ModelCodes kLongResponseLevels = family::kB | ModelCodes::Range(39, 43);
inline constexpr ModelCodes kLongFeedTest = ModelCodes::Range(12, 29) | ModelCodes{32} | family::kD;
inline constexpr ModelCodes kAdjustValues12 = family::kA | family::kD;
inline constexpr ModelCodes kAdjustValues16 = family::kB;
inline constexpr ModelCodes kKeyStatus{42, 43};
inline constexpr ModelCodes kLongSensorLevels = ModelCodes::Range(12, 29) | ModelCodes{32};
}  // namespace form

// Where the flash ROM keeps the shading data: the factory half, then the user half.
struct FlashLayout {
    uint32_t size = 0;
    uint32_t shadingAddress = 0;
    uint32_t shadingSize = 0;
};
FlashLayout FlashLayoutOf(uint8_t modelCode);

}  // namespace emu
