// The counter-reset record in the companion's error log: its line, the rotation of a full
// log, and appends of another process that must not split it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/companion_settings.h"
#include "platform/os/registry.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/child_start.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

class CounterResetLog : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        logFolder_ = folders_.Program() + "/logs";
        fs::create_directories(logFolder_);
        SetLogFolder(logFolder_);
        dlg_ = std::make_unique<CCalverinDlg>();
        CScannerContext& ctx = dlg_->m_Context;
        ctx.connected = 1;
        ctx.modelCode = 40;
        std::snprintf(ctx.productId, sizeof ctx.productId, "QT-R9542CL");
        std::snprintf(ctx.usbId, sizeof ctx.usbId, "K20260105090000");
        CRollerCounters& c = dlg_->m_Counters;
        c.systemCounter = 123456;
        c.flatbedCounter = 7;
        c.afterCleanRoller = 0;
        c.afterReplaceRoller = 0x80000001u;  // beyond the signed range: prints negative
        c.paperFeedRoller = 42;
    }

    void SetLogFolder(const std::string& folder) {
        os::HKEY key = nullptr;
        ASSERT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, GetCompanionRegistryKey(),
                                     os::KEY_WRITE, &key),
                  os::ERROR_SUCCESS);
        ASSERT_EQ(os::RegSetValueEx(key, "errLogFolder", os::REG_SZ, folder.c_str(),
                                    static_cast<uint32_t>(folder.size() + 1)),
                  os::ERROR_SUCCESS);
        os::RegCloseKey(key);
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Log() const { return logFolder_ + "/ScannerErr.log"; }
    std::string OldLog() const { return logFolder_ + "/ScannerErr2.log"; }
    // Where a child that writes the record puts its stderr.
    std::string Errors() const { return folders_.Program() + "/stderr.txt"; }
    // Writes a record of `kind` in a child, after `setUp` (false ends it with status 2). The
    // child ends with status 0 when it showed no box.
    pid_t RecordInChild(
        int kind, const std::function<bool()>& setUp = [] { return true; }) {
        const pid_t child = testsupport::ForkChild();
        if (child == 0) {
            const int errors =
                open(Errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (errors < 0 || dup2(errors, 2) < 0 || !setUp())
                _exit(2);
            dlg_->WriteCounterResetLog(kind);
            _exit(script_.boxes.empty() ? 0 : 3);
        }
        return child;
    }

    std::string logFolder_;
};

constexpr const char* kPrefix =
    "2026/01/05,09:00,QT-R9542CL,K20260105090000,0x-,-,123456,7,0,"
    "-2147483647,42,";

TEST_F(CounterResetLog, EachKindWritesItsLine) {
    dlg_->WriteCounterResetLog(0);
    dlg_->WriteCounterResetLog(1);
    dlg_->WriteCounterResetLog(2);
    EXPECT_EQ(Read(Log()), std::string(kPrefix) + "Clean Roller Counter was reset to 0\r\n" +
                               kPrefix + "Replace Roller Counter was reset to 0\r\n" + kPrefix +
                               "Paper Feed Roller Counter was reset to 0\r\n");
}

TEST_F(CounterResetLog, UsbIdCannotSplitTheRecord) {
    // Sixteen bytes and no terminator: the record takes exactly the field.
    std::memcpy(dlg_->m_Context.usbId,
                "A,B\r\nC\tD\x7f"
                "EFGHIJKL",
                16);
    dlg_->m_Context.usbId[16] = 'Z';
    dlg_->WriteCounterResetLog(0);
    EXPECT_EQ(Read(Log()),
              "2026/01/05,09:00,QT-R9542CL,A?B??C?D?EFGHIJK,0x-,-,123456,7,0,"
              "-2147483647,42,Clean Roller Counter was reset to 0\r\n");
}

TEST_F(CounterResetLog, EmptyFolderMeansTheProgramFolder) {
    SetLogFolder("");
    dlg_->WriteCounterResetLog(1);
    EXPECT_EQ(Read(folders_.Program() + "/ScannerErr.log"),
              std::string(kPrefix) + "Replace Roller Counter was reset to 0\r\n");
    EXPECT_FALSE(fs::exists("/ScannerErr.log"));
}

TEST_F(CounterResetLog, RotatesOnlyAboveTheLimit) {
    constexpr uintmax_t kLimit = 31457280;
    std::ofstream(OldLog()) << "older\r\n";
    // Sparse files: the size counts, not the blocks.
    std::ofstream(Log()).close();
    fs::resize_file(Log(), kLimit);
    dlg_->WriteCounterResetLog(0);
    const std::string line = std::string(kPrefix) + "Clean Roller Counter was reset to 0\r\n";
    EXPECT_EQ(fs::file_size(Log()), kLimit + line.size());
    EXPECT_EQ(Read(OldLog()), "older\r\n");

    fs::resize_file(Log(), kLimit + 1);
    dlg_->WriteCounterResetLog(0);
    EXPECT_EQ(fs::file_size(OldLog()), kLimit + 1);
    EXPECT_EQ(Read(Log()), line);
}

TEST_F(CounterResetLog, LowerCaseNameIsAnotherFile) {
    const std::string lower = logFolder_ + "/scannererr.log";
    std::ofstream(lower).close();
    fs::resize_file(lower, 31457281);
    dlg_->WriteCounterResetLog(0);
    EXPECT_EQ(fs::file_size(lower), 31457281u);
    EXPECT_FALSE(fs::exists(OldLog()));
    EXPECT_EQ(Read(Log()), std::string(kPrefix) + "Clean Roller Counter was reset to 0\r\n");
}

// Without the companion its log folder does not exist: Clear Counter then writes nothing and
// says nothing, in the window or on the terminal. So for a folder that is a file.
TEST_F(CounterResetLog, ALogFolderThatIsMissingIsSkippedSilently) {
    const std::string file = logFolder_ + "/plain";
    std::ofstream(file) << "x";
    for (const std::string& folder : {logFolder_ + "/missing", file}) {
        SCOPED_TRACE(folder);
        SetLogFolder(folder);
        ::testing::internal::CaptureStderr();
        dlg_->WriteCounterResetLog(0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(script_.boxes.empty());  // an unexpected box fails the test as well
        EXPECT_FALSE(fs::exists(folder + "/ScannerErr.log"));
    }
    EXPECT_FALSE(fs::exists(logFolder_ + "/missing"));
}

TEST_F(CounterResetLog, CompanionAppendsNeverSplitARecord) {
    const std::string companionLine =
        "2026/01/05,09:00,QT-R9542CL,K20260105090000,0x00000001,Paper jam,1,2,3,4,5,"
        "companion record\r\n";
    const pid_t child = testsupport::ForkChild();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(Log().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        for (int i = 0; fd >= 0 && i < 1000; ++i) {
            if (write(fd, companionLine.data(), companionLine.size()) < 0)
                break;
        }
        _exit(0);
    }
    for (int i = 0; i < 300; ++i)
        dlg_->WriteCounterResetLog(i % 3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    const std::string text = Read(Log());
    const std::string ours[] = {std::string(kPrefix) + "Clean Roller Counter was reset to 0",
                                std::string(kPrefix) + "Replace Roller Counter was reset to 0",
                                std::string(kPrefix) + "Paper Feed Roller Counter was reset to 0"};
    size_t records = 0;
    size_t companion = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "unterminated tail";
        const std::string line = text.substr(start, end - start);
        if (line + "\r\n" == companionLine)
            ++companion;
        else if (line == ours[0] || line == ours[1] || line == ours[2])
            ++records;
        else
            ADD_FAILURE() << "split line: " << line;
        start = end + 2;
    }
    EXPECT_EQ(records, 300u);
    EXPECT_EQ(companion, 1000u);

    // Python's csv reader sees twelve fields in every line.
    const std::string command =
        "python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline='')));"
        " sys.exit(0 if rows and all(len(r) == 12 for r in rows) else 1)\" '" +
        Log() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Something other than a regular file under the log's name is a log that cannot be opened: no
// record and not a word. A FIFO would hang Clear Counter in its open, a link would write
// outside the folder.
TEST_F(CounterResetLog, FifoOrLinkInPlaceOfTheLogGetsNothing) {
    const std::string outside = folders_.Program() + "/outside.txt";
    std::ofstream(outside) << "keep\r\n";
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(Log().c_str(), 0644), 0); }},
        {"link", [&] { fs::create_symlink(outside, Log()); }},
        {"dangling link", [&] { fs::create_symlink(logFolder_ + "/none", Log()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Log());
        c.make();
        const pid_t child = RecordInChild(0);
        ASSERT_GE(child, 0);
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; waited < 200 && done == 0; ++waited) {
            done = waitpid(child, &status, WNOHANG);
            if (done == 0)
                usleep(50000);
        }
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_EQ(done, child) << "the record hung";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a box was shown";
        EXPECT_EQ(Read(Errors()), "");
        EXPECT_EQ(Read(outside), "keep\r\n");
        EXPECT_FALSE(fs::exists(logFolder_ + "/none"));
        EXPECT_NE(fs::symlink_status(Log()).type(), fs::file_type::regular);
    }
}

// The companion's appends take no lock of ours: one that lands while a record is being
// written must not be cut off when the record's part is taken back.
int companionLog = -1;
constexpr char kCompanionLine[] =
    "2026/01/05,09:01,QT-R9542CL,K1,0x00000001,Paper jam,1,2,3,4,5,x\r\n";

// Runs at the write that finds the file at its size limit: the companion appends then.
void CompanionAppendsAtTheLimit(int) {
    const int saved = errno;
    struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &none);
    (void)!write(companionLog, kCompanionLine, sizeof kCompanionLine - 1);
    errno = saved;
}

// A record cut short by a full disk is taken back while the file ends with what this program
// wrote, so the next record starts a line of its own; once the companion has appended after
// it, the part stays, and so do the companion's records. Either way the record's failure is
// one line on stderr, and no box.
TEST_F(CounterResetLog, ShortWriteIsTakenBackOnlyWhileTheFileEndsWithIt) {
    const std::string before = std::string(kPrefix) + "Clean Roller Counter was reset to 0\r\n";
    const std::string record = std::string(kPrefix) + "Replace Roller Counter was reset to 0\r\n";
    constexpr size_t kRoom = 20;  // the part of the record that fits under the limit
    const struct {
        bool companionAppends;
        std::string after;
        const char* said;
    } cases[] = {
        {false, before, "cannot write; the part written was taken back: File too large"},
        {true, before + record.substr(0, kRoom) + kCompanionLine,
         "cannot write, and the part written stays: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.companionAppends ? "the companion appends" : "alone");
        std::ofstream(Log(), std::ios::binary | std::ios::trunc) << before;
        const pid_t child = RecordInChild(1, [&] {
            companionLog = open(Log().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            signal(SIGXFSZ, c.companionAppends ? CompanionAppendsAtTheLimit : SIG_IGN);
            struct rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = before.size() + kRoom;
            return companionLog >= 0 && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        });
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a box was shown";
        EXPECT_EQ(Read(Log()), c.after);
        EXPECT_EQ(Read(Errors()), Log() + ": " + c.said + "\n");
    }
}

}  // namespace
}  // namespace apptest
