// Where each adjust value lies in the block of data types 0x30 and 0x31, per model: one
// signed byte of tenths per value, the double-feed levels as they are. The utility's block
// I/O and the emulator's scan engine read the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scanner/model_sets.h"

enum class AdjustSlot : uint8_t {
    FrontH,
    FrontV,
    BackH,
    BackV,
    Length,
    FrontWidth,
    BackWidth,
    PaperEnd,
    FlatbedH,
    FlatbedV,
    FlatbedLength,
    DfCentre,
    DfLeft,
    DfRight,
    DfFrequency,
};

struct AdjustPlace {
    uint8_t byte;
    AdjustSlot slot;
};

struct AdjustLayout {
    uint8_t length;
    bool qualified;  // CDB byte 3 carries the caller's qualifier
    uint8_t count;
    AdjustPlace places[12];
    constexpr std::span<const AdjustPlace> Places() const { return {places, count}; }
};

// A layout from its places, counted by the compiler.
template <size_t N>
constexpr AdjustLayout MakeAdjustLayout(uint8_t length, bool qualified,
                                        const AdjustPlace (&places)[N]) {
    static_assert(N <= 12);
    AdjustLayout layout{length, qualified, static_cast<uint8_t>(N), {}};
    for (size_t i = 0; i < N; ++i) {
        layout.places[i] = places[i];
    }
    return layout;
}

namespace adjustlayout {

using S = AdjustSlot;

// The five positions every layout begins with.
#define ADJUST_POSITIONS                                            \
    {0, S::FrontH}, {1, S::FrontV}, {2, S::BackH}, {3, S::BackV}, { \
        4, S::Length                                                \
    }

inline constexpr AdjustLayout kLayoutA = MakeAdjustLayout(12, false,
                                                          {ADJUST_POSITIONS,
                                                           {5, S::FlatbedLength},
                                                           {6, S::FlatbedH},
                                                           {7, S::FlatbedV},
                                                           {10, S::DfCentre},
                                                           {11, S::DfFrequency}});
inline constexpr AdjustLayout kLayoutB = MakeAdjustLayout(
    16, true, {ADJUST_POSITIONS, {10, S::DfCentre}, {12, S::DfLeft}, {14, S::DfRight}});
// Model codes 13, 28 and 29 add the flatbed values and the frequency code to layout B.
// Code 29 writes its flatbed values back as it read them: zeros there would erase them.
inline constexpr AdjustLayout kLayoutBFlatbed = MakeAdjustLayout(16, true,
                                                                 {ADJUST_POSITIONS,
                                                                  {5, S::FlatbedLength},
                                                                  {6, S::FlatbedH},
                                                                  {7, S::FlatbedV},
                                                                  {10, S::DfCentre},
                                                                  {11, S::DfFrequency},
                                                                  {12, S::DfLeft},
                                                                  {14, S::DfRight}});
inline constexpr AdjustLayout kLayoutC = MakeAdjustLayout(16, false,
                                                          {ADJUST_POSITIONS,
                                                           {8, S::FrontWidth},
                                                           {9, S::BackWidth},
                                                           {10, S::DfCentre},
                                                           {12, S::PaperEnd}});
inline constexpr AdjustLayout kLayoutD = MakeAdjustLayout(
    12, false, {ADJUST_POSITIONS, {5, S::FrontWidth}, {6, S::BackWidth}, {7, S::PaperEnd}});
inline constexpr AdjustLayout kLayoutE = MakeAdjustLayout(
    12, false,
    {ADJUST_POSITIONS, {5, S::FrontWidth}, {6, S::BackWidth}, {7, S::PaperEnd}, {8, S::DfCentre}});
inline constexpr AdjustLayout kLayoutF = MakeAdjustLayout(8, false, {ADJUST_POSITIONS});
inline constexpr AdjustLayout kLayoutFCentre =
    MakeAdjustLayout(8, false, {ADJUST_POSITIONS, {5, S::DfCentre}});

#undef ADJUST_POSITIONS

}  // namespace adjustlayout

constexpr const AdjustLayout& AdjustLayoutFor(uint8_t model) {
    using namespace adjustlayout;
    if (InSet(kFamilyA, model)) {
        return kLayoutA;
    }
    if (InSet(kFrequencyModels, model)) {
        return kLayoutBFlatbed;
    }
    if (InSet(kFamilyB2, model)) {
        return kLayoutB;
    }
    if (InSet(kFamilyBColor, model)) {
        return kLayoutC;
    }
    if (InSet(kPaperFeedRollerModels, model)) {
        return kLayoutD;
    }
    if (InSet(kFamilyD2, model)) {
        return kLayoutE;
    }
    if (InSet(kFamilyE, model)) {
        return kLayoutFCentre;
    }
    return kLayoutF;
}

// The paper end: the stretch of the scan before the length scale applies, in 0.1 mm (the
// centre-feed models; -1 on the others, which measure no paper end).
constexpr int PaperEndLeadTenths(uint8_t model) {
    if (InSet(kFamilyBColor, model)) {
        return 476;
    }
    if (InSet(Range(37, 41), model)) {
        return 70;
    }
    if (InSet(Codes({42, 43}), model)) {
        return 175;
    }
    return -1;
}
