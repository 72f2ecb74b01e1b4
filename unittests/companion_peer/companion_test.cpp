// Messages to the status companion across two processes.
#include "common/companion.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "unittests/support/child_start.h"

// Passed to posix_spawn so that the peer inherits the registry folder that SetUp sets in the
// environment.
extern char** environ;

namespace {

class CompanionPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder named by this process's id holds the window registrations, and TearDown removes
        // it.
        folder_ = ::testing::TempDir() + "/companion-" + std::to_string(::getpid());
        ::setenv("OMBRELAY_WINDOW_REGISTRY", folder_.c_str(), 1);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe's write end becomes the peer's stdout and its read end is closed in the child;
        // with the parent's copy of the write end closed as well, reads reach end of file once the
        // peer exits.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char path[] = OMBRELAY_COMPANION_PEER;
        char* argv[] = {path, nullptr};
        ASSERT_EQ(::posix_spawn(&pid_, path, &actions, testsupport::ChildSpawnAttributes().get(),
                                argv, environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        ASSERT_EQ(ReadLine(), "ready");  // blocks until the peer's window is registered
    }
    void TearDown() override {
        if (out_)
            std::fclose(out_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::unsetenv("OMBRELAY_WINDOW_REGISTRY");
        std::filesystem::remove_all(folder_);
    }
    // Returns one line without its newline, or "<end>" when nothing was spawned or the pipe is
    // closed; a line longer than 127 bytes comes back in pieces.
    std::string ReadLine() {
        char line[128];
        if (!out_ || !std::fgets(line, sizeof line, out_))
            return "<end>";
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    std::string folder_;
    // Set back to 0 once the test has reaped the peer itself, so TearDown does not wait for it
    // again.
    pid_t pid_ = 0;
    FILE* out_ = nullptr;
};

TEST_F(CompanionPeer, ReceivesBothMessagesAndTheCloseCommand) {
    // Both lookups, by property and by class, must lead to the spawned peer's socket.
    os::WindowHandle byProp = FindCompanionWindow();
    ASSERT_TRUE(byProp);
    EXPECT_EQ(byProp.pid, pid_);
    EXPECT_EQ(FindCompanionWindowByClass().socketPath, byProp.socketPath);

    // The peer prints each posted message as one line, in hex with its wParam and lParam.
    ASSERT_TRUE(PostToCompanion(kCompanionSettingsChanged));
    EXPECT_EQ(ReadLine(), "0x500 0 0");
    ASSERT_TRUE(PostToCompanion(kCompanionScannerSelected));
    EXPECT_EQ(ReadLine(), "0x501 0 0");
    ASSERT_TRUE(CloseCompanion());
    EXPECT_EQ(ReadLine(), "close");
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The companion is gone: nothing is found and nothing is sent.
    EXPECT_FALSE(FindCompanionWindow());
    EXPECT_FALSE(PostToCompanion(kCompanionScannerSelected));
    EXPECT_FALSE(CloseCompanion());
}

}  // namespace
