/*
 * Turns still-image button notifications into application launches on one background thread. Begin
 * stores the device, its still-image object and the request section, starts the thread and blocks
 * until the thread reports that it is waiting or has stopped. The thread subscribes with the
 * handle of its wake event. On each wake it reads the last notification under the shared section
 * and hands it to LaunchFor, which looks up the event's registry subkey and asks the service to
 * launch applications. Stop raises stop_, signals the event and joins the thread; mutex_ guards
 * state_, stop_ and the thread object.
 */
#include "transport/button_events.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/aspi/aspi.h"
#include "platform/os/registry.h"
#include "platform/sti/escape.h"
#include "transport/sti_path.h"

namespace transport_detail {

namespace {

// Several notification codes can give one event code: each button and its Alt code both give 4, 6
// or 8. Event code 3 has no row in kSubkeys, so LaunchFor returns 0 for it.
constexpr ButtonEventRow kEventTable[] = {
    {sti::kEventScanImage, 2},  {sti::kEventFeederLoaded, 1}, {sti::kEventDeviceArrived, 3},
    {sti::kEventButton1, 4},    {sti::kEventButton1Alt, 4},   {sti::kEventButton2, 6},
    {sti::kEventButton2Alt, 6}, {sti::kEventButton3, 8},      {sti::kEventButton3Alt, 8},
};

struct SubkeyRow {
    uint8_t eventCode;
    const char* subkey;
};
// Paths relative to the device's key under kClassKey, found by event code.
constexpr SubkeyRow kSubkeys[] = {
    {1, "Events\\FeederLoaded"}, {2, "Events\\StartStopButton"}, {4, "Events\\Button1"},
    {5, "Events\\Button1LP"},    {6, "Events\\Button2"},         {7, "Events\\Button2LP"},
    {8, "Events\\Button3"},      {9, "Events\\Button3LP"},
};

constexpr const char* kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";
// A device name whose ANSI form is longer than this makes LaunchFor fail before it opens any key.
constexpr size_t kMaxNameBytes = 128;
constexpr uint32_t kMaxLaunchBytes = 1024;
// The value the header documents as 4, returned by Begin and LaunchFor alike.
constexpr int kFailure = 4;

// Starting lasts only from Begin until the thread's first SetState; StartButtonForwardThread waits
// for it to change.
enum class State : uint8_t {
    Waiting = 0,
    Forwarding = 1,
    StopRequested = 2,
    Stopped = 3,
    Starting = 4
};

class KeyGuard {
public:
    // Closes whichever keys were opened on every return path of LaunchFor; a key whose open failed
    // stays null and is skipped.
    ~KeyGuard() {
        if (key != nullptr) {
            os::RegCloseKey(key);
        }
    }
    os::HKEY key = nullptr;
};

// The applications registered for the event, or a failure.
int LaunchFor(const std::u16string& name, sti::StillImage& object, const sti::Notification& n) {
    const uint8_t eventCode = EventCodeOf(n.code);
    const char* subkey = EventSubkeyOf(eventCode);
    // Unknown notifications (event code 0) and codes without a subkey launch nothing and count as
    // success.
    if (subkey == nullptr) {
        return 0;
    }
    std::string ansiName = sti::ToAnsi(name);
    if (ansiName.size() > kMaxNameBytes) {
        return kFailure;
    }
    KeyGuard classKey, deviceKey, dataKey, eventKey;
    // The || chain opens each key only after the one before it succeeded; the guards close
    // whatever did open.
    if (os::RegOpenKeyEx(os::HKEY_LOCAL_MACHINE, kClassKey, os::KEY_READ, &classKey.key) !=
            os::ERROR_SUCCESS ||
        os::RegOpenKeyEx(classKey.key, ansiName.c_str(), os::KEY_READ, &deviceKey.key) !=
            os::ERROR_SUCCESS ||
        os::RegOpenKeyEx(deviceKey.key, "DeviceData", os::KEY_READ, &dataKey.key) !=
            os::ERROR_SUCCESS) {
        return kFailure;
    }
    uint32_t disabled = 0;
    uint32_t size = sizeof(disabled);
    uint32_t type = 0;
    // A missing value, or one that is not a DWORD, leaves notifications enabled.
    if (os::RegQueryValueEx(dataKey.key, "DisableNotifications", &type, &disabled, &size) !=
            os::ERROR_SUCCESS ||
        type != os::REG_DWORD) {
        disabled = 0;
    }
    if (disabled != 0) {
        return 0;
    }
    if (os::RegOpenKeyEx(deviceKey.key, subkey, os::KEY_READ, &eventKey.key) != os::ERROR_SUCCESS) {
        return kFailure;
    }
    // Room for the value's 1024 bytes and a terminator.
    char list[kMaxLaunchBytes + 1] = {};
    // Caps the read at 1024 bytes, so index 1024 of the 1025-byte buffer stays free for the
    // terminator.
    size = kMaxLaunchBytes;
    if (os::RegQueryValueEx(eventKey.key, "LaunchApplications", &type, list, &size) !=
            os::ERROR_SUCCESS ||
        (type != os::REG_SZ && type != os::REG_EXPAND_SZ)) {
        return kFailure;
    }
    // The registry string need not end in a zero; a 1024-byte value, for example, is cut off at
    // list[1024].
    list[std::min(size, kMaxLaunchBytes)] = '\0';
    // An empty launch list means nothing is registered, which is not a failure.
    if (list[0] == '\0') {
        return 0;
    }
    return sti::Failed(object.LaunchApplicationForDevice(name, nullptr, n)) ? kFailure : 0;
}

class Forwarder {
public:
    int Begin(std::u16string name, std::shared_ptr<sti::StillImage> object,
              std::shared_ptr<sti::StiDevice> device, bool wow64, std::recursive_mutex& section) {
        std::unique_lock lock(mutex_);
        // A thread that stopped on its own (its subscription was refused) is over: it is
        // joined, and forwarding may start again.
        if (thread_.joinable() && state_ == State::Stopped) {
            // Joining here clears the thread that ended after a refused subscription; that thread
            // only reached state Stopped.
            thread_.join();
            thread_ = std::thread();
        }
        // A thread that is still running, or a null device, refuses a second begin.
        if (!device || thread_.joinable()) {
            return kFailure;
        }
        name_ = std::move(name);
        object_ = std::move(object);
        device_ = std::move(device);
        wow64_ = wow64;
        section_ = &section;
        state_ = State::Starting;
        // Clears the stop request left by an earlier Stop, so the new thread is not ended at its
        // first wake.
        stop_ = false;
        return StartButtonForwardThread(lock) ? 0 : kFailure;
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) {
                return;
            }
            // A stop signal of its own: an event arriving meanwhile cannot swallow it.
            stop_ = true;
        }
        // The signal and the join happen outside mutex_: the thread needs mutex_ for its stop
        // check and its final SetState.
        wake_.Set();
        thread_.join();
        std::lock_guard lock(mutex_);
        thread_ = std::thread();
        // Drops this object's references to the device and the still-image object once the thread
        // can no longer use them.
        device_.reset();
        object_.reset();
        state_ = State::Stopped;
    }

private:
    // Starts the thread and waits for its acknowledgement: subscribed and waiting, or
    // stopped after a failed subscription. 1 when it waits for events; 0 when the thread
    // cannot be created or has stopped, so that no button is left dead behind a success.
    int StartButtonForwardThread(std::unique_lock<std::mutex>& lock) {
        // Clears a signal left over from an earlier Stop, so it cannot wake the new thread at
        // once.
        wake_.Reset();
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            state_ = State::Stopped;
            return 0;
        }
        // The wait releases mutex_, which lets the thread's SetState store the new state.
        changed_.wait(lock, [this] { return state_ != State::Starting; });
        return state_ == State::Stopped ? 0 : 1;
    }

    void SetState(State state) {
        std::lock_guard lock(mutex_);
        state_ = state;
        changed_.notify_all();
    }

    void Run() {
        // The subscription block carries the wake event's handle, through which the device signals
        // wake_.
        sti::ScopedHandle handle(&wake_, sizeof(wake_));
        uint8_t block[36] = {};
        // Layouts: the size at byte 0 and the request kind at byte 4, then the handle at byte 16
        // in a 24-byte block, or at byte 24 in a 36-byte block for a WOW64 host.
        const uint32_t size = wow64_ ? 36 : 24;
        sti::PutLe32(block, size);
        sti::PutLe32(block + 4, sti::kSubscribeEventNotification);
        if (wow64_) {
            // 64-bit handle field, sign-extended.
            sti::PutLe32(block + 24, handle.get());
            // For example, handle 0x80001234 gets a high word of 0xFFFFFFFF, while 0x00001234 gets
            // 0.
            sti::PutLe32(block + 28, (handle.get() & 0x80000000u) ? 0xFFFFFFFFu : 0);
        } else {
            sti::PutLe32(block + 16, handle.get());
        }
        if (sti::Failed(device_->Subscribe(block, size))) {
            // Begin sees Stopped and returns kFailure; the thread object stays joinable until the
            // next Begin joins it.
            SetState(State::Stopped);
            return;
        }
        SetState(State::Waiting);
        for (;;) {
            wake_.Wait();
            // Reset before looking: a stop or an event after this point sets it again.
            wake_.Reset();
            {
                std::lock_guard lock(mutex_);
                // Stop is checked before the notification is read, so a wake that carries both a
                // stop and an event ends the loop without launching.
                if (stop_) {
                    state_ = State::StopRequested;
                    break;
                }
                state_ = State::Forwarding;
            }
            sti::Notification notification;
            sti::HResult r;
            {
                // Takes the same recursive section as the transport's requests, so reading the
                // notification never interleaves with a command.
                std::lock_guard section(*section_);
                r = device_->GetLastNotificationData(notification);
            }
            if (!sti::Failed(r)) {
                // LaunchFor's result is dropped; a failed launch does not end forwarding.
                LaunchFor(name_, *object_, notification);
            }
            SetState(State::Waiting);
        }
        device_->UnSubscribe();
        SetState(State::Stopped);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    aspi::CompletionEvent wake_;
    std::thread thread_;
    std::u16string name_;
    std::shared_ptr<sti::StillImage> object_;
    std::shared_ptr<sti::StiDevice> device_;
    // Points at the transport's section, which must outlive the thread.
    std::recursive_mutex* section_ = nullptr;
    bool wow64_ = false;
    bool stop_ = false;
    State state_ = State::Stopped;
};

// Never destroyed: a program that ends without closing the transport stops the thread
// through the worker's shut-down, which may run after this file's statics are gone.
Forwarder& TheForwarder() {
    // Allocated once and never deleted.
    static Forwarder* const forwarder = new Forwarder;
    return *forwarder;
}

}  // namespace

std::span<const ButtonEventRow> ButtonEventTable() {
    return kEventTable;
}

// Linear search that returns the first matching row's code.
uint8_t EventCodeOf(const sti::Guid& code) {
    for (const ButtonEventRow& row : kEventTable) {
        if (row.code == code) {
            return row.eventCode;
        }
    }
    return 0;
}

const char* EventSubkeyOf(uint8_t eventCode) {
    for (const SubkeyRow& row : kSubkeys) {
        if (row.eventCode == eventCode) {
            return row.subkey;
        }
    }
    return nullptr;
}

int BeginButtonForwarding(const DeviceRecord& record, std::shared_ptr<sti::StillImage> object,
                          std::shared_ptr<sti::StiDevice> device, bool wow64,
                          std::recursive_mutex& section) {
    // The device's registry name is the record's internal name, cut at its first zero.
    return TheForwarder().Begin(InternalNameOf(record), std::move(object), std::move(device), wow64,
                                section);
}

void StopButtonForwarding() {
    TheForwarder().Stop();
}

}  // namespace transport_detail
