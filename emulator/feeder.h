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
    static constexpr uint32_t kDefaultSheets = 10;
    Feeder();
    uint32_t Sheets() const { return static_cast<uint32_t>(sheets_.size()); }
    // Loads this many default sheets in place of what the feeder holds.
    void SetSheets(uint32_t sheets);
    // Loads these sheets in place of what the feeder holds; the first is fed first.
    void Load(const std::vector<Sheet>& sheets);
    // Takes the next sheet (a default one when empty) and counts it.
    Sheet FeedSheet(BlockStore& blocks);
    // With an operator at the scanner (a program run on an emulated scanner, where nobody
    // can reach the feeder), a feeder that a job or scan finds empty is loaded again, as
    // the technician does when the program asks for paper: the job that found it empty
    // still ends for the paper, the next one finds it full.
    void SetOperator(bool present) { operator_ = present; }
    // Whether a job or scan finds the feeder empty.
    bool FoundEmpty();

private:
    std::deque<Sheet> sheets_;
    bool operator_ = false;
};

}  // namespace emu
