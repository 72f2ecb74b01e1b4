/*
 * Keeps the feeder's sheets as a queue that construction and SetSheets fill with defaults, Load
 * replaces and FeedSheet takes from the front.
 */
#include "emulator/feeder.h"

namespace emu {

Feeder::Feeder() {
    SetSheets(kDefaultSheets);
}

void Feeder::SetSheets(uint32_t sheets) {
    sheets_.assign(sheets, Sheet{});
}

void Feeder::Load(const std::vector<Sheet>& sheets) {
    sheets_.assign(sheets.begin(), sheets.end());
}

bool Feeder::FoundEmpty() {
    if (!sheets_.empty())
        return false;
    if (operator_)
        SetSheets(kDefaultSheets);
    return true;
}

Sheet Feeder::FeedSheet(BlockStore& blocks) {
    // The sheet is counted before the empty check, so a feed from an empty queue still counts.
    blocks.CountSheet();
    if (sheets_.empty()) {
        return Sheet{};
    }
    Sheet sheet = sheets_.front();
    sheets_.pop_front();
    return sheet;
}

}  // namespace emu
