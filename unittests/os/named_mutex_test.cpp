/*
 * Exercises os::NamedMutex across processes and on the file system. A forked holder keeps a named
 * mutex while the parent checks that a second Create reports AlreadyExists until the holder ends
 * or is killed, after which the name is created anew. Each test points XDG_RUNTIME_DIR at a fresh
 * private folder. The tests check how names map to escaped lock file names, that a runtime folder
 * open to others gives way to a per-user folder under TMPDIR, and how failures report a path and a
 * reason.
 */
#include "platform/os/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "unittests/os/temp_folder.h"
#include "unittests/support/child_start.h"

namespace {

class NamedMutexTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.File("run")};
    // Mode 0700 makes the runtime folder private to this user; tests widen it to 0777 to force the
    // fallback folder.
    void SetUp() override { ASSERT_EQ(mkdir(folder.File("run").c_str(), 0700), 0); }
};

// The child creates the mutex, reports through the pipe, then waits to be told to end.
pid_t StartHolder(const char* name, int& toParent, int& toChild) {
    int up[2];
    int down[2];
    if (pipe(up) != 0 || pipe(down) != 0) {
        return -1;
    }
    pid_t child = testsupport::ForkChild();
    if (child == 0) {
        os::NamedMutex mutex;
        // Any result other than Created sends 'F', which the parent's check on 'C' rejects.
        char result = mutex.Create(name) == os::NamedMutex::Result::Created ? 'C' : 'F';
        (void)!write(up[1], &result, 1);
        char ignored;
        (void)!read(down[0], &ignored, 1);
        // _exit skips the test framework's teardown and static destructors in the forked child.
        _exit(0);
    }
    // Closing the unused ends lets a read on the parent's side see end of file if the child dies
    // before reporting.
    close(up[1]);
    close(down[0]);
    toParent = up[0];
    toChild = down[1];
    return child;
}

TEST_F(NamedMutexTest, SecondProcessSeesAlreadyExistsUntilHolderEnds) {
    struct Case {
        bool holderDies;  // killed instead of ending normally
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        int fromChild = -1;
        int toChild = -1;
        pid_t child = StartHolder("ZBOmbrelayMultiCheckMutex", fromChild, toChild);
        ASSERT_GT(child, 0);
        char created = 0;
        // Waiting for the report ensures the holder owns the mutex before the second Create, so
        // the result does not depend on timing.
        ASSERT_EQ(read(fromChild, &created, 1), 1);
        ASSERT_EQ(created, 'C');

        os::NamedMutex second;
        EXPECT_EQ(second.Create("ZBOmbrelayMultiCheckMutex"),
                  os::NamedMutex::Result::AlreadyExists);
        EXPECT_TRUE(second.IsOpen());
        // A mutex that reports AlreadyExists is still open, so it is closed here, before the
        // holder ends.
        second.Close();

        if (c.holderDies) {
            // SIGKILL gives the holder no chance to clean up, so this case checks that release
            // does not depend on a normal exit.
            kill(child, SIGKILL);
        } else {
            char go = 'x';
            ASSERT_EQ(write(toChild, &go, 1), 1);
        }
        // Reaping the holder first makes sure its hold is gone before the third Create.
        waitpid(child, nullptr, 0);
        close(fromChild);
        close(toChild);

        os::NamedMutex third;
        EXPECT_EQ(third.Create("ZBOmbrelayMultiCheckMutex"), os::NamedMutex::Result::Created)
            << "holder dies: " << c.holderDies;
    }
}

TEST_F(NamedMutexTest, NamesBecomeSafeDistinctFileNames) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"ZBOmbrelayeDeviceLockMutex", "ZBOmbrelayeDeviceLockMutex.mutex"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.mutex"},
        {"Global\\a b", "Global%5Ca%20b.mutex"},
        {"a%2F", "a%252F.mutex"},
    };
    for (const Case& c : cases) {
        // For example, "../../etc/passwd" has each '.' turned into %2E and each '/' into %2F, so
        // the name cannot leave the folder. '%' itself becomes %25, as in "a%2F" to "a%252F", so
        // escaped names never collide with names typed already escaped.
        EXPECT_EQ(os::NamedMutex::FileNameFor(c.name), c.file);
    }
    os::NamedMutex mutex;
    EXPECT_EQ(mutex.Create("../escape"), os::NamedMutex::Result::Created);
    EXPECT_TRUE(std::filesystem::exists(folder.File("run/%2E%2E%2Fescape.mutex")));
    EXPECT_EQ(mutex.Create(""), os::NamedMutex::Result::Failed);
}

TEST_F(NamedMutexTest, RuntimeFolderOpenToOthersIsNotUsed) {
    ASSERT_EQ(chmod(folder.File("run").c_str(), 0777), 0);
    ScopedEnv temp{"TMPDIR", folder.path()};
    os::NamedMutex mutex;
    ASSERT_EQ(mutex.Create("Name"), os::NamedMutex::Result::Created);
    // The fallback is the folder "ombrelay-<euid>" under TMPDIR, expected to be made with mode
    // 0700.
    std::string fallback = folder.File("ombrelay-" + std::to_string(geteuid()));
    EXPECT_TRUE(std::filesystem::exists(fallback + "/Name.mutex"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("run/Name.mutex")));
    struct stat info {};
    ASSERT_EQ(stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A lock file that cannot be opened is told apart from a missing runtime folder: the failure
// names the lock's path and why.
TEST_F(NamedMutexTest, ALockThatCannotBeOpenedNamesItsPathAndReason) {
    const std::string lock = folder.File("run/Name.mutex");
    struct Case {
        const char* what;
        void (*make)(const std::string& path, const std::string& outside);
        const char* reason;
    } cases[] = {
        {"folder", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); },
         "Is a directory"},
        {"link",
         [](const std::string& path, const std::string& outside) {
             (void)!symlink(outside.c_str(), path.c_str());
         },
         "it is a symbolic link, which is not followed here"},
        {"fifo", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); },
         "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the previous case left at the lock's path.
        std::filesystem::remove_all(lock);
        c.make(lock, folder.File("outside"));
        os::NamedMutex mutex;
        EXPECT_EQ(mutex.Create("Name"), os::NamedMutex::Result::Failed);
        EXPECT_FALSE(mutex.IsOpen());
        EXPECT_EQ(mutex.FailedPath(), lock);
        EXPECT_EQ(mutex.FailedReason(), c.reason);
        // The symbolic link's target must stay absent, showing the link was not followed.
        EXPECT_FALSE(std::filesystem::exists(folder.File("outside")));
    }

    // No private runtime folder at all: no lock path, and why each folder was refused.
    std::filesystem::remove_all(lock);
    ASSERT_EQ(chmod(folder.File("run").c_str(), 0777), 0);
    ScopedEnv temp{"TMPDIR", folder.path()};
    const std::string fallback = folder.File("ombrelay-" + std::to_string(geteuid()));
    // A plain file where the fallback folder would be makes both candidates unusable, so the
    // reason lists each folder with why it was refused.
    folder.Write("ombrelay-" + std::to_string(geteuid()), "a file");
    os::NamedMutex mutex;
    EXPECT_EQ(mutex.Create("Name"), os::NamedMutex::Result::Failed);
    EXPECT_EQ(mutex.FailedPath(), "");
    EXPECT_EQ(mutex.FailedReason(),
              folder.File("run") + ": open to other users; " + fallback + ": not a folder");
}

}  // namespace
