// Scanner memory (0xE2 read, 0xE3 write): two address spaces (front and back board, by
// the flag in CDB byte 1), kept in pages that come to be when first written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "emulator/command.h"

namespace emu {

class Memory {
public:
    // Front-board memory from an address; unwritten bytes read 0.
    std::vector<uint8_t> At(uint32_t address, size_t length) const;

    Outcome Read(const Command& command);
    Outcome Write(const Command& command);

private:
    std::map<uint64_t, std::vector<uint8_t>> pages_;  // flag << 32 | page
};

}  // namespace emu
