// What a command answers: target status, sense data and the bytes moved. Shared by every
// module of the emulated scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/aspi/scsi_target.h"

namespace emu {

using aspi::DataDirection;
using aspi::ScsiReply;

// Target status codes the emulator answers with.
inline constexpr uint8_t kStatusGood = aspi::kTargetStatusGood;
inline constexpr uint8_t kStatusCheckCondition = aspi::kTargetStatusCheckCondition;
inline constexpr uint8_t kStatusBusy = aspi::kTargetStatusBusy;

// Sense data the emulator answers a CHECK CONDITION with (fixed format, 18 bytes).
struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool ili = false;          // incorrect length (byte 2 bit 5)
    bool eom = false;          // end of medium (byte 2 bit 6)
    uint32_t information = 0;  // bytes 3-6, big-endian; the residue of a short read
    bool withheld = false;     // CHECK CONDITION that brings no sense bytes at all
};

inline constexpr Sense kSenseUnitAttention{0x06, 0x29, 0x00};
inline constexpr Sense kSenseInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kSenseInvalidField{0x05, 0x24, 0x00};
inline constexpr Sense kSenseNotReady{0x02, 0x00, 0x00};
inline constexpr Sense kSenseNoPaper{0x03, 0x3A, 0x00};
inline constexpr Sense kSenseParameterLength{0x05, 0x1A, 0x00};
inline constexpr Sense kSenseInvalidParameter{0x05, 0x26, 0x00};
inline constexpr Sense kSenseSequence{0x05, 0x2C, 0x00};
inline constexpr Sense kSenseNoWindow{0x05, 0x2C, 0x02};
inline constexpr Sense kSenseWriteError{0x03, 0x0C, 0x00};

// Builds the 18 bytes of fixed-format sense data.
std::vector<uint8_t> EncodeSense(const Sense& sense);

// What one command did.
struct Outcome {
    uint8_t status = kStatusGood;
    std::optional<Sense> sense;
    size_t transferred = 0;
};

inline Outcome Fail(const Sense& sense) {
    return Outcome{kStatusCheckCondition, sense, 0};
}

inline Outcome Done(size_t transferred) {
    return Outcome{kStatusGood, std::nullopt, transferred};
}

}  // namespace emu
