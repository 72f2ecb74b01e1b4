// Test helpers that run a piece of a test in a forked child: as an ordinary user, or with a
// small file system of its own, so that faults such as a read-only file or a full disk can
// be met for real without touching the rest of the machine.
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "unittests/support/child_start.h"

namespace testsupport {

// What a child exits with when the fault can't be set up here.
inline constexpr int kChildCannotSetUp = 77;

// Runs `body` in a forked child; returns its exit status, or -1 when it did not exit.
inline int RunInChild(const std::function<int()>& body) {
    pid_t child = ForkChild();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Runs `body` as an ordinary user: here when this process is one, otherwise in a child that
// drops to nobody (root passes every permission check). Folders `body` writes into must be
// open to nobody.
inline bool AsOrdinaryUser(const std::function<bool()>& body) {
    if (geteuid() != 0) {
        return body();
    }
    return RunInChild([&] {
               if (setgid(65534) != 0 || setuid(65534) != 0) {
                   return kChildCannotSetUp;
               }
               return body() ? 0 : 1;
           }) == 0;
}

// Runs `body` in a child with a tmpfs of `bytes` mounted on `folder` in a mount namespace of
// its own. Returns the child's status: 0 when `body` held, kChildCannotSetUp when no such
// file system can be mounted here (not root, or no namespaces).
inline int WithSmallFileSystem(const std::string& folder, size_t bytes,
                               const std::function<bool()>& body) {
    return RunInChild([&] {
        std::string options = "size=" + std::to_string(bytes);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return kChildCannotSetUp;
        }
        return body() ? 0 : 1;
    });
}

// Runs `body` in a child where making a hard link fails with EPERM, as on a file system that
// has none. Returns the child's status: 0 when `body` held, kChildCannotSetUp when the
// system call filter cannot be installed.
inline int WithoutHardLinks(const std::function<bool()>& body) {
    return RunInChild([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_link
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 1, 0),
#endif
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            return kChildCannotSetUp;
        }
        return body() ? 0 : 1;
    });
}

// Starts a child that runs `work`, which calls the `ready` it is given once, and kills the
// child `delayUs` after that call. False when the child could not be started or never got
// ready.
inline bool KillAfterReady(int64_t delayUs,
                           const std::function<void(const std::function<void()>& ready)>& work) {
    int ready[2];
    if (pipe(ready) != 0) {
        return false;
    }
    pid_t child = ForkChild();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        close(ready[0]);
        work([&] {
            if (write(ready[1], "x", 1) != 1) {
                _exit(1);
            }
        });
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    usleep(static_cast<useconds_t>(delayUs));
    kill(child, SIGKILL);
    int status = 0;
    return waitpid(child, &status, 0) == child && started;
}

// How long `work` takes in a child started as KillAfterReady starts it, in microseconds from
// the moment the parent learns the child is ready, as a kill's delay is counted: a started
// child runs slower than the process that starts it (its pages are copied as it touches
// them), and far slower under ThreadSanitizer. The longest of `runs`, each after `before` ran
// here; -1 when a child failed.
inline int64_t TimeInChild(int runs, const std::function<void()>& before,
                           const std::function<void()>& work) {
    int64_t longest = 0;
    for (int run = 0; run < runs; ++run) {
        before();
        int signals[2];
        if (pipe(signals) != 0) {
            return -1;
        }
        pid_t child = ForkChild();
        if (child < 0) {
            close(signals[0]);
            close(signals[1]);
            return -1;
        }
        if (child == 0) {
            close(signals[0]);
            const bool ready = write(signals[1], "r", 1) == 1;
            work();
            _exit(ready && write(signals[1], "d", 1) == 1 ? 0 : 1);
        }
        close(signals[1]);
        char byte = 0;
        const bool ready = read(signals[0], &byte, 1) == 1;
        const auto start = std::chrono::steady_clock::now();
        const bool done = ready && read(signals[0], &byte, 1) == 1;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        close(signals[0]);
        int status = 0;
        if (waitpid(child, &status, 0) != child || !done || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            return -1;
        }
        longest = std::max<int64_t>(longest, took);
    }
    return longest;
}

// Starts a child that calls `save(n)` for n = first, first + 1, ... until it is killed, and
// kills it `delayUs` after its first save ended (starting a child takes longer than a save).
inline bool KillWhileSaving(int64_t first, int64_t delayUs,
                            const std::function<void(int64_t)>& save) {
    return KillAfterReady(delayUs, [&](const std::function<void()>& ready) {
        for (int64_t next = first;; ++next) {
            save(next);
            if (next == first) {
                ready();
            }
        }
    });
}

// Starts a child that runs `work` once and kills it `delayUs` after it began.
inline bool KillDuring(int64_t delayUs, const std::function<void()>& work) {
    return KillAfterReady(delayUs, [&](const std::function<void()>& ready) {
        ready();
        work();
    });
}

}  // namespace testsupport
