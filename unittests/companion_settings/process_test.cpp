// Fenwarde between real processes: one instance per user, and a started companion that
// outlives the program that started it.
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/companion.h"
#include "companion_settings/companion_shell.h"
#include "companion_settings/halvoset_dlg.h"
#include "unittests/companion_settings/fenwarde_fixture.h"
#include "unittests/support/child_start.h"

namespace fenwardetest {
namespace {

// Start-up under the sanitizers can take a while on a loaded machine; nothing waits this
// long unless the rule under test is broken.
constexpr auto kPatience = std::chrono::seconds(90);

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(inotify_add_watch(watch_, folders_.WindowRegistry().c_str(),
                                    IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE),
                  0);
        // The report of the companion played by the test program lies there.
        ASSERT_GE(inotify_add_watch(watch_, folders_.Root().c_str(), IN_MODIFY | IN_CLOSE_WRITE),
                  0);
    }
    void TearDown() override {
        for (int pidfd : pidfds_)
            close(pidfd);
        close(watch_);
    }

    // Its standard error goes to `errorPath` where one is given.
    pid_t StartFenwarde(const std::string& errorPath = {}) {
        std::string program = FENWARDE_PROGRAM_PATH;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errorPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions,
                              testsupport::ChildSpawnAttributes().get(), argv, environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        Watch(pid);
        return pid;
    }
    void Watch(pid_t pid) {
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        EXPECT_GE(pidfd, 0);
        pidfds_.push_back(pidfd);
    }
    // True once the process ended; its exit status in `status`.
    static bool Ended(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }
    // Waits for the window registry or a watched process to change until `done` holds.
    bool WaitUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            std::vector<pollfd> fds = {{watch_, POLLIN, 0}};
            for (int pidfd : pidfds_)
                fds.push_back({pidfd, POLLIN, 0});
            poll(fds.data(), fds.size(), static_cast<int>(left.count()));
            char events[4096];
            while (read(watch_, events, sizeof events) > 0) {
            }
            // An ended process stays readable; only the registry wakes the loop again.
            std::erase_if(pidfds_, [](int pidfd) {
                pollfd p{pidfd, POLLIN, 0};
                if (poll(&p, 1, 0) > 0) {
                    close(pidfd);
                    return true;
                }
                return false;
            });
        }
        return true;
    }

    TempFolders folders_;
    int watch_ = -1;
    std::vector<int> pidfds_;
};

TEST_F(Processes, ASecondStartBringsTheFirstForwardAndEnds) {
    pid_t first = StartFenwarde();
    int status = -1;
    ASSERT_TRUE(WaitUntil([&] {
        return bool(os::FindWindowWithProp(kFenwardeWindowProperty)) || Ended(first, &status);
    }));
    ASSERT_EQ(status, -1) << "the first instance ended";
    EXPECT_EQ(os::FindWindowWithProp(kFenwardeWindowProperty).pid, first);

    // It says so on the terminal.
    const std::string errorPath = folders_.Root() + "/second.txt";
    pid_t second = StartFenwarde(errorPath);
    int secondStatus = -1;
    ASSERT_TRUE(WaitUntil([&] { return Ended(second, &secondStatus); }));
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    std::ifstream in(errorPath);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(said.find("Fenwarde is already running; its window was brought to the front."),
              std::string::npos)
        << said;
    EXPECT_FALSE(Ended(first, &status));
    EXPECT_EQ(os::FindWindowWithProp(kFenwardeWindowProperty).pid, first);

    // The first closes when asked, as from its close box, and takes its property along.
    os::PostMessage(os::FindWindowWithProp(kFenwardeWindowProperty), os::WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended(first, &status); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(os::FindWindowWithProp(kFenwardeWindowProperty));
}

// Asked to end by a signal (a kill, Ctrl+C, a closed terminal), Fenwarde ends by it and
// leaves no registration of its window behind.
TEST_F(Processes, AnEndSignalEndsItWithoutLeavingItsWindowBehind) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        pid_t pid = StartFenwarde();
        int status = -1;
        ASSERT_TRUE(WaitUntil([&] {
            return bool(os::FindWindowWithProp(kFenwardeWindowProperty)) || Ended(pid, &status);
        }));
        ASSERT_EQ(status, -1) << "it ended before its window showed";
        kill(pid, signal);
        ASSERT_TRUE(WaitUntil([&] { return Ended(pid, &status); }));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(std::filesystem::is_empty(folders_.WindowRegistry()));
    }
}

TEST_F(Processes, AStartedCompanionOutlivesTheProgramThatStartedIt) {
    folders_.InstallCompanion();
    // Orphans come to this process, so the companion can be waited for at the end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    pid_t starter = testsupport::ForkChild();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        // The starting program: it starts the companion and ends at once.
        os::ScopedVirtualClock clock;
        _exit(StartOrNotifyCompanion() == 1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(WaitUntil([] { return bool(FindCompanionWindow()); }));
    os::WindowHandle window = FindCompanionWindow();
    EXPECT_EQ(getsid(window.pid), window.pid);
    EXPECT_NE(getsid(window.pid), getsid(0));
    ASSERT_TRUE(PostToCompanion(kCompanionSettingsChanged));
    ASSERT_TRUE(WaitUntil([&] { return LastLine(ReadFile(folders_.Report())) == "0x500 0 0"; }));
    ASSERT_TRUE(CloseCompanion());
    ASSERT_EQ(waitpid(window.pid, &status, 0), window.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(LastLine(ReadFile(folders_.Report())), "close");
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace fenwardetest
