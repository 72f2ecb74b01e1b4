// Dialog 102 on the headless backend: what OK writes to the hive and the autostart folder,
// what it tells the companion, the control states, the browse buttons and the failures.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/companion.h"
#include "common/shell_folder.h"
#include "companion_settings/companion_shell.h"
#include "companion_settings/halvoset_app.h"
#include "companion_settings/halvoset_dlg.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "unittests/companion_settings/fenwarde_fixture.h"
#include "unittests/support/child_start.h"

namespace fenwardetest {
namespace {

using ui::headless::DialogDriver;

// Drives dialog 102 (CHalvosetDlg) through the headless test driver, then checks what it left
// behind: the hive file, the autostart entry, and the lines a running companion received. Each
// test registers a click script with ExpectDialog, plus any message boxes it expects with their
// text, flags and answer, before DoModal runs. After the dialog ends, the test reads the store
// back with LoadCompanionSettings or compares raw bytes. FilesCannotGrow makes every file write
// fail for one scope, so save and repair failures can be staged. The last tests check FitUtf8, the
// help page path chosen per locale, and language pack loading.
constexpr char kNotSaved[] = "The settings were not able to be saved.";
constexpr char kLinkNotCreated[] = "A link file was not able to be created.";
// Flags every failure box here must carry; the two link-not-created boxes expect plain MB_OK
// instead.
constexpr unsigned kExclamation = ui::MB_OK | ui::MB_ICONEXCLAMATION;

// Every write to a file fails while it lives (the hive, the entry): a disk that takes
// nothing, also for a test that runs as root.
class FilesCannotGrow {
public:
    // Only the soft limit drops to 0; the hard limit stays, so the destructor may raise it back.
    // Ignoring SIGXFSZ turns a write past the limit into a failed write (EFBIG) rather than the
    // default signal action, which ends the process.
    FilesCannotGrow() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    // Puts back the limit saved at construction, then the default action for SIGXFSZ.
    ~FilesCannotGrow() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_DFL);
    }

private:
    // The limits in force before construction.
    rlimit saved_{};
};

class FenwardeDialog : public ::testing::Test {
protected:
    // Puts back the two statics that tests change: s_ShellVersion is set per case in the
    // control-state table, and s_newDialogStyle is set while browsing. Later tests then start from
    // 600 and 0.
    void TearDown() override {
        CHalvosetDlg::s_ShellVersion = 600;
        CShellFolder::s_newDialogStyle = 0;
    }

    // Runs dialog 102 modally under `script`; returns its end code.
    intptr_t Run(ui::headless::TestDriver::DialogScript script) {
        // The script must be registered before DoModal, which runs it once dialog
        // IDD_HALVOSET_DIALOG is up and returns the end code the script chose, such as IDOK or
        // IDCANCEL.
        driver_.ExpectDialog(IDD_HALVOSET_DIALOG, std::move(script));
        CHalvosetDlg dlg;
        return dlg.DoModal();
    }

    // Creates the folder under the temporary root, intermediate folders too, and returns its path.
    std::string MakeFolder(const std::string& name) {
        std::string path = folders_.Root() + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    // Parent folders are made first because names such as "media/alert.wav" carry a subfolder; the
    // default content is the four bytes that begin a RIFF file.
    std::string MakeFile(const std::string& name, const std::string& bytes = "RIFF") {
        std::string path = folders_.Root() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << bytes;
        return path;
    }

    TempFolders folders_;
    ui::headless::TestDriver driver_;
};

// Whether the process is gone, reaped, within ten seconds; a zombie still counts as there.
bool Vanishes(pid_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A stored field may fill all kCompanionTextSize bytes with no terminator, so strnlen bounds the
// read.
std::string FieldText(const char* field) {
    return std::string(field, strnlen(field, kCompanionTextSize));
}

TEST_F(FenwardeDialog, OkWritesTheSixValuesInOrderByteForByte) {
    const std::string logs = MakeFolder("logs");
    const std::string wav = MakeFile("media/alert.wav");
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  // An empty hive gives tray off and the program folder as log folder.
                  EXPECT_EQ(d.Checked(IDC_RESIDENT), 0);  // the defaults of an empty hive
                  EXPECT_EQ(d.Text(IDC_LOG_FOLDER), folders_.Program());
                  d.Click(IDC_RESIDENT);
                  d.SetText(IDC_LOG_FOLDER, logs);
                  d.SetText(IDC_SOUND_FILE, wav);
                  d.Click(IDC_ERR_BALLOON);
                  d.Click(IDC_RESIDENT);  // off again: nothing is started
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);

    // Six lines in a fixed order. errPopup and errSound were never clicked, so their 1 is the
    // default; errBalloon was clicked once and is 0, so its default was 1.
    EXPECT_EQ(
        CompanionValueLines(),
        (std::vector<std::string>{DwordLine(0, "swResident"), DwordLine(1, "errPopup"),
                                  DwordLine(1, "errSound"), DwordLine(0, "errBalloon"),
                                  TextLine(logs, "errLogFolder"), TextLine(wav, "warnSoundFile")}));

    CompanionSettings back;
    LoadCompanionSettings(&back);
    EXPECT_EQ(back.swResident, 0);
    EXPECT_EQ(back.errPopup, 1);
    EXPECT_EQ(back.errSound, 1);
    EXPECT_EQ(back.errBalloon, 0);
    // The expected field is zero-filled before the path is copied in, so any byte after the path
    // that is not zero fails the compare.
    char expected[kCompanionTextSize] = {};
    std::memcpy(expected, logs.data(), logs.size());
    EXPECT_EQ(std::memcmp(back.errLogFolder, expected, kCompanionTextSize), 0);
    std::memset(expected, 0, sizeof expected);
    std::memcpy(expected, wav.data(), wav.size());
    EXPECT_EQ(std::memcmp(back.warnSoundFile, expected, kCompanionTextSize), 0);
    // Tray ended off, so OK made no autostart entry.
    EXPECT_FALSE(std::filesystem::exists(folders_.Entry()));
}

TEST_F(FenwardeDialog, CancelLeavesHiveEntryAndCompanionUntouched) {
    StoreDword("swResident", 1);
    // The exact bytes before the dialog; cancel must leave them identical.
    const std::string hive = ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER));
    RunningCompanion companion;
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  d.Click(IDC_ERR_POPUP);
                  d.SetText(IDC_LOG_FOLDER, MakeFolder("elsewhere"));
                  d.Click(ui::IDCANCEL);
              }),
              ui::IDCANCEL);
    EXPECT_EQ(ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER)), hive);
    EXPECT_FALSE(std::filesystem::exists(folders_.Entry()));
    // CloseCompanion sends close, so a first line of "close" proves the dialog sent the companion
    // nothing.
    ASSERT_TRUE(CloseCompanion());
    EXPECT_EQ(companion.ReadLine(), "close");  // nothing came before it
}

TEST_F(FenwardeDialog, ReadOnlyHiveShowsTheBoxAndKeepsTheDialogWithNothingElseDone) {
    StoreDword("swResident", 1);
    const std::string hive = ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER));
    RunningCompanion companion;
    // Answered with IDOK when the failed save raises it.
    driver_.ExpectBox(kNotSaved, kExclamation, ui::IDOK);
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  {
                      // Scoped to the OK click alone, so the limit is lifted again before cancel
                      // and before the test reads the hive.
                      FilesCannotGrow full;
                      d.Click(ui::IDOK);
                  }
                  // A failed save keeps the dialog open rather than ending it.
                  EXPECT_FALSE(d.dialog().IsEnded());
                  d.Click(ui::IDCANCEL);
              }),
              ui::IDCANCEL);
    EXPECT_EQ(ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER)), hive);
    EXPECT_FALSE(std::filesystem::exists(folders_.Entry()));
    ASSERT_TRUE(CloseCompanion());
    EXPECT_EQ(companion.ReadLine(), "close");  // no 0x500 for values never written
}

// A store damaged after its first lines: the dialog names the file and its copy once, shows
// what the other lines held, and OK keeps the other values of the store beside its own.
TEST_F(FenwardeDialog, ADamagedStoreIsNamedOnceAndItsWholeLinesStay) {
    StoreDword("swResident", 1);
    StoreDword("errSound", 0);
    // A value under a key outside the companion's own, used to show that saving rewrites the hive
    // without dropping other keys.
    os::HKEY other = nullptr;
    ASSERT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, "Software\\Other", os::KEY_WRITE, &other),
              os::ERROR_SUCCESS);
    const uint32_t kept = 7;
    ASSERT_EQ(os::RegSetValueEx(other, "Kept", os::REG_DWORD, &kept, 4), os::ERROR_SUCCESS);
    os::RegCloseKey(other);
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::string damaged = ReadFile(hive);
    damaged.resize(damaged.size() - 4);  // the end line goes: "end\n"
    // A line the loader cannot parse takes the place of the end line, so the file has a bad line
    // and no end.
    damaged += "value 4 9 00 Broken\n";
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;

    // Without its end line after the bad line: both are told, and what may have followed is
    // not told as lost.
    driver_.ExpectBox("The settings file " + hive + " was damaged: its last whole line is line " +
                          std::to_string(std::count(damaged.begin(), damaged.end(), '\n')) +
                          ", and it may have been cut short there. The settings stored after "
                          "that point, if there were any, are lost and were reset. Before it, 1 "
                          "setting could not be read and was reset; every other setting was "
                          "kept. The damaged file was saved as " +
                          hive + ".damaged.",
                      kExclamation, ui::IDOK);
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  d.Pump();  // the message comes once the dialog is up
                  // Both values written before the damage were still read.
                  EXPECT_EQ(d.Checked(IDC_RESIDENT), 1);
                  EXPECT_EQ(d.Checked(IDC_ERR_SOUND), 0);
                  d.Click(IDC_RESIDENT);  // off: nothing is started
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);

    // The copy holds the bytes as they were before the repair.
    EXPECT_EQ(ReadFile(hive + ".damaged"), damaged);
    CompanionSettings back;
    LoadCompanionSettings(&back);
    // swResident 0 comes from the dialog's OK; errSound 0 was kept from the damaged store.
    EXPECT_EQ(back.swResident, 0);
    EXPECT_EQ(back.errSound, 0);
    uint32_t value = 0, size = 4;
    EXPECT_EQ(os::RegGetValue(os::HKEY_CURRENT_USER, "Software\\Other", "Kept",
                              os::RRF_RT_REG_DWORD, nullptr, &value, &size),
              os::ERROR_SUCCESS);
    EXPECT_EQ(value, kept);
}

// Blank lines an editor left in the store cost nothing: the dialog shows what the file holds
// and tells no damage, and OK keeps the values after them.
TEST_F(FenwardeDialog, BlankLinesInTheStoreAreNoDamage) {
    StoreDword("swResident", 1);  // both unlike the defaults
    StoreDword("errSound", 0);
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::string edited = ReadFile(hive);
    // The companion key's header line in the hive's text form; the blank lines go right after it,
    // before its values.
    const std::string key = "key " + std::string(GetCompanionRegistryKey()) + "\n";
    const size_t values = edited.find(key);
    ASSERT_NE(values, std::string::npos);
    // One empty line and one holding only two spaces.
    edited.insert(values + key.size(), "\n  \n");
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << edited;

    // No box is expected: one would fail the test.
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  d.Pump();
                  EXPECT_EQ(d.Checked(IDC_RESIDENT), 1);
                  EXPECT_EQ(d.Checked(IDC_ERR_SOUND), 0);
                  d.Click(IDC_RESIDENT);  // off: nothing is started
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);
    // No copy was made, so the loader treated the blank lines as no damage.
    EXPECT_FALSE(std::filesystem::exists(hive + ".damaged"));
    CompanionSettings back;
    LoadCompanionSettings(&back);
    EXPECT_EQ(back.swResident, 0);
    EXPECT_EQ(back.errSound, 0);
}

// A start that ends before its dialog told the damaged store it repaired (closed or killed
// at once) leaves the notice for the next start, which tells it once.
TEST_F(FenwardeDialog, ADamagedStoreIsToldByTheNextStartWhenTheFirstEndedEarly) {
    StoreDword("swResident", 1);
    StoreDword("errSound", 0);
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::string cut = ReadFile(hive);
    // Dropping the last four bytes removes exactly "end\n", so the file ends cleanly at a line end
    // but lacks its end line.
    cut.resize(cut.size() - 4);  // cut at a line end: the end line goes
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << cut;
    // The first start in a process of its own, ended once it read the settings.
    const pid_t first = testsupport::ForkChild();
    ASSERT_GE(first, 0);
    if (first == 0) {
        CompanionSettings settings;
        LoadCompanionSettings(&settings);
        _exit(settings.swResident == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_NE(ReadFile(hive), cut);  // repaired, so no later start finds damage

    // Unlike the box above, no line before the cut was unreadable, so it says all of them were
    // kept.
    driver_.ExpectBox("The settings file " + hive + " was damaged: its last whole line is line " +
                          std::to_string(std::count(cut.begin(), cut.end(), '\n')) +
                          ", and it may have been cut short there. The settings stored after "
                          "that point, if there were any, are lost and were reset; those before "
                          "it were kept. The damaged file was saved as " +
                          hive + ".damaged.",
                      kExclamation, ui::IDOK);
    auto look = [](DialogDriver& d) {
        d.Pump();
        EXPECT_EQ(d.Checked(IDC_RESIDENT), 1);
        d.Click(ui::IDCANCEL);
    };
    // The first dialog shows the notice left pending by the child; AllMet confirms the expected
    // box was raised.
    EXPECT_EQ(Run(look), ui::IDCANCEL);
    EXPECT_TRUE(driver_.AllMet());
    // Told once: the start after it says nothing (a box would fail the test).
    EXPECT_EQ(Run(look), ui::IDCANCEL);
}

// A damaged store whose salvage cannot be written stays as it was: the dialog says once that
// it could not be repaired, and still shows the settings that could be read, those after the
// damage too.
TEST_F(FenwardeDialog, ADamagedStoreThatCannotBeRepairedIsSaidOnceAndLeftAsItWas) {
    // errSound is stored first so that swResident comes after the Broken line inserted below, past
    // the damage.
    StoreDword("errSound", 0);
    StoreDword("swResident", 1);
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::string damaged = ReadFile(hive);
    const size_t resident = damaged.find("value 4 4 01000000 swResident");
    ASSERT_NE(resident, std::string::npos);
    // The bad line goes just before swResident, so that setting is after the damage and must still
    // be shown.
    damaged.insert(resident, "value 4 9 00 Broken\n");
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;

    // "File too large" is the text for EFBIG, the error a write gets while FilesCannotGrow is in
    // force.
    driver_.ExpectBox("The settings file " + hive +
                          " is damaged and could not be repaired (cannot write: File too large); "
                          "it was left as it is.",
                      kExclamation, ui::IDOK);
    // The second box belongs to the OK click; both boxes are consumed in order.
    driver_.ExpectBox(kNotSaved, kExclamation, ui::IDOK);
    {
        // The scope covers the whole dialog, so both the repair at load and the save on OK fail.
        FilesCannotGrow full;
        EXPECT_EQ(Run([&](DialogDriver& d) {
                      d.Pump();
                      EXPECT_EQ(d.Checked(IDC_RESIDENT), 1);
                      EXPECT_EQ(d.Checked(IDC_ERR_SOUND), 0);
                      d.Click(ui::IDOK);  // cannot be saved either; nothing more is said of it
                      EXPECT_FALSE(d.dialog().IsEnded());
                      d.Click(ui::IDCANCEL);
                  }),
                  ui::IDCANCEL);
    }
    EXPECT_TRUE(driver_.AllMet());
    // Byte for byte as the test wrote it: neither the repair nor the save touched the file.
    EXPECT_EQ(ReadFile(hive), damaged);
}

// A store of a newer version: the dialog tells once, with the file and the version, that it
// will not change it, shows the settings the store holds, those after a line this build does
// not know too, and OK leaves the file as it was.
TEST_F(FenwardeDialog, ANewerStoreIsToldOnceAndShownButNotChanged) {
    StoreDword("swResident", 1);  // both unlike the defaults
    StoreDword("errSound", 0);
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::string newer = ReadFile(hive);
    // The header line is "ombrelay-hive 2": "ombrelay" fills indexes 0 to 7, "-" is 8, "hive" is 9
    // to 12, the space is 13, so index 14 is the version digit.
    ASSERT_TRUE(newer.starts_with("ombrelay-hive 2\n"));
    newer[14] = '3';
    const std::string key = "key " + std::string(GetCompanionRegistryKey()) + "\n";
    ASSERT_NE(newer.find(key), std::string::npos);
    // A line of a kind this build does not know, placed before the values, so they are read only
    // if the loader steps past it.
    newer.insert(newer.find(key) + key.size(), "colour 2 tray\n");
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << newer;

    driver_.ExpectBox("The settings file " + hive +
                          " is of a newer version (ombrelay-hive 3) than this program knows. "
                          "This program will not change it: it uses the settings it can read "
                          "from it and its defaults for the others, and does not save changes.",
                      kExclamation, ui::IDOK);
    // OK on a newer store refuses to save and raises the not-saved box.
    driver_.ExpectBox(kNotSaved, kExclamation, ui::IDOK);
    auto look = [](DialogDriver& d) {
        d.Pump();
        EXPECT_EQ(d.Checked(IDC_RESIDENT), 1);
        EXPECT_EQ(d.Checked(IDC_ERR_SOUND), 0);
    };
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  look(d);
                  d.Click(IDC_RESIDENT);  // off: nothing is started
                  d.Click(ui::IDOK);
                  EXPECT_FALSE(d.dialog().IsEnded());
                  d.Click(ui::IDCANCEL);
              }),
              ui::IDCANCEL);
    EXPECT_TRUE(driver_.AllMet());
    // Neither the load nor the OK click rewrote the newer file.
    EXPECT_EQ(ReadFile(hive), newer);
    // Told once: the start after it says nothing (a box would fail the test).
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  look(d);
                  d.Click(ui::IDCANCEL);
              }),
              ui::IDCANCEL);
}

TEST_F(FenwardeDialog, TrayOnWithTheCompanionRunningNotifiesItAndStartsNothing) {
    // No Lumesign.exe lies in the program folder: a start would fail with a box.
    RunningCompanion companion;
    EXPECT_EQ(Run([&](DialogDriver& d) {
                  d.Click(IDC_RESIDENT);
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);
    // Turning the tray on while the companion runs sends it this notification instead of starting
    // a second one.
    EXPECT_EQ(companion.ReadLine(), "0x500 0 0");
    EXPECT_EQ(CompanionValueLines().front(), DwordLine(1, "swResident"));
    // Tray on also created the autostart entry.
    EXPECT_TRUE(std::filesystem::exists(folders_.Entry()));
    ASSERT_TRUE(CloseCompanion());
    EXPECT_EQ(companion.ReadLine(), "close");
    EXPECT_TRUE(companion.EndedCleanly());
}

TEST_F(FenwardeDialog, APresentEntryIsLeftAlone) {
    std::filesystem::create_directories(folders_.Autostart());
    const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/mine\n";
    // An entry of the user's own, with content the dialog would never write.
    std::ofstream(folders_.Entry()) << own;
    RunningCompanion companion;
    StoreDword("swResident", 1);
    EXPECT_EQ(Run([](DialogDriver& d) { d.Click(ui::IDOK); }), ui::IDOK);
    // OK with tray on keeps an existing entry byte for byte, though the companion is still
    // notified.
    EXPECT_EQ(ReadFile(folders_.Entry()), own);
    EXPECT_EQ(companion.ReadLine(), "0x500 0 0");
}

TEST_F(FenwardeDialog, TrayOnWithoutTheCompanionStartsItDetachedWithOnlyTheStandardDescriptors) {
    folders_.InstallCompanion();
    // RegistryWaitClock counts the half-second waits while the dialog looks for the companion's
    // window.
    RegistryWaitClock clock(folders_.WindowRegistry());
    const uint32_t start = os::GetTickCount();
    // Descriptors of this program that a careless start would hand on.
    int leak[2];
    // A pipe and a directory descriptor are opened before the start, so a child that inherited
    // descriptors would list them in its report.
    ASSERT_EQ(pipe(leak), 0);
    int file = open(folders_.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(file, 0);

    EXPECT_EQ(Run([&](DialogDriver& d) {
                  d.Click(IDC_RESIDENT);
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);
    // Closed only after Run, so they were open while the companion was started.
    close(leak[0]);
    close(leak[1]);
    close(file);

    os::WindowHandle window = FindCompanionWindow();
    ASSERT_TRUE(window);  // found within the wait
    // At most the twenty waits; the tick count must have moved exactly 500 per wait, e.g. 3 waits
    // give 1500.
    EXPECT_LE(clock.sleeps, 20);
    EXPECT_EQ(os::GetTickCount() - start, static_cast<uint32_t>(clock.sleeps) * 500);
    std::vector<std::string> report = Lines(ReadFile(folders_.Report()));
    ASSERT_GE(report.size(), 3u);
    // The report's first line lists the companion's open descriptors: only 0, 1 and 2.
    EXPECT_EQ(report[0], "fds 0 1 2");
    const std::string pid = std::to_string(window.pid);
    // A pid equal to its session id means the child started a session of its own, detached from
    // this one.
    EXPECT_EQ(report[1], "pid " + pid + " sid " + pid);  // a session of its own
    EXPECT_EQ(report[2], "ready");

    ASSERT_TRUE(CloseCompanion());
    // Fenwarde reaps what it started: the companion leaves no zombie while Fenwarde runs on.
    EXPECT_TRUE(Vanishes(window.pid));
    EXPECT_EQ(LastLine(ReadFile(folders_.Report())), "close");
}

TEST_F(FenwardeDialog, ACompanionWhoseWindowNeverComesIsWaitedForTwentyTimesHalfASecond) {
    // /bin/true exits at once and never makes a window, so every wait runs out.
    folders_.InstallCompanion("/bin/true");
    os::ScopedVirtualClock clock;
    const uint32_t start = os::GetTickCount();
    EXPECT_EQ(Run([](DialogDriver& d) {
                  d.Click(IDC_RESIDENT);
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);
    // On the virtual clock all twenty waits of 500 ticks pass: 20 × 500 = 10000.
    EXPECT_EQ(os::GetTickCount() - start, 20u * 500u);
    // Reaps every child left, so no zombie reaches a later test; waitpid returns -1 once none
    // remain.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

TEST_F(FenwardeDialog, ACompanionThatCannotStartIsNamedAndTheDialogCloses) {
    // No companion was installed, so this path does not exist.
    const std::string program = folders_.Program() + "/Lumesign.exe";
    driver_.ExpectBox("Can not open '" + program + "'.", kExclamation, ui::IDOK);
    EXPECT_EQ(Run([](DialogDriver& d) {
                  d.Click(IDC_RESIDENT);
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);
    // The settings and the entry were written before the start failed; the box does not undo them.
    EXPECT_EQ(CompanionValueLines().front(), DwordLine(1, "swResident"));
    EXPECT_TRUE(std::filesystem::exists(folders_.Entry()));
}

TEST_F(FenwardeDialog, TrayOffClosesTheCompanionAndKeepsTheEntry) {
    StoreDword("swResident", 1);
    std::filesystem::create_directories(folders_.Autostart());
    // An entry made by the program's own function, to check that tray off keeps it unchanged.
    ASSERT_TRUE(CreateStartupShortcut(GetCompanionProgramPath(), folders_.Entry()));
    const std::string entry = ReadFile(folders_.Entry());
    RunningCompanion companion;
    EXPECT_EQ(Run([](DialogDriver& d) {
                  d.Click(IDC_RESIDENT);
                  d.Click(ui::IDOK);
              }),
              ui::IDOK);
    // Tray off tells the running companion to close.
    EXPECT_EQ(companion.ReadLine(), "close");
    EXPECT_TRUE(companion.EndedCleanly());
    EXPECT_EQ(ReadFile(folders_.Entry()), entry);
    EXPECT_EQ(CompanionValueLines().front(), DwordLine(0, "swResident"));
}

TEST_F(FenwardeDialog, ControlStatesFollowTrayAlertAndShellVersion) {
    const unsigned kAll[] = {IDC_ERR_POPUP,   IDC_ERR_BALLOON, IDC_ERR_SOUND,    IDC_STARTUP_GROUP,
                             IDC_SOUND_LABEL, IDC_SOUND_FILE,  IDC_SOUND_BROWSE, IDC_LOG_LABEL,
                             IDC_LOG_FOLDER,  IDC_LOG_BROWSE};
    struct Case {
        int tray, alert, shell;
        std::vector<unsigned> enabled;
    };
    // Controls enabled whenever the tray is on, whatever the alert and shell version.
    const std::vector<unsigned> trayRow = {IDC_ERR_POPUP, IDC_ERR_SOUND,  IDC_STARTUP_GROUP,
                                           IDC_LOG_LABEL, IDC_LOG_FOLDER, IDC_LOG_BROWSE};
    auto with = [&](std::vector<unsigned> more) {
        more.insert(more.end(), trayRow.begin(), trayRow.end());
        return more;
    };
    const std::vector<unsigned> sound = {IDC_SOUND_LABEL, IDC_SOUND_FILE, IDC_SOUND_BROWSE};
    // In these rows the balloon needs tray on and a shell version of at least 500 (600 and 500
    // yes, 499 and 0 no). The sound controls need tray and alert on. Tray off disables every
    // listed control.
    const Case cases[] = {
        {1, 1, 600, with({IDC_ERR_BALLOON, IDC_SOUND_LABEL, IDC_SOUND_FILE, IDC_SOUND_BROWSE})},
        {1, 1, 500, with({IDC_ERR_BALLOON, IDC_SOUND_LABEL, IDC_SOUND_FILE, IDC_SOUND_BROWSE})},
        {1, 1, 499, with(sound)},
        {1, 0, 600, with({IDC_ERR_BALLOON})},
        {1, 0, 0, with({})},
        {0, 1, 600, {}},
        {0, 0, 600, {}},
        {0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        StoreDword("swResident", c.tray);
        StoreDword("errSound", c.alert);
        CHalvosetDlg::s_ShellVersion = c.shell;
        Run([&](DialogDriver& d) {
            for (unsigned id : kAll) {
                bool expected =
                    std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
                EXPECT_EQ(d.Enabled(id), expected) << "control " << id << " tray " << c.tray
                                                   << " alert " << c.alert << " shell " << c.shell;
            }
            // The tray box stays enabled in every row, and help stays hidden and disabled.
            EXPECT_TRUE(d.Enabled(IDC_RESIDENT));
            EXPECT_FALSE(d.Visible(IDC_HALVOSET_HELP));
            EXPECT_FALSE(d.dialog().IsItemEnabled(IDC_HALVOSET_HELP));
            d.Click(ui::IDCANCEL);
        });
    }
}

TEST_F(FenwardeDialog, ClickingTrayAndAlertUpdatesTheStates) {
    StoreDword("swResident", 1);
    Run([](DialogDriver& d) {
        EXPECT_TRUE(d.Enabled(IDC_SOUND_FILE));
        // Turning the alert off greys only the sound row; the log folder stays enabled.
        d.Click(IDC_ERR_SOUND);
        EXPECT_FALSE(d.Enabled(IDC_SOUND_FILE));
        EXPECT_FALSE(d.Enabled(IDC_SOUND_BROWSE));
        EXPECT_TRUE(d.Enabled(IDC_LOG_FOLDER));
        d.Click(IDC_ERR_SOUND);
        // Tray off greys everything under it, and tray on restores the sound row because the alert
        // is on again.
        d.Click(IDC_RESIDENT);
        EXPECT_FALSE(d.Enabled(IDC_SOUND_FILE));
        EXPECT_FALSE(d.Enabled(IDC_LOG_FOLDER));
        EXPECT_FALSE(d.Enabled(IDC_ERR_BALLOON));
        d.Click(IDC_RESIDENT);
        EXPECT_TRUE(d.Enabled(IDC_SOUND_FILE));
        EXPECT_FALSE(d.Visible(IDC_HALVOSET_HELP));
        d.Click(ui::IDCANCEL);
    });
}

TEST_F(FenwardeDialog, OnlyAnExistingFolderAndAnExistingFileAreStoredAsAbsolutePaths) {
    const std::string logs = MakeFolder("logs");
    const std::string wav = MakeFile("alert.wav");
    const std::string previousLog = MakeFolder("previous");
    const std::string previousWav = MakeFile("previous.wav");
    struct Case {
        std::string log, sound;
        bool logStored, soundStored;
    };
    const Case cases[] = {
        {logs, wav, true, true},
        {folders_.Root() + "/missing", folders_.Root() + "/missing.wav", false, false},
        {wav, logs, false, false},            // a file as folder, a folder as sound file
        {"logs", "alert.wav", false, false},  // relative to this program's working folder
        {"", "", false, false},
    };
    // The working folder becomes the root, so the relative names "logs" and "alert.wav" name
    // things that exist; they are refused for being relative alone.
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(folders_.Root());
    for (const Case& c : cases) {
        // Previous values are stored before each case, so a refused path shows up as the previous
        // value kept.
        StoreText("errLogFolder", previousLog);
        StoreText("warnSoundFile", previousWav);
        Run([&](DialogDriver& d) {
            // Tray on, then off again after typing, so the edits take text and nothing is started.
            d.Click(IDC_RESIDENT);
            d.SetText(IDC_LOG_FOLDER, c.log);
            d.SetText(IDC_SOUND_FILE, c.sound);
            d.Click(IDC_RESIDENT);
            d.Click(ui::IDOK);
        });
        CompanionSettings back;
        LoadCompanionSettings(&back);
        EXPECT_EQ(FieldText(back.errLogFolder), c.logStored ? c.log : previousLog) << c.log;
        EXPECT_EQ(FieldText(back.warnSoundFile), c.soundStored ? c.sound : previousWav) << c.sound;
    }
    std::filesystem::current_path(here);
}

TEST(FitUtf8, CutsOnlyAfterWholeCharacters) {
    struct Case {
        std::string text;
        size_t max;
        size_t fit;
    };
    // Each case gives how many leading bytes fit in max without splitting a character. "é é" is 4
    // bytes, and with max 3 only the first é fits: 2. For "a €", max 3 keeps only "a": 1. For two
    // 4-byte characters, max 7 gives 4. A trailing incomplete sequence is dropped, giving 2. A
    // stray 0xFF counts as one byte, giving 3.
    const Case cases[] = {
        {"abc", 259, 3},
        {std::string(300, 'a'), 259, 259},
        {"\xC3\xA9\xC3\xA9", 3, 2},                  // é é
        {"a\xE2\x82\xAC", 3, 1},                     // a €
        {"\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E", 7, 4},  // two four-byte characters
        {"ab\xE2\x82", 259, 2},                      // a character cut off already
        {"a\xFF"
         "b",
         259, 3},  // a stray byte stands for itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitUtf8(c.text, c.max), c.fit) << c.text;
}

TEST_F(FenwardeDialog, PathEditsHoldAtMost259BytesOfWholeCharacters) {
    // 200 two-byte characters make 400 bytes.
    std::string twoByte;
    for (int i = 0; i < 200; ++i)
        twoByte += "\xC3\xA9";
    std::string fourByte;
    for (int i = 0; i < 100; ++i)
        fourByte += "\xF0\x9D\x84\x9E";
    StoreDword("swResident", 1);
    Run([&](DialogDriver& d) {
        d.SetText(IDC_LOG_FOLDER, "/" + twoByte);
        // "/" plus 129 whole é is 1 + 258 = 259 bytes; a 130th é would make 261.
        EXPECT_EQ(d.Text(IDC_LOG_FOLDER), "/" + twoByte.substr(0, 258));
        d.SetText(IDC_SOUND_FILE, fourByte);
        // 64 four-byte characters are 256 bytes; a 65th would need 260.
        EXPECT_EQ(d.Text(IDC_SOUND_FILE), fourByte.substr(0, 256));
        d.SetText(IDC_SOUND_FILE, std::string(400, 'x'));
        // Plain ASCII is cut exactly at 259 bytes.
        EXPECT_EQ(d.Text(IDC_SOUND_FILE).size(), 259u);
        d.Click(ui::IDCANCEL);
    });
}

TEST_F(FenwardeDialog, BrowseLogFolderStartsAtTheTextAndTakesThePick) {
    const std::string start = MakeFolder("logs");
    const std::string picked = MakeFolder("picked");
    StoreDword("swResident", 1);
    StoreText("errLogFolder", start);
    // The browser opens at the edit's text with a slash appended, and s_newDialogStyle is 1 while
    // it runs.
    driver_.ExpectFolderBrowser([&](std::string_view from, std::string& path) {
        EXPECT_EQ(from, start + "/");
        EXPECT_EQ(CShellFolder::s_newDialogStyle, 1);
        path = picked;
        return true;
    });
    // The second browse is cancelled, returning false.
    driver_.ExpectFolderBrowser([](std::string_view, std::string&) { return false; });
    Run([&](DialogDriver& d) {
        d.SetText(IDC_SOUND_FILE, "/typed/before.wav");
        d.Click(IDC_LOG_BROWSE);
        EXPECT_EQ(d.Text(IDC_LOG_FOLDER), picked);
        // Browsing the log folder does not reload the sound edit from the store.
        EXPECT_EQ(d.Text(IDC_SOUND_FILE), "/typed/before.wav");  // kept
        d.Click(IDC_LOG_BROWSE);                                 // cancelled
        EXPECT_EQ(d.Text(IDC_LOG_FOLDER), picked);
        d.Click(ui::IDCANCEL);
    });
}

TEST_F(FenwardeDialog, BrowseSoundFileOffersTheStoredFileAndTakesAnExistingPick) {
    const std::string stored = MakeFile("media/chimes.wav");
    const std::string picked = MakeFile("sounds/ding.wav");
    StoreDword("swResident", 1);
    StoreText("warnSoundFile", stored);
    // An open dialog for wav files that offers the stored file and starts in its folder.
    driver_.ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string& path) {
        EXPECT_TRUE(r.open);
        EXPECT_EQ(r.filter, "wav file(*.wav)|*.wav||");
        EXPECT_EQ(r.fileName, stored);
        EXPECT_EQ(r.folder, folders_.Root() + "/media");
        path = picked;
        return true;
    });
    // The second pick names a file that does not exist.
    driver_.ExpectFileDialog([&](const ui::FileDialogRequest&, std::string& path) {
        path = folders_.Root() + "/sounds/gone.wav";
        return true;
    });
    Run([&](DialogDriver& d) {
        d.Click(IDC_SOUND_BROWSE);
        EXPECT_EQ(d.Text(IDC_SOUND_FILE), picked);
        d.Click(IDC_SOUND_BROWSE);  // a file that is not there changes nothing
        EXPECT_EQ(d.Text(IDC_SOUND_FILE), picked);
        d.Click(ui::IDCANCEL);
    });
}

TEST_F(FenwardeDialog, AStartupFolderThatCannotBeMadeShowsString2AndKeepsTheDialog) {
    const std::string blocker = MakeFile("not-a-folder");
    // With the config home pointing at a file, the autostart folder under it cannot be created.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    // This box carries MB_OK only, with no icon.
    driver_.ExpectBox(kLinkNotCreated, ui::MB_OK, ui::IDOK);
    RunningCompanion companion;
    Run([](DialogDriver& d) {
        d.Click(IDC_RESIDENT);
        d.Click(ui::IDOK);
        EXPECT_FALSE(d.dialog().IsEnded());
        d.Click(ui::IDCANCEL);
    });
    ASSERT_TRUE(CloseCompanion());
    // The companion's first line is close, so the failed entry stopped the notification too.
    EXPECT_EQ(companion.ReadLine(), "close");
}

TEST_F(FenwardeDialog, AProgramFolderTheEntryCannotCarryIsRefusedWithString2) {
    // Nothing is written: neither the entry nor the settings.
    StoreDword("swResident", 0);
    const std::string hive = ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER));
    // One folder name holds a newline followed by a key line; the other holds byte 0xE9, which is
    // not valid UTF-8.
    for (const char* folder : {"/odd\nExec=/bin/evil", "/caf\xE9"}) {
        SCOPED_TRACE(folder);
        folders_.SetProgramFolder(folders_.Root() + folder);
        driver_.ExpectBox(kLinkNotCreated, ui::MB_OK, ui::IDOK);
        Run([](DialogDriver& d) {
            d.Click(IDC_RESIDENT);
            d.Click(ui::IDOK);
            EXPECT_FALSE(d.dialog().IsEnded());
            d.Click(ui::IDCANCEL);
        });
        // Neither the entry nor any other file was left in the autostart folder.
        EXPECT_FALSE(std::filesystem::exists(folders_.Entry()));
        EXPECT_TRUE(std::filesystem::is_empty(folders_.Autostart()));
        // The hive is unchanged too, so the refused entry also stopped the settings from being
        // saved.
        EXPECT_EQ(ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER)), hive);
    }
}

TEST_F(FenwardeDialog, HelpNamesThePageOfTheUsersLanguageWhenItCannotOpen) {
    struct Case {
        const char* user;
        const char* system;
        const char* folder;
    };
    // Each row gives the user's locale, the system locale and the help folder expected. Portuguese
    // of Portugal, Dutch, and Simplified Chinese under a Taiwanese system all fall back to
    // English.
    const Case cases[] = {
        {"de_DE.UTF-8", "C", "German"},
        {"pt_PT.UTF-8", "C", "English"},
        {"pt_BR.UTF-8", "C", "Brazilian Portuguese"},
        {"zh_CN.UTF-8", "zh_TW", "English"},
        {"zh_CN.UTF-8", "zh_CN", "Chinese(Simplified)"},
        {"nl_NL", "C", "English"},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.user, 1);
        setenv("OMBRELAY_SYSTEM_LOCALE", c.system, 1);
        // No help pages exist under the program folder, so every row ends in this box naming the
        // path that was tried.
        driver_.ExpectBox("Can not open '" + folders_.Program() + "/HTML/" + c.folder +
                              "/ug01/id_ug01_0007.htm'.",
                          kExclamation, ui::IDOK);
        CHalvosetDlg dlg;
        // Created modeless so that OnHelp can be called directly, without a script.
        ASSERT_TRUE(dlg.Create());
        dlg.OnHelp();
        dlg.DestroyWindow();
    }
    unsetenv("LC_ALL");
    unsetenv("OMBRELAY_SYSTEM_LOCALE");
}

TEST_F(FenwardeDialog, ALanguagePackOfFenwardeReplacesItsTexts) {
    // A German pack named for this program, and a French one whose name lacks its prefix.
    std::ofstream(folders_.Program() + "/FenwardeResDEU.rc")
        << "STRINGTABLE BEGIN 2 \"Verkn\xC3\xBCpfung nicht erstellt.\" END\n";
    std::ofstream(folders_.Program() + "/ResFRA.rc") << "STRINGTABLE BEGIN 2 \"Ombrelay\" END\n";
    struct Case {
        const char* user;
        std::string module;
        std::string text2;
    };
    const Case cases[] = {
        {"de_DE", folders_.Program() + "/FenwardeResDEU.rc", "Verkn\xC3\xBCpfung nicht erstellt."},
        {"fr_FR", "", kLinkNotCreated},  // Ombrelay's pack is not Fenwarde's
        {"pt_PT", "", kLinkNotCreated},
    };
    for (const Case& c : cases) {
        CHalvosetApp app;
        app.LoadLanguageResources(LangIdFromLocale(c.user), LangIdFromLocale("C"));
        EXPECT_EQ(app.m_LanguageModule, c.module) << c.user;
        EXPECT_EQ(ui::LoadString(2), c.text2) << c.user;
        // Unloaded after each case so the next one starts from the built-in strings.
        ui::UnloadLanguagePack();
    }
}

}  // namespace
}  // namespace fenwardetest
