// The seam between the platform stand-ins and the devices behind them: a target that
// executes one SCSI command. The SCSI manager stand-in (emulated host adapters) and the
// still-image stand-in (emulated devices and their driver) both hand their requests to
// a ScsiTarget; the emulator's scanners implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/aspi/aspi.h"

namespace aspi {

enum class DataDirection : uint8_t { None, In, Out };

struct ScsiReply {
    uint8_t status = kTargetStatusGood;  // target status (kTargetStatus...)
    std::vector<uint8_t> sense;          // fixed-format sense data after CHECK CONDITION
    size_t transferred = 0;              // data bytes moved (in or out); residue = length - this
};

class ScsiTarget {
public:
    virtual ~ScsiTarget() = default;
    // Executes one command. For DataDirection::In the target writes at most data.size()
    // bytes into data; for Out it reads data. Never touches bytes past data.size().
    virtual ScsiReply Execute(std::span<const uint8_t> cdb, DataDirection direction,
                              std::span<uint8_t> data) = 0;
    // A target that has vanished (unplugged) answers no command: the stand-ins report it
    // as missing and do not call Execute. Asked on every request, so it must be cheap.
    virtual bool Present() const = 0;
    // Counts the times the target came back after vanishing. A returned target starts as
    // after power-on, so what was held on it before (the still-image lock) is gone.
    virtual uint32_t Returns() const { return 0; }
};

}  // namespace aspi
