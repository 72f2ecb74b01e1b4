// WRITE BUFFER: where firmware sent to the scanner goes. The scanner holds one receiver in
// its state. A download is the blocks (download mode 5) received since the last final
// command (length 0) or power-on; the final command checks and commits exactly those, the
// scanner writes its flash and reboots: it is gone for a while and comes back with unit
// attention and the new version in its firmware information block.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/command.h"

namespace emu {

// A reboot the receiver asks of the scanner after a command.
struct Reboot {
    uint32_t awayMs = 0;
    bool neverBack = false;              // never comes back
    std::optional<std::string> version;  // the new main version; none: the old firmware stays
};

class FirmwareReceiver {
public:
    virtual ~FirmwareReceiver() = default;
    virtual Outcome WriteBuffer(const Command& command) = 0;
    // The bytes received for a buffer id since the last final command.
    virtual std::vector<uint8_t> Download(uint8_t bufferId) const = 0;
    // The reboot the last command started, once.
    virtual std::optional<Reboot> TakeReboot() = 0;
    virtual void PowerOn() = 0;
    // How the writing time after a final command passes; by default a sleep on the program
    // clock. A host whose requests run on its window's thread waits in slices and keeps its
    // window going, as it would while a real scanner held the final command.
    virtual void SetWritingWait(std::function<void(uint32_t ms)> wait) = 0;
};

class FlashReceiver : public FirmwareReceiver {
public:
    Outcome WriteBuffer(const Command& command) override;
    std::vector<uint8_t> Download(uint8_t bufferId) const override;
    std::optional<Reboot> TakeReboot() override;
    void PowerOn() override;

    // The flash behind a buffer id as the last committed download left it (0xFF elsewhere).
    std::vector<uint8_t> Flash(uint8_t bufferId) const;
    // How many downloads were committed.
    int Commits() const { return commits_; }

    // --- behaviour and faults ---
    // Time the final command stays pending while the flash is written (on the program clock),
    // and how long the scanner is gone afterwards.
    void SetTimes(uint32_t writingMs, uint32_t awayMs);
    void SetWritingWait(std::function<void(uint32_t ms)> wait) override {
        writingWait_ = std::move(wait);
    }
    // The Nth block from now (1 = the next) takes the scanner away for `awayMs`; it returns
    // with the old firmware.
    void VanishAtBlock(uint32_t n, uint32_t awayMs);
    // After the next committed download the scanner never comes back.
    void NeverReturn() { neverReturn_ = true; }

private:
    Outcome Commit(uint8_t bufferId, uint32_t offset);

    // Blocks by buffer id and scanner offset; a repeated attempt overwrites its blocks.
    std::map<uint8_t, std::map<uint32_t, std::vector<uint8_t>>> pending_;
    std::map<uint8_t, std::vector<uint8_t>> flash_;
    std::optional<Reboot> reboot_;
    std::function<void(uint32_t)> writingWait_;
    uint32_t writingMs_ = 60000;
    uint32_t awayMs_ = 20000;
    uint32_t vanishAt_ = 0;  // 0: off
    uint32_t vanishAwayMs_ = 0;
    bool neverReturn_ = false;
    int commits_ = 0;
};

}  // namespace emu
