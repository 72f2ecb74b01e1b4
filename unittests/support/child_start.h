// How tests start their children: with the end signals at their default actions and not
// blocked, whatever this run was started with (under nohup, as a background job of a shell).
// A program keeps an end signal ignored that it was started with ignored; a test's child is
// to meet the signals as a program started from a terminal does.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/os/end_signals.h"

namespace testsupport {

// fork(), with the end signals put back to their defaults in the child.
inline pid_t ForkChild() {
    const pid_t child = ::fork();
    if (child == 0) {
        for (int signal : os::kEndSignals)
            ::signal(signal, SIG_DFL);
        const sigset_t set = os::EndSignalSet();
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    return child;
}

// posix_spawn's attributes that start the program so; the other signals as they are here.
class ChildSpawnAttributes {
public:
    ChildSpawnAttributes() {
        const sigset_t set = os::EndSignalSet();
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (int signal : os::kEndSignals)
            sigdelset(&mask, signal);
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawnattr_setsigdefault(&attributes_, &set);
        ::posix_spawnattr_setsigmask(&attributes_, &mask);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~ChildSpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
    ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace testsupport
