/*
 * Provides the program-wide clock: a real clock built on steady_clock for ticks and on
 * system_clock with localtime_r for the time of day, an atomic pointer that GetClock reads and
 * SetClock replaces, and a virtual clock whose ticks and date both come from one elapsed counter
 * held under its mutex.
 */
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace os {
namespace {

class RealClock : public Clock {
public:
    uint32_t TickCount() override {
        // steady_clock is not moved by changes to the system time; the cast to uint32_t truncates,
        // which gives the 2^32 wrap.
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    LocalTime Now() override {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm parts{};
        localtime_r(&seconds, &parts);
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
                parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(ms)};
    }
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

RealClock g_realClock;
// Release on store and acquire on load let other threads see an installed clock fully built.
std::atomic<Clock*> g_clock{&g_realClock};

}  // namespace

Clock& GetClock() {
    return *g_clock.load(std::memory_order_acquire);
}

void SetClock(Clock* clock) {
    g_clock.store(clock ? clock : &g_realClock, std::memory_order_release);
}

VirtualClock::VirtualClock(uint32_t startTick, LocalTime startTime)
    : startTick_(startTick), startTime_(startTime) {}

uint32_t VirtualClock::TickCount() {
    std::lock_guard lock(mutex_);
    // Truncation keeps the wrap: start 1000 plus elapsed 2^32 gives 1000 again.
    return static_cast<uint32_t>(startTick_ + elapsed_);
}

LocalTime VirtualClock::Now() {
    std::lock_guard lock(mutex_);
    std::tm parts{};
    parts.tm_year = startTime_.year - 1900;
    parts.tm_mon = startTime_.month - 1;
    parts.tm_mday = startTime_.day;
    parts.tm_hour = startTime_.hour;
    parts.tm_min = startTime_.minute;
    // Whole seconds are added here and timegm carries them: 9:00:00 plus 90 000 ms gives tm_sec
    // 90, then 9:01:30, and it recomputes tm_wday.
    parts.tm_sec = startTime_.second + static_cast<int>(elapsed_ / 1000);
    parts.tm_isdst = 0;
    timegm(&parts);  // normalises the fields; the virtual day has no time zone
    return {parts.tm_year + 1900, parts.tm_mon + 1,
            parts.tm_mday,        parts.tm_wday,
            parts.tm_hour,        parts.tm_min,
            parts.tm_sec,         static_cast<int>((startTime_.millisecond + elapsed_) % 1000)};
}

void VirtualClock::Sleep(uint32_t milliseconds) {
    // Returns at once; only later reads see the time moved.
    Advance(milliseconds);
}

void VirtualClock::Advance(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    elapsed_ += milliseconds;
}

}  // namespace os
