// Which data blocks each model family has and how long they are: one table, read by the
// dispatch table's layout check for every read (0xE0, 0xE8) and write (0xE1, 0xE9) by
// data-type code, and by the block store.
#pragma once

#include <cstdint>

#include "emulator/models.h"

namespace emu {

enum class Access : uint8_t { Read, Write };

// The block length of a data-type code on a model; 0 when the model has no such block.
uint32_t BlockLength(uint8_t modelCode, Access access, uint8_t dataType);
// The same for the flatbed option unit's blocks (opcodes 0xE8, 0xE9).
uint32_t UnitBlockLength(uint8_t modelCode, Access access, uint8_t dataType);
// The block a write of `dataType` lands in when a read of another code returns it.
uint8_t ReadTypeOfWrite(uint8_t dataType);

}  // namespace emu
