// Help, the newest-version link, Save Log and the report command of the main window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "app/main_controls.h"
#include "app_fixture.h"
#include "common/companion_settings.h"
#include "platform/os/system_info.h"
#include "platform/ui/resources.h"
#include "unittests/support/system_tree.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH: records its arguments and the files it holds open,
// and exits with the code the test chose.
class FakeOpener {
public:
    // Writes a shell script named xdg-open into the folder and puts that folder first on PATH, so
    // any launcher that searches PATH runs the script instead of the system opener. Each run
    // overwrites the args and fds files, so they describe only the most recent start.
    explicit FakeOpener(const std::string& folder) : folder_(folder) {
        fs::create_directories(folder_);
        std::ofstream script(folder_ + "/xdg-open");
        // printf puts each argument on its own line, so a single path shows up as that path plus
        // one newline. The exit line uses the number in the exit file, or 0 when ExitWith was
        // never called.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << folder_ << "/args'\n"
               << "ls -l /proc/$$/fd/ > '" << folder_ << "/fds' 2>&1\n"
               << "exit $(cat '" << folder_ << "/exit' 2>/dev/null || echo 0)\n";
        // The stream is closed before chmod, so the whole script is flushed to disk before
        // anything can run it.
        script.close();
        chmod((folder_ + "/xdg-open").c_str(), 0755);
        // If PATH was unset, an empty string is saved, and the destructor then sets PATH to empty
        // rather than unsetting it.
        const char* path = getenv("PATH");
        oldPath_ = path ? path : "";
        // The script folder is prepended, not appended, so it is searched before every system
        // directory.
        setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
    }
    // Restores the PATH saved by the constructor. This also undoes Remove, which left PATH holding
    // only the script folder.
    ~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }
    // The script reads this file again on every run, so the exit code applies to all later starts
    // until it is changed.
    void ExitWith(int code) const { std::ofstream(folder_ + "/exit") << code; }
    // No opener on PATH at all: nothing can start.
    void Remove() const {
        // With the script deleted and PATH reduced to its folder, no xdg-open can be found
        // anywhere until the destructor runs.
        fs::remove(folder_ + "/xdg-open");
        setenv("PATH", folder_.c_str(), 1);
    }
    // The arguments of the last start, one a line; empty when it did not start.
    std::string Args() const { return testsupport::ReadFile(folder_ + "/args"); }
    // Lists the descriptors the script held at its last run, which shows what the launched process
    // inherited.
    std::string Fds() const { return testsupport::ReadFile(folder_ + "/fds"); }
    // Deleting args makes the next Args() read empty unless the opener runs again in between.
    void Forget() const { fs::remove(folder_ + "/args"); }

private:
    std::string folder_;
    std::string oldPath_;
};

class HelpLogTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Sends message boxes and file dialogs to script2_. That script records each box and
        // request, and answers save dialogs with answerPath.
        ui::SetBackend(&backend2_);
        program_ = folders_.Program();
        root_ = fs::path(program_).parent_path().string();
        // The tests create folders, a fifo and links under root_, and point PATH into it, so root_
        // must be a scratch folder under /tmp.
        ASSERT_TRUE(root_.starts_with("/tmp/")) << root_;
        // The opener's bin folder sits next to the program folder, inside the same scratch root.
        opener_.emplace(root_ + "/bin");
    }
    void TearDown() override {
        // Clears the locale variables, the loaded language pack and the opener, restoring PATH, so
        // none of them carry over into the next test.
        unsetenv("LC_ALL");
        unsetenv("OMBRELAY_SYSTEM_LOCALE");
        ui::UnloadLanguagePack();
        opener_.reset();
        MainWindowTest::TearDown();
    }
    // LC_ALL sets the user language and OMBRELAY_SYSTEM_LOCALE sets the system one. The cases show
    // both count: a zh_CN user gets the Chinese page only when the system is zh_CN as well.
    void Language(const char* user, const char* system = "en_US.UTF-8") {
        setenv("LC_ALL", user, 1);
        setenv("OMBRELAY_SYSTEM_LOCALE", system, 1);
    }

    std::string program_;
    std::string root_;
    FileScript script2_;
    // backend2_ keeps a pointer to script2_. Members are built in declaration order, so script2_
    // has to be declared first.
    ui::headless::HeadlessBackend backend2_{&script2_};
    // Held in an optional so SetUp can build it once root_ is known, and TearDown can destroy it
    // before the base class tears down.
    std::optional<FakeOpener> opener_;
};

TEST_F(HelpLogTest, HelpOpensThePageOfTheEditionAndLanguage) {
    Attach({});
    CCalverinDlg& dlg = Open();
    // Only the French PDF is created. The Italian case still expects the enu path, which does not
    // exist, so the path is handed to the opener without checking that the file is there.
    fs::create_directories(program_ + "/Help");
    std::ofstream(program_ + "/Help/Ombrelay-fra.pdf") << "%PDF";
    struct Case {
        int edition;
        const char* locale;
        const char* system;
        const char* page;
    } cases[] = {
        {3, "de_DE.UTF-8", "en_US.UTF-8", "/HELP/German/Ombrelay.htm"},
        {3, "ja_JP.UTF-8", "en_US.UTF-8", "/HELP/English/Ombrelay.htm"},
        {3, "pt_PT.UTF-8", "en_US.UTF-8", "/HELP/English/Ombrelay.htm"},
        {3, "pt_BR.UTF-8", "en_US.UTF-8", "/HELP/Brazilian Portuguese/Ombrelay.htm"},
        {0, "ja_JP.UTF-8", "en_US.UTF-8", "/HTML/Japanese/Ombrelay.htm"},
        {0, "zh_CN.UTF-8", "zh_CN.UTF-8", "/HTML/Chinese(Simplified)/Ombrelay.htm"},
        {0, "zh_CN.UTF-8", "en_US.UTF-8", "/HTML/English/Ombrelay.htm"},
        {5, "fr_FR.UTF-8", "en_US.UTF-8", "/Help/Ombrelay-fra.pdf"},
        {5, "it_IT.UTF-8", "en_US.UTF-8", "/Help/Ombrelay-enu.pdf"},  // no Italian manual
    };
    // Edition 3 maps to /HELP/<language>, edition 0 to /HTML/<language>, and edition 5 to a PDF
    // with a language suffix. Japanese, for example, has a page under edition 0 but falls back to
    // English under edition 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Language(c.locale, c.system);
        dlg.m_Edition = c.edition;
        // Forgetting before each click makes sure Args() shows only this click's start.
        opener_->Forget();
        dlg.InputClick(IDC_HELP);
        // One line means exactly one argument: the full page path.
        EXPECT_EQ(opener_->Args(), program_ + c.page + "\n");
    }
    EXPECT_TRUE(script2_.boxes.empty());
    // The poll runs on meanwhile.
    EXPECT_TRUE(ui::EventLoop::Get().HasTimer(&dlg, kPollTimerId));
}

TEST_F(HelpLogTest, HelpFailuresNameWhatCouldNotOpen) {
    Attach({});
    CCalverinDlg& dlg = Open();
    Language("en_US.UTF-8");
    struct Case {
        int edition;
        int exit;
        std::string box;
    } cases[] = {
        {3, 4, "Failed to launch help."},
        {3, 3, "Failed to launch help."},
        {5, 3,
         "Can not open '" + program_ + "/Help/Ombrelay-enu.pdf'. Please install Adobe Reader."},
        {5, 4, "Can not open '" + program_ + "/Help/Ombrelay-enu.pdf'."},
    };
    // Exit code 3 from a PDF manual adds an install hint to the box; exit code 4 does not. For
    // edition 3 both codes give the same generic message.
    for (const Case& c : cases) {
        script2_.boxes.clear();
        dlg.m_Edition = c.edition;
        opener_->ExitWith(c.exit);
        dlg.InputClick(IDC_HELP);
        ASSERT_EQ(script2_.boxes.size(), 1u) << c.box;
        EXPECT_EQ(script2_.boxes[0].text, c.box);
    }
    // No opener to start counts as nothing associated with the file.
    opener_->Remove();
    // After Remove, the cases with exit code 3 are reused: an opener that cannot start at all must
    // give the same boxes as exit code 3.
    for (const Case& c : {cases[1], cases[2]}) {
        script2_.boxes.clear();
        dlg.m_Edition = c.edition;
        dlg.InputClick(IDC_HELP);
        ASSERT_EQ(script2_.boxes.size(), 1u) << c.box;
        EXPECT_EQ(script2_.boxes[0].text, c.box);
    }
}

TEST_F(HelpLogTest, OnlyAPlainWebAddressOfAPackReachesTheOpener) {
    Attach({});
    CCalverinDlg& dlg = Open();
    // No address in the program's own resources: nothing at all.
    dlg.OnDownloadLatestVersion();
    EXPECT_EQ(opener_->Args(), "");
    EXPECT_TRUE(script2_.boxes.empty());

    struct Case {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://example.org/ombrelay/latest", true},
        {"HTTP://example.org/x?a=1&b=2", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-x", false},
        {"https://example.org/a b", false},
        {"http://", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string error;
        // Each case loads a pack holding only string 3281, set to the address under test. The
        // command reads the address from that string.
        ASSERT_TRUE(ui::LoadLanguagePackText(
            std::string("STRINGTABLE\nBEGIN\n    3281 \"") + c.address + "\"\nEND\n", "pack.rc",
            error))
            << error;
        script2_.boxes.clear();
        opener_->Forget();
        dlg.OnDownloadLatestVersion();  // the button stays hidden in this edition
        // Only http or https with a host and no space gets through, and the scheme is matched
        // without regard to case. Other schemes, a leading dash that a launcher would take as an
        // option, and an empty host all end in one box naming the address.
        if (c.opens) {
            EXPECT_EQ(opener_->Args(), std::string(c.address) + "\n");
            EXPECT_TRUE(script2_.boxes.empty());
        } else {
            EXPECT_EQ(opener_->Args(), "");
            ASSERT_EQ(script2_.boxes.size(), 1u);
            EXPECT_EQ(script2_.boxes[0].text, std::string("Can not open '") + c.address + "'.");
        }
    }
}

TEST_F(HelpLogTest, TheOpenerHoldsNoDescriptorOfOurs) {
    Attach({});
    CCalverinDlg& dlg = Open();
    const std::string marker = root_ + "/marker-file";
    // The descriptor is opened without O_CLOEXEC, so a child would inherit it unless the launcher
    // closes it.
    int fd = open(marker.c_str(), O_CREAT | O_WRONLY, 0600);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    dlg.OpenHelp();
    close(fd);
    const std::string fds = opener_->Fds();
    // Finding "total" shows the listing was written, so the two absence checks below cannot pass
    // just because the file is empty.
    EXPECT_NE(fds.find("total"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("marker-file"), std::string::npos) << fds;
    // No socket of the program may reach the opener either.
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}

// ---- Save Log ---------------------------------------------------------------------------

class SaveLogTest : public HelpLogTest {
protected:
    // Each test starts with an open dialog, two empty companion log folders and an output folder,
    // and every save dialog answers with collected.log.
    void SetUp() override {
        HelpLogTest::SetUp();
        Attach({});
        Open();
        windows_ = root_ + "/windows";  // the Windows folder; its parent is the system drive
        high_ = root_ + "/Tarvelion/High Speed Scanner/Ombrelay";
        document_ = root_ + "/Tarvelion/Document Scanner/Ombrelay";
        fs::create_directories(high_);
        fs::create_directories(document_);
        script2_.answerPath = root_ + "/out/collected.log";
        fs::create_directories(root_ + "/out");
    }
    // Binary mode writes the bytes as given, including the NULs of the large-log test.
    void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Out() { return testsupport::ReadFile(script2_.answerPath); }
    std::string windows_, high_, document_;
};

TEST_F(SaveLogTest, CollectsTheLogsOfEveryFolderInOrderAndExactNamesOnly) {
    Put(program_ + "/ScannerErr2.log", "old program\n");
    Put(program_ + "/ScannerErr.log", "program\n");
    // The lower-case name must be skipped, so name matching is case-sensitive. The fifo is named
    // exactly ScannerErr.log and must be skipped without a read, which would block.
    Put(high_ + "/scannererr.log", "lower case\n");
    Put(document_ + "/ScannerErr.log", "document\n");
    mkfifo((high_ + "/ScannerErr.log").c_str(), 0600);  // would hang a reader
    CCalverinDlg& dlg = *dlg_;
    EXPECT_EQ(dlg.SaveLog(), 1);
    const std::string out = Out();
    // rfind at position 0 checks that the output begins with the date header. Its lines end in
    // CRLF, while the copied logs keep their own line ends.
    EXPECT_EQ(out.rfind("<< Date >>\r\nMonday, January 5, 2026, 09:00:00\r\n", 0), 0u) << out;
    // The prefix matches either program log. The check is only that the program folder comes
    // before the document folder.
    const size_t a = out.find("path = " + program_ + "/ScannerErr");
    const size_t d = out.find("path = " + document_ + "/ScannerErr.log\r\ndocument\n");
    EXPECT_NE(a, std::string::npos) << out;
    EXPECT_NE(d, std::string::npos) << out;
    EXPECT_LT(a, d);
    EXPECT_NE(out.find("program\n"), std::string::npos);
    EXPECT_NE(out.find("old program\n"), std::string::npos);
    EXPECT_EQ(out.find("lower case"), std::string::npos);
    EXPECT_EQ(out.find(high_), std::string::npos);
    // The first save request carries the default file name, the filter and the extension.
    const ui::FileDialogRequest& asked = script2_.requests.at(0);
    EXPECT_EQ(asked.fileName, "Scanner.log");
    EXPECT_EQ(asked.filter, "Text file (*.log)|*.*||");
    EXPECT_EQ(asked.defaultExtension, "log");
}

TEST_F(SaveLogTest, NothingFoundAndTheCompanionFolderListedOnce) {
    EXPECT_EQ(dlg_->SaveLog(), 1);
    EXPECT_EQ(Out(), "<< Date >>\r\nMonday, January 5, 2026, 09:00:00\r\nlog not found\r\n");

    // The companion's error-log folder is the program folder unless set: its log comes once.
    CompanionSettings settings{};
    // Without any setting, the companion's folder is the program folder, so that one folder is
    // reached twice during the walk.
    LoadCompanionSettings(&settings);
    ASSERT_EQ(std::string(settings.errLogFolder), program_);
    Put(program_ + "/ScannerErr.log", "once\n");
    EXPECT_EQ(dlg_->SaveLog(), 1);
    const std::string out = Out();
    // find and rfind return the same position only when "once" occurs exactly one time.
    EXPECT_EQ(out.find("once"), out.rfind("once")) << out;
}

TEST_F(SaveLogTest, ALargeLogIsCopiedByteForByte) {
    // The i >> 13 term changes every 8 KiB, so the same offset in different blocks gets different
    // bytes. For example, i = 0 gives byte 0, while i = 8192 gives 57344 + 1, whose low byte is 1.
    // A duplicated or reordered block would therefore show.
    std::string big(31 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + (i >> 13));
    Put(program_ + "/ScannerErr.log", big);
    EXPECT_EQ(dlg_->SaveLog(), 1);
    const std::string out = Out();
    const std::string head = "path = " + program_ + "/ScannerErr.log\r\n";
    const size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos);
    // Comparing up to npos requires the log to be the last thing written, with nothing added after
    // it.
    EXPECT_TRUE(out.compare(at + head.size(), std::string::npos, big) == 0);
}

TEST_F(SaveLogTest, ASourceAsTargetIsRefusedAndLeftAlone) {
    const std::string log = program_ + "/ScannerErr.log";
    Put(log, "live log\n");
    fs::create_symlink(log, root_ + "/out/link.log");
    fs::create_hard_link(log, root_ + "/out/hard.log");
    // The source is offered as the target by its own path, by a symlink and by a hard link. All
    // three must be refused, so the check has to compare the file itself, not its name.
    for (const std::string& target : {log, root_ + "/out/link.log", root_ + "/out/hard.log"}) {
        SCOPED_TRACE(target);
        script2_.boxes.clear();
        script2_.answerPath = target;
        EXPECT_EQ(dlg_->SaveLog(), 0);
        ASSERT_EQ(script2_.boxes.size(), 1u);
        EXPECT_NE(script2_.boxes[0].text.find(target), std::string::npos);
        EXPECT_EQ(testsupport::ReadFile(log), "live log\n");
    }
}

TEST_F(SaveLogTest, AWriteFailingMidwayLeavesNoFileAndSaysSo) {
    Put(program_ + "/ScannerErr.log", std::string(256 * 1024, 'x'));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // A 64 KiB size limit is set against a 256 KiB log. SIGXFSZ is ignored, so the write fails
    // with an error instead of killing the test process.
    small.rlim_cur = 64 * 1024;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = dlg_->SaveLog();
    // The limit and the signal are restored before any check, so a failing check cannot leave them
    // in place.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(script2_.answerPath));
    // The output folder must be empty, so no partial or temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/out"), fs::directory_iterator()), 0);
    ASSERT_EQ(script2_.boxes.size(), 1u);
    EXPECT_NE(script2_.boxes[0].text.find(script2_.answerPath), std::string::npos);
}

TEST_F(SaveLogTest, TheCommandRestartsThePollAfterAStatusPoll) {
    // An empty answer behaves as Cancel in the save dialog.
    script2_.answerPath.clear();  // Cancel
    dlg_->OnSaveLog();            // the button stays hidden in this edition
    EXPECT_TRUE(ui::EventLoop::Get().HasTimer(dlg_.get(), kPollTimerId));
    // A next delay of a full period means the poll ran and the timer was armed again.
    EXPECT_EQ(ui::EventLoop::Get().NextTimerDelay(), kPollPeriodMs);
    EXPECT_FALSE(fs::exists(root_ + "/out/collected.log"));
}

// ---- Save Info from the main window ---------------------------------------------------------

TEST_F(HelpLogTest, SaveInfoWritesTheReportAndPollsAgain) {
    testsupport::SystemRoot sys;
    testsupport::SystemTree tree(sys.path());
    // The report reads system details from the tree built here in a scratch root.
    os::SetSystemInfo(&tree);
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open(1, 1);
    ASSERT_TRUE(dlg.m_Context.connected);
    script2_.answerPath = root_ + "/info.txt";
    Scanner().ClearJournal();
    dlg.InputClick(IDC_SAVE_INFO);
    // Cleared right after the click, because the tree is local to the test and a pointer left set
    // would outlive it.
    os::SetSystemInfo(nullptr);
    EXPECT_TRUE(script2_.boxes.empty());
    // Factory and service: the USB ID names the file.
    EXPECT_EQ(script2_.requests.at(0).fileName, "0123456789ABCDEF.txt");
    const std::string report = testsupport::ReadFile(script2_.answerPath);
    EXPECT_NE(report.find("<< Test Chart A Line Position >>"), std::string::npos);
    EXPECT_EQ(ui::EventLoop::Get().NextTimerDelay(), kPollPeriodMs);
    // The last command was the status poll's read of the maintenance cautions.
    const auto journal = Scanner().Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().cdb.at(0), 0xE0);
    EXPECT_EQ(journal.back().cdb.at(2), 0x90);
    // The cursor must be back to the arrow once the report is written.
    EXPECT_EQ(backend2_.CurrentCursor(), ui::Cursor::Arrow);
}

// Every way the command ends without a report: the poll runs and is due in 5000 ms again,
// and no file is left behind.
TEST_F(HelpLogTest, SaveInfoWithoutAReportPollsAgain) {
    testsupport::SystemRoot sys;
    testsupport::SystemTree tree(sys.path());
    os::SetSystemInfo(&tree);
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open();
    ASSERT_TRUE(dlg.m_Context.connected);
    // True when the last command in the journal carries the status poll's bytes.
    auto pollRan = [&] {
        const auto journal = Scanner().Journal();
        return !journal.empty() && journal.back().cdb.at(0) == 0xE0 &&
               journal.back().cdb.at(2) == 0x90;
    };

    // Cancel.
    script2_.answerPath.clear();
    Scanner().ClearJournal();
    dlg.InputClick(IDC_SAVE_INFO);
    EXPECT_TRUE(pollRan());
    EXPECT_EQ(ui::EventLoop::Get().NextTimerDelay(), kPollPeriodMs);
    EXPECT_TRUE(script2_.boxes.empty());

    // A folder that cannot take the file, and the scanner vanishing at its status read.
    const std::string plain = root_ + "/plain";
    // plain is a regular file, so plain/info.txt can never be created.
    std::ofstream(plain) << "x";
    struct Case {
        std::string target;
        bool vanish;
    } cases[] = {{plain + "/info.txt", false}, {root_ + "/info.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        script2_.answerPath = c.target;
        script2_.boxes.clear();
        // Clearing faults keeps the vanish set up by the previous case from carrying over.
        Scanner().ClearFaults();
        Scanner().ClearJournal();
        if (c.vanish)
            Scanner().VanishAt(1, 0xE0, 0x01);
        dlg.InputClick(IDC_SAVE_INFO);
        // The last box names the file (a vanish has its communication error first).
        ASSERT_EQ(script2_.boxes.size(), c.vanish ? 2u : 1u);
        EXPECT_NE(script2_.boxes.back().text.find(c.target), std::string::npos)
            << script2_.boxes.back().text;
        // Neither failure may leave a file at the target.
        EXPECT_FALSE(fs::exists(c.target));
        EXPECT_EQ(ui::EventLoop::Get().NextTimerDelay(), kPollPeriodMs);
        EXPECT_EQ(backend2_.CurrentCursor(), ui::Cursor::Arrow);
    }
    os::SetSystemInfo(nullptr);
}

// The main scanner is gone when the walk ends: the report is whole, the window rereads and
// says the scanner is not connected.
TEST_F(HelpLogTest, SaveInfoWithTheMainScannerGoneRereads) {
    testsupport::SystemRoot sys;
    testsupport::SystemTree tree(sys.path());
    os::SetSystemInfo(&tree);
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open();
    ASSERT_TRUE(dlg.m_Context.connected);
    // The scanner goes missing before the click. The report still finishes, and the window's
    // context is read again.
    Scanner().SetPresent(false);
    script2_.answerPath = root_ + "/info.txt";
    dlg.InputClick(IDC_SAVE_INFO);
    os::SetSystemInfo(nullptr);
    EXPECT_TRUE(script2_.boxes.empty());
    EXPECT_NE(testsupport::ReadFile(script2_.answerPath).find("<< Scanner >>\r\nNot Connected."),
              std::string::npos);
    EXPECT_FALSE(dlg.m_Context.connected);
    EXPECT_EQ(dlg.m_StatusText, "Scanner is not connected.");
    EXPECT_EQ(ui::EventLoop::Get().NextTimerDelay(), kPollPeriodMs);
}

}  // namespace
}  // namespace apptest
