// The SCSI manager stand-in: the execute-SCSI request block, the abort request, the
// manager's status codes and the provider that executes requests. "The manager could not
// be loaded" is a real state: no provider installed.
//
// Providers: the Linux provider (sg driver, platform/aspi/sg_provider.h) and the emulated
// one (emulated scanners as host adapters, platform/aspi/emulated_provider.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace aspi {

// Command codes of a request.
inline constexpr uint8_t kCommandHostAdapterInquiry = 0;
inline constexpr uint8_t kCommandExecuteScsi = 2;
inline constexpr uint8_t kCommandAbort = 3;

// Request status (the block's status byte and the high byte of the support information).
inline constexpr uint8_t kStatusPending = 0x00;
inline constexpr uint8_t kStatusCompleted = 0x01;
inline constexpr uint8_t kStatusAborted = 0x02;
inline constexpr uint8_t kStatusAbortFailed = 0x03;
inline constexpr uint8_t kStatusError = 0x04;
inline constexpr uint8_t kStatusInvalidCommand = 0x80;
inline constexpr uint8_t kStatusInvalidHostAdapter = 0x81;
inline constexpr uint8_t kStatusNoDevice = 0x82;
inline constexpr uint8_t kStatusInvalidRequest = 0xE0;
inline constexpr uint8_t kStatusNoManager = 0xE3;
inline constexpr uint8_t kStatusBusy = 0xE5;

// Host adapter status after a failed request.
inline constexpr uint8_t kHostStatusOk = 0x00;
inline constexpr uint8_t kHostStatusTimeout = 0x09;
inline constexpr uint8_t kHostStatusSelectionTimeout = 0x11;
inline constexpr uint8_t kHostStatusError = 0x12;

// Request flags.
inline constexpr uint8_t kFlagDataIn = 0x08;
inline constexpr uint8_t kFlagDataOut = 0x10;
inline constexpr uint8_t kFlagDirectionMask = 0x18;
inline constexpr uint8_t kFlagEventNotify = 0x40;

inline constexpr uint8_t kTargetStatusGood = 0x00;
inline constexpr uint8_t kTargetStatusCheckCondition = 0x02;
inline constexpr uint8_t kTargetStatusBusy = 0x08;

inline constexpr size_t kCdbSize = 16;
inline constexpr size_t kSenseAreaSize = 32;

class CompletionEvent;

// One execute-SCSI request. Plain data: the request layer clears it with `= {}` and fills
// it. `status` is published last by whoever completes the request (PublishStatus);
// everything else is final once RequestStatus() is no longer pending.
struct SRB_ExecSCSICmd {
    uint8_t command = kCommandExecuteScsi;
    uint8_t status = kStatusPending;  // read with RequestStatus() while a request runs
    uint8_t haId = 0;
    uint8_t flags = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
    uint32_t bufferLength = 0;
    uint8_t* buffer = nullptr;
    uint8_t senseLength = 0;
    uint8_t cdbLength = 0;
    uint8_t haStatus = 0;
    uint8_t targetStatus = 0;
    // Signalled on completion when flags has kFlagEventNotify.
    CompletionEvent* postEvent = nullptr;
    uint8_t cdb[kCdbSize] = {};
    uint8_t senseArea[kSenseAreaSize] = {};
    // Bytes of the data phase that did not move (bufferLength minus those transferred).
    uint32_t residue = 0;
};

// Asks the manager to abort an outstanding request of the same host adapter.
struct SRB_Abort {
    uint8_t command = kCommandAbort;
    uint8_t status = kStatusPending;
    uint8_t haId = 0;
    SRB_ExecSCSICmd* request = nullptr;
};

// The request status as the waiting side reads it (acquire).
inline uint8_t RequestStatus(const SRB_ExecSCSICmd& srb) {
    return std::atomic_ref<const uint8_t>(srb.status).load(std::memory_order_acquire);
}
// Publishes the status last: the completing side must not touch the block afterwards.
inline void PublishStatus(SRB_ExecSCSICmd& srb, uint8_t status) {
    std::atomic_ref<uint8_t>(srb.status).store(status, std::memory_order_release);
}
// Sets the status to pending before a request is handed on.
inline void MarkPending(SRB_ExecSCSICmd& srb) {
    PublishStatus(srb, kStatusPending);
}

// A manual-reset event; as the event of one request: a caller that sees the status complete
// may destroy the event at once. The completing side counts itself in before it publishes
// the status and out after its last touch of the event, and the destructor waits for that
// count to fall, so no signal ever reaches a destroyed event. Cheap to make and to drop:
// no system object exists until somebody blocks on it.
class CompletionEvent {
public:
    CompletionEvent() = default;
    ~CompletionEvent();
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    // Waits without time-out until signalled.
    void Wait();
    // Waits at most `milliseconds` of the program clock; true when signalled.
    bool WaitFor(uint32_t milliseconds);
    bool IsSet() const { return set_.load(std::memory_order_acquire) != 0; }
    void Set();
    void Reset() { set_.store(0, std::memory_order_release); }

    // Publishes `status` into `srb` and signals, as one step for the waiting side.
    void Complete(SRB_ExecSCSICmd& srb, uint8_t status);

private:
    void Signal(SRB_ExecSCSICmd* srb, uint8_t status);

    std::atomic<uint32_t> set_{0};
    std::atomic<uint32_t> completing_{0};
};

// Completes a request: reads the event from the block first, then publishes the status
// (with the event's signal when the block asks for it). The block is not touched after.
void CompleteRequest(SRB_ExecSCSICmd& srb, uint8_t status);
// Completes a request before SendASPI32Command returns, on the caller's thread: the caller
// sees the status complete and never waits, so no event is woken.
inline void CompleteAtOnce(SRB_ExecSCSICmd& srb, uint8_t status) {
    PublishStatus(srb, status);
}

// One target of a manager, resolved once (when the device is selected) so that its
// requests skip the manager's lookup of adapter and target. Thread-safe.
class Target {
public:
    virtual ~Target() = default;
    // As SendASPI32Command for a request to this target.
    virtual uint32_t Execute(SRB_ExecSCSICmd& srb) = 0;
};

// One SCSI manager. Both calls are thread-safe. A provider may complete a request before
// SendASPI32Command returns, or later from a thread of its own.
class Provider {
public:
    virtual ~Provider() = default;
    // Bits 8-15: status (kStatusCompleted when usable); bits 0-7: host adapter count.
    virtual uint32_t GetASPI32SupportInfo() = 0;
    // Executes the request; returns its status (kStatusPending while it runs).
    virtual uint32_t SendASPI32Command(SRB_ExecSCSICmd& srb) = 0;
    // Aborts a request that is still pending; returns the abort request's status.
    virtual uint32_t SendASPI32Command(SRB_Abort& srb) = 0;
    // The target for requests to one adapter and target id; nullptr when the provider has
    // no quicker way than SendASPI32Command. It stays valid while the provider lives.
    virtual std::shared_ptr<Target> ResolveTarget(uint8_t /*haId*/, uint8_t /*target*/) {
        return nullptr;
    }
};

// "Loads the manager": the provider in use, or none when the manager is missing. Until a
// provider is installed the Linux sg provider serves.
std::shared_ptr<Provider> LoadManager();
// Installs the provider (nullptr: the manager is missing). Tests and the emulation set-up.
void InstallProvider(std::shared_ptr<Provider> provider);
// Back to the default (the Linux sg provider).
void ResetProvider();

// Installs a provider for the lifetime of the scope (tests).
class ScopedProvider {
public:
    explicit ScopedProvider(std::shared_ptr<Provider> provider) {
        InstallProvider(std::move(provider));
    }
    ~ScopedProvider() { ResetProvider(); }
    ScopedProvider(const ScopedProvider&) = delete;
    ScopedProvider& operator=(const ScopedProvider&) = delete;
};

}  // namespace aspi
