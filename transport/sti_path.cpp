// The still-image worker thread, the Escape routines of both host kinds, the device lock
// and the button-event forwarding thread.
#include "transport/sti_path.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sti/escape.h"
#include "platform/sti/sti.h"
#include "transport/button_events.h"

namespace transport_detail {

namespace {

using sti::kEscapeCommandIn;
using sti::kEscapeCommandOut;
using sti::kEscapeDeviceMode;
using sti::kEscapeStructured;
using sti::kEscapeTransferKind;
using sti::kEscapeUsbSpeed1;
using sti::kEscapeUsbSpeed2;
using sti::kFlatReplyHeader;
using sti::kFlatRequestHeader;
using sti::kStructuredCdb;
using sti::Le32;
using sti::PutLe16;
using sti::PutLe32;

inline constexpr uint8_t kUsbHighSpeed = 2;
inline constexpr int kLockedByOther = 3;

// Direction of the driver requests: 1 data in, 2 data out, 0 none.
uint32_t DirectionOf(const aspi::SRB_ExecSCSICmd& srb) {
    if (srb.bufferLength == 0) {
        return 0;
    }
    return (srb.flags & aspi::kFlagDataIn) ? 1 : (srb.flags & aspi::kFlagDataOut) ? 2 : 0;
}

int LockErrorToResult(sti::HResult error) {
    return error == sti::kErrorOffline ? kTransportNoDevice : kLockedByOther;
}

struct StiState {
    std::shared_ptr<sti::StillImage> object;
    std::shared_ptr<sti::StiDevice> device;
    uint8_t transferKind = 2;
    uint8_t deviceMode = 1;
    bool lockHeld = false;
    uint32_t lockTimeout = 30000;
    bool initialised = false;
    bool wow64 = false;
    std::recursive_mutex section;  // the lock state and each request, against forwarding
};

StiState g_sti;

// ---- routine sets ----

// One SCSI command to the driver in the form the host kind and transfer kind call for.
// Returns true when the Escape succeeded; `status` receives the request status and `moved`
// the data bytes the driver reports as moved (also after a failed Escape: a short reply
// ends in a CHECK CONDITION with its bytes delivered).
bool SendCommand(const uint8_t* cdb, uint8_t cdbLength, uint32_t direction, uint8_t* data,
                 uint32_t length, uint8_t* status, uint32_t* moved) {
    sti::StiDevice& device = *g_sti.device;
    *moved = 0;
    if (g_sti.wow64) {
        std::vector<uint8_t> request(kFlatRequestHeader + (direction == 2 ? length : 4), 0);
        PutLe32(request.data(), direction);
        std::memcpy(request.data() + 4, cdb, std::min<size_t>(cdbLength, kStructuredCdb));
        PutLe16(request.data() + 14, cdbLength);
        PutLe32(request.data() + 20, length);
        if (direction == 2) {
            std::memcpy(request.data() + kFlatRequestHeader, data, length);
        }
        std::vector<uint8_t> reply(kFlatReplyHeader + (direction == 1 ? length : 4), 0);
        uint32_t actual = 0;
        const sti::HResult r =
            device.Escape(kEscapeStructured, request.data(), static_cast<uint32_t>(request.size()),
                          reply.data(), static_cast<uint32_t>(reply.size()), &actual);
        if (direction == 1) {
            // Only the bytes the reply holds: the caller's buffer past them stays as it was.
            *moved = actual > kFlatReplyHeader
                         ? std::min<uint32_t>(actual - kFlatReplyHeader, length)
                         : 0;
            std::memcpy(data, reply.data() + kFlatReplyHeader, *moved);
        } else if (direction == 2 && !sti::Failed(r)) {
            // The flat reply has no count for data sent: an accepted request took it all.
            *moved = length;
        }
        if (sti::Failed(r)) {
            return false;
        }
        *status = reply[0];
        return true;
    }
    uint32_t actual = 0;
    if (g_sti.transferKind == 2) {
        uint8_t request[32] = {};
        uint32_t driverStatus = 0;
        sti::ScopedHandle dataHandle(data, length);
        sti::ScopedHandle statusHandle(&driverStatus, sizeof(driverStatus));
        PutLe32(request, direction);
        std::memcpy(request + 4, cdb, std::min<size_t>(cdbLength, kStructuredCdb));
        PutLe16(request + 14, cdbLength);
        PutLe32(request + 16, length);
        PutLe32(request + 20, dataHandle.get());
        PutLe32(request + 24, statusHandle.get());
        const sti::HResult r = device.Escape(kEscapeStructured, request, 0, nullptr, 0, &actual);
        *moved = direction == 0 ? 0 : std::min(actual, length);
        if (sti::Failed(r)) {
            return false;
        }
        *status = static_cast<uint8_t>(driverStatus & 0xFF);
        return true;
    }
    const uint32_t code = direction == 2 ? kEscapeCommandOut : kEscapeCommandIn;
    const sti::HResult r = device.Escape(code, const_cast<uint8_t*>(cdb), cdbLength, data,
                                         direction == 0 ? 0 : length, &actual);
    *moved = direction == 0 ? 0 : std::min(actual, length);
    if (sti::Failed(r)) {
        return false;
    }
    *status = aspi::kStatusCompleted;
    return true;
}

// REQUEST SENSE into the block's sense area. Sense counts as arrived when the data say
// something: a key, a flag or an additional code (an all-zero answer says nothing).
bool RequestSense(aspi::SRB_ExecSCSICmd& srb) {
    const uint8_t length = std::min<uint8_t>(srb.senseLength, sizeof(srb.senseArea));
    if (length == 0) {
        return false;
    }
    const uint8_t cdb[6] = {0x03, 0, 0, 0, length, 0};
    uint8_t status = 0;
    uint32_t moved = 0;
    if (!SendCommand(cdb, 6, 1, srb.senseArea, length, &status, &moved) ||
        (status & 0x3F) != aspi::kStatusCompleted) {
        return false;
    }
    const bool informative = srb.senseArea[2] != 0 || (length > 12 && srb.senseArea[12] != 0) ||
                             (length > 13 && srb.senseArea[13] != 0);
    return informative;
}

void Execute(aspi::SRB_ExecSCSICmd& srb) {
    // Nothing has moved until the driver says so.
    srb.residue = srb.bufferLength;
    if (!g_sti.object || !g_sti.initialised || !g_sti.device) {
        aspi::CompleteRequest(srb, aspi::kStatusError);
        return;
    }
    uint8_t status = aspi::kStatusError;
    {
        std::lock_guard section(g_sti.section);
        if (!g_sti.lockHeld) {
            const sti::HResult r = g_sti.device->LockDevice(g_sti.lockTimeout);
            if (sti::Failed(r)) {
                // Read what completion needs before the status goes out.
                aspi::CompleteRequest(
                    srb, r == sti::kErrorOffline ? aspi::kStatusError : aspi::kStatusBusy);
                return;
            }
        }
        srb.targetStatus = aspi::kTargetStatusGood;
        const uint8_t cdbLength = std::min<uint8_t>(srb.cdbLength, aspi::kCdbSize);
        const uint32_t direction = DirectionOf(srb);
        uint32_t moved = 0;
        const bool sent = SendCommand(srb.cdb, cdbLength, direction, srb.buffer, srb.bufferLength,
                                      &status, &moved);
        srb.residue = direction == 0 ? 0 : srb.bufferLength - moved;
        if (!sent) {
            std::memset(srb.senseArea, 0, sizeof(srb.senseArea));
            if (RequestSense(srb)) {
                srb.targetStatus = aspi::kTargetStatusCheckCondition;
            }
            status = aspi::kStatusError;
        }
        if (!g_sti.lockHeld) {
            g_sti.device->UnLockDevice();
        }
    }
    aspi::CompleteRequest(srb, status);
}

// ---- device queries ----

template <typename Query>
int LockedQuery(Query query) {
    if (!g_sti.object || !g_sti.device) {
        return kTransportNoDevice;
    }
    std::lock_guard section(g_sti.section);
    if (!g_sti.lockHeld) {
        const sti::HResult r = g_sti.device->LockDevice(g_sti.lockTimeout);
        if (sti::Failed(r)) {
            return LockErrorToResult(r);
        }
    }
    const int result = query(*g_sti.device);
    if (!g_sti.lockHeld) {
        g_sti.device->UnLockDevice();
    }
    return result;
}

int QueryTransferKind() {
    return LockedQuery([](sti::StiDevice& device) {
        uint8_t kind = 2;
        uint32_t actual = 0;
        if (sti::Failed(device.Escape(kEscapeTransferKind, nullptr, 0, &kind, 1, &actual))) {
            return kTransportNoDevice;
        }
        g_sti.transferKind = (kind & 1) ? 1 : 2;
        return 0;
    });
}

int QueryDeviceMode() {
    return LockedQuery([](sti::StiDevice& device) {
        uint32_t actual = 0;
        if (g_sti.wow64) {
            uint8_t mode = 1;
            if (sti::Failed(device.Escape(kEscapeDeviceMode, nullptr, 0, &mode, 1, &actual))) {
                mode = 1;
            }
            g_sti.deviceMode = mode;
        } else {
            uint8_t mode[4] = {1, 0, 0, 0};
            if (sti::Failed(device.Escape(kEscapeDeviceMode, mode, 0, nullptr, 0, &actual))) {
                return kTransportNoDevice;
            }
            g_sti.deviceMode = static_cast<uint8_t>(Le32(mode));
        }
        return 0;
    });
}

// The speed byte, or -1 when it cannot be read.
int QueryUsbSpeed() {
    int speed = -1;
    const int result = LockedQuery([&speed](sti::StiDevice& device) {
        uint32_t actual = 0;
        uint8_t kind = 2;
        if (sti::Failed(device.Escape(kEscapeTransferKind, nullptr, 0, &kind, 1, &actual))) {
            return kTransportNoDevice;
        }
        if (kind & 1) {
            uint8_t byte = 0;
            if (sti::Failed(device.Escape(kEscapeUsbSpeed1, nullptr, 0, &byte, 1, &actual))) {
                return kTransportNoDevice;
            }
            speed = byte;
        } else {
            uint8_t word[4] = {};
            const sti::HResult r =
                g_sti.wow64 ? device.Escape(kEscapeUsbSpeed2, nullptr, 0, word, 4, &actual)
                            : device.Escape(kEscapeUsbSpeed2, word, 0, nullptr, 0, &actual);
            if (sti::Failed(r)) {
                return kTransportNoDevice;
            }
            speed = word[3];
        }
        return 0;
    });
    return result == 0 ? speed : -1;
}

// ---- worker thread ----

// The worker request's state word.
enum WorkerState : uint32_t {
    kWorkerIdle = 0,
    kWorkerPosted = 1,
    kWorkerExecuting = 2,
    kWorkerEnded = 4,
};

// The worker request: the state word hands the command over in either direction.
struct WorkerRequest {
    std::atomic<uint32_t> state{kWorkerEnded};
    std::function<void()> command;  // written by the posting side while the worker idles
    bool shutDown = false;          // the command ends the worker
    std::thread thread;
    std::mutex postMutex;  // one poster at a time
};

WorkerRequest g_worker;

// The other side usually answers within microseconds, sooner than a sleep and a wake-up
// take: look a while before blocking.
constexpr int kSpinsBeforeBlocking = 4096;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until the state word satisfies `done`; returns that state.
template <typename Done>
uint32_t AwaitWorkerState(Done done) {
    for (int i = 0; i < kSpinsBeforeBlocking; ++i) {
        const uint32_t state = g_worker.state.load(std::memory_order_acquire);
        if (done(state)) {
            return state;
        }
        CpuRelax();
    }
    for (;;) {
        const uint32_t state = g_worker.state.load(std::memory_order_acquire);
        if (done(state)) {
            return state;
        }
        g_worker.state.wait(state, std::memory_order_acquire);
    }
}

void SetWorkerState(uint32_t state) {
    g_worker.state.store(state, std::memory_order_release);
    g_worker.state.notify_all();
}

void RunWorker() {
    for (;;) {
        AwaitWorkerState([](uint32_t state) { return state == kWorkerPosted; });
        SetWorkerState(kWorkerExecuting);
        g_worker.command();
        g_worker.command = nullptr;
        if (g_worker.shutDown) {
            break;
        }
        SetWorkerState(kWorkerIdle);
    }
    SetWorkerState(kWorkerEnded);
}

bool IdleOrEnded(uint32_t state) {
    return state == kWorkerIdle || state == kWorkerEnded;
}

// Creates the worker thread; 0 when it cannot be created.
int StartStiWorker() {
    g_worker.shutDown = false;
    g_worker.state.store(kWorkerIdle, std::memory_order_release);
    try {
        g_worker.thread = std::thread(RunWorker);
    } catch (const std::system_error&) {
        g_worker.state.store(kWorkerEnded, std::memory_order_release);
        return 0;
    }
    return 1;
}

// Hands the command to the worker, starting it when there is none, and waits for it to
// finish unless `async` (a request completes through its block instead). 1, or 0 when the
// worker cannot be started.
int PostWorkerCommand(std::function<void()> command, bool async, bool shutDown = false) {
    std::lock_guard post(g_worker.postMutex);
    if (!g_worker.thread.joinable() && !StartStiWorker()) {
        return 0;
    }
    if (AwaitWorkerState(IdleOrEnded) == kWorkerEnded) {
        return 0;
    }
    g_worker.command = std::move(command);
    g_worker.shutDown = shutDown;
    SetWorkerState(kWorkerPosted);
    if (!async) {
        AwaitWorkerState(IdleOrEnded);
    }
    return 1;
}

// Posts the shut-down command and lets the worker thread end.
void StopStiWorker(std::function<void()> shutDown) {
    if (!g_worker.thread.joinable()) {
        return;
    }
    PostWorkerCommand(std::move(shutDown), false, true);
    g_worker.thread.join();
}

void ShutDownSti();

// A program that ends without closing the transport shuts the path down as TermTransport
// does: the forwarding thread that the worker started is stopped and joined with it.
struct WorkerReaper {
    ~WorkerReaper() { StopStiWorker(ShutDownSti); }
} g_workerReaper;

// Runs `f` on the worker and returns its result, or `failure` when the worker cannot be
// started.
template <typename F>
auto OnWorker(decltype(std::declval<F>()()) failure, F f) {
    decltype(f()) result = failure;
    if (!PostWorkerCommand([&] { result = f(); }, false)) {
        return failure;
    }
    return result;
}

void ReleaseDevice() {
    StopButtonForwarding();
    std::lock_guard section(g_sti.section);
    if (g_sti.lockHeld && g_sti.device) {
        g_sti.device->UnLockDevice();
    }
    g_sti.lockHeld = false;
    g_sti.device.reset();
}

void ShutDownSti() {
    ReleaseDevice();
    g_sti.object.reset();
    g_sti.initialised = false;
}

}  // namespace

std::u16string InternalNameOf(const DeviceRecord& record) {
    return std::u16string(
        record.internalName,
        std::find(record.internalName, record.internalName + kInternalNameChars, u'\0'));
}

int StiStartup(bool wow64) {
    return OnWorker(0, [wow64] {
        if (g_sti.object) {
            ReleaseDevice();
            g_sti.object.reset();
        }
        g_sti.initialised = false;
        std::shared_ptr<sti::Service> service = sti::LoadService();
        std::shared_ptr<sti::StillImage> object;
        if (!service || sti::Failed(service->StiCreateInstance(sti::kServiceVersion, object)) ||
            !object) {
            return 0;
        }
        g_sti.object = std::move(object);
        g_sti.wow64 = wow64;
        g_sti.initialised = true;
        return 1;
    });
}

void StiShutdown() {
    StopStiWorker(ShutDownSti);
}

int EnumerateStiScanners(const StiNamePattern* names, int nameCount,
                         const InquiryPattern* inquiries, int inquiryCount, DeviceRecord* records,
                         int* count) {
    *count = 0;
    return OnWorker(kTransportNoDevice, [&] {
        if (!g_sti.object) {
            return 0;
        }
        std::vector<sti::DeviceInformation> devices;
        if (sti::Failed(g_sti.object->GetDeviceList(devices))) {
            return 0;
        }
        for (const sti::DeviceInformation& info : devices) {
            std::string vendor = sti::ToAnsi(info.vendorDescription).substr(0, 32);
            std::string product = sti::ToAnsi(info.deviceDescription).substr(0, 64);
            // A name that does not fit the record with its terminator cannot be opened again.
            if (info.internalName.size() >= kInternalNameChars) {
                continue;
            }
            for (int p = 0; p < nameCount && *count < static_cast<int>(kMaxDevicesPerPath); ++p) {
                if (!StiNamePatternMatches(names[p], vendor.c_str(), product.c_str())) {
                    continue;
                }
                std::shared_ptr<sti::StiDevice> probe;
                if (sti::Failed(g_sti.object->CreateDevice(info.internalName,
                                                           sti::kDeviceCreateStatus, probe))) {
                    continue;
                }
                // Probe with the device as the current one of the routines.
                std::shared_ptr<sti::StiDevice> saved = std::exchange(g_sti.device, probe);
                const bool savedLock = std::exchange(g_sti.lockHeld, false);
                const uint8_t savedKind = g_sti.transferKind;
                QueryTransferKind();
                uint8_t inquiry[kInquiryDataSize] = {};
                aspi::SRB_ExecSCSICmd tur{};
                tur.cdbLength = 6;
                tur.senseLength = 14;
                Execute(tur);
                aspi::SRB_ExecSCSICmd inq{};
                inq.cdbLength = 6;
                inq.cdb[0] = 0x12;
                inq.cdb[4] = static_cast<uint8_t>(kInquiryDataSize);
                inq.flags = aspi::kFlagDataIn;
                inq.bufferLength = kInquiryDataSize;
                inq.buffer = inquiry;
                inq.senseLength = 14;
                const bool busy = aspi::RequestStatus(tur) == aspi::kStatusBusy;
                if (!busy) {
                    Execute(inq);
                }
                bool listed = false;
                if (!busy && aspi::RequestStatus(inq) == aspi::kStatusCompleted) {
                    for (int i = 0; i < inquiryCount && !listed; ++i) {
                        if (!InquiryPatternMatches(inquiries[i], inquiry)) {
                            continue;
                        }
                        DeviceRecord record{};
                        std::memcpy(record.inquiry, inquiry, sizeof(inquiry));
                        record.kind = info.hardwareConfiguration == sti::kHwConfigScsi
                                          ? kDeviceKindStiScsi
                                          : kDeviceKindStiUsb;
                        std::copy(info.internalName.begin(), info.internalName.end(),
                                  record.internalName);
                        listed = true;
                        if (record.kind == kDeviceKindStiUsb) {
                            const int speed = QueryUsbSpeed();
                            if (speed < 0) {
                                break;
                            }
                            record.usbSpeed = speed == kUsbHighSpeed ? 0 : 1;
                        }
                        records[(*count)++] = record;
                    }
                }
                g_sti.device = std::move(saved);
                g_sti.lockHeld = savedLock;
                g_sti.transferKind = savedKind;
            }
        }
        return 0;
    });
}

int StiOpen(const DeviceRecord& record) {
    return OnWorker(kTransportNoDevice, [&record] {
        if (!g_sti.object) {
            return kTransportNoDevice;
        }
        ReleaseDevice();
        std::shared_ptr<sti::StiDevice> device;
        if (sti::Failed(g_sti.object->CreateDevice(InternalNameOf(record), sti::kDeviceCreateStatus,
                                                   device))) {
            return kTransportNotReady;
        }
        g_sti.device = std::move(device);
        if (const int r = QueryTransferKind(); r != 0) {
            return r;
        }
        return QueryDeviceMode();
    });
}

void StiExecute(aspi::SRB_ExecSCSICmd* srb) {
    // Every request completes, also without a worker to run it.
    if (!PostWorkerCommand([srb] { Execute(*srb); }, true)) {
        srb->residue = srb->bufferLength;
        aspi::CompleteRequest(*srb, aspi::kStatusError);
    }
}

void StiSetLockTimeout(uint32_t milliseconds) {
    OnWorker(0, [milliseconds] {
        g_sti.lockTimeout = milliseconds;
        return 0;
    });
}

int StiLock() {
    return OnWorker(kTransportNoDevice, [] {
        if (!g_sti.object || !g_sti.device || !g_sti.initialised) {
            return kTransportNoDevice;
        }
        if (g_sti.deviceMode != 2) {
            return 0;
        }
        std::lock_guard section(g_sti.section);
        if (!g_sti.lockHeld) {
            const sti::HResult r = g_sti.device->LockDevice(g_sti.lockTimeout);
            if (sti::Failed(r)) {
                return LockErrorToResult(r);
            }
            g_sti.lockHeld = true;
        }
        return 0;
    });
}

int StiUnlock() {
    return OnWorker(kTransportNoDevice, [] {
        if (g_sti.device && g_sti.deviceMode == 2 && g_sti.lockHeld) {
            std::lock_guard section(g_sti.section);
            g_sti.device->UnLockDevice();
            g_sti.lockHeld = false;
        }
        return 0;
    });
}

int StiRestartForwarding(const DeviceRecord& record) {
    return OnWorker(kTransportNoDevice, [&record] {
        if (!g_sti.object) {
            return kTransportNoDevice;
        }
        StopButtonForwarding();
        if (g_sti.device && g_sti.deviceMode == 2) {
            return BeginButtonForwarding(record, g_sti.object, g_sti.device, g_sti.wow64,
                                         g_sti.section);
        }
        return 0;
    });
}

}  // namespace transport_detail
