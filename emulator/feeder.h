// Paper in the feeder for the scans and tests to come: a queue of sheets. An unloaded
// feeder (as the programs find it) holds default sheets: a chart for 1-bit scans and a
// white sheet for the others.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "emulator/block_store.h"
#include "emulator/image_source.h"

namespace emu {

class Feeder {
public:
    Feeder();
    uint32_t Sheets() const { return static_cast<uint32_t>(sheets_.size()); }
    // Loads this many default sheets in place of what the feeder holds.
    void SetSheets(uint32_t sheets);
    // Loads these sheets in place of what the feeder holds; the first is fed first.
    void Load(const std::vector<Sheet>& sheets);
    // Takes the next sheet (a default one when empty) and counts it.
    Sheet FeedSheet(BlockStore& blocks);

private:
    std::deque<Sheet> sheets_;
};

}  // namespace emu
