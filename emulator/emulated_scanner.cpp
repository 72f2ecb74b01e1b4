/*
 * Wraps a model's scanner with the SCSI behaviour around it: presence and reboot periods, busy
 * states, injected faults, unit attention and pending sense data, and a bounded journal with
 * per-opcode counts. `Execute` takes the mutex, finishes a reboot whose away time is over, and
 * then either answers not-ready or runs `Dispatch`, after which any reboot the firmware asked for
 * begins. `Dispatch` checks busy states first, then armed faults, then REQUEST SENSE, INQUIRY and
 * unit attention, and only then passes the command to the model. Each command, answered or not, is
 * recorded in the journal with its decoded sense. Setters and queries take the same mutex, but the
 * button listener is called outside it.
 */
#include "emulator/emulated_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "emulator/bounded_log.h"
#include "emulator/bytes.h"
#include "emulator/codes.h"
#include "platform/os/clock.h"

namespace emu {
namespace {

constexpr size_t kInquiryLength = 96;
constexpr size_t kSenseLength = 18;

struct ArmedFault {
    Fault fault;
    // A fault fires once `seen` exceeds its skip, while `fired` is below its count or the count is
    // 0 (no limit).
    uint32_t seen = 0;   // matching commands so far
    uint32_t fired = 0;  // of which failed
};

void PutText(std::vector<uint8_t>& bytes, size_t at, size_t width, const std::string& text) {
    // Pads the field with blanks and copies at most `width` bytes, so longer text is truncated.
    std::fill(bytes.begin() + at, bytes.begin() + at + width, ' ');
    std::memcpy(bytes.data() + at, text.data(), std::min(width, text.size()));
}

}  // namespace

std::vector<uint8_t> EncodeSense(const Sense& sense) {
    // A withheld sense encodes to no bytes, so no sense is returned and the journal records none.
    if (sense.withheld)
        return {};
    std::vector<uint8_t> bytes(kSenseLength, 0);
    bytes[0] = sense.information != 0 ? 0xF0 : 0x70;  // current error, valid when info set
    bytes[2] =
        static_cast<uint8_t>((sense.eom ? 0x40 : 0) | (sense.ili ? 0x20 : 0) | (sense.key & 0x0F));
    PutBe32(bytes, 3, sense.information);
    // Additional sense length: 18 - 8 = 10 bytes follow byte 7.
    bytes[7] = kSenseLength - 8;
    bytes[12] = sense.asc;
    bytes[13] = sense.ascq;
    return bytes;
}

struct EmulatedScanner::State {
    bool unitAttention = false;
    std::optional<Sense> pendingSense;  // what REQUEST SENSE returns next
    bool busyTimed = false;
    uint32_t busyStart = 0;
    uint32_t busyMilliseconds = 0;
    uint32_t busyCommands = 0;
    std::vector<ArmedFault> faults;
    BoundedLog<JournalEntry> journal{kJournalLimit};
    // Counts every command, including those the bounded journal has since dropped.
    std::array<uint64_t, 256> opcodeCounts{};  // since the journal was cleared
};

EmulatedScanner::EmulatedScanner(const ModelProfile& profile)
    : profile_(profile), scanner_(profile), state_(std::make_unique<State>()) {}

EmulatedScanner::~EmulatedScanner() = default;

std::vector<uint8_t> EmulatedScanner::InquiryData() const {
    std::vector<uint8_t> bytes(kInquiryLength, 0);
    bytes[0] = 0x06;  // scanner
    bytes[2] = 0x02;  // SCSI-2
    bytes[3] = 0x02;  // response data format
    // Additional length 91: the bytes after byte 4.
    bytes[4] = kInquiryLength - 5;
    PutText(bytes, 8, 8, profile_.vendor);
    PutText(bytes, 16, 16, profile_.product);
    PutText(bytes, 32, 4, profile_.revision);
    return bytes;
}

bool EmulatedScanner::Present() const {
    if (away_.load(std::memory_order_acquire)) {
        // Away for good, or the away deadline not reached yet. The signed difference keeps the
        // deadline test right across tick-counter wraparound.
        if (awayForever_.load(std::memory_order_acquire) ||
            static_cast<int32_t>(os::GetTickCount() - awayUntil_.load()) < 0)
            return false;
    }
    return present_.load(std::memory_order_acquire);
}

// Under the lock, after a command the receiver answered.
void EmulatedScanner::StartReboot() {
    // Only commands that reached `Dispatch` can start a reboot; the firmware hands over a pending
    // reboot once.
    std::optional<Reboot> reboot = scanner_.firmware->TakeReboot();
    if (!reboot)
        return;
    rebootVersion_ = reboot->version;
    awayForever_.store(reboot->neverBack);
    awayUntil_.store(os::GetTickCount() + reboot->awayMs);
    away_.store(true, std::memory_order_release);
}

// Under the lock: a scanner back from its reboot starts as after power-on, with the
// version it wrote.
void EmulatedScanner::EndRebootIfDue() {
    // Still away while the deadline has not passed, and also while `present_` is false.
    if (!away_.load(std::memory_order_acquire) || !Present())
        return;
    away_.store(false, std::memory_order_release);
    scanner_.PowerOn();
    state_->pendingSense.reset();
    state_->unitAttention = true;
    // Counts this return in `Returns()`, as re-plugging does.
    returns_.fetch_add(1, std::memory_order_acq_rel);
    if (rebootVersion_) {
        std::vector<uint8_t>& info = scanner_.blocks.Stored(type::kFirmware);
        // Writes the 4 version bytes into bytes 4 to 7 of the firmware block, but only when that
        // block holds at least 8 bytes.
        if (info.size() >= 8)
            std::copy_n(rebootVersion_->begin(), 4, info.begin() + 4);
    }
    rebootVersion_.reset();
}

ScsiReply EmulatedScanner::Execute(std::span<const uint8_t> cdb, DataDirection direction,
                                   std::span<uint8_t> data) {
    ScsiReply reply;
    {
        std::lock_guard lock(mutex_);
        State& s = *state_;
        JournalEntry entry;
        entry.cdb.assign(cdb.begin(), cdb.end());
        entry.direction = direction;
        entry.length = data.size();
        if (direction == DataDirection::Out) {
            entry.dataOut.assign(data.begin(), data.end());
        }
        EndRebootIfDue();
        // An absent device or an empty CDB gets not-ready without dispatch, so it cannot start a
        // reboot.
        if (!Present() || cdb.empty()) {
            // Nobody answers: the stand-ins never get here for a vanished device.
            reply.status = kStatusCheckCondition;
            reply.sense = EncodeSense(kSenseNotReady);
        } else {
            reply = Dispatch(cdb, direction, data);
            StartReboot();
        }
        entry.status = reply.status;
        entry.transferred = reply.transferred;
        // Decodes the sense bytes back into the journal entry; 14 bytes cover ASC at 12 and ASCQ
        // at 13.
        if (reply.status == kStatusCheckCondition && reply.sense.size() >= 14) {
            Sense sense{static_cast<uint8_t>(reply.sense[2] & 0x0F), reply.sense[12],
                        reply.sense[13]};
            sense.ili = (reply.sense[2] & 0x20) != 0;
            sense.eom = (reply.sense[2] & 0x40) != 0;
            sense.information = GetBe32(reply.sense, 3);
            entry.sense = sense;
        }
        if (!cdb.empty()) {
            ++s.opcodeCounts[cdb[0]];
        }
        s.journal.Push(std::move(entry));
    }
    return reply;
}

ScsiReply EmulatedScanner::Dispatch(std::span<const uint8_t> cdb, DataDirection direction,
                                    std::span<uint8_t> data) {
    State& s = *state_;
    ScsiReply reply;
    const uint8_t opcode = cdb[0];

    // Busy replies come before anything else, and faults, unit attention and pending sense stay
    // untouched. A command count is used up before the timed busy period is checked.
    if (s.busyCommands > 0) {
        --s.busyCommands;
        reply.status = kStatusBusy;
        return reply;
    }
    if (s.busyTimed) {
        if (os::GetTickCount() - s.busyStart < s.busyMilliseconds) {
            reply.status = kStatusBusy;
            return reply;
        }
        s.busyTimed = false;
    }

    // Also keeps the sense for the next REQUEST SENSE, which returns it and clears it.
    auto checkCondition = [&](const Sense& sense) {
        reply.status = kStatusCheckCondition;
        reply.sense = EncodeSense(sense);
        s.pendingSense = sense;
        return reply;
    };

    // Faults are checked in the order added, and only the first that fires answers. Every matching
    // fault before it still counts the command as seen.
    for (ArmedFault& armed : s.faults) {
        if (armed.fault.opcode && *armed.fault.opcode != opcode) {
            continue;
        }
        if (armed.fault.dataType && (cdb.size() < 3 || cdb[2] != *armed.fault.dataType)) {
            continue;
        }
        ++armed.seen;
        if (armed.seen > armed.fault.skip &&
            (armed.fault.count == 0 || armed.fired < armed.fault.count)) {
            ++armed.fired;
            if (armed.fault.vanish) {
                present_.store(false, std::memory_order_release);
            }
            return checkCondition(armed.fault.sense);
        }
    }

    // INQUIRY and REQUEST SENSE answer from the first bytes of their reply.
    auto answer = [&](const std::vector<uint8_t>& bytes) {
        // Reply length is the smallest of the reply, the buffer and the allocation length in CDB
        // byte 4 (0 for a CDB of 5 bytes or fewer), and nothing is copied unless data flows in.
        size_t n = std::min({bytes.size(), data.size(), size_t{cdb.size() > 4 ? cdb[4] : 0u}});
        if (direction != DataDirection::In) {
            n = 0;
        }
        std::copy_n(bytes.begin(), n, data.begin());
        reply.transferred = n;
        return reply;
    };

    if (opcode == op::kRequestSense) {
        Sense sense;
        // A pending unit attention is reported before any stored sense, and that stored sense is
        // then lost.
        if (s.unitAttention) {
            sense = kSenseUnitAttention;
            s.unitAttention = false;
        } else if (s.pendingSense) {
            sense = *s.pendingSense;
        }
        s.pendingSense.reset();
        return answer(EncodeSense(sense));
    }
    // Sense data describe only the command that failed.
    s.pendingSense.reset();

    // INQUIRY is answered even while a unit attention is pending; the attention waits for the next
    // other command.
    if (opcode == op::kInquiry) {
        return answer(InquiryData());
    }
    if (s.unitAttention) {
        s.unitAttention = false;
        return checkCondition(kSenseUnitAttention);
    }
    if (opcode == op::kTestUnitReady) {
        return reply;
    }

    // Commands that pass every check above are run by the model's scanner; any sense it gives
    // turns the reply into CHECK CONDITION.
    Outcome outcome = scanner_.Execute(cdb, direction, data);
    reply.transferred = outcome.transferred;
    reply.status = outcome.status;
    if (outcome.sense) {
        checkCondition(*outcome.sense);
        reply.transferred = outcome.transferred;
    }
    return reply;
}

// The caller holds the mutex. Faults, journal and unit attention are not touched here.
void EmulatedScanner::ResetVolatileLocked() {
    scanner_.PowerOn();
    state_->pendingSense.reset();
    state_->busyCommands = 0;
    state_->busyTimed = false;
}

void EmulatedScanner::PowerOn() {
    std::lock_guard lock(mutex_);
    ResetVolatileLocked();
    // A power-on leaves a unit attention for the next command other than INQUIRY or REQUEST SENSE.
    state_->unitAttention = true;
}

void EmulatedScanner::SetPresent(bool present) {
    std::lock_guard lock(mutex_);
    const bool wasPresent = present_.exchange(present, std::memory_order_acq_rel);
    if (present && !wasPresent) {
        // Plugged in again it is a new device to the host: no unit attention is pending.
        ResetVolatileLocked();
        returns_.fetch_add(1, std::memory_order_acq_rel);
    }
}

void EmulatedScanner::SetBusyFor(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    // Zero milliseconds ends any timed busy period.
    state_->busyTimed = milliseconds > 0;
    state_->busyStart = os::GetTickCount();
    state_->busyMilliseconds = milliseconds;
}

void EmulatedScanner::SetBusyCommands(uint32_t commands) {
    std::lock_guard lock(mutex_);
    state_->busyCommands = commands;
}

void EmulatedScanner::AddFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    state_->faults.push_back(ArmedFault{fault});
}

void EmulatedScanner::FailNthCommand(uint32_t n, const Sense& sense) {
    // Example: n = 3 gives skip 2 and count 1, so only the third command fails. n = 0 is treated
    // as 1.
    AddFault(Fault{std::nullopt, n > 0 ? n - 1 : 0, 1, sense});
}

void EmulatedScanner::FailOpcode(uint8_t opcode, uint32_t n, const Sense& sense, uint32_t count) {
    AddFault(Fault{opcode, n > 0 ? n - 1 : 0, count, sense});
}

void EmulatedScanner::VanishAt(uint32_t n, std::optional<uint8_t> opcode,
                               std::optional<uint8_t> dataType) {
    // After firing, `present_` becomes false, and later commands get not-ready until
    // `SetPresent(true)`.
    Fault fault{opcode, n > 0 ? n - 1 : 0, 1, kSenseNotReady};
    fault.dataType = dataType;
    fault.vanish = true;
    AddFault(fault);
}

void EmulatedScanner::ClearFaults() {
    std::lock_guard lock(mutex_);
    state_->faults.clear();
    // Also ends both busy states, but leaves unit attention and pending sense in place.
    state_->busyCommands = 0;
    state_->busyTimed = false;
}

void EmulatedScanner::SetButtonListener(ButtonListener listener) {
    std::lock_guard lock(mutex_);
    buttonListener_ = std::move(listener);
}

void EmulatedScanner::PressButton(uint32_t button) {
    ButtonListener listener;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock so it can be called without holding it.
        listener = buttonListener_;
    }
    // Called outside the lock: the listener may send commands to this scanner.
    if (listener) {
        listener(button);
    }
}

std::vector<JournalEntry> EmulatedScanner::Journal() const {
    std::lock_guard lock(mutex_);
    return state_->journal.Entries();
}

void EmulatedScanner::ClearJournal() {
    std::lock_guard lock(mutex_);
    state_->journal.Clear();
    // Resets the opcode counts too, so `CountOpcode` counts from the last clear.
    state_->opcodeCounts.fill(0);
}

size_t EmulatedScanner::CountOpcode(uint8_t opcode) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(state_->opcodeCounts[opcode]);
}

uint64_t EmulatedScanner::JournalDropped() const {
    std::lock_guard lock(mutex_);
    return state_->journal.Dropped();
}

void EmulatedScanner::SetJournalLimit(size_t limit) {
    std::lock_guard lock(mutex_);
    state_->journal.SetLimit(limit);
}

}  // namespace emu
