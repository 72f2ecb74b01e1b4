// The seam between the platform stand-ins and the emulated scanners: a device that
// executes one SCSI command. The SCSI manager stand-in (emulated host adapters) and the
// still-image stand-in (emulated devices and their driver) both hand their requests to
// a ScsiDevice; the emulator's scanners implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emu {

enum class DataDirection : uint8_t { None, In, Out };

// SCSI target status codes that the emulator answers with.
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;
inline constexpr uint8_t kStatusBusy = 0x08;

struct ScsiReply {
    uint8_t status = kStatusGood;  // target status
    std::vector<uint8_t> sense;    // fixed-format sense data after CHECK CONDITION
    size_t transferred = 0;        // data bytes moved (in or out); residue = length - this
};

class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;
    // Executes one command. For DataDirection::In the device writes at most data.size()
    // bytes into data; for Out it reads data. Never touches bytes past data.size().
    virtual ScsiReply Execute(std::span<const uint8_t> cdb, DataDirection direction,
                              std::span<uint8_t> data) = 0;
    // A device that has vanished (unplugged) answers no command: the stand-ins report it
    // as missing and do not call Execute.
    virtual bool Present() const = 0;
};

}  // namespace emu
