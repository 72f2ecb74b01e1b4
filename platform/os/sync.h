// Events and critical sections over the standard library. Waits with a time-out are real
// time: they are used only where real threads wait on each other, never on the virtual
// clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os {

inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

class Event {
public:
    enum class Reset { Manual, Auto };
    explicit Event(Reset reset = Reset::Manual, bool initiallySet = false)
        : manual_(reset == Reset::Manual), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    // True when the event was (or became) set within the time-out (INFINITE waits for
    // ever). An auto-reset event is cleared by the wait that sees it.
    bool Wait(uint32_t timeoutMilliseconds = INFINITE);
    bool IsSet();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool manual_;
    bool set_;
};

// Recursive like the platform's critical section: the owning thread may enter again.
class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

}  // namespace os
