// System notifications as the desktop delivers them to a window: device arrival and
// removal (from udev's monitor) and the power events of power.h. Sources and tests hand
// each notification to Deliver, which passes it to the one receiver the program installed
// (its main window) and returns the receiver's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace os {

// wParam of WM_DEVICECHANGE when devices were added or removed.
inline constexpr uintptr_t DBT_DEVNODES_CHANGED = 0x0007;

// The receiver gets the window message number and its wParam and answers like a window
// procedure. Installing a new receiver replaces the old one; null removes it.
using NotificationReceiver = std::function<intptr_t(unsigned message, uintptr_t wParam)>;
void SetNotificationReceiver(NotificationReceiver receiver);
// Passes one notification to the receiver; without one the answer is 1 (TRUE).
intptr_t DeliverNotification(unsigned message, uintptr_t wParam);

// One device event as udev announces it: after the device's rules have run, so that an
// added /dev/sg node exists with its permissions.
struct DeviceEvent {
    std::string action;     // "add", "remove", "change", "bind", ...
    std::string subsystem;  // "scsi_generic", "usb", ...
    std::string devtype;    // "usb_device", "usb_interface", ...; empty when none
    std::string devnode;    // "/dev/sg3", "/dev/bus/usb/001/004"; empty when none
};

// Adding or removing an sg node or a USB device: what the system calls "device nodes
// changed". The interfaces of a USB device come and go with it and do not count again.
bool IsDeviceNodeChange(const DeviceEvent& event);

// Where device events come from: udev's monitor, or a test's stand-in.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // Readable while events wait; -1 when the source has no descriptor.
    virtual int fd() const = 0;
    // Takes the next waiting event; false when none waits.
    virtual bool Receive(DeviceEvent& event) = 0;
};

// udev's monitor of the scsi_generic and usb subsystems; null when it cannot be had.
std::unique_ptr<DeviceEventSource> OpenUdevMonitor();

// Turns device events into WM_DEVICECHANGE. The owner adds fd() to its event loop and
// calls ReadAndDeliver when it is readable.
class DeviceChangeSource {
public:
    DeviceChangeSource() = default;
    // A source of the caller's (tests).
    explicit DeviceChangeSource(std::unique_ptr<DeviceEventSource> events)
        : events_(std::move(events)) {}

    // Opens udev's monitor; false when it cannot be had.
    bool Open();
    void Close() { events_.reset(); }
    int fd() const { return events_ ? events_->fd() : -1; }
    // Takes every waiting event and delivers WM_DEVICECHANGE with DBT_DEVNODES_CHANGED
    // once for each device-node change among them. Returns how many were delivered.
    int ReadAndDeliver();

private:
    std::unique_ptr<DeviceEventSource> events_;
};

}  // namespace os
