#include "platform/os/file_util.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/text_file.h"
#include "unittests/os/child_process.h"
#include "unittests/os/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Names in the folder other than the ones the test made: left-over temporary files.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFileAtomicallyTest, SymbolicLinksRefusedOrTheirTargetReplaced) {
    struct Case {
        const char* what;
        const char* linkTo;  // relative to the link's folder
        os::Links links;
        bool ok;
        const char* targetAfter;  // content of out/target afterwards, "" when absent
    } cases[] = {
        {"link to a file, refused", "../out/target", os::Links::Refuse, false, "old"},
        {"dangling link, refused", "../out/none", os::Links::Refuse, false, "old"},
        {"link to a file, target replaced", "../out/target", os::Links::ReplaceTarget, true, "new"},
        {"link to a link to a file", "../out/link2", os::Links::ReplaceTarget, true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        fs::create_directory(folder.File("work"));
        fs::create_directory(folder.File("out"));
        folder.Write("out/target", "old");
        fs::create_symlink("target", folder.File("out/link2"));
        fs::create_symlink(c.linkTo, folder.File("work/kpTrem.ini"));
        std::string error;
        EXPECT_EQ(os::ReplaceFileAtomically(folder.File("work/kpTrem.ini"), "new", &error, c.links),
                  c.ok);
        EXPECT_EQ(folder.Read("out/target"), c.targetAfter);
        EXPECT_TRUE(fs::is_symlink(folder.File("work/kpTrem.ini")));
        if (!c.ok) {
            EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        }
        EXPECT_EQ(Entries(folder.File("work")), std::vector<std::string>{"kpTrem.ini"});
        EXPECT_EQ(Entries(folder.File("out")), (std::vector<std::string>{"link2", "target"}));
    }
}

TEST(ReplaceFileAtomicallyTest, DanglingLinkGetsItsTargetCreated) {
    TempFolder folder;
    fs::create_directory(folder.File("out"));
    fs::create_symlink(folder.File("out/settings"), folder.File("settings"));
    ASSERT_TRUE(os::ReplaceFileAtomically(folder.File("settings"), "made", nullptr,
                                          os::Links::ReplaceTarget));
    EXPECT_TRUE(fs::is_symlink(folder.File("settings")));
    EXPECT_EQ(folder.Read("settings"), "made");
}

TEST(ReplaceFileAtomicallyTest, ModeKeptAndNothingLeftBehind) {
    TempFolder folder;
    std::string path = folder.File("report.txt");
    folder.Write("report.txt", "old");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(os::ReplaceFileAtomically(path, "new", nullptr));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Read("report.txt"), "new");
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"report.txt"});
}

// Sets the process's umask for the scope and restores it afterwards.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Every writer makes a new file 0666 less the umask, as a plain open makes it: the atomic save,
// the log append and the plain disk file alike, so a group-shared folder stays writable for the
// group.
TEST(NewFileTest, ModeFollowsTheUmaskForEveryWriter) {
    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> make;
    } writers[] = {
        {"atomic save",
         [](const std::string& path) { return os::ReplaceFileAtomically(path, "made", nullptr); }},
        {"log append",
         [](const std::string& path) {
             return os::AppendTextFile(path, "made\n") == os::AppendResult::Written;
         }},
        {"disk file",
         [](const std::string& path) {
             os::DiskFile file;
             return file.Open(path, os::DiskFile::Mode::CreateWrite) && file.Write("made", 4);
         }},
    };
    struct Case {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {002, 0664}, {000, 0666}};
    for (const Writer& writer : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << writer.name << " umask " << std::oct << c.umask);
            TempFolder folder;
            const std::string path = folder.File("new.log");
            ScopedUmask mask(c.umask);
            ASSERT_TRUE(writer.make(path));
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
    }
}

// Folders the system makes get 0777 less the umask, parents included, as files get 0666 less
// it; the folders that are private by design stay 0700 whatever the umask.
TEST(NewFolderTest, ModeFollowsTheUmaskUnlessPrivate) {
    struct Case {
        mode_t umask;
        mode_t mode;
    } cases[] = {{002, 0775}, {022, 0755}, {000, 0777}, {077, 0700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
        TempFolder folder;
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(os::CreateFolders(folder.File("parent/child")));
        ASSERT_TRUE(os::EnsurePrivateFolder(folder.File("made/private")));
        for (const char* name : {"parent", "parent/child", "made"}) {
            struct stat st {};
            ASSERT_EQ(stat(folder.File(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << name;
        }
        struct stat st {};
        ASSERT_EQ(stat(folder.File("made/private").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

// Runs `body` in a child as user `uid` with primary group `gid` and the supplementary
// `groups`; its exit status, kChildCannotSetUp when the ids cannot be taken (not root).
int AsUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<bool()>& body) {
    return testsupport::RunInChild([&] {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            return testsupport::kChildCannotSetUp;
        }
        return body() ? 0 : 1;
    });
}

struct Owner {
    uid_t uid;
    gid_t gid;
};

Owner OwnerOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_uid, st.st_gid};
}

// In a group-shared folder without setgid, a save by one member must leave the file the
// group's, or the next member (its owner among them) finds it closed. Root keeps the owner as
// well; anyone else keeps the group where they are in it, and a group they cannot give is
// no failure.
TEST(ReplaceFileAtomicallyTest, GroupSharedFileStaysTheGroupsAfterAnotherMembersSave) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two users of one group needs root; the group-only path "
                        "for this user is GroupOfASharedFileIsKeptForItsMember";
    }
    constexpr uid_t kOwner = 61001, kMember = 61002, kStranger = 61003;
    constexpr gid_t kShared = 61010, kOwnerOwn = 61011, kMemberOwn = 61012, kStrangerOwn = 61013;
    TempFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);  // the shared work folder, no setgid
    const std::string path = folder.File("shared.ini");
    folder.Write("shared.ini", "by the owner");
    ASSERT_EQ(chown(path.c_str(), kOwner, kShared), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);

    // Root keeps owner and group.
    ASSERT_TRUE(os::ReplaceFileAtomically(path, "by root", nullptr));
    EXPECT_EQ(OwnerOf(path).uid, kOwner);
    EXPECT_EQ(OwnerOf(path).gid, kShared);

    auto save = [&](const char* text) {
        return [&path, text] {
            std::string error;
            const bool saved = os::ReplaceFileAtomically(path, text, &error);
            if (!saved) {
                std::fprintf(stderr, "%s\n", error.c_str());
            }
            return saved;
        };
    };
    // A member whose own group is another: the file becomes the member's, the group stays.
    ASSERT_EQ(AsUser(kMember, kMemberOwn, {kShared}, save("by the member")), 0);
    EXPECT_EQ(OwnerOf(path).uid, kMember);
    EXPECT_EQ(OwnerOf(path).gid, kShared);
    // So the first owner, through the group, saves it again.
    EXPECT_EQ(AsUser(kOwner, kOwnerOwn, {kShared}, save("by the owner again")), 0);
    EXPECT_EQ(folder.Read("shared.ini"), "by the owner again");
    EXPECT_EQ(OwnerOf(path).gid, kShared);

    // A file open to all, saved by a user outside the group: saved, in the saver's group.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(AsUser(kStranger, kStrangerOwn, {}, save("by a stranger")), 0);
    EXPECT_EQ(folder.Read("shared.ini"), "by a stranger");
    EXPECT_EQ(OwnerOf(path).gid, kStrangerOwn);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"shared.ini"});
}

// The same for an ordinary user in two groups: a file in the other group keeps it.
TEST(ReplaceFileAtomicallyTest, GroupOfASharedFileIsKeptForItsMember) {
    auto check = [](gid_t other) {
        TempFolder folder;
        const std::string path = folder.File("shared.ini");
        folder.Write("shared.ini", "old");
        if (chown(path.c_str(), static_cast<uid_t>(-1), other) != 0 ||
            !os::ReplaceFileAtomically(path, "new", nullptr)) {
            return false;
        }
        return OwnerOf(path).gid == other && folder.Read("shared.ini") == "new";
    };
    if (geteuid() == 0) {
        EXPECT_EQ(AsUser(61002, 61012, {61010}, [&] { return check(61010); }), 0);
        return;
    }
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    const auto other =
        std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != getegid(); });
    if (other == groups.end()) {
        GTEST_SKIP() << "this user is in one group only: no second group to keep";
    }
    EXPECT_TRUE(check(*other));
}

// The atomic save reads the umask itself (its temporary file is made private first); more
// masks, and where the umask cannot be read (no /proc), the most private mode, never a wider one.
TEST(ReplaceFileAtomicallyTest, NewFileModeFollowsTheUmask) {
    struct Case {
        mode_t umask;
        bool hideProc;
        mode_t mode;
    } cases[] = {
        {022, false, 0644}, {077, false, 0600}, {027, false, 0640},
        {002, false, 0664}, {000, false, 0666}, {022, true, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.umask << (c.hideProc ? " no /proc" : ""));
        TempFolder folder;
        std::string path = folder.File("new.ini");
        auto made = [&] {
            ScopedUmask mask(c.umask);
            struct stat st {};
            return os::ReplaceFileAtomically(path, "made", nullptr) &&
                   stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == c.mode;
        };
        if (!c.hideProc) {
            EXPECT_TRUE(made());
            continue;
        }
        int status = testsupport::WithSmallFileSystem("/proc", 64 * 1024, made);
        if (status == testsupport::kChildCannotSetUp) {
            GTEST_SKIP() << "/proc can't be hidden here";
        }
        EXPECT_EQ(status, 0);
    }
}

// The umask is the process's: a save must never change it, even for a moment, or a file
// another thread creates meanwhile gets bits the user's umask removes.
TEST(ReplaceFileAtomicallyTest, SavingLeavesTheUmaskOfOtherThreadsAlone) {
    TempFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    ScopedUmask mask(022);
    std::atomic<bool> done{false};
    std::atomic<int> created{0};
    std::atomic<int> wider{0};
    std::thread creator([&] {
        const std::string path = folder.File("other");
        while (!done) {
            int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            struct stat st {};
            if (fd >= 0 && fstat(fd, &st) == 0) {
                ++created;
                wider += (st.st_mode & 07777) != 0644;
            }
            close(fd);
            unlink(path.c_str());
        }
    });
    const std::string path = folder.File("settings");
    for (int i = 0; i < 2000; ++i) {
        unlink(path.c_str());  // each save makes a new file
        ASSERT_TRUE(os::ReplaceFileAtomically(path, "round", nullptr));
    }
    done = true;
    creator.join();
    EXPECT_GT(created, 0);
    EXPECT_EQ(wider, 0) << "of " << created << " files";
}

// A name at the folder's limit, plain or ending in a multi-byte character, is saved over and
// made anew, with no temporary file left.
TEST(ReplaceFileAtomicallyTest, NamesAtTheLengthLimitAreSaved) {
    const std::string plain(NAME_MAX, 'n');
    std::string wide = "w";
    while (wide.size() + 3 <= NAME_MAX) {
        wide += "\xE3\x81\x82";  // three-byte characters, one across the cut
    }
    for (const std::string& name : {plain, wide}) {
        TempFolder folder;
        std::string error;
        ASSERT_TRUE(os::ReplaceFileAtomically(folder.File(name), "made", &error)) << error;
        ASSERT_TRUE(os::ReplaceFileAtomically(folder.File(name), "again", &error)) << error;
        EXPECT_EQ(folder.Read(name), "again");
        EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{name});
    }
}

// A file written chunk by chunk is in place only once committed: before, the old file is what a
// reader sees, and a writer dropped unfinished leaves nothing behind.
TEST(AtomicFileWriterTest, ChunksAppearWholeAtCommitOrNotAtAll) {
    TempFolder folder;
    folder.Write("dma.log", "the last run's log");
    const std::string chunk(40 * 1024, 'p');  // some chunks stay buffered, some do not
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        {
            os::AtomicFileWriter file;
            ASSERT_TRUE(file.Open(folder.File("dma.log"))) << file.Error();
            for (int i = 0; i < 5; ++i) {
                ASSERT_TRUE(file.Write(chunk));
                EXPECT_EQ(folder.Read("dma.log"), "the last run's log");
            }
            ASSERT_TRUE(file.Write("end"));
            EXPECT_EQ(Entries(folder.path()).size(), 2u);  // the log and its temporary
            if (commit) {
                ASSERT_TRUE(file.Commit()) << file.Error();
            }
        }
        EXPECT_EQ(folder.Read("dma.log"),
                  commit ? std::string(5 * chunk.size(), 'p') + "end" : "the last run's log");
        EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"dma.log"});
    }
}

TEST(ReplaceFileAtomicallyTest, FailureKeepsTheOldFileAndSaysWhy) {
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(os::ReplaceFileAtomically(folder.File("no/such/file"), "x", &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // A folder where the file belongs can't be replaced by a file.
    fs::create_directory(folder.File("shading.csv"));
    EXPECT_FALSE(os::ReplaceFileAtomically(folder.File("shading.csv"), "x", &error));
    EXPECT_TRUE(fs::is_directory(folder.File("shading.csv")));
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"shading.csv"});
}

// A read-only file is refused as a direct open would refuse it: for an ordinary user, not for
// root.
TEST(ReplaceFileAtomicallyTest, ReadOnlyFileRefusedForAnOrdinaryUser) {
    TempFolder folder;
    chmod(folder.path().c_str(), 0777);
    folder.Write("locked.ini", "old");
    folder.Write("open.ini", "old");
    chmod(folder.File("locked.ini").c_str(), 0444);
    chmod(folder.File("open.ini").c_str(), 0666);
    EXPECT_TRUE(testsupport::AsOrdinaryUser([&] {
        std::string error;
        bool locked = os::ReplaceFileAtomically(folder.File("locked.ini"), "new", &error);
        bool refusedWithReason = !locked && error.find("not writable") != std::string::npos &&
                                 error.find("Permission denied") != std::string::npos;
        return refusedWithReason &&
               os::ReplaceFileAtomically(folder.File("open.ini"), "new", nullptr);
    }));
    EXPECT_EQ(folder.Read("locked.ini"), "old");
    EXPECT_EQ(folder.Read("open.ini"), "new");
    if (geteuid() == 0) {
        // Root writes a read-only file, as its open would.
        EXPECT_TRUE(os::ReplaceFileAtomically(folder.File("locked.ini"), "root", nullptr));
        EXPECT_EQ(folder.Read("locked.ini"), "root");
    }
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"locked.ini", "open.ini"}));
}

TEST(ReplaceFileAtomicallyTest, FullDiskKeepsTheOldFile) {
    TempFolder folder;
    int status = testsupport::WithSmallFileSystem(folder.path(), 64 * 1024, [&] {
        std::string error;
        bool firstOk = os::ReplaceFileAtomically(folder.File("shading.csv"), "old", &error);
        bool full = os::ReplaceFileAtomically(folder.File("shading.csv"),
                                              std::string(100 * 1024, 'x'), &error);
        return firstOk && !full && error.find("No space left") != std::string::npos &&
               folder.Read("shading.csv") == "old" &&
               Entries(folder.path()) == std::vector<std::string>{"shading.csv"};
    });
    if (status == testsupport::kChildCannotSetUp) {
        GTEST_SKIP() << "a small tmpfs can't be mounted here";
    }
    EXPECT_EQ(status, 0);
}

// A save of a file, and the exclusive lock of its folder, remove the temporary files that
// killed writers of that file left; a temporary that a writer still holds stays, and so does
// every other name, temporaries of other files included: the folder is often the user's own.
TEST(FolderLockTest, OnlyTheFilesOwnStaleTemporariesAreRemoved) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> sweep;
    } cases[] = {
        {"exclusive lock",
         [](const std::string& file) {
             os::FolderLock lock(file, os::FolderLock::Kind::Exclusive);
             EXPECT_TRUE(lock.Held());
         }},
        {"shared lock made exclusive",
         [](const std::string& file) {
             os::FolderLock lock(file, os::FolderLock::Kind::Shared);
             ASSERT_TRUE(lock.Held());
             EXPECT_TRUE(fs::exists(os::FolderOf(file) + "/.kpTrem.ini.tmp-a1B2c3"));
             EXPECT_TRUE(lock.MakeExclusive());
         }},
        {"atomic save",
         [](const std::string& file) {
             std::string error;
             EXPECT_TRUE(os::ReplaceFileAtomically(file, "saved", &error)) << error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.Write("kpTrem.ini", "kept");
        folder.Write(".kpTrem.ini.tmp-a1B2c3", "left by a killed writer");
        folder.Write(".kpTrem.ini.tmp-live01", "a writer still at work");
        // Temporaries of other files and look-alikes stay.
        const std::vector<std::string> others = {".notes.txt.tmp-abc123",
                                                 ".report.odt.tmp-Q1w2E3",
                                                 ".hidden",
                                                 ".tmp-abcdef",
                                                 "kpTrem.ini.tmp-abcdef",
                                                 "kpTrem.ini.Xy12ab",
                                                 ".kpTrem.ini.tmp-toolong",
                                                 ".xkpTrem.ini.tmp-abcdef"};
        for (const std::string& name : others) {
            folder.Write(name, "user's");
        }
        fs::create_directory(folder.File(".dir.tmp-abcdef"));
        fs::create_symlink("kpTrem.ini", folder.File(".link.tmp-abcdef"));
        int live = open(folder.File(".kpTrem.ini.tmp-live01").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live, 0);
        ASSERT_EQ(flock(live, LOCK_EX), 0);

        c.sweep(folder.File("kpTrem.ini"));

        std::vector<std::string> expected = others;
        expected.insert(expected.end(), {"kpTrem.ini", ".kpTrem.ini.tmp-live01", ".dir.tmp-abcdef",
                                         ".link.tmp-abcdef"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(folder.path()), expected);
        EXPECT_EQ(folder.Read(".notes.txt.tmp-abc123"), "user's");
        close(live);
    }
}

// Once the rename is done the save has happened: a folder that cannot be opened to sync it
// afterwards is said on stderr, and the save is no failure.
TEST(ReplaceFileAtomicallyTest, AFolderThatCannotBeSyncedAfterTheRenameIsNoFailure) {
    TempFolder folder;
    folder.Write("shading.csv", "old");
    chmod(folder.File("shading.csv").c_str(), 0666);
    // Files can be made and renamed in it, but it cannot be opened for reading.
    ASSERT_EQ(chmod(folder.path().c_str(), 0333), 0);
    EXPECT_TRUE(testsupport::AsOrdinaryUser([&] {
        int said[2];
        if (pipe(said) != 0) {
            return false;
        }
        const int stderrFd = dup(2);
        dup2(said[1], 2);
        std::string error;
        const bool saved = os::ReplaceFileAtomically(folder.File("shading.csv"), "new", &error);
        dup2(stderrFd, 2);
        close(stderrFd);
        close(said[1]);
        char text[512] = {};
        const ssize_t got = read(said[0], text, sizeof text - 1);
        close(said[0]);
        const std::string line = got > 0 ? std::string(text, static_cast<size_t>(got)) : "";
        return saved && line.find(folder.File("shading.csv")) != std::string::npos &&
               line.find("folder") != std::string::npos;
    }));
    chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(folder.Read("shading.csv"), "new");
}

TEST(FolderLockTest, ALinkedFileLocksItsTargetsFolder) {
    TempFolder folder;
    fs::create_directory(folder.File("elsewhere"));
    fs::create_symlink("elsewhere/kpTrem.ini", folder.File("kpTrem.ini"));
    os::FolderLock lock(folder.File("kpTrem.ini"), os::FolderLock::Kind::Exclusive);
    ASSERT_TRUE(lock.Held());
    auto lockedByUs = [](const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return busy;
    };
    EXPECT_TRUE(lockedByUs(folder.File("elsewhere")));
    EXPECT_FALSE(lockedByUs(folder.path()));
}

// A cleaner that takes a writer's new temporary file before the writer locks it must not
// make the save fail or lose it.
TEST(FolderLockTest, WriterSurvivesACleanerRunningBesideIt) {
    // In memory where there is one: the race needs many rounds, a disk's fsyncs are slow.
    TempFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    std::string path = folder.File("settings");
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        while (!done) {
            os::FolderLock lock(path, os::FolderLock::Kind::Exclusive);
        }
    });
    int failures = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = "round " + std::to_string(i);
        std::string error;
        if (!os::ReplaceFileAtomically(path, bytes, &error) || folder.Read("settings") != bytes) {
            ++failures;
            ADD_FAILURE() << error;
        }
    }
    done = true;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"settings"});
}

}  // namespace
