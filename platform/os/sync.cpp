/*
 * Event is one flag guarded by a mutex: Set raises it and wakes one waiter, or every waiter of a
 * manual event, and Wait blocks until it is up.
 */
#include "platform/os/sync.h"

#include <chrono>

namespace os {

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    if (manual_) {
        changed_.notify_all();
    } else {
        changed_.notify_one();
    }
}

void Event::ResetEvent() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::Wait(uint32_t timeoutMilliseconds) {
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return set_; };
    if (timeoutMilliseconds == INFINITE) {
        changed_.wait(lock, isSet);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), isSet)) {
        return false;
    }
    // Clearing under the lock lets only one waiter pass for each Set of an auto event.
    if (!manual_) {
        set_ = false;
    }
    return true;
}

bool Event::IsSet() {
    std::lock_guard lock(mutex_);
    return set_;
}

}  // namespace os
