#include "platform/os/device_notify.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/os/messages.h"

namespace os {

namespace {

NotificationReceiver& Receiver() {
    static NotificationReceiver receiver;
    return receiver;
}

// The kernel's own multicast group of uevents (udev rebroadcasts on group 2).
constexpr uint32_t kKernelUeventGroup = 1;
// Uevents are at most a few kilobytes; the kernel caps the environment at 2048 bytes.
constexpr size_t kMaxUeventSize = 8192;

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

bool ParseUevent(std::span<const uint8_t> datagram, Uevent* out) {
    std::string_view text(reinterpret_cast<const char*>(datagram.data()), datagram.size());
    size_t end = text.find('\0');
    if (end == std::string_view::npos)
        return false;
    std::string_view header = text.substr(0, end);
    size_t at = header.find('@');
    // udev's rebroadcasts start with "libudev" and carry a binary header: not ours.
    if (at == std::string_view::npos || at == 0 || at + 1 >= header.size())
        return false;
    Uevent event;
    event.action = std::string(header.substr(0, at));
    event.devpath = std::string(header.substr(at + 1));
    size_t pos = end + 1;
    while (pos < text.size()) {
        size_t next = text.find('\0', pos);
        if (next == std::string_view::npos)
            next = text.size();
        std::string_view field = text.substr(pos, next - pos);
        if (field.starts_with("SUBSYSTEM=")) {
            event.subsystem = std::string(field.substr(10));
        }
        pos = next + 1;
    }
    *out = std::move(event);
    return true;
}

bool IsDeviceNodeChange(const Uevent& event) {
    bool kindOfChange = event.action == "add" || event.action == "remove";
    bool subsystem = event.subsystem == "usb" || event.subsystem == "scsi";
    return kindOfChange && subsystem;
}

bool DeviceChangeSource::Open() {
    Close();
    int fd =
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return false;
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelUeventGroup;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void DeviceChangeSource::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int DeviceChangeSource::ReadAndDeliver() {
    if (fd_ < 0)
        return 0;
    int delivered = 0;
    std::array<uint8_t, kMaxUeventSize> buffer;
    while (true) {
        sockaddr_nl sender = {};
        socklen_t senderSize = sizeof sender;
        ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;  // EAGAIN: nothing more waits
        }
        // Only the kernel (port 0) speaks on this group; a truncated datagram is dropped.
        if (senderSize != sizeof sender || sender.nl_pid != 0)
            continue;
        if (static_cast<size_t>(n) > buffer.size())
            continue;
        Uevent event;
        if (!ParseUevent(std::span(buffer.data(), static_cast<size_t>(n)), &event))
            continue;
        if (!IsDeviceNodeChange(event))
            continue;
        DeliverNotification(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED);
        ++delivered;
    }
    return delivered;
}

}  // namespace os
