// The still-image service with emulated devices. Each device is an aspi::ScsiTarget behind
// a driver that answers the Escape codes and buffer layouts of the transport:
//   0x1002 / 0x1001  CDB in, data in / out (transfer kind 1)
//   1                structured request: 32 bytes with handles (32-bit host), or the flat
//                    request and reply (WOW64 host, told apart by the input size)
// Every SCSI request reports the data bytes the scanner moved in its actual size (after
// the flat reply's header on a WOW64 host), also when the scanner answered CHECK CONDITION.
//   0x1004           transfer kind byte (bit 0 set: kind 1)
//   5                device mode
//   0x1003 / 4       USB speed (kUsbHighSpeed or kUsbFullSpeed; byte 3 of 4 for code 4)
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/aspi/scsi_target.h"
#include "platform/sti/sti.h"

namespace sti {

inline constexpr uint8_t kUsbFullSpeed = 1;
inline constexpr uint8_t kUsbHighSpeed = 2;

// Status word of the structured request: low byte 1 completed, 4 failed.
inline constexpr uint32_t kDriverStatusCompleted = 1;
inline constexpr uint32_t kDriverStatusFailed = 4;

struct EmulatedDeviceConfig {
    std::u16string internalName;
    std::u16string vendorDescription;
    std::u16string deviceDescription;
    bool usb = true;  // false: SCSI hardware (kHwConfigScsi)
    bool usbHighSpeed = true;
    uint8_t transferKindByte = 2;  // answer to Escape 0x1004
    uint32_t deviceMode = 2;       // answer to Escape 5
};

struct Launch {
    std::u16string deviceName;
    Guid code;
};

inline constexpr size_t kEscapeJournalLimit = 4096;

// One Escape request as the driver received it.
struct EscapeRecord {
    uint32_t code = 0;
    uint32_t inSize = 0;
    uint32_t outSize = 0;
    friend bool operator==(const EscapeRecord&, const EscapeRecord&) = default;
};

class EmulatedService : public Service,
                        public StillImage,
                        public std::enable_shared_from_this<EmulatedService> {
public:
    EmulatedService();
    ~EmulatedService() override;

    void AddDevice(std::shared_ptr<aspi::ScsiTarget> device, const EmulatedDeviceConfig& config);
    // Unplugs the device: it leaves the list, and objects opened on it answer as offline.
    void RemoveDevice(const std::u16string& internalName);
    // Another program holds (or releases) the device's lock.
    void SetForeignLock(const std::u16string& internalName, bool held);
    // Another program holds the lock against `count` of this program's lock requests, after
    // the next `skip` have passed: a job finds the scanner taken at one chosen step only.
    void RefuseLocks(const std::u16string& internalName, uint32_t skip, uint32_t count);
    // A button press or other device event: becomes the last notification and signals the
    // subscriber's event. Returns false when the device is unknown.
    bool RaiseEvent(const std::u16string& internalName, const Guid& code);
    // StiCreateInstance fails while unavailable.
    void SetAvailable(bool available);
    // Escape requests answered with a failure (code 0: none).
    void FailEscape(const std::u16string& internalName, uint32_t code);
    // The device refuses the next `count` event subscriptions.
    void RefuseSubscriptions(const std::u16string& internalName, uint32_t count);

    std::vector<Launch> Launches() const;
    // The Escape requests the device's driver received, in order (the latest
    // kEscapeJournalLimit).
    std::vector<EscapeRecord> Escapes(const std::u16string& internalName) const;
    // Waits until the device's last notification has been read `count` times in all (the
    // forwarding thread's first step for each event); `bound` is only a safety net against
    // a reader that never comes. True when it has.
    bool WaitForNotificationReads(const std::u16string& internalName, uint32_t count,
                                  std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    bool Subscribed(const std::u16string& internalName) const;
    uint32_t LockCount(const std::u16string& internalName) const;
    uint32_t UnlockCount(const std::u16string& internalName) const;
    bool Locked(const std::u16string& internalName) const;

    HResult StiCreateInstance(uint32_t version, std::shared_ptr<StillImage>& object) override;
    HResult GetDeviceList(std::vector<DeviceInformation>& devices) override;
    HResult CreateDevice(const std::u16string& internalName, uint32_t mode,
                         std::shared_ptr<StiDevice>& device) override;
    HResult LaunchApplicationForDevice(const std::u16string& deviceName,
                                       const char16_t* applicationName,
                                       const Notification& notification) override;

    struct Entry;

private:
    std::shared_ptr<Entry> FindEntry(const std::u16string& internalName) const;
    // Runs `f` on the device's entry under its lock; a default result for an unknown one.
    template <typename F>
    auto WithEntry(const std::u16string& internalName, F f) const
        -> decltype(f(std::declval<Entry&>()));

    mutable std::mutex mutex_;
    std::map<std::u16string, std::shared_ptr<Entry>> devices_;
    std::vector<std::u16string> order_;
    std::vector<Launch> launches_;
    bool available_ = true;
};

}  // namespace sti
