/*
 * Turns udev device events into window-style WM_DEVICECHANGE notifications for one installed
 * receiver. OpenUdevMonitor builds a UdevMonitor subscribed to scsi_generic devices and usb_device
 * events. DeviceChangeSource owns such a source, drains it in ReadAndDeliver, filters each event
 * with IsDeviceNodeChange and passes the matches to DeliverNotification. The receiver is one
 * process-wide function that SetNotificationReceiver replaces.
 */
#include "platform/os/device_notify.h"

#include <libudev.h>

#include <utility>

#include "platform/os/messages.h"

namespace os {

namespace {

// A function-local static, so the receiver exists before its first use whatever the order of
// static initialisation; SetNotificationReceiver and DeliverNotification share it.
NotificationReceiver& Receiver() {
    static NotificationReceiver receiver;
    return receiver;
}

// libudev answers null for a missing property, such as a device with no devtype or no node; it
// becomes an empty string.
std::string Text(const char* value) {
    return value ? std::string(value) : std::string();
}

// Events of the udev daemon (not the kernel's raw ones), filtered in the kernel to the two
// subsystems. The socket is non-blocking: receiving ends when nothing more waits.
class UdevMonitor : public DeviceEventSource {
public:
    UdevMonitor(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
    ~UdevMonitor() override {
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int fd() const override { return udev_monitor_get_fd(monitor_); }
    bool Receive(DeviceEvent& event) override {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) {
            return false;
        }
        event.action = Text(udev_device_get_action(device));
        event.subsystem = Text(udev_device_get_subsystem(device));
        event.devtype = Text(udev_device_get_devtype(device));
        event.devnode = Text(udev_device_get_devnode(device));
        // The strings libudev returned belong to the device, so they are copied above before this
        // reference is dropped.
        udev_device_unref(device);
        return true;
    }

private:
    udev* context_;
    udev_monitor* monitor_;
};

}  // namespace

void SetNotificationReceiver(NotificationReceiver receiver) {
    Receiver() = std::move(receiver);
}

intptr_t DeliverNotification(unsigned message, uintptr_t wParam) {
    NotificationReceiver& receiver = Receiver();
    if (!receiver)
        return 1;
    return receiver(message, wParam);
}

bool IsDeviceNodeChange(const DeviceEvent& event) {
    const bool kindOfChange = event.action == "add" || event.action == "remove";
    const bool device = event.subsystem == "scsi_generic" ||
                        (event.subsystem == "usb" && event.devtype == "usb_device");
    return kindOfChange && device;
}

std::unique_ptr<DeviceEventSource> OpenUdevMonitor() {
    udev* context = udev_new();
    if (context == nullptr)
        return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr) {
        udev_unref(context);
        return nullptr;
    }
    // The owner is made before the filters are added, so each failing return below releases both
    // the monitor and the context through its destructor.
    auto source = std::make_unique<UdevMonitor>(context, monitor);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "scsi_generic", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        return nullptr;
    }
    return source;
}

bool DeviceChangeSource::Open() {
    events_ = OpenUdevMonitor();
    return events_ != nullptr;
}

int DeviceChangeSource::ReadAndDeliver() {
    if (!events_)
        return 0;
    int delivered = 0;
    DeviceEvent event;
    // Drains until the non-blocking monitor has nothing waiting. A batch holding two sg adds and
    // one usb_interface add delivers twice and returns 2.
    while (events_->Receive(event)) {
        if (!IsDeviceNodeChange(event))
            continue;
        DeliverNotification(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED);
        ++delivered;
    }
    return delivered;
}

}  // namespace os
