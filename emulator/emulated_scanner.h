// A software scanner that answers the system's SCSI command set. Tests build one from a
// model profile and hand it to the SCSI-manager or still-image stand-in; the programs get
// them from OMBRELAY_EMULATE (emulator/emulate_env.h).
//
// Besides answering commands it keeps a journal of every command and takes faults on
// request: BUSY for a while, CHECK CONDITION with a chosen sense on the Nth command or
// the Nth occurrence of an opcode, unit attention after power-on, vanish and return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/models.h"
#include "emulator/scsi_device.h"

namespace emu {

// Sense data the emulator answers a CHECK CONDITION with (fixed format, 18 bytes).
struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool ili = false;          // incorrect length (byte 2 bit 5)
    bool eom = false;          // end of medium (byte 2 bit 6)
    uint32_t information = 0;  // bytes 3-6, big-endian; the residue of a short read
};

inline constexpr Sense kSenseUnitAttention{0x06, 0x29, 0x00};
inline constexpr Sense kSenseInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kSenseInvalidField{0x05, 0x24, 0x00};
inline constexpr Sense kSenseNotReady{0x02, 0x00, 0x00};
inline constexpr Sense kSenseNoPaper{0x03, 0x3A, 0x00};

// Builds the 18 bytes of fixed-format sense data.
std::vector<uint8_t> EncodeSense(const Sense& sense);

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

// A fault that strikes the commands it matches: after `skip` matching commands have
// passed, the next `count` matching ones (0 = all from then on) answer CHECK CONDITION.
struct Fault {
    std::optional<uint8_t> opcode;  // none: every command matches
    uint32_t skip = 0;
    uint32_t count = 1;
    Sense sense;
};

class EmulatedScanner : public ScsiDevice {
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

    // --- faults ---
    // Power cycle: test modes end, pending sense is dropped and the next command other
    // than INQUIRY and REQUEST SENSE answers unit attention (06/29/00).
    void PowerOn();
    // A vanished scanner is not Present(); the stand-ins report it missing.
    void SetPresent(bool present);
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
    void ClearFaults();

    // --- buttons ---
    // The listener hears button presses (the still-image stand-in forwards them as events).
    // A button is named by its event code: 1 feeder loaded, 2 start/stop, 4, 6 and 8
    // buttons 1 to 3 (5, 7 and 9 their long presses).
    using ButtonListener = std::function<void(uint32_t button)>;
    void SetButtonListener(ButtonListener listener);
    void PressButton(uint32_t button);

    // --- journal ---
    std::vector<JournalEntry> Journal() const;
    void ClearJournal();
    // Commands journalled with this opcode (byte 0 of the CDB).
    size_t CountOpcode(uint8_t opcode) const;

    // --- state the tests may inspect or preset ---
    // The stored contents of a data block, as a read by data-type code returns it. The
    // qualifier tells the board of the memory-module block (0x80 back); the other blocks
    // are one each, whatever qualifier a command carries.
    std::vector<uint8_t> Block(uint8_t dataType, uint8_t qualifier = 0) const;
    void SetBlock(uint8_t dataType, uint8_t qualifier, std::vector<uint8_t> bytes);
    // The flatbed option unit's blocks (opcodes 0xE8, 0xE9) by data type.
    std::vector<uint8_t> UnitBlock(uint8_t dataType) const;
    void SetUnitBlock(uint8_t dataType, std::vector<uint8_t> bytes);
    // The 32-byte unit configuration that READ(10) with code 0x93 returns.
    std::vector<uint8_t> UnitConfiguration() const;
    void SetUnitConfiguration(std::vector<uint8_t> bytes);
    // The whole flash ROM, and scanner memory (front board) from an address.
    std::vector<uint8_t> Flash() const;
    std::vector<uint8_t> MemoryAt(uint32_t address, size_t length) const;
    // Every text command received (data type 0x80), one after another.
    std::vector<uint8_t> TextCommands() const;
    // Whether shading correction is on (data type 0xB1).
    bool ShadingCorrection() const;
    // The firmware bytes received by WRITE BUFFER, by buffer id.
    std::vector<uint8_t> Download(uint8_t bufferId) const;
    // Paper in the feeder for the scans to come (0: no paper, scans answer 03/3A/00).
    void SetPaperSheets(uint32_t sheets);
    uint32_t PaperSheets() const;
    // The test code of the running test mode (not sleep), 0 when none runs.
    uint8_t RunningTestMode() const;
    // Asleep after test code 5 (or standby, 16) started, until it is stopped (the wake-up).
    bool Sleeping() const;

private:
    struct State;
    ScsiReply Dispatch(std::span<const uint8_t> cdb, DataDirection direction,
                       std::span<uint8_t> data);

    ModelProfile profile_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
    ButtonListener buttonListener_;
};

}  // namespace emu
