// The device transport: one request entry in front of two ways to a scanner, the SCSI
// manager (SCSI scanners) and the still-image service (SCSI and USB scanners). It lists
// the scanners both paths see through the vendor and product filters, keeps one current
// device and sends every request to it. Results: 0 success, small error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/aspi/aspi.h"

// Transport error numbers.
inline constexpr int kTransportOk = 0;
inline constexpr int kTransportNoRecord = 1;
inline constexpr int kTransportNotReady = 2;
inline constexpr int kTransportLockFailed = 3;
inline constexpr int kTransportNoDevice = 4;

// Device kinds of a DeviceRecord.
inline constexpr uint8_t kDeviceKindAspi = 1;
inline constexpr uint8_t kDeviceKindStiScsi = 2;
inline constexpr uint8_t kDeviceKindStiUsb = 3;

// Availability mask and InitTransport flags.
inline constexpr int kTransportAspi = 0x01;
inline constexpr int kTransportSti = 0x02;

inline constexpr size_t kInquiryDataSize = 96;
// Room for the internal name including its terminator: at most 127 characters are stored.
inline constexpr size_t kInternalNameChars = 128;
inline constexpr size_t kMaxFilterPatterns = 64;
inline constexpr size_t kMaxListedDevices = 16;
inline constexpr size_t kMaxDevicesPerPath = 8;

#pragma pack(push, 1)
struct DeviceRecord {
    uint8_t inquiry[kInquiryDataSize] = {};
    uint8_t kind = 0;
    uint8_t haId = 0;
    uint8_t targetId = 0;
    uint8_t usbSpeed = 0;                            // kind 3: 0 high speed, 1 otherwise
    char16_t internalName[kInternalNameChars] = {};  // NUL-terminated, zero-padded
};
#pragma pack(pop)
static_assert(sizeof(DeviceRecord) == 356);
static_assert(offsetof(DeviceRecord, kind) == 96);
static_assert(offsetof(DeviceRecord, internalName) == 100);

// Vendor id and product id prefix patterns; the byte 0xFF matches any character.
struct InquiryPattern {
    char vendor[9] = {};
    char product[17] = {};
};

// Vendor and device description patterns of still-image devices.
struct StiNamePattern {
    char vendorDescription[33] = {};
    char deviceDescription[65] = {};
};

// The filters of one edition.
struct EditionFilters {
    std::span<const StiNamePattern> names;
    std::span<const InquiryPattern> inquiries;
};
// The row of the edition filter table; `serviceFlag` widens edition 4.
EditionFilters GetEditionFilters(int edition, bool serviceFlag);

// True when the pattern matches the INQUIRY data (vendor bytes 8-15, product 16-31).
bool InquiryPatternMatches(const InquiryPattern& pattern, const uint8_t* inquiry);
// True when the pattern matches the descriptions (cut to 32 and 64 characters).
bool StiNamePatternMatches(const StiNamePattern& pattern, const char* vendorDescription,
                           const char* deviceDescription);

int InitTransport(int* availability, int flags);
int OpenTransports(int* availability);
int TermTransport();
int SetStiLockTimeout(uint32_t milliseconds);
int SetStiNameFilters(int count, const StiNamePattern* patterns);
int SetInquiryFilters(int count, const InquiryPattern* patterns);
// `records` has room for kMaxListedDevices.
int EnumerateScannerDevices(int* count, DeviceRecord* records);
int SelectCurrentDevice(const DeviceRecord* record);
// Copies the current device's record; false when no device is current.
bool GetCurrentDevice(DeviceRecord* record);
int SendSrb(aspi::SRB_ExecSCSICmd* srb);
int LockCurrentDevice();
int UnlockCurrentDevice();
int RestartButtonForwarding();
int IsWow64Host();

// The host kind for the still-image routine sets, fixed by tests: 1 WOW64, 0 32-bit host,
// -1 the real answer of IsWow64Host. Takes effect at the next start of the still-image
// path.
void SetWow64HostOverride(int value);
