#include "platform/os/end_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/window_registry.h"
#include "unittests/os/temp_folder.h"

namespace {

// A program asked to end by SIGTERM, SIGINT or SIGHUP ends from its loop by that signal,
// and by then its window registrations are gone: the next program finds none of them.
TEST(EndSignalsTest, AnEndSignalRemovesTheProgramsWindowsAndEndsByIt) {
    TempFolder folder;
    const std::string registry = folder.File("windows");
    ASSERT_EQ(::setenv("OMBRELAY_WINDOW_REGISTRY", registry.c_str(), 1), 0);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!os::CatchEndSignals())
                ::_exit(2);
            auto main = os::WindowRegistration::Create("MainClass");
            auto other = os::WindowRegistration::Create("OtherClass");
            if (!main || !other || !main->SetRect({0, 0, 10, 10}) || ::write(ready[1], "r", 1) != 1)
                ::_exit(3);
            // The program's loop: it sleeps until input comes.
            pollfd input{os::EndSignalFd(), POLLIN, 0};
            while (::poll(&input, 1, -1) >= 0 || errno == EINTR)
                os::EndOnSignal();
            ::_exit(4);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ASSERT_TRUE(os::FindWindowByClass("MainClass"));
        ::kill(child, signal);
        // Ended, not yet reaped: nothing of it is left to be found or removed by others.
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
        EXPECT_TRUE(std::filesystem::is_empty(registry));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    }
    ::unsetenv("OMBRELAY_WINDOW_REGISTRY");
}

}  // namespace
