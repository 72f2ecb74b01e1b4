#include "platform/aspi/aspi.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/aspi/sg_provider.h"
#include "platform/os/clock.h"

namespace aspi {

namespace {

// A request on another thread of ours (the still-image worker) usually completes within
// microseconds, sooner than a sleep and a wake-up take: look a while before blocking.
constexpr int kSpinsBeforeBlocking = 4096;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void CompletionEvent::Wait() {
    for (int i = 0; i < kSpinsBeforeBlocking; ++i) {
        if (set_.load(std::memory_order_acquire)) {
            return;
        }
        CpuRelax();
    }
    std::unique_lock lock(mutex_);
    signalled_.wait(lock, [this] { return set_.load(std::memory_order_relaxed); });
}

bool CompletionEvent::WaitFor(uint32_t milliseconds) {
    // The manager's own threads complete requests; the time-out runs on the program clock
    // so that it can be driven by tests. On the real clock the wait blocks on the signal; a
    // virtual clock moves only when told, so the wait moves it as Sleep does.
    if (dynamic_cast<os::VirtualClock*>(&os::GetClock()) == nullptr) {
        std::unique_lock lock(mutex_);
        return signalled_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                   [this] { return set_.load(std::memory_order_relaxed); });
    }
    const uint32_t start = os::GetTickCount();
    for (;;) {
        if (IsSet()) {
            return true;
        }
        if (os::GetTickCount() - start >= milliseconds) {
            return false;
        }
        os::Sleep(1);
    }
}

void CompletionEvent::Set() {
    touched_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    set_.store(true, std::memory_order_release);
    signalled_.notify_all();
}

void CompletionEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_.store(false, std::memory_order_relaxed);
}

void CompletionEvent::Complete(SRB_ExecSCSICmd& srb, uint8_t status) {
    // Marked before the status goes out: whoever sees the status sees the mark.
    touched_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    PublishStatus(srb, status);
    set_.store(true, std::memory_order_release);
    signalled_.notify_all();
}

void CompleteRequest(SRB_ExecSCSICmd& srb, uint8_t status) {
    CompletionEvent* event = (srb.flags & kFlagEventNotify) ? srb.postEvent : nullptr;
    if (event != nullptr) {
        event->Complete(srb, status);
    } else {
        PublishStatus(srb, status);
    }
}

namespace {

std::mutex g_providerMutex;
bool g_providerInstalled = false;
std::shared_ptr<Provider> g_provider;

}  // namespace

std::shared_ptr<Provider> LoadManager() {
    std::lock_guard lock(g_providerMutex);
    if (!g_providerInstalled) {
        g_provider = std::make_shared<SgProvider>(MakeLinuxSgSystem());
        g_providerInstalled = true;
    }
    return g_provider;
}

void InstallProvider(std::shared_ptr<Provider> provider) {
    std::lock_guard lock(g_providerMutex);
    g_provider = std::move(provider);
    g_providerInstalled = true;
}

void ResetProvider() {
    std::lock_guard lock(g_providerMutex);
    g_provider.reset();
    g_providerInstalled = false;
}

}  // namespace aspi
