#include "platform/os/end_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/os/window_registry.h"
#include "unittests/os/temp_folder.h"
#include "unittests/support/child_start.h"

namespace {

// Nothing waits this long for a child to end unless the signal did not end it.
constexpr int kPatienceMs = 60000;

// Sends the child `signal`, which is to end it by that signal; by then every file of its
// window registrations in `registry` is gone. The registry is emptied for the next child.
void EndBySignal(pid_t child, int signal, const std::string& registry) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    ::kill(child, signal);
    pollfd ended{pidfd, POLLIN, 0};
    const bool endedInTime = ::poll(&ended, 1, kPatienceMs) == 1;
    ::close(pidfd);
    if (!endedInTime)
        ::kill(child, SIGKILL);
    EXPECT_TRUE(endedInTime) << "the signal did not end it";
    // Ended, not yet reaped: nothing of it is left to be found or removed by others.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
    if (endedInTime) {
        EXPECT_TRUE(std::filesystem::is_empty(registry));
    }
    std::filesystem::remove_all(registry);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
}

// Keeps this process, and the threads it starts from now on, on one core: the one it first
// may run on.
bool OnOneCore() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        return false;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &cores)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            return ::sched_setaffinity(0, sizeof one, &one) == 0;
        }
    }
    return false;
}

// A program asked to end by SIGTERM, SIGINT or SIGHUP ends by that signal whatever it is
// doing, with no loop to take the signal: waiting for good, or writing one or both of its
// windows' descriptions again and again on other threads. By then every file of its window
// registrations is gone: the next program finds none of them, nor anything half written.
// The writers and the handler share one core, where a handler that waited for a moment when
// no write is under way would wait for good; each such row is tried a few times.
TEST(EndSignalsTest, AnEndSignalRemovesTheProgramsWindowsAndEndsByIt) {
    TempFolder folder;
    const std::string registry = folder.File("windows");
    ASSERT_EQ(::setenv("OMBRELAY_WINDOW_REGISTRY", registry.c_str(), 1), 0);
    for (int writers : {0, 1, 2}) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            for (int round = 0; round < (writers > 0 ? 10 : 1); ++round) {
                SCOPED_TRACE(std::string(::strsignal(signal)) + ", " + std::to_string(writers) +
                             " updating, round " + std::to_string(round));
                int ready[2];
                ASSERT_EQ(::pipe(ready), 0);
                const pid_t child = testsupport::ForkChild();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    os::CatchEndSignals();
                    auto main = os::WindowRegistration::Create("MainClass");
                    auto other = os::WindowRegistration::Create("OtherClass");
                    if (!main || !other || !main->SetRect({0, 0, 10, 10}))
                        ::_exit(3);
                    if (writers > 0) {
                        if (!OnOneCore())
                            ::_exit(6);
                        // A window's description, written again and again on a thread of its
                        // own: the main window's, and the other's too with two writers; the
                        // first write of the main window tells the test.
                        const auto rewrite = [](os::WindowRegistration* window, int readyFd) {
                            for (int width = 11;; width = width % 1000 + 11) {
                                if (!window->SetRect({0, 0, width, 10}))
                                    ::_exit(4);
                                if (readyFd >= 0 && (::write(readyFd, "r", 1) != 1 ||
                                                     ::close(std::exchange(readyFd, -1)) != 0))
                                    ::_exit(5);
                            }
                        };
                        if (writers > 1)
                            std::thread(rewrite, other.get(), -1).detach();
                        std::thread(rewrite, main.get(), ready[1]).detach();
                    } else if (::write(ready[1], "r", 1) != 1) {
                        ::_exit(5);
                    }
                    while (true)
                        ::pause();
                }
                ::close(ready[1]);
                char byte = 0;
                ASSERT_EQ(::read(ready[0], &byte, 1), 1);
                ::close(ready[0]);
                ASSERT_TRUE(os::FindWindowByClass("MainClass"));
                EndBySignal(child, signal, registry);
            }
        }
    }
    ::unsetenv("OMBRELAY_WINDOW_REGISTRY");
}

// A program started with an end signal ignored (under nohup, as a background job of a shell)
// keeps it ignored: sent, it does not end the program, which answers after it. Another end
// signal still ends it by the handler, its window registration removed.
TEST(EndSignalsTest, AnEndSignalIgnoredAtTheStartStaysIgnored) {
    TempFolder folder;
    const std::string registry = folder.File("windows");
    ASSERT_EQ(::setenv("OMBRELAY_WINDOW_REGISTRY", registry.c_str(), 1), 0);
    for (int ignored : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(ignored));
        int line[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
        const pid_t child = testsupport::ForkChild();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(line[0]);
            ::signal(ignored, SIG_IGN);  // as the program is started with it
            os::CatchEndSignals();
            auto main = os::WindowRegistration::Create("MainClass");
            // Ready, then an answer to each byte the test sends.
            char byte = 'r';
            do {
                if (!main || ::send(line[1], &byte, 1, MSG_NOSIGNAL) != 1)
                    ::_exit(3);
            } while (::recv(line[1], &byte, 1, 0) == 1);
            ::_exit(4);
        }
        ::close(line[1]);
        char byte = 0;
        ASSERT_EQ(::recv(line[0], &byte, 1, 0), 1);
        ASSERT_TRUE(os::FindWindowByClass("MainClass"));
        // A signal that ends the program is taken before its next answer can be sent.
        ::kill(child, ignored);
        EXPECT_EQ(::send(line[0], "?", 1, MSG_NOSIGNAL), 1);
        EXPECT_EQ(::recv(line[0], &byte, 1, 0), 1) << "the ignored signal ended it";
        EndBySignal(child, SIGTERM, registry);
        ::close(line[0]);
    }
    ::unsetenv("OMBRELAY_WINDOW_REGISTRY");
}

}  // namespace
