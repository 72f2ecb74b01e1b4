// System notifications as the desktop delivers them to a window: device nodes changed
// (from the kernel's uevents) and the power events of power.h. Sources and tests hand each
// notification to Deliver, which passes it to the one receiver the program installed (its
// main window) and returns the receiver's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace os {

// wParam of WM_DEVICECHANGE when devices were added or removed.
inline constexpr uintptr_t DBT_DEVNODES_CHANGED = 0x0007;

// The receiver gets the window message number and its wParam and answers like a window
// procedure. Installing a new receiver replaces the old one; null removes it.
using NotificationReceiver = std::function<intptr_t(unsigned message, uintptr_t wParam)>;
void SetNotificationReceiver(NotificationReceiver receiver);
// Passes one notification to the receiver; without one the answer is 1 (TRUE).
intptr_t DeliverNotification(unsigned message, uintptr_t wParam);

// One kernel uevent: "ACTION@DEVPATH" followed by KEY=VALUE fields, NUL-separated.
struct Uevent {
    std::string action;
    std::string devpath;
    std::string subsystem;
};

// Parses one datagram; false for anything that is not a kernel uevent (udev's own
// rebroadcasts included) or that is malformed.
bool ParseUevent(std::span<const uint8_t> datagram, Uevent* out);
// Adding or removing a device of the usb or scsi subsystems: what the system calls
// "device nodes changed".
bool IsDeviceNodeChange(const Uevent& event);

// The kernel's uevent socket. The owner adds fd() to its event loop and calls
// ReadAndDeliver when it is readable.
class DeviceChangeSource {
public:
    DeviceChangeSource() = default;
    ~DeviceChangeSource() { Close(); }
    DeviceChangeSource(const DeviceChangeSource&) = delete;
    DeviceChangeSource& operator=(const DeviceChangeSource&) = delete;

    // False when the socket cannot be had (no netlink in this environment).
    bool Open();
    void Close();
    int fd() const { return fd_; }
    // Reads every waiting datagram and delivers WM_DEVICECHANGE with DBT_DEVNODES_CHANGED
    // once for each device-node change among them. Returns how many were delivered.
    int ReadAndDeliver();

private:
    int fd_ = -1;
};

}  // namespace os
