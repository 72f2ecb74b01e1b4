#include "platform/aspi/aspi.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/aspi/sg_provider.h"
#include "platform/os/clock.h"

namespace aspi {

namespace {

// A request on another thread of ours (the still-image worker) usually completes within
// microseconds, sooner than a sleep and a wake-up take: look a while before blocking.
constexpr int kSpinsBeforeBlocking = 4096;
// A completer inside its signal is a few instructions from leaving it.
constexpr int kSpinsBeforeYielding = 64;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

uint32_t* FutexWord(std::atomic<uint32_t>& word) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return reinterpret_cast<uint32_t*>(&word);
}

// Sleeps while the word holds `expected`, at most `timeout` (none: no limit); wakes early
// on a signal or spuriously, which the callers look past.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

CompletionEvent::~CompletionEvent() {
    // The completer is between its status and its wake-up. On a core it shares with this
    // thread it goes on only once this thread gives the core up: look a little, then yield.
    for (int i = 0; completing_.load(std::memory_order_acquire) != 0; ++i) {
        if (i < kSpinsBeforeYielding) {
            CpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
}

void CompletionEvent::Wait() {
    for (int i = 0; i < kSpinsBeforeBlocking; ++i) {
        if (IsSet()) {
            return;
        }
        CpuRelax();
    }
    while (!IsSet()) {
        FutexWait(set_, 0, nullptr);
    }
}

bool CompletionEvent::WaitFor(uint32_t milliseconds) {
    // The manager's own threads complete requests; the time-out runs on the program clock
    // so that it can be driven by tests. On the real clock the wait blocks on the signal; a
    // virtual clock moves only when told, so the wait moves it as Sleep does.
    if (dynamic_cast<os::VirtualClock*>(&os::GetClock()) == nullptr) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!IsSet()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero()) {
                return false;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{static_cast<time_t>(ns / 1000000000),
                                   static_cast<long>(ns % 1000000000)};
            FutexWait(set_, 0, &timeout);
        }
        return true;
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

void CompletionEvent::Signal(SRB_ExecSCSICmd* srb, uint8_t status) {
    // Counted in before the status goes out: whoever sees the status sees the count.
    completing_.fetch_add(1, std::memory_order_relaxed);
    if (srb != nullptr) {
        PublishStatus(*srb, status);
    }
    set_.store(1, std::memory_order_release);
    FutexWakeAll(set_);
    completing_.fetch_sub(1, std::memory_order_release);
}

void CompletionEvent::Set() {
    Signal(nullptr, 0);
}

void CompletionEvent::Complete(SRB_ExecSCSICmd& srb, uint8_t status) {
    Signal(&srb, status);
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
