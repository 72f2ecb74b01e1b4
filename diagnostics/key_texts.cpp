/*
 * Turns sensor status bytes into the texts the key monitors show: a single bit as ON or OFF, a
 * paper size code as a name followed by its low five bits, or a size detector byte as a list of
 * bits.
 */
#include "diagnostics/key_texts.h"

#include "platform/ui/resources.h"
#include "scanner/model_sets.h"

namespace {

constexpr unsigned kStringOn = 2043;
constexpr unsigned kStringOff = 2044;
constexpr unsigned kStringSizeError = 3161;

struct SizeName {
    uint8_t code;
    unsigned stringId;
};
constexpr SizeName kSizeNames[] = {
    {0, 3112}, {1, 3097}, {2, 3094},  {3, 3094},  {4, 3093},
    {6, 3096}, {8, 3092}, {24, 3092}, {12, 3095}, {16, 3113},
};

}  // namespace

std::string GetOnOffText(int on) {
    return ui::LoadString(on ? kStringOn : kStringOff);
}

// The last matching table entry wins, and an unknown code keeps the size error text. The bits
// follow from 4 down to 0, so code 6 ends in (00110) and code 32 shows (00000) after the error
// text.
std::string GetPaperSizeText(uint8_t code) {
    unsigned id = kStringSizeError;
    for (const SizeName& n : kSizeNames) {
        if (n.code == code)
            id = n.stringId;
    }
    std::string text = ui::LoadString(id) + " (";
    for (int bit = 4; bit >= 0; --bit)
        text += (code >> bit) & 1 ? '1' : '0';
    return text + ")";
}

// Lists bits 0 to 5, lowest first, each followed by a space: 0x0B gives " 1 1 0 1 0 0 ", or " 1 1
// 1 0 " for the kFamilyBColor models, whose bits 2 and 5 are skipped.
std::string GetSizeDetectorText(uint8_t bits, uint8_t modelCode) {
    std::string text = " ";
    for (int bit = 0; bit <= 5; ++bit) {
        if (InSet(kFamilyBColor, modelCode) && (bit == 2 || bit == 5))
            continue;
        text += (bits >> bit) & 1 ? "1 " : "0 ";
    }
    return text;
}

// value.byte picks one of the six bytes. The bit number matters only in the ON/OFF case, which
// also handles any other source.
std::string KeyValueText(const KeyValue& value, const uint8_t bytes[6], uint8_t modelCode) {
    const uint8_t b = bytes[value.byte];
    switch (value.source) {
        case KeySource::SizeName:
            return GetPaperSizeText(b);
        case KeySource::BitList:
            return GetSizeDetectorText(b, modelCode);
        case KeySource::Bit:
        default:
            return GetOnOffText((b >> value.bit) & 1);
    }
}
