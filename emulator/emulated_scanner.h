// A software scanner that answers the system's SCSI command set. Tests build one from a
// model profile and hand it to the SCSI-manager or still-image stand-in; the programs get
// them from OMBRELAY_EMULATE (emulator/emulate_env.h).
//
// Besides answering commands it keeps a journal of the commands and takes faults on
// request: BUSY for a while, CHECK CONDITION with a chosen sense on the Nth command or
// the Nth occurrence of an opcode, unit attention after power-on, vanish and return. Its
// state (blocks, flash, memory, jobs, scans, firmware) is reached through Inspect.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "emulator/models.h"
#include "emulator/scanner_state.h"
#include "emulator/sense.h"
#include "platform/aspi/scsi_target.h"

namespace emu {

// One command as the scanner received it.
struct JournalEntry {
    std::vector<uint8_t> cdb;
    DataDirection direction = DataDirection::None;
    size_t length = 0;             // the data buffer the initiator offered
    std::vector<uint8_t> dataOut;  // bytes written to the scanner (direction Out)
    uint8_t status = kStatusGood;  // what the scanner answered
    std::optional<Sense> sense;    // set with CHECK CONDITION
    size_t transferred = 0;
};

// Commands the journal keeps unless told otherwise; older ones are only counted.
inline constexpr size_t kJournalLimit = 4096;

// A fault that strikes the commands it matches: after `skip` matching commands have
// passed, the next `count` matching ones (0 = all from then on) answer CHECK CONDITION.
struct Fault {
    std::optional<uint8_t> opcode;  // none: every command matches
    uint32_t skip = 0;
    uint32_t count = 1;
    Sense sense;
    std::optional<uint8_t> dataType;  // READ/WRITE(10): byte 2 of the CDB must match too
    bool vanish = false;              // the scanner is gone from the failing command on
};

class EmulatedScanner : public aspi::ScsiTarget {
public:
    // The profile names the model; blocks, counters and settings start from its defaults.
    explicit EmulatedScanner(const ModelProfile& profile);
    ~EmulatedScanner() override;
    EmulatedScanner(const EmulatedScanner&) = delete;
    EmulatedScanner& operator=(const EmulatedScanner&) = delete;

    ScsiReply Execute(std::span<const uint8_t> cdb, DataDirection direction,
                      std::span<uint8_t> data) override;
    bool Present() const override;

    const ModelProfile& Profile() const { return profile_; }
    // The 96 INQUIRY bytes the scanner answers with.
    std::vector<uint8_t> InquiryData() const;

    // Runs `f` on the scanner's state under its lock and returns what `f` returns: the
    // one way to read or preset blocks, flash, memory, paper, jobs and downloads. `f`
    // must not send commands to this scanner.
    template <typename F>
    auto Inspect(F&& f) {
        std::lock_guard lock(mutex_);
        return f(scanner_);
    }
    template <typename F>
    auto Inspect(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(std::as_const(scanner_));
    }

    // --- faults ---
    // Power cycle: test modes end, pending sense is dropped and the next command other
    // than INQUIRY and REQUEST SENSE answers unit attention (06/29/00).
    void PowerOn();
    // A vanished scanner is not Present(); the stand-ins report it missing. One that comes
    // back was switched off meanwhile: test modes, jobs and the still-image lock are gone,
    // flash and settings kept, as after PowerOn but without unit attention.
    void SetPresent(bool present);
    uint32_t Returns() const override { return returns_.load(std::memory_order_acquire); }
    // Whether the scanner is away rebooting after a firmware download.
    bool Rebooting() const { return away_.load(std::memory_order_acquire); }
    // Every command answers BUSY status until the clock has advanced this far.
    void SetBusyFor(uint32_t milliseconds);
    // The next `commands` commands answer BUSY status.
    void SetBusyCommands(uint32_t commands);
    void AddFault(const Fault& fault);
    // The Nth command from now (1 = the next) answers CHECK CONDITION with `sense`.
    void FailNthCommand(uint32_t n, const Sense& sense);
    // The Nth occurrence of `opcode` from now answers CHECK CONDITION with `sense`;
    // `count` occurrences fail from there (0 = every one).
    void FailOpcode(uint8_t opcode, uint32_t n, const Sense& sense, uint32_t count = 1);
    // The Nth matching command from now (1 = the next; no opcode: any command) fails and
    // the scanner vanishes with it.
    void VanishAt(uint32_t n, std::optional<uint8_t> opcode = std::nullopt,
                  std::optional<uint8_t> dataType = std::nullopt);
    void ClearFaults();

    // --- buttons ---
    // The listener hears button presses (the still-image stand-in forwards them as events).
    // A button is named by its event code: 1 feeder loaded, 2 start/stop, 4, 6 and 8
    // buttons 1 to 3 (5, 7 and 9 their long presses).
    using ButtonListener = std::function<void(uint32_t button)>;
    void SetButtonListener(ButtonListener listener);
    void PressButton(uint32_t button);

    // --- journal ---
    // The latest commands, oldest first (at most the journal limit).
    std::vector<JournalEntry> Journal() const;
    void ClearJournal();
    // Commands received with this opcode (byte 0 of the CDB) since the journal was
    // cleared, kept in the journal or not.
    size_t CountOpcode(uint8_t opcode) const;
    // Commands the journal let go since it was cleared.
    uint64_t JournalDropped() const;
    void SetJournalLimit(size_t limit);

private:
    struct State;
    ScsiReply Dispatch(std::span<const uint8_t> cdb, DataDirection direction,
                       std::span<uint8_t> data);

    ModelProfile profile_;
    // Asked on every request of the stand-ins, so it takes no lock.
    std::atomic<bool> present_{true};
    std::atomic<uint32_t> returns_{0};
    // A reboot the firmware receiver started: gone until the tick (or for good).
    std::atomic<bool> away_{false};
    std::atomic<bool> awayForever_{false};
    std::atomic<uint32_t> awayUntil_{0};
    std::optional<std::string> rebootVersion_;  // guarded by mutex_
    void StartReboot();
    void EndRebootIfDue();
    // Under the lock: test modes, jobs, busy and pending sense end; flash and settings stay.
    void ResetVolatileLocked();
    mutable std::mutex mutex_;
    ScannerState scanner_;          // guarded by mutex_
    std::unique_ptr<State> state_;  // faults and journal, guarded by mutex_
    ButtonListener buttonListener_;
};

}  // namespace emu
