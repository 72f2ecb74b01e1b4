// The checksum bytes of firmware images, by unit: inserted into ".mot" images, checked in
// every other kind, and the slot whose sum the download dialog shows.
#include <array>
#include <cstdio>
#include <string>

#include "firmware/firmware_downloader.h"

namespace {

constexpr const char* kSumCaption = "SumCalc Error";

// A sum slot holds the 8-bit sum of the block with the slot counted as 0xFF; a complement
// slot makes the whole block sum to 0.
enum class SumKind : uint8_t { Sum, Complement };
// Which images a block applies to.
enum class SumPart : uint8_t { Always, Boot, Main, Area6, Area7 };

struct SumBlock {
    SumKind kind;
    SumPart part;
    uint32_t end;  // the slot is the block's last byte; blocks start at 0
};

struct ChecksumRow {
    std::array<uint8_t, 9> units;  // 0 ends the list
    bool unit1Sums;
    std::array<SumBlock, 3> blocks;
    uint8_t blockCount;
    uint32_t slot;      // the slot other kinds record
    uint32_t bootSlot;  // the same in area 3, when it differs (else 0)
};

constexpr SumBlock kBoot = {SumKind::Complement, SumPart::Boot, 0x20000};

constexpr ChecksumRow kChecksumRows[] = {
    {{1}, true, {}, 0, 0x1FFFF, 0},
    {{2, 3, 4, 6, 8, 9, 21, 23, 35},
     false,
     {{{SumKind::Sum, SumPart::Always, 0x20000}}},
     1,
     0x1FFFF,
     0},
    {{5, 7}, false, {{{SumKind::Sum, SumPart::Always, 0x70000}}}, 1, 0x6FFFF, 0},
    {{10, 11, 14, 15}, false, {{{SumKind::Sum, SumPart::Always, 0x1E0000}}}, 1, 0x1DFFFF, 0},
    {{12, 13, 16, 17}, false, {{{SumKind::Sum, SumPart::Always, 0x10000}}}, 1, 0xFFFF, 0},
    {{19, 38}, false, {{{SumKind::Sum, SumPart::Always, 0x40000}}}, 1, 0x3FFFF, 0},
    {{20, 22, 34}, false, {{kBoot, {SumKind::Sum, SumPart::Main, 0xC0000}}}, 2, 0xBFFFF, 0x1FFFF},
    {{24, 29}, false, {{kBoot, {SumKind::Sum, SumPart::Main, 0x100000}}}, 2, 0xFFFFF, 0x1FFFF},
    {{25, 30}, false, {{{SumKind::Sum, SumPart::Always, 0xE0000}}}, 1, 0xDFFFF, 0},
    {{28, 33}, false, {{{SumKind::Sum, SumPart::Always, 0x18000}}}, 1, 0x17FFF, 0},
    {{36, 37, 39}, false, {{kBoot, {SumKind::Sum, SumPart::Main, 0x80000}}}, 2, 0x7FFFF, 0x1FFFF},
    {{49},
     false,
     {{kBoot,
       {SumKind::Complement, SumPart::Area6, 0x100000},
       {SumKind::Sum, SumPart::Area7, 0x180000}}},
     3,
     0x17FFFF,
     0x1FFFF},
    {{50, 51}, false, {{kBoot, {SumKind::Sum, SumPart::Main, 0x100000}}}, 2, 0xFFFFF, 0x1FFFF},
};

// Unit 1 sums four blocks of its own; each but the first only when the image reaches it.
struct Unit1Block {
    uint32_t start;
    uint32_t end;
};
constexpr Unit1Block kUnit1Blocks[] = {
    {0x0000, 0x4000}, {0x4000, 0x1C000}, {0x1C000, 0x20000}, {0x20000, 0x70000}};

const ChecksumRow* RowOf(uint8_t unit) {
    for (const ChecksumRow& row : kChecksumRows) {
        for (uint8_t u : row.units) {
            if (u != 0 && u == unit)
                return &row;
        }
    }
    return nullptr;
}

bool Applies(SumPart part, uint8_t area, const std::string& bootVersion,
             const std::string& mainVersion) {
    switch (part) {
        case SumPart::Always:
            return true;
        case SumPart::Boot:
            return area == 3 || (area == 5 && !bootVersion.empty());
        case SumPart::Main:
            return area == 4 || area == 5;
        case SumPart::Area6:
            return area == 6 || (area == 5 && !mainVersion.empty());
        case SumPart::Area7:
            return area == 7 || area == 5;
    }
    return false;
}

bool Unit1BlockReached(const Unit1Block& block, size_t length) {
    return length >= block.start;
}

using RecordedSum = CFirmwareDownloader::RecordedSum;

// The byte the sum's slot must hold: a sum slot the sum of the bytes before it in the
// block plus 0xFF, a complement slot what makes the whole block sum to 0.
uint8_t WantedSlotByte(const uint8_t* image, const RecordedSum& sum) {
    const uint8_t before = Sum8(image + sum.start, sum.end - 1 - sum.start);
    return sum.complement ? static_cast<uint8_t>(-before) : static_cast<uint8_t>(before + 0xFF);
}

bool Holds(const uint8_t* image, const RecordedSum& sum) {
    return image[sum.end - 1] == WantedSlotByte(image, sum);
}

// Each of the row's blocks that `applies` picks (by part and slot position), as a sum.
template <typename Applies, typename Visit>
void ForEachBlock(const ChecksumRow& row, size_t reached, Applies applies, Visit visit) {
    if (row.unit1Sums) {
        for (const Unit1Block& block : kUnit1Blocks) {
            if (Unit1BlockReached(block, reached) && applies(SumPart::Always, block.end - 1))
                visit(RecordedSum{false, block.start, block.end});
        }
    }
    for (size_t i = 0; i < row.blockCount; ++i) {
        const SumBlock& block = row.blocks[i];
        if (applies(block.part, block.end - 1))
            visit(RecordedSum{block.kind == SumKind::Complement, 0, block.end});
    }
}

}  // namespace

int CFirmwareDownloader::InsertSum(uint8_t* buffer, uint32_t blockEnd) {
    if (buffer[blockEnd - 1] != 0xFF) {
        Box("Valid code exists in SUM address !!", kSumCaption);
        return 0;
    }
    buffer[blockEnd - 1] = Sum8(buffer, blockEnd);
    slot = static_cast<int>(blockEnd - 1);
    RecordSum({false, 0, blockEnd});
    return 1;
}

int CFirmwareDownloader::InsertComplementSum(uint8_t* buffer, uint32_t blockEnd) {
    const uint8_t s = Sum8(buffer, blockEnd - 1);
    const uint8_t current = buffer[blockEnd - 1];
    if (current != 0xFF && static_cast<uint8_t>(s + current) != 0) {
        Box("Valid code exists in SUM address !!", kSumCaption);
        return 0;
    }
    buffer[blockEnd - 1] = static_cast<uint8_t>(-s);
    slot = static_cast<int>(blockEnd - 1);
    RecordSum({true, 0, blockEnd});
    return 1;
}

int CFirmwareDownloader::InsertUnit1Sums(uint8_t* buffer, size_t length) {
    for (const Unit1Block& block : kUnit1Blocks) {
        if (buffer[block.end - 1] != 0xFF) {
            Box("Valid code exists in SUM address!!", kSumCaption);
            return 0;
        }
    }
    for (const Unit1Block& block : kUnit1Blocks) {
        if (!Unit1BlockReached(block, length))
            break;
        buffer[block.end - 1] = Sum8(buffer + block.start, block.end - block.start);
        slot = static_cast<int>(block.end - 1);
        RecordSum({false, block.start, block.end});
    }
    return 1;
}

int CFirmwareDownloader::VerifySums() {
    const ChecksumRow* row = RowOf(unitCode);
    if (!row || image.size() != kFirmwareImageSize)
        return 1;
    bool holds = true;
    ForEachBlock(
        *row, static_cast<size_t>(lastIndex) + 1,
        [&](SumPart part, uint32_t) {
            return Applies(part, downloadArea, bootVersion, mainVersion);
        },
        [&](const RecordedSum& sum) {
            RecordSum(sum);
            holds = holds && Holds(image.data(), sum);
        });
    if (!holds) {
        Box("SUM value is bad !!", kSumCaption);
        return 0;
    }
    return 1;
}

void CFirmwareDownloader::RecordSum(RecordedSum sum) {
    // A slot filled again replaces its record.
    std::erase_if(recordedSums, [&](const RecordedSum& r) { return r.end == sum.end; });
    recordedSums.push_back(sum);
}

const CFirmwareDownloader::RecordedSum* CFirmwareDownloader::BadRecordedSum(uint32_t first,
                                                                            uint32_t last) const {
    for (const RecordedSum& sum : recordedSums) {
        const uint32_t slotAt = sum.end - 1;
        if (slotAt >= first && slotAt <= last && sum.end <= image.size() &&
            !Holds(image.data(), sum))
            return &sum;
    }
    return nullptr;
}

void CFirmwareDownloader::BadSumBox(const RecordedSum& sum) const {
    char why[160];
    std::snprintf(why, sizeof why,
                  "\nThe %s at 0x%X is 0x%02X; the bytes from 0x%X call for 0x%02X.",
                  sum.complement ? "complement sum" : "sum", sum.end - 1, image[sum.end - 1],
                  sum.start, WantedSlotByte(image.data(), sum));
    Box(std::string("SUM value is bad !!") + why, kSumCaption);
}

// Inserts (".mot") or records and checks the checksums of the identified image, and sets
// the slot whose bytes the 16-bit sum covers.
int CFirmwareDownloader::ComputeSums(bool insert) {
    const ChecksumRow* row = RowOf(unitCode);
    if (!row) {
        // Nothing marks the end of such an image: all of it is sent.
        slot = lastIndex;
    } else if (insert) {
        if (row->unit1Sums && !InsertUnit1Sums(image.data(), static_cast<size_t>(lastIndex) + 1)) {
            return 0;
        }
        for (size_t i = 0; i < row->blockCount; ++i) {
            const SumBlock& block = row->blocks[i];
            if (!Applies(block.part, downloadArea, bootVersion, mainVersion))
                continue;
            const int done = block.kind == SumKind::Sum
                                 ? InsertSum(image.data(), block.end)
                                 : InsertComplementSum(image.data(), block.end);
            if (!done)
                return 0;
        }
    } else {
        slot = static_cast<int>(downloadArea == 3 && row->bootSlot ? row->bootSlot : row->slot);
        if (!VerifySums())
            return 0;
    }
    slotByte = image[static_cast<size_t>(slot)];
    return 1;
}
