#include "platform/os/end_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "platform/os/window_registry.h"

namespace os {
namespace {

// Only async-signal-safe calls. The other end signals wait meanwhile (the action's mask); one
// that comes on another thread finds the registrations already taken and waits for the end.
void EndBySignal(int signal) {
    RemoveOwnWindowRegistrations();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the signal's default action ends the program
}

}  // namespace

void CatchEndSignals() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    action.sa_mask = EndSignalSet();
    for (int signal : kEndSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

EndSignalsBlocked::EndSignalsBlocked() {
    const sigset_t set = EndSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

EndSignalsBlocked::~EndSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace os
