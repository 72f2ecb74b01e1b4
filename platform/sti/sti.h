// The still-image service stand-in: the service object, its device list, devices opened in
// status mode, their lock, Escape requests to the device's driver, event subscription and
// the launch of registered applications. On Linux its devices are emulated scanners whose
// driver answers the system's Escape codes (platform/sti/emulated_service.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sti {

using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kErrorFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kErrorNotImplemented = static_cast<HResult>(0x80004001);
inline constexpr HResult kErrorInvalidParameter = static_cast<HResult>(0x80070057);
inline constexpr HResult kErrorNotFound = static_cast<HResult>(0x80070002);
// The device is gone (unplugged, switched off).
inline constexpr HResult kErrorOffline = static_cast<HResult>(0x80210005);
// Another program holds the device's lock.
inline constexpr HResult kErrorDeviceLocked = static_cast<HResult>(0x80210006);
inline constexpr HResult kErrorNotSubscribed = static_cast<HResult>(0x80210007);
inline bool Failed(HResult result) {
    return result < 0;
}

// Hardware configuration of a device.
inline constexpr uint32_t kHwConfigScsi = 2;
inline constexpr uint32_t kHwConfigUsb = 4;

// Create modes.
inline constexpr uint32_t kDeviceCreateStatus = 1;
inline constexpr uint32_t kDeviceCreateData = 2;

inline constexpr uint32_t kServiceVersion = 2;

// Subscription flag: signal the given event.
inline constexpr uint32_t kSubscribeEventNotification = 2;

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

// Notification codes the devices raise.
inline constexpr Guid kEventScanImage{
    0xA6C5A715, 0x8C6E, 0x11D2, {0x97, 0x7A, 0x00, 0x00, 0xF8, 0x7A, 0x92, 0x6F}};
inline constexpr Guid kEventFeederLoaded{
    0x9A64B901, 0x7C1B, 0x4934, {0x94, 0xE1, 0xBD, 0xAA, 0xA6, 0x1A, 0xBC, 0x3C}};
inline constexpr Guid kEventDeviceArrived{
    0x740D9EE6, 0x70F1, 0x11D1, {0xAD, 0x10, 0x00, 0xA0, 0x24, 0x38, 0xAD, 0x48}};
inline constexpr Guid kEventButton1{
    0xC00EB795, 0x8C6E, 0x11D2, {0x97, 0x7A, 0x00, 0x00, 0xF8, 0x7A, 0x92, 0x6F}};
inline constexpr Guid kEventButton1Alt{
    0x64754E07, 0x052F, 0x4B69, {0xA9, 0xEB, 0x52, 0xF4, 0x5B, 0x9A, 0xD2, 0x73}};
inline constexpr Guid kEventButton2{
    0xC77AE9C5, 0x8C6E, 0x11D2, {0x97, 0x7A, 0x00, 0x00, 0xF8, 0x7A, 0x92, 0x6F}};
inline constexpr Guid kEventButton2Alt{
    0x670B93E6, 0x6746, 0x4664, {0xB7, 0x0D, 0x9B, 0x7D, 0x3B, 0x45, 0xF0, 0xCA}};
inline constexpr Guid kEventButton3{
    0xC77AE9C6, 0x8C6E, 0x11D2, {0x97, 0x7A, 0x00, 0x00, 0xF8, 0x7A, 0x92, 0x6F}};
inline constexpr Guid kEventButton3Alt{
    0xD256E77B, 0x02C1, 0x4777, {0x84, 0x2C, 0x2B, 0xD9, 0xCE, 0x64, 0x73, 0x7F}};

// The last notification of a device: size, code, 64 data bytes.
#pragma pack(push, 1)
struct Notification {
    uint32_t size = 84;
    Guid code;
    uint8_t data[64] = {};
};
#pragma pack(pop)
static_assert(sizeof(Notification) == 84);

struct DeviceInformation {
    std::u16string internalName;
    std::u16string vendorDescription;
    std::u16string deviceDescription;
    uint32_t hardwareConfiguration = 0;
};

// Addresses and handles inside driver buffers are 32 bits wide. Buffers and events that a
// request names are registered here for the request's duration and travel as handles.
uint32_t RegisterHandle(void* object, size_t size);
void UnregisterHandle(uint32_t handle);
// The object behind a handle when at least `size` bytes are registered; else nullptr.
void* ResolveHandle(uint32_t handle, size_t size);

class ScopedHandle {
public:
    ScopedHandle(void* object, size_t size) : handle_(RegisterHandle(object, size)) {}
    ~ScopedHandle() { UnregisterHandle(handle_); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    uint32_t get() const { return handle_; }

private:
    uint32_t handle_;
};

// One opened device. Thread-safe.
class StiDevice {
public:
    virtual ~StiDevice() = default;
    // Waits at most `timeoutMs` (program clock) while another program holds the lock.
    virtual HResult LockDevice(uint32_t timeoutMs) = 0;
    virtual HResult UnLockDevice() = 0;
    // A request to the device's driver. `actual` receives the bytes written to `out`.
    virtual HResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                           uint32_t* actual) = 0;
    // The block holds size, flags, filter, window, event handle (a registered
    // aspi::CompletionEvent),
    // message; 24 bytes on a 32-bit host, 36 on a WOW64 host.
    virtual HResult Subscribe(const void* block, uint32_t size) = 0;
    virtual HResult UnSubscribe() = 0;
    virtual HResult GetLastNotificationData(Notification& notification) = 0;
};

// The service object.
class StillImage {
public:
    virtual ~StillImage() = default;
    virtual HResult GetDeviceList(std::vector<DeviceInformation>& devices) = 0;
    virtual HResult CreateDevice(const std::u16string& internalName, uint32_t mode,
                                 std::shared_ptr<StiDevice>& device) = 0;
    // Starts the applications registered for the device's event; `applicationName` null
    // lets the service choose.
    virtual HResult LaunchApplicationForDevice(const std::u16string& deviceName,
                                               const char16_t* applicationName,
                                               const Notification& notification) = 0;
};

// The service library.
class Service {
public:
    virtual ~Service() = default;
    virtual HResult StiCreateInstance(uint32_t version, std::shared_ptr<StillImage>& object) = 0;
};

// "Loads the service library": the service installed, or none when it is missing. Until
// one is installed an emulated service without devices serves.
std::shared_ptr<Service> LoadService();
// nullptr: the service library is missing.
void InstallService(std::shared_ptr<Service> service);
void ResetService();

class ScopedService {
public:
    explicit ScopedService(std::shared_ptr<Service> service) { InstallService(std::move(service)); }
    ~ScopedService() { ResetService(); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
};

// Plain narrowing for the descriptions and names: characters beyond 0x7F become '?'.
std::string ToAnsi(const std::u16string& text);
std::u16string FromAnsi(const std::string& text);

}  // namespace sti
