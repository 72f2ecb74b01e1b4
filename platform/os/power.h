// Power events as the desktop delivers them (WM_POWERBROADCAST), through the notification
// interface of device_notify.h, and the thread-execution-state flags of keep-awake.
//
// This platform offers no suspend query and no keep-awake request to a desktop program;
// what it can tell is that the machine was asleep. ResumeDetector notices that and
// delivers the resume event; tests inject every power event with DeliverNotification.
#pragma once

#include <cstdint>

namespace os {

inline constexpr uintptr_t PBT_APMQUERYSUSPEND = 0x0000;
inline constexpr uintptr_t PBT_APMSUSPEND = 0x0004;
inline constexpr uintptr_t PBT_APMRESUMESUSPEND = 0x0007;
// The answer that refuses a suspend query.
inline constexpr intptr_t BROADCAST_QUERY_DENY = 0x424D5144;

inline constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr uint32_t ES_CONTINUOUS = 0x80000000;

// Watches the time the machine spends suspended (boot-time clock minus monotonic clock)
// on a two-second timer; when it has grown, the machine slept and PBT_APMRESUMESUSPEND is
// delivered.
class ResumeDetector {
public:
    ResumeDetector() = default;
    ~ResumeDetector() { Close(); }
    ResumeDetector(const ResumeDetector&) = delete;
    ResumeDetector& operator=(const ResumeDetector&) = delete;

    bool Open();
    void Close();
    int fd() const { return fd_; }
    // Called when fd() is readable; true when a resume was delivered.
    bool CheckAndDeliver();

private:
    int fd_ = -1;
    int64_t suspendedMs_ = 0;
};

}  // namespace os
