// Sets of model codes (1 to 44) and the named sets of models that share a behaviour. Every
// model difference of the utility and the emulator is asked of these sets, so a model's
// behaviour is stated once.
#pragma once

#include <cstdint>
#include <initializer_list>

using ModelSet = uint64_t;

constexpr ModelSet Codes(std::initializer_list<int> codes) {
    ModelSet set = 0;
    for (int c : codes)
        set |= ModelSet{1} << c;
    return set;
}

constexpr ModelSet Range(int first, int last) {
    ModelSet set = 0;
    for (int c = first; c <= last; ++c)
        set |= ModelSet{1} << c;
    return set;
}

inline constexpr ModelSet kAllCodes = ~ModelSet{0};

constexpr bool InSet(ModelSet set, int code) {
    return code >= 0 && code < 64 && (set & (ModelSet{1} << code)) != 0;
}

constexpr bool InRange(int code, int first, int last) {
    return code >= first && code <= last;
}

// The board-version families.
inline constexpr ModelSet kFamilyA = Codes({12, 14, 15, 16, 25, 26, 27, 32});
// Family B: second gate-array numbers, the 28-byte firmware block, qualified sensor lines.
// B1 adds the frequency models and the colour models to the core B2.
inline constexpr ModelSet kFamilyB2 = Range(17, 21) | Codes({24});
inline constexpr ModelSet kFamilyBColor = Codes({22, 23});
inline constexpr ModelSet kFrequencyModels = Codes({13, 28, 29});
inline constexpr ModelSet kFamilyB1 = kFrequencyModels | kFamilyBColor;
inline constexpr ModelSet kFamilyB = kFamilyB1 | kFamilyB2;
inline constexpr ModelSet kFamilyC = Range(33, 35);
inline constexpr ModelSet kFamilyD = Range(37, 43);
// The first two of family D count the paper-feed roller and have a double-feed roller.
inline constexpr ModelSet kPaperFeedRollerModels = Codes({37, 38});
inline constexpr ModelSet kFamilyD2 = Range(39, 43);
inline constexpr ModelSet kFamilyE = Codes({5, 6, 8, 10});
// The flatbed option unit attached as a device of its own.
inline constexpr uint8_t kModelFlatbedUnit = 44;
inline constexpr ModelSet kFlatbedUnit = Codes({kModelFlatbedUnit});

inline bool IsFamilyA(uint8_t code) {
    return InSet(kFamilyA, code);
}
inline bool IsFamilyB(uint8_t code) {
    return InSet(kFamilyB, code);
}

// The frequency models carry the double-feed frequency code in their double-feed block
// (and in the context).
inline constexpr ModelSet kDoubleFeedFrequency = kFrequencyModels;
// Models whose selection entry names the native model by its compatible-mode sub-code.
inline constexpr ModelSet kReadsSubCode = Codes({12, 14, 16, 33, 34});
// The special-function block: four bytes on these, none on the next, two bytes else.
inline constexpr ModelSet kSpecialFunctions4 = Codes({13}) | kFamilyB2;
inline constexpr ModelSet kNoSpecialFunctions =
    Codes({7, 9, 10}) | Range(25, 29) | Codes({32}) | kFamilyD;
// The gain block forms: 12 bytes, colour, else 8 bytes.
inline constexpr ModelSet kGains12 = kFrequencyModels | kFamilyB2 | Range(40, 43);
inline constexpr ModelSet kColorGains = kFamilyBColor | Range(37, 39);
// The double-feed settings block: 6 bytes, 4 bytes, else 2 bytes.
inline constexpr ModelSet kDoubleFeed6 = kFamilyB1 | kFamilyD2;
inline constexpr ModelSet kDoubleFeed4 = kFamilyB2;
// The 18-byte feed-test settings block (else 16 bytes).
inline constexpr ModelSet kFeedTestBlock18 = Range(12, 29) | Codes({32}) | kFamilyD;
// The eleven-size paper list and the "Low" slow speed of the feed test.
inline constexpr ModelSet kLongPaperList = Range(12, 29) | Codes({32});
// Scanner memory addressed in bytes, a face at a time (the others address 256-byte blocks
// of the front memory).
inline constexpr ModelSet kByteAddressedMemory = kFamilyB | Range(40, 43);
// Error tables by model (ChooseErrorTable); the rest use the maker's partner rules.
inline constexpr ModelSet kErrorTable4 = kFamilyC;
inline constexpr ModelSet kErrorTable2 =
    Range(7, 10) | Codes({21, 23}) | Range(25, 29) | Codes({32});
inline constexpr ModelSet kErrorTable3 = kPaperFeedRollerModels;

// Scans. Chart images of these models come as front/back line pairs on the front stream,
// of the next ones as blocks of one side at a time; the back lags by the line offset.
inline constexpr ModelSet kLinePairTransfer = Codes({1, 2, 6, 7, 8});
inline constexpr ModelSet kAlternatingBlockTransfer = Codes({3, 4, 5, 9, 10});
// Window mode scans the flatbed glass on these feeders with a flatbed.
inline constexpr ModelSet kGlassWindowMode = Codes({12, 13, 25, 28});
// Transfer blocks of 256 KB, bit ordering 0 and an extra top margin on the white sheet.
inline constexpr ModelSet kLargeScanBlocks = Codes({42, 43});
// White-sheet scans switch shading correction on; bilevel scans wait for the status.
inline constexpr ModelSet kShadingCorrectedScan = Range(37, 41);
inline constexpr ModelSet kStatusWaitAfterBilevel = Codes({40, 41});
// The narrower colour window of the white-sheet scan.
inline constexpr ModelSet kNarrowColorWindow = Range(40, 43);
// Descriptor byte 47 carries 0x40 on these also for 1-bit windows.
inline constexpr ModelSet kScanSetting47Bilevel = kFamilyBColor | kFamilyD;
// Position adjustment: the centre-feed models centre the paper in the scan window, and
// measure the paper end; the colour and first family-D models also measure paper widths.
inline constexpr ModelSet kCentredPaper = kFamilyBColor | kFamilyD;
inline constexpr ModelSet kPaperWidthAdjust = kFamilyBColor | Range(37, 39);
// The flatbed unit's values: the feeders whose window mode scans the glass.
inline constexpr ModelSet kFlatbedAdjust = kGlassWindowMode;
// The same feeders count the flatbed's pages in a counter of its own.
inline constexpr ModelSet kFlatbedCounterModels = kGlassWindowMode;
