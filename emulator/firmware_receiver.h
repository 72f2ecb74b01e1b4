// WRITE BUFFER: where firmware sent to the scanner goes. The scanner holds one receiver;
// the one it has keeps the bytes of each buffer id (download mode 5) for tests to read
// back. A receiver that takes blocks, commits them and reboots goes into the same slot.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "emulator/command.h"

namespace emu {

class FirmwareReceiver {
public:
    virtual ~FirmwareReceiver() = default;
    virtual Outcome WriteBuffer(const Command& command) = 0;
    // The bytes received for a buffer id.
    virtual std::vector<uint8_t> Download(uint8_t bufferId) const = 0;
};

class DownloadBuffers : public FirmwareReceiver {
public:
    Outcome WriteBuffer(const Command& command) override;
    std::vector<uint8_t> Download(uint8_t bufferId) const override;

private:
    std::map<uint8_t, std::vector<uint8_t>> downloads_;
};

}  // namespace emu
