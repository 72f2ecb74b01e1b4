/*
 * Emulates a still-image service whose devices are SCSI targets, so callers use the usual lock,
 * Escape, subscription and notification calls while tests steer and observe each device. The
 * service keeps one shared Entry per internal name. CreateDevice hands out EmulatedDevice objects
 * that share that Entry, so every object opened on a name sees the same lock owner, Escape
 * journal, subscription and last notification. Escape decodes the request buffers and forwards
 * SCSI commands to the target's Execute without holding the entry's mutex. An entry's mutex is
 * taken while the service mutex is held only in RemoveDevice, and never the other way round.
 */
#include "platform/sti/emulated_service.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <set>
#include <span>

#include "platform/aspi/aspi.h"
#include "platform/os/clock.h"
#include "platform/sti/escape.h"

namespace sti {

namespace {

// Maps the direction word of a structured or flat request: 1 reads from the device, 2 writes to
// it, and any other value, 0 included, moves no data.
aspi::DataDirection DirectionOf(uint32_t direction) {
    return direction == 1   ? aspi::DataDirection::In
           : direction == 2 ? aspi::DataDirection::Out
                            : aspi::DataDirection::None;
}

}  // namespace

// Per-device state shared by the service and every object opened on the name; the fields after
// config are guarded by mutex. device and config are set once in AddDevice before the entry is
// shared, so Escape and GetDeviceList read them without it.
struct EmulatedService::Entry {
    std::shared_ptr<aspi::ScsiTarget> device;
    EmulatedDeviceConfig config;
    std::mutex mutex;
    std::condition_variable notificationRead;
    // Running total of GetLastNotificationData calls; WaitForNotificationReads waits on it through
    // notificationRead.
    uint32_t notificationReads = 0;
    bool foreignLock = false;
    uint32_t lockSkip = 0;      // lock requests that pass before the refusals start
    uint32_t lockRefusals = 0;  // lock requests refused from then on

    // Whether another program holds the lock at this lock request.
    bool HeldByOther() {
        // Each call consumes one step of the RefuseLocks schedule, so it must run exactly once per
        // lock request. Example: skip 2 and count 1 let the first two requests pass, refuse the
        // third, and let the fourth and later ones pass. foreignLock refuses without consuming
        // anything.
        if (foreignLock) {
            return true;
        }
        if (lockRefusals == 0) {
            return false;
        }
        if (lockSkip > 0) {
            --lockSkip;
            return false;
        }
        --lockRefusals;
        return true;
    }
    // Ownership is by object address, so two objects opened on one name count as different
    // holders.
    const void* owner = nullptr;  // the device object holding our lock
    // When this no longer matches device->Returns(), the lock has lapsed (see Owner).
    uint32_t ownerReturns = 0;    // the device's returns when the lock was taken
    uint32_t lockCount = 0;
    uint32_t unlockCount = 0;
    bool subscribed = false;
    uint32_t subscriptionRefusals = 0;  // subscriptions refused from now on
    uint32_t eventHandle = 0;
    Notification last;
    // Holds at most one code, because FailEscape clears the set before inserting.
    std::set<uint32_t> failingEscapes;
    std::deque<EscapeRecord> escapes;  // the oldest leave at the front
    bool removed = false;              // unplugged: objects opened before answer as offline

    // True after RemoveDevice and also while the target reports itself absent, so a device that is
    // still listed but not present also answers offline.
    bool Gone() const { return removed || !device->Present(); }
    // A device that vanished and came back was switched off meanwhile: its lock is free.
    const void* Owner() {
        // Clearing a stale owner writes the entry, so even read-only callers such as Locked must
        // hold the mutex.
        if (owner != nullptr && device->Returns() != ownerReturns) {
            owner = nullptr;
        }
        return owner;
    }
};

namespace {

class EmulatedDevice : public StiDevice {
public:
    explicit EmulatedDevice(std::shared_ptr<EmulatedService::Entry> entry)
        : entry_(std::move(entry)) {}
    // An object that dies holding the lock releases it without counting an unlock, so tests can
    // tell an explicit UnLockDevice from a dropped object.
    ~EmulatedDevice() override {
        std::lock_guard lock(entry_->mutex);
        if (entry_->Owner() == this) {
            entry_->owner = nullptr;
        }
    }

    HResult LockDevice(uint32_t timeoutMs) override {
        {
            std::lock_guard lock(entry_->mutex);
            if (entry_->Gone()) {
                return kErrorOffline;
            }
            const void* owner = entry_->Owner();
            // HeldByOther runs first, so the refusal schedule advances even when this object or
            // another object already holds the lock. A re-lock by the current holder succeeds and
            // counts again in lockCount.
            if (!entry_->HeldByOther() && (owner == nullptr || owner == this)) {
                entry_->owner = this;
                entry_->ownerReturns = entry_->device->Returns();
                ++entry_->lockCount;
                return kOk;
            }
        }
        // Held elsewhere: the holder does not let go within the time-out.
        os::Sleep(timeoutMs);
        // The full time-out is spent after the entry mutex is released, so other threads can use
        // the entry meanwhile. The request fails even if the lock is freed during the wait.
        return kErrorDeviceLocked;
    }

    HResult UnLockDevice() override {
        std::lock_guard lock(entry_->mutex);
        // Fails for an object that never locked, and also after the device came back, because
        // Owner has then cleared the lock.
        if (entry_->Owner() != this) {
            return kErrorFail;
        }
        entry_->owner = nullptr;
        ++entry_->unlockCount;
        return kOk;
    }

    HResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                   uint32_t* actual) override {
        // Zeroed first so that every early return reports no bytes moved.
        if (actual != nullptr) {
            *actual = 0;
        }
        {
            std::lock_guard lock(entry_->mutex);
            // A long emulated session polls for hours: keep the recent requests only.
            if (entry_->escapes.size() >= kEscapeJournalLimit) {
                entry_->escapes.pop_front();
            }
            entry_->escapes.push_back({code, inSize, outSize});
            if (entry_->Gone()) {
                return kErrorOffline;
            }
            if (entry_->failingEscapes.contains(code)) {
                return kErrorFail;
            }
        }
        // Execute also runs outside the entry mutex, so a long SCSI command does not block lock or
        // notification calls on other threads.
        const EmulatedDeviceConfig& config = entry_->config;
        auto* inBytes = static_cast<uint8_t*>(in);
        auto* outBytes = static_cast<uint8_t*>(out);
        switch (code) {
            case kEscapeCommandIn:
            case kEscapeCommandOut: {
                // The input buffer is the CDB itself, 1 to 16 bytes. An output buffer is needed
                // only when outSize asks for a data phase.
                if (inBytes == nullptr || inSize == 0 || inSize > 16 ||
                    (outSize != 0 && outBytes == nullptr)) {
                    return kErrorInvalidParameter;
                }
                // With outSize 0 there is no data phase whatever the code. Otherwise
                // kEscapeCommandIn reads into the output buffer and kEscapeCommandOut sends its
                // bytes to the device.
                const auto direction = outSize == 0               ? aspi::DataDirection::None
                                       : code == kEscapeCommandIn ? aspi::DataDirection::In
                                                                  : aspi::DataDirection::Out;
                const aspi::ScsiReply reply =
                    entry_->device->Execute(std::span<const uint8_t>(inBytes, inSize), direction,
                                            std::span<uint8_t>(outBytes, outSize));
                // Set even when the status is not good, such as CHECK CONDITION. Clamping to
                // outSize keeps the reported count within the buffer.
                if (actual != nullptr) {
                    *actual = static_cast<uint32_t>(std::min<size_t>(reply.transferred, outSize));
                }
                return reply.status == aspi::kTargetStatusGood ? kOk : kErrorFail;
            }
            case kEscapeStructured:
                // The structured request arrives through `in` with an input size of 0. Any other
                // input size means a flat request.
                return inSize == 0 ? Structured(inBytes, actual)
                                   : Flat(inBytes, inSize, outBytes, outSize, actual);
            case kEscapeTransferKind:
                if (outBytes == nullptr || outSize < 1) {
                    return kErrorInvalidParameter;
                }
                outBytes[0] = config.transferKindByte;
                if (actual != nullptr) {
                    *actual = 1;
                }
                return kOk;
            case kEscapeDeviceMode:
                // Prefers a one-byte answer in the output buffer. Without one, it writes the full
                // 32-bit mode little-endian back into the input buffer; actual is set only in the
                // first case.
                if (outBytes != nullptr && outSize >= 1) {
                    outBytes[0] = static_cast<uint8_t>(config.deviceMode);
                    if (actual != nullptr) {
                        *actual = 1;
                    }
                } else if (inBytes != nullptr) {
                    PutLe32(inBytes, config.deviceMode);
                } else {
                    return kErrorInvalidParameter;
                }
                return kOk;
            case kEscapeUsbSpeed1:
            case kEscapeUsbSpeed2: {
                if (!config.usb) {
                    return kErrorNotImplemented;
                }
                const uint8_t speed = config.usbHighSpeed ? kUsbHighSpeed : kUsbFullSpeed;
                // The one-byte form leaves actual at 0.
                if (code == kEscapeUsbSpeed1) {
                    if (outBytes == nullptr || outSize < 1) {
                        return kErrorInvalidParameter;
                    }
                    outBytes[0] = speed;
                    return kOk;
                }
                // The four-byte form writes into the output buffer when it has room for 4 bytes,
                // otherwise into the input buffer. Shifting by 24 puts the speed in byte 3: high
                // speed 2 gives the bytes 00 00 00 02.
                uint8_t* target = (outBytes != nullptr && outSize >= 4) ? outBytes : inBytes;
                if (target == nullptr) {
                    return kErrorInvalidParameter;
                }
                PutLe32(target, uint32_t{speed} << 24);
                return kOk;
            }
            default:
                return kErrorNotImplemented;
        }
    }

    HResult Subscribe(const void* block, uint32_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(block);
        // The block must be 24 or 36 bytes, its first dword must repeat that size, and its second
        // must name event notification.
        if (bytes == nullptr || (size != 24 && size != 36) || Le32(bytes) != size ||
            Le32(bytes + 4) != kSubscribeEventNotification) {
            return kErrorInvalidParameter;
        }
        // The handle sits at 16 (32-bit host) or 24 (64-bit field, sign-extended).
        const uint32_t handle = Le32(bytes + (size == 24 ? 16 : 24));
        // The handle must resolve to a CompletionEvent before any refusal is consumed, so
        // malformed blocks never use up RefuseSubscriptions. A later successful Subscribe replaces
        // the handle.
        if (ResolveHandle(handle, sizeof(aspi::CompletionEvent)) == nullptr) {
            return kErrorInvalidParameter;
        }
        std::lock_guard lock(entry_->mutex);
        if (entry_->subscriptionRefusals > 0) {
            --entry_->subscriptionRefusals;
            return kErrorFail;
        }
        entry_->subscribed = true;
        entry_->eventHandle = handle;
        return kOk;
    }

    HResult UnSubscribe() override {
        std::lock_guard lock(entry_->mutex);
        if (!entry_->subscribed) {
            return kErrorNotSubscribed;
        }
        entry_->subscribed = false;
        entry_->eventHandle = 0;
        return kOk;
    }

    HResult GetLastNotificationData(Notification& notification) override {
        std::lock_guard lock(entry_->mutex);
        // Succeeds even before any event, returning a default Notification. Each call raises the
        // read count and wakes WaitForNotificationReads.
        notification = entry_->last;
        ++entry_->notificationReads;
        entry_->notificationRead.notify_all();
        return kOk;
    }

private:
    // Shared by both request forms: the direction word is at 0, the CDB starts at byte 4, and its
    // length is at 14, clamped to kStructuredCdb. A length of 0 or an unknown direction gives an
    // empty data span.
    aspi::ScsiReply Run(const uint8_t* request, uint8_t* data, uint32_t length) {
        const uint32_t direction = Le32(request);
        const size_t cdbLength = std::min<size_t>(Le16(request + 14), kStructuredCdb);
        const auto dir = length == 0 ? aspi::DataDirection::None : DirectionOf(direction);
        return entry_->device->Execute(
            std::span<const uint8_t>(request + 4, cdbLength), dir,
            std::span<uint8_t>(data, dir == aspi::DataDirection::None ? 0 : length));
    }

    // The 32-byte request: data and status travel as handles; the actual size reports the
    // data bytes moved.
    HResult Structured(uint8_t* request, uint32_t* actual) {
        if (request == nullptr) {
            return kErrorInvalidParameter;
        }
        // Layout: the data length is at 16, the data handle at 20, and the status handle at 24.
        const uint32_t length = Le32(request + 16);
        auto* status = static_cast<uint8_t*>(ResolveHandle(Le32(request + 24), 4));
        uint8_t* data = nullptr;
        // The data handle is resolved only when both the length and the direction word are
        // nonzero, and it must cover length bytes.
        if (length != 0 && Le32(request) != 0) {
            data = static_cast<uint8_t*>(ResolveHandle(Le32(request + 20), length));
            if (data == nullptr) {
                return kErrorInvalidParameter;
            }
        }
        if (status == nullptr) {
            return kErrorInvalidParameter;
        }
        const aspi::ScsiReply reply = Run(request, data, data == nullptr ? 0 : length);
        const bool good = reply.status == aspi::kTargetStatusGood;
        // The status word is written for failures as well, so the caller can tell the outcome from
        // it.
        PutLe32(status, good ? kDriverStatusCompleted : kDriverStatusFailed);
        // Without a data buffer, actual stays at 0.
        if (actual != nullptr && data != nullptr) {
            *actual = static_cast<uint32_t>(std::min<size_t>(reply.transferred, length));
        }
        return good ? kOk : kErrorFail;
    }

    // The flat request and reply of a WOW64 host: data inline, no pointers.
    HResult Flat(uint8_t* request, uint32_t inSize, uint8_t* reply, uint32_t outSize,
                 uint32_t* actual) {
        // Both headers are checked first, so the subtractions below cannot wrap.
        if (request == nullptr || inSize < kFlatRequestHeader || reply == nullptr ||
            outSize < kFlatReplyHeader) {
            return kErrorInvalidParameter;
        }
        const uint32_t direction = Le32(request);
        const uint32_t length = Le32(request + 20);
        uint8_t* data = nullptr;
        // Outgoing data follows the request header inline, and incoming data lands after the reply
        // header; either way length must fit in the space left. Other directions, or a length of
        // 0, run with no data.
        if (length != 0 && direction == 2) {
            if (inSize - kFlatRequestHeader < length) {
                return kErrorInvalidParameter;
            }
            data = request + kFlatRequestHeader;
        } else if (length != 0 && direction == 1) {
            if (outSize - kFlatReplyHeader < length) {
                return kErrorInvalidParameter;
            }
            data = reply + kFlatReplyHeader;
        }
        const aspi::ScsiReply result = Run(request, data, data == nullptr ? 0 : length);
        const bool good = result.status == aspi::kTargetStatusGood;
        PutLe32(reply, good ? kDriverStatusCompleted : kDriverStatusFailed);
        // Example: an In request of length 512 that moved 300 bytes reports kFlatReplyHeader +
        // 300. Out and no-data requests report just the header.
        if (actual != nullptr) {
            *actual = static_cast<uint32_t>(
                kFlatReplyHeader +
                (direction == 1 ? std::min<size_t>(result.transferred, length) : 0));
        }
        return good ? kOk : kErrorFail;
    }

    std::shared_ptr<EmulatedService::Entry> entry_;
};

}  // namespace

EmulatedService::EmulatedService() = default;
EmulatedService::~EmulatedService() = default;

void EmulatedService::AddDevice(std::shared_ptr<aspi::ScsiTarget> device,
                                const EmulatedDeviceConfig& config) {
    auto entry = std::make_shared<Entry>();
    entry->device = std::move(device);
    entry->config = config;
    std::lock_guard lock(mutex_);
    // A name added again gets a new entry but keeps its place in order_. Objects already opened on
    // it keep the old entry, which is never marked removed.
    if (!devices_.contains(config.internalName)) {
        order_.push_back(config.internalName);
    }
    devices_[config.internalName] = std::move(entry);
}

void EmulatedService::RemoveDevice(const std::u16string& internalName) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(internalName);
    if (it == devices_.end()) {
        return;
    }
    {
        // The entry is marked under its own mutex while the service mutex is held. Open objects
        // keep the entry alive through their shared_ptr and answer offline from then on, while
        // lookups by name fail.
        std::lock_guard entryLock(it->second->mutex);
        it->second->removed = true;
    }
    devices_.erase(it);
    std::erase(order_, internalName);
}

std::shared_ptr<EmulatedService::Entry> EmulatedService::FindEntry(
    const std::u16string& internalName) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(internalName);
    return it == devices_.end() ? nullptr : it->second;
}

template <typename F>
auto EmulatedService::WithEntry(const std::u16string& internalName, F f) const
    -> decltype(f(std::declval<Entry&>())) {
    // FindEntry releases the service mutex before the entry mutex is taken. An unknown name yields
    // a value-initialized result (false, 0 or an empty vector). This is why the setters' lambdas
    // return 0: `return {}` cannot compile for void.
    std::shared_ptr<Entry> entry = FindEntry(internalName);
    if (!entry) {
        return {};
    }
    std::lock_guard lock(entry->mutex);
    return f(*entry);
}

void EmulatedService::SetForeignLock(const std::u16string& internalName, bool held) {
    WithEntry(internalName, [held](Entry& e) {
        e.foreignLock = held;
        return 0;
    });
}

void EmulatedService::RefuseLocks(const std::u16string& internalName, uint32_t skip,
                                  uint32_t count) {
    WithEntry(internalName, [skip, count](Entry& e) {
        e.lockSkip = skip;
        e.lockRefusals = count;
        return 0;
    });
}

bool EmulatedService::RaiseEvent(const std::u16string& internalName, const Guid& code) {
    // Signalled under the device's lock: after UnSubscribe returns no signal reaches the
    // subscriber's event.
    return WithEntry(internalName, [&code](Entry& e) {
        // The whole notification is reset before the code is set, so no field of an earlier event
        // survives. The event is signalled only while subscribed and only if the handle still
        // resolves.
        e.last = Notification{};
        e.last.code = code;
        if (e.subscribed) {
            if (auto* event = static_cast<aspi::CompletionEvent*>(
                    ResolveHandle(e.eventHandle, sizeof(aspi::CompletionEvent)))) {
                event->Set();
            }
        }
        return true;
    });
}

void EmulatedService::SetAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void EmulatedService::FailEscape(const std::u16string& internalName, uint32_t code) {
    WithEntry(internalName, [code](Entry& e) {
        // Only one code fails at a time; a new call replaces the previous one.
        e.failingEscapes.clear();
        if (code != 0) {
            e.failingEscapes.insert(code);
        }
        return 0;
    });
}

void EmulatedService::RefuseSubscriptions(const std::u16string& internalName, uint32_t count) {
    WithEntry(internalName, [count](Entry& e) {
        e.subscriptionRefusals = count;
        return 0;
    });
}

std::vector<Launch> EmulatedService::Launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
}

std::vector<EscapeRecord> EmulatedService::Escapes(const std::u16string& internalName) const {
    return WithEntry(internalName, [](Entry& e) {
        return std::vector<EscapeRecord>(e.escapes.begin(), e.escapes.end());
    });
}

bool EmulatedService::Subscribed(const std::u16string& internalName) const {
    return WithEntry(internalName, [](Entry& e) { return e.subscribed; });
}

uint32_t EmulatedService::LockCount(const std::u16string& internalName) const {
    return WithEntry(internalName, [](Entry& e) { return e.lockCount; });
}

uint32_t EmulatedService::UnlockCount(const std::u16string& internalName) const {
    return WithEntry(internalName, [](Entry& e) { return e.unlockCount; });
}

bool EmulatedService::Locked(const std::u16string& internalName) const {
    return WithEntry(internalName, [](Entry& e) { return e.Owner() != nullptr; });
}

bool EmulatedService::WaitForNotificationReads(const std::u16string& internalName, uint32_t count,
                                               std::chrono::milliseconds bound) const {
    // count is compared with the running total since the entry was created, not with the reads
    // after this call. An unknown device returns false at once.
    std::shared_ptr<Entry> entry = FindEntry(internalName);
    if (!entry) {
        return false;
    }
    std::unique_lock lock(entry->mutex);
    // wait_for with a predicate returns the predicate's final value, so a read that lands just at
    // the bound still counts.
    return entry->notificationRead.wait_for(lock, bound,
                                            [&] { return entry->notificationReads >= count; });
}

HResult EmulatedService::StiCreateInstance(uint32_t version, std::shared_ptr<StillImage>& object) {
    std::lock_guard lock(mutex_);
    if (!available_ || version < kServiceVersion) {
        return kErrorFail;
    }
    // The service itself is the StillImage object. shared_from_this requires the service to be
    // owned by a shared_ptr, otherwise it throws std::bad_weak_ptr.
    object = std::static_pointer_cast<StillImage>(shared_from_this());
    return kOk;
}

HResult EmulatedService::GetDeviceList(std::vector<DeviceInformation>& devices) {
    std::lock_guard lock(mutex_);
    devices.clear();
    for (const std::u16string& name : order_) {
        // order_ and devices_ change together under mutex_, so at() finds every listed name. The
        // list order is the order of first addition.
        const Entry& entry = *devices_.at(name);
        devices.push_back({name, entry.config.vendorDescription, entry.config.deviceDescription,
                           entry.config.usb ? kHwConfigUsb : kHwConfigScsi});
    }
    return kOk;
}

HResult EmulatedService::CreateDevice(const std::u16string& internalName, uint32_t mode,
                                      std::shared_ptr<StiDevice>& device) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(internalName);
    if (it == devices_.end()) {
        return kErrorNotFound;
    }
    if (mode != kDeviceCreateStatus && mode != kDeviceCreateData) {
        return kErrorInvalidParameter;
    }
    if (!it->second->device->Present()) {
        return kErrorOffline;
    }
    // Each call makes a new object sharing the entry, so two objects opened on one name compete
    // for its lock.
    device = std::make_shared<EmulatedDevice>(it->second);
    return kOk;
}

HResult EmulatedService::LaunchApplicationForDevice(const std::u16string& deviceName,
                                                    const char16_t* /*applicationName*/,
                                                    const Notification& notification) {
    std::lock_guard lock(mutex_);
    if (!devices_.contains(deviceName)) {
        return kErrorNotFound;
    }
    // Only records the launch: the application name is ignored and nothing is started.
    launches_.push_back({deviceName, notification.code});
    return kOk;
}

}  // namespace sti
