#include "emulator/emulated_scanner.h"

#include <algorithm>
#include <cstring>

#include "emulator/bytes.h"
#include "emulator/command_set.h"
#include "platform/os/clock.h"

namespace emu {
namespace {

constexpr uint8_t kOpTestUnitReady = 0x00;
constexpr uint8_t kOpRequestSense = 0x03;
constexpr uint8_t kOpInquiry = 0x12;
constexpr size_t kInquiryLength = 96;
constexpr size_t kSenseLength = 18;

struct ArmedFault {
    Fault fault;
    uint32_t seen = 0;   // matching commands so far
    uint32_t fired = 0;  // of which failed
};

void PutText(std::vector<uint8_t>& bytes, size_t at, size_t width, const std::string& text) {
    std::fill(bytes.begin() + at, bytes.begin() + at + width, ' ');
    std::memcpy(bytes.data() + at, text.data(), std::min(width, text.size()));
}

}  // namespace

std::vector<uint8_t> EncodeSense(const Sense& sense) {
    std::vector<uint8_t> bytes(kSenseLength, 0);
    bytes[0] = sense.information != 0 ? 0xF0 : 0x70;  // current error, valid when info set
    bytes[2] =
        static_cast<uint8_t>((sense.eom ? 0x40 : 0) | (sense.ili ? 0x20 : 0) | (sense.key & 0x0F));
    PutBe32(bytes, 3, sense.information);
    bytes[7] = kSenseLength - 8;
    bytes[12] = sense.asc;
    bytes[13] = sense.ascq;
    return bytes;
}

struct EmulatedScanner::State {
    explicit State(const ModelProfile& profile) : commands(profile) {}
    CommandSet commands;
    bool present = true;
    bool unitAttention = false;
    std::optional<Sense> pendingSense;  // what REQUEST SENSE returns next
    bool busyTimed = false;
    uint32_t busyStart = 0;
    uint32_t busyMilliseconds = 0;
    uint32_t busyCommands = 0;
    std::vector<ArmedFault> faults;
    std::vector<JournalEntry> journal;
};

EmulatedScanner::EmulatedScanner(const ModelProfile& profile)
    : profile_(profile), state_(std::make_unique<State>(profile)) {}

EmulatedScanner::~EmulatedScanner() = default;

std::vector<uint8_t> EmulatedScanner::InquiryData() const {
    std::vector<uint8_t> bytes(kInquiryLength, 0);
    bytes[0] = 0x06;  // scanner
    bytes[2] = 0x02;  // SCSI-2
    bytes[3] = 0x02;  // response data format
    bytes[4] = kInquiryLength - 5;
    PutText(bytes, 8, 8, profile_.vendor);
    PutText(bytes, 16, 16, profile_.product);
    PutText(bytes, 32, 4, profile_.revision);
    return bytes;
}

bool EmulatedScanner::Present() const {
    std::lock_guard lock(mutex_);
    return state_->present;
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
        if (!s.present || cdb.empty()) {
            // Nobody answers: the stand-ins never get here for a vanished device.
            reply.status = kStatusCheckCondition;
            reply.sense = EncodeSense(kSenseNotReady);
        } else {
            reply = Dispatch(cdb, direction, data);
        }
        entry.status = reply.status;
        entry.transferred = reply.transferred;
        if (reply.status == kStatusCheckCondition && reply.sense.size() >= 14) {
            Sense sense{static_cast<uint8_t>(reply.sense[2] & 0x0F), reply.sense[12],
                        reply.sense[13]};
            sense.ili = (reply.sense[2] & 0x20) != 0;
            sense.eom = (reply.sense[2] & 0x40) != 0;
            sense.information = GetBe32(reply.sense, 3);
            entry.sense = sense;
        }
        s.journal.push_back(std::move(entry));
    }
    return reply;
}

ScsiReply EmulatedScanner::Dispatch(std::span<const uint8_t> cdb, DataDirection direction,
                                    std::span<uint8_t> data) {
    State& s = *state_;
    ScsiReply reply;
    const uint8_t opcode = cdb[0];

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

    auto checkCondition = [&](const Sense& sense) {
        reply.status = kStatusCheckCondition;
        reply.sense = EncodeSense(sense);
        s.pendingSense = sense;
        return reply;
    };

    for (ArmedFault& armed : s.faults) {
        if (armed.fault.opcode && *armed.fault.opcode != opcode) {
            continue;
        }
        ++armed.seen;
        if (armed.seen > armed.fault.skip &&
            (armed.fault.count == 0 || armed.fired < armed.fault.count)) {
            ++armed.fired;
            return checkCondition(armed.fault.sense);
        }
    }

    if (opcode == kOpRequestSense) {
        Sense sense;
        if (s.unitAttention) {
            sense = kSenseUnitAttention;
            s.unitAttention = false;
        } else if (s.pendingSense) {
            sense = *s.pendingSense;
        }
        s.pendingSense.reset();
        const std::vector<uint8_t> bytes = EncodeSense(sense);
        size_t n = std::min({bytes.size(), data.size(), size_t{cdb.size() > 4 ? cdb[4] : 0u}});
        if (direction != DataDirection::In) {
            n = 0;
        }
        std::copy_n(bytes.begin(), n, data.begin());
        reply.transferred = n;
        return reply;
    }
    // Sense data describe only the command that failed.
    s.pendingSense.reset();

    if (opcode == kOpInquiry) {
        const std::vector<uint8_t> bytes = InquiryData();
        size_t n = std::min({bytes.size(), data.size(), size_t{cdb.size() > 4 ? cdb[4] : 0u}});
        if (direction != DataDirection::In) {
            n = 0;
        }
        std::copy_n(bytes.begin(), n, data.begin());
        reply.transferred = n;
        return reply;
    }
    if (s.unitAttention) {
        s.unitAttention = false;
        return checkCondition(kSenseUnitAttention);
    }
    if (opcode == kOpTestUnitReady) {
        return reply;
    }

    Outcome outcome = s.commands.Execute(cdb, direction, data);
    reply.transferred = outcome.transferred;
    reply.status = outcome.status;
    if (outcome.sense) {
        checkCondition(*outcome.sense);
        reply.transferred = outcome.transferred;
    }
    return reply;
}

void EmulatedScanner::PowerOn() {
    std::lock_guard lock(mutex_);
    state_->commands.PowerOn();
    state_->pendingSense.reset();
    state_->unitAttention = true;
    state_->busyCommands = 0;
    state_->busyTimed = false;
}

void EmulatedScanner::SetPresent(bool present) {
    std::lock_guard lock(mutex_);
    state_->present = present;
}

void EmulatedScanner::SetBusyFor(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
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
    AddFault(Fault{std::nullopt, n > 0 ? n - 1 : 0, 1, sense});
}

void EmulatedScanner::FailOpcode(uint8_t opcode, uint32_t n, const Sense& sense, uint32_t count) {
    AddFault(Fault{opcode, n > 0 ? n - 1 : 0, count, sense});
}

void EmulatedScanner::ClearFaults() {
    std::lock_guard lock(mutex_);
    state_->faults.clear();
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
        listener = buttonListener_;
    }
    // Called outside the lock: the listener may send commands to this scanner.
    if (listener) {
        listener(button);
    }
}

std::vector<JournalEntry> EmulatedScanner::Journal() const {
    std::lock_guard lock(mutex_);
    return state_->journal;
}

void EmulatedScanner::ClearJournal() {
    std::lock_guard lock(mutex_);
    state_->journal.clear();
}

size_t EmulatedScanner::CountOpcode(uint8_t opcode) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(state_->journal.begin(), state_->journal.end(),
                      [&](const JournalEntry& e) { return e.cdb[0] == opcode; }));
}

std::vector<uint8_t> EmulatedScanner::Block(uint8_t dataType, uint8_t qualifier) const {
    std::lock_guard lock(mutex_);
    return state_->commands.Block(dataType, qualifier);
}

void EmulatedScanner::SetBlock(uint8_t dataType, uint8_t qualifier, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    state_->commands.SetBlock(dataType, qualifier, std::move(bytes));
}

std::vector<uint8_t> EmulatedScanner::Flash() const {
    std::lock_guard lock(mutex_);
    return state_->commands.Flash();
}

std::vector<uint8_t> EmulatedScanner::MemoryAt(uint32_t address, size_t length) const {
    std::lock_guard lock(mutex_);
    return state_->commands.MemoryAt(address, length);
}

std::vector<uint8_t> EmulatedScanner::UnitBlock(uint8_t dataType) const {
    std::lock_guard lock(mutex_);
    return state_->commands.UnitBlock(dataType);
}

void EmulatedScanner::SetUnitBlock(uint8_t dataType, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    state_->commands.SetUnitBlock(dataType, std::move(bytes));
}

std::vector<uint8_t> EmulatedScanner::UnitConfiguration() const {
    std::lock_guard lock(mutex_);
    return state_->commands.UnitConfiguration();
}

void EmulatedScanner::SetUnitConfiguration(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    state_->commands.SetUnitConfiguration(std::move(bytes));
}

std::vector<uint8_t> EmulatedScanner::TextCommands() const {
    std::lock_guard lock(mutex_);
    return state_->commands.TextCommands();
}

bool EmulatedScanner::ShadingCorrection() const {
    std::lock_guard lock(mutex_);
    return state_->commands.ShadingCorrection();
}

uint32_t EmulatedScanner::PaperSheets() const {
    std::lock_guard lock(mutex_);
    return state_->commands.PaperSheets();
}

std::vector<uint8_t> EmulatedScanner::Download(uint8_t bufferId) const {
    std::lock_guard lock(mutex_);
    return state_->commands.Download(bufferId);
}

void EmulatedScanner::SetPaperSheets(uint32_t sheets) {
    std::lock_guard lock(mutex_);
    state_->commands.SetPaperSheets(sheets);
}

bool EmulatedScanner::Sleeping() const {
    std::lock_guard lock(mutex_);
    return state_->commands.Sleeping();
}

uint8_t EmulatedScanner::RunningTestMode() const {
    std::lock_guard lock(mutex_);
    return state_->commands.RunningTestMode();
}

}  // namespace emu
