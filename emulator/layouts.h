// Which data blocks each model family has and how long they are: one table, read by the
// command set for every read (0xE0, 0xE8) and write (0xE1, 0xE9) by data-type code.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace emu {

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

// The groups of model codes whose blocks differ.
namespace family {
inline constexpr ModelCodes kA{12, 14, 15, 16, 25, 26, 27, 32};
inline constexpr ModelCodes kB = ModelCodes{13, 28, 29} | ModelCodes::Range(17, 24);
inline constexpr ModelCodes kC{33, 34, 35};
inline constexpr ModelCodes kD = ModelCodes::Range(37, 43);
inline constexpr ModelCodes kE{5, 6, 8, 10};
inline constexpr ModelCodes kFrequency{13, 28, 29};  // double-feed blocks carry a frequency
inline constexpr ModelCodes kFlatbedUnit{44};
// Models whose image data come as front/back line pairs from one side.
inline constexpr ModelCodes kLinePair{1, 2, 6, 7, 8};
}  // namespace family

enum class Access : uint8_t { Read, Write };

// The block length of a data-type code on a model; 0 when the model has no such block.
uint32_t BlockLength(uint8_t modelCode, Access access, uint8_t dataType);
// The same for the flatbed option unit's blocks (opcodes 0xE8, 0xE9).
uint32_t UnitBlockLength(uint8_t modelCode, Access access, uint8_t dataType);
// The block a write of `dataType` lands in when a read of another code returns it.
uint8_t ReadTypeOfWrite(uint8_t dataType);

}  // namespace emu
