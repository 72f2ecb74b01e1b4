/*
 * Detects that the machine slept. Open starts a two-second periodic timerfd and records a first
 * reading of the time spent suspended. Each time the owner sees fd() readable, CheckAndDeliver
 * compares a new reading with the last one and delivers WM_POWERBROADCAST when it has grown.
 */
#include "platform/os/power.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/os/device_notify.h"
#include "platform/os/messages.h"

namespace os {

namespace {

int64_t Milliseconds(clockid_t clock) {
    timespec ts = {};
    ::clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t SuspendedMilliseconds() {
    // CLOCK_BOOTTIME counts time spent suspended and CLOCK_MONOTONIC does not, so their difference
    // grows only while the machine sleeps.
    return Milliseconds(CLOCK_BOOTTIME) - Milliseconds(CLOCK_MONOTONIC);
}

// A sleep shorter than this is taken for clock jitter.
constexpr int64_t kMinimumSleepMs = 1000;

}  // namespace

bool ResumeDetector::Open() {
    Close();
    int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return false;
    itimerspec period = {};
    period.it_interval.tv_sec = 2;
    period.it_value.tv_sec = 2;
    if (::timerfd_settime(fd, 0, &period, nullptr) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    suspendedMs_ = SuspendedMilliseconds();
    return true;
}

void ResumeDetector::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ResumeDetector::CheckAndDeliver() {
    if (fd_ < 0)
        return false;
    uint64_t expirations = 0;
    // Drains the expiration count so the descriptor stops polling readable; the non-blocking read
    // fails once the count is empty.
    while (::read(fd_, &expirations, sizeof expirations) > 0) {
    }
    int64_t now = SuspendedMilliseconds();
    // Readings of 5000 and then 65000 differ by 60000, which is at least 1000, so a resume is
    // delivered.
    bool slept = now - suspendedMs_ >= kMinimumSleepMs;
    suspendedMs_ = now;
    if (slept)
        DeliverNotification(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    return slept;
}

}  // namespace os
