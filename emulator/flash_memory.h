// The scanner's flash ROM: sectors that erase to 0xFF, programming of byte ranges (the
// write command programs what it names, the scanner erasing as it goes), and a journal of
// every write with the bytes it replaced. Faults strike the Nth write from now: refused
// (nothing changes) or torn (only the first k bytes land).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/bounded_log.h"
#include "emulator/command.h"
#include "emulator/models.h"
#include "emulator/shading_area.h"

namespace emu {

inline constexpr uint32_t kFlashSectorSize = 0x10000;
inline constexpr size_t kFlashJournalLimit = 1024;

enum class FlashOperation : uint8_t { Program, Erase };
enum class FlashResult : uint8_t { Done, Refused, Torn };

// One write as the flash received it.
struct FlashWrite {
    uint64_t order = 0;  // 1 for the first write, counting every write since power-up
    FlashOperation operation = FlashOperation::Program;
    uint32_t address = 0;
    uint32_t length = 0;
    std::vector<uint8_t> before;  // the `length` bytes at `address` before the write
    FlashResult result = FlashResult::Done;
    uint32_t written = 0;  // bytes that landed
    friend bool operator==(const FlashWrite&, const FlashWrite&) = default;
};

struct FlashFault {
    uint32_t nth = 1;  // the Nth write from now (1 = the next)
    FlashResult result = FlashResult::Refused;
    uint32_t tornAfter = 0;  // Torn: the bytes that land before the write breaks off
};

class FlashMemory {
public:
    // The model's flash, its factory shading area filled (emulator/shading_area.h), the
    // rest erased.
    explicit FlashMemory(const FlashLayout& layout, uint8_t modelCode = 0,
                         std::string_view product = {});

    std::span<const uint8_t> Contents() const { return bytes_; }
    // The factory shading as taken with this dust on the sensor (none: clean again); the
    // factory half of the shading area is rebuilt, not written, so nothing is journalled.
    void PlantShadingDust(std::span<const ShadingDust> dust);
    // A shading pass of the scanner's own: half `half` of the shading area rebuilt from the
    // response in the chosen resolutions (emulator/shading_area.h), not journalled either.
    void RebuildShadingHalf(int half, uint8_t resolutions, const ShadingResponseOf& response);
    size_t Size() const { return bytes_.size(); }
    size_t SectorCount() const { return bytes_.size() / kFlashSectorSize; }

    // Programs bytes at an address; Erase sets a whole sector to 0xFF. Both are writes:
    // journalled, and struck by a fault armed for them. Out of range: Refused, and
    // neither journalled nor counted.
    FlashResult Program(uint32_t address, std::span<const uint8_t> bytes);
    FlashResult Erase(uint32_t sector);
    void AddFault(const FlashFault& fault);

    const BoundedLog<FlashWrite>& Journal() const { return journal_; }
    void SetJournalLimit(size_t limit) { journal_.SetLimit(limit); }
    void ClearJournal() { journal_.Clear(); }

    // Data types 0x96 (read) and 0xA9 (write) of the vendor commands. A read of another
    // length than the layout's read piece, where it has one, is refused.
    Outcome Read(const Command& command);
    Outcome Write(const Command& command);

private:
    struct Armed {
        uint64_t order;  // the write it strikes
        FlashFault fault;
    };
    // The model's shading area; empty when the layout has none that fits.
    std::span<uint8_t> ShadingArea();
    FlashResult Store(FlashOperation operation, uint32_t address, uint32_t length,
                      std::span<const uint8_t> bytes);

    FlashLayout layout_;
    uint8_t modelCode_ = 0;
    std::string product_;
    std::vector<uint8_t> bytes_;
    uint64_t writes_ = 0;
    std::vector<Armed> faults_;
    BoundedLog<FlashWrite> journal_{kFlashJournalLimit};
};

}  // namespace emu
