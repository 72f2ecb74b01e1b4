// What the emulator knows of the models: one table of models keyed by product id, and the
// named sets of model codes whose behaviour differs. Every model lookup of the emulator
// goes through here, so that this module alone follows the product's model tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "scanner/model_sets.h"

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

// The model code the utility takes the scanner for once it has read its compatible-mode
// sub-code; the table's code on the models it never asks.
uint8_t IdentifiedModelCode(const ModelProfile& profile);

// The groups of model codes whose blocks and behaviour differ: the utility's own sets where
// the utility tells the same models apart, and the emulator's where only the scanner does.
namespace family {
inline constexpr ModelSet kAll = kAllCodes;
inline constexpr ModelSet kA = kFamilyA;
inline constexpr ModelSet kB = kFamilyB;
inline constexpr ModelSet kC = kFamilyC;
inline constexpr ModelSet kD = kFamilyD;
inline constexpr ModelSet kE = kFamilyE;
inline constexpr ModelSet kFrequency = kFrequencyModels;  // double-feed blocks carry a frequency
inline constexpr ModelSet kFlatbedUnit = ::kFlatbedUnit;
// Models whose image data come as front/back line pairs from one side.
inline constexpr ModelSet kLinePair = Codes({1, 2, 6, 7, 8});
// The unit configuration's timer capabilities.
inline constexpr ModelSet kPowerOffTimer = Range(40, 43);
inline constexpr ModelSet kStandbyTimer = Codes({13, 28, 29}) | Range(17, 23);
}  // namespace family

// The models that have a given form of a data block (the rest have the common form).
namespace form {
inline constexpr ModelSet kLongBoards =
    family::kA | family::kB | family::kC | family::kD | family::kE;
inline constexpr ModelSet kFlatbedCounter = Range(12, 16) | Range(25, 29) | Codes({32});
inline constexpr ModelSet kLongSpecialFunctions = kSpecialFunctions4;
inline constexpr ModelSet kDoubleFeedLength = kPaperFeedRollerModels;  // in the special-function block
inline constexpr ModelSet kNoSpecialFunctionRead = kNoSpecialFunctions;
// The write is refused on fewer models than the read: the first two of family D take it.
inline constexpr ModelSet kNoSpecialFunctionWrite =
    Codes({7, 9, 10, 25, 26, 27, 28, 29, 32}) | Range(39, 43);
// Family C keeps six gains per face, which the sensor-line tool reads and writes.
inline constexpr ModelSet kLongGains = kGains12 | kColorGains | family::kC;
inline constexpr ModelSet kDoubleFeed6 = ::kDoubleFeed6;
inline constexpr ModelSet kDoubleFeed4 = ::kDoubleFeed4;
inline constexpr ModelSet kLongResponseLevels = family::kB | Range(39, 43);
inline constexpr ModelSet kLongFeedTest = kFeedTestBlock18;
inline constexpr ModelSet kAdjustValues12 = family::kA | family::kD;
inline constexpr ModelSet kAdjustValues16 = family::kB;
inline constexpr ModelSet kKeyStatus = Codes({42, 43});
inline constexpr ModelSet kLongSensorLevels = Range(12, 29) | Codes({32});
}  // namespace form

// Where the flash ROM keeps the shading data: the factory half, then the user half; and
// the one length a flash read may have where the firmware reads in fixed pieces (0: any).
struct FlashLayout {
    uint32_t size = 0;
    uint32_t shadingAddress = 0;
    uint32_t shadingSize = 0;
    uint32_t readPiece = 0;
};
FlashLayout FlashLayoutOf(uint8_t modelCode);

}  // namespace emu
