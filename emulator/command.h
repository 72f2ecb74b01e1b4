// One command as a module's handler sees it: the CDB and its data phase, already split by
// direction (a data phase in the wrong direction moves nothing).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "emulator/bytes.h"
#include "emulator/sense.h"

namespace emu {

struct Command {
    std::span<const uint8_t> cdb;
    std::span<uint8_t> in;         // empty unless data come in
    std::span<const uint8_t> out;  // empty unless data go out

    uint8_t Type() const { return cdb[2]; }
    uint8_t Qualifier() const { return cdb[3]; }
    // The transfer length of the common 10-byte frame (bytes 6-8).
    uint32_t TransferLength() const { return GetBe24(cdb, 6); }
    // The bytes the command moves: its transfer length, never more than the buffer.
    size_t MovedIn() const { return std::min<size_t>(TransferLength(), in.size()); }
    size_t MovedOut() const { return std::min<size_t>(TransferLength(), out.size()); }
};

// Copies at most n bytes of source into data.
inline Outcome Deliver(std::span<const uint8_t> source, std::span<uint8_t> data, size_t n) {
    const size_t k = std::min(n, source.size());
    std::copy_n(source.begin(), k, data.begin());
    return Done(k);
}

}  // namespace emu
