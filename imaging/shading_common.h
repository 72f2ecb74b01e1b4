// What the three shading stores share: array storage, the gain of a shading value, byte
// order helpers, the revision log and loop, the debug dumps and the log folder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/text_file.h"

// One per-pixel array; empty while not allocated.
using ShadingArray = std::vector<uint16_t>;
// R, G, B.
struct ShadingTriple {
    ShadingArray colour[3];
};

// The start of the shading area: [Debug] ShadingDataAddress unless it is -1, else the
// model's own.
uint32_t ShadingFlashAddress(uint8_t modelCode);

// Allocates the image when missing and fills it with 0xFF; false when memory runs out.
template <size_t N>
bool AllocErasedImage(std::unique_ptr<std::array<uint8_t, N>>& image) {
    try {
        if (!image) {
            image = std::make_unique<std::array<uint8_t, N>>();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    image->fill(0xFF);
    return true;
}

// Allocates (when missing) and clears the array; false when memory runs out.
bool AllocShadingArray(ShadingArray& array, size_t values);
void FreeShadingArray(ShadingArray& array);

// Every array of the gain tables and their filtered copies, by kind and face.
template <size_t K, class F>
void ForEachGainArray(ShadingTriple (&gains)[K][2], ShadingTriple (&filtered)[K][2], F f) {
    for (size_t k = 0; k < K; ++k) {
        for (int face = 0; face < 2; ++face) {
            for (ShadingTriple* triple : {&gains[k][face], &filtered[k][face]}) {
                for (ShadingArray& array : triple->colour) {
                    f(array);
                }
            }
        }
    }
}

// A byte area of the image (parameters, extras) held one byte per element, and back; an
// array shorter than the area is left as it is.
inline void AreaToArray(const uint8_t* area, size_t bytes, ShadingArray& array) {
    if (array.size() >= bytes) {
        std::copy(area, area + bytes, array.begin());
    }
}
inline void ArrayToArea(const ShadingArray& array, size_t bytes, uint8_t* area) {
    if (array.size() >= bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            area[i] = static_cast<uint8_t>(array[i]);
        }
    }
}

// True when one of the first `count` values of the array is 0.
inline bool HoldsZero(const ShadingArray& array, size_t count) {
    const auto end = array.begin() + static_cast<long>(std::min(count, array.size()));
    return std::find(array.begin(), end, 0) != end;
}

// Gain of a 10-bit shading value: 523776 / (v + 512), at most 1023.
inline uint16_t GainOfValue10(uint32_t value) {
    return static_cast<uint16_t>(std::min<uint32_t>(523776u / (value + 512u), 1023u));
}
// Gain of a 16-bit shading value: 134215680 / v (v = 0 taken as 1), at most 65535.
inline uint16_t GainOfValue16(uint32_t value) {
    return static_cast<uint16_t>(std::min<uint32_t>(134215680u / std::max(value, 1u), 65535u));
}

// The revisions work on gains times 100 of 10-bit values: G(v) = 52377600 / (v + 512).
inline int64_t Gain100(int64_t value) {
    return 52377600 / (value + 512);
}
inline int64_t ClampGain100(int64_t gain) {
    return std::clamp<int64_t>(gain, 34100, 102300);
}
// The value of a gain after clamping it (so always within 0 to 1024).
inline int64_t ValueOfGain100(int64_t gain) {
    return 52377600 / ClampGain100(gain) - 512;
}
inline uint16_t ClampedValueOfGain100(int64_t gain) {
    return static_cast<uint16_t>(std::clamp<int64_t>(ValueOfGain100(gain), 0, 1023));
}
// The ratio revision's gain: ((m * 100) / factor) * 523776 / (v + 512); factor nonzero.
inline int64_t RatioGain100(int64_t entry, int64_t factor, int64_t value) {
    return (entry * 100) / factor * 523776 / (value + 512);
}

inline uint32_t LoadLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreLe32(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}
inline uint32_t LoadBe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline void StoreBe32(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

// The folder of the last shading CSV file, with its trailing separator, or empty when it
// has none or it does not exist. [Setup] ShadingDataPath, when set, replaces csvPath first.
std::string LastCsvFolder(std::string& csvPath);

// The folder of SHRevice.log, with its trailing separator: the folder of the last shading
// CSV file ([Setup] ShadingDataPath, kept in csvPath) when it exists, else the work
// folder's ScanLog; empty when neither can be found.
std::string RevisionLogFolderFor(std::string& csvPath);

// SHRevice.log, written afresh by each revision while [Debug] Shipment is set.
class RevisionLog {
public:
    // Reads [Debug] Shipment now; with it set the log is started in the folder.
    void Open(const std::string& folder);
    bool IsOpen() const { return writer_.has_value(); }
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the file; a file that cannot be written is skipped.
    void Close();

private:
    std::optional<os::TextFileWriter> writer_;
};

// One face of a revision: its correction table (three entries per pixel; a null table
// skips the face), the arrays it revises and its tag in the log.
struct RevisionFace {
    std::span<const int32_t> table;
    ShadingArray* colour[3];
    const char* tag;  // "Fr" or "Bk"
};

// The revised value of entry (i, c) of face `face` (its index in the faces given), or
// nothing when the value stays. `shown` is the difference that the log shows (the entry
// unless set); the ratio form ignores it.
using ReviseValue = std::function<std::optional<uint16_t>(
    size_t face, size_t i, int c, int64_t entry, uint16_t value, int64_t& shown)>;

enum class RevisionForm { Difference, Ratio };

// True when count pixels fit every revised array and every given table.
bool RevisionFits(std::span<const RevisionFace> faces, long count, int colours);

// Revises the first `colours` arrays of each face with a table over pixels 0..count-1 and
// logs each value that changed in the form's line. Returns whether any value changed.
bool ReviseFaces(std::span<const RevisionFace> faces, size_t count, int colours, RevisionForm form,
                 RevisionLog& log, const ReviseValue& revise);

// True when values 0..count-1 of the first array of every face equal `erased`.
bool FirstArraysErased(std::span<const RevisionFace> faces, size_t count, uint16_t erased);

// Writes ScanLog/DumpShading<number>.csv: `lines` lines of the arrays' elements as decimal
// fields separated by commas. Arrays that are shorter than `lines` give 0.
void WriteShadingDump(int number, size_t lines, std::span<const ShadingArray* const> arrays);
