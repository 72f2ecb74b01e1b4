// One clock for the whole program: tick counts, the local time of day and Sleep.
// Production code uses the real clock; tests install a VirtualClock so that nothing
// waits for real and timers fire in a known order.
#pragma once

#include <cstdint>
#include <mutex>

namespace os {

// The local time of day, as the system's logs and reports print it.
struct LocalTime {
    int year = 0;
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32 like the system tick count.
    virtual uint32_t TickCount() = 0;
    virtual LocalTime Now() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The clock in use. SetClock(nullptr) restores the real clock.
Clock& GetClock();
void SetClock(Clock* clock);

inline uint32_t GetTickCount() {
    return GetClock().TickCount();
}
inline LocalTime GetLocalTime() {
    return GetClock().Now();
}
inline void Sleep(uint32_t milliseconds) {
    GetClock().Sleep(milliseconds);
}

// Virtual time: starts at a fixed tick count and a fixed date, moves only when told to.
// Sleep advances it at once. Safe to use from several threads.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint32_t startTick = 1000,
                          LocalTime startTime = {2026, 1, 5, 1, 9, 0, 0, 0});
    uint32_t TickCount() override;
    LocalTime Now() override;
    void Sleep(uint32_t milliseconds) override;
    void Advance(uint32_t milliseconds);

private:
    std::mutex mutex_;
    uint32_t startTick_;
    uint64_t elapsed_ = 0;  // milliseconds since construction
    LocalTime startTime_;
};

// Installs a virtual clock for the lifetime of the scope (tests).
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(uint32_t startTick = 1000) : clock_(startTick) {
        SetClock(&clock_);
    }
    ~ScopedVirtualClock() { SetClock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& operator*() { return clock_; }
    VirtualClock* operator->() { return &clock_; }

private:
    VirtualClock clock_;
};

}  // namespace os
