/*
 * Tests common helpers for millimetre-to-pixel rounding, case-blind recursive file search,
 * choosing a private work folder from environment variables, resolving network places and
 * shortcuts through symbolic links, saving remembered settings, and the colour of a status edit
 * box. Tests that touch the file system derive from TempTree, which gives each test its own empty
 * folder. TempTree records every environment variable a test changes through SetEnv and puts it
 * back in TearDown. User interface calls go to a headless TestDriver, which supplies prepared
 * answers and records message boxes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/edit_status.h"
#include "common/file_search.h"
#include "common/remembered_settings.h"
#include "common/shell_folder.h"
#include "common/units.h"
#include "common/work_folder.h"
#include "platform/os/ini.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder with the environment variables pointed into it, restored afterwards.
class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folder apart from other tests and from
        // parallel runs; removing it first clears anything a crashed earlier run left behind.
        root_ = fs::path(::testing::TempDir()) /
                ("common-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::chmod(root_.c_str(), 0700);
    }
    void TearDown() override {
        // Variables that were unset before the test are unset again rather than set to an empty
        // value.
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // Teardown errors go into ec and are ignored, so a folder the test already removed cannot
        // throw here.
        std::error_code ec;
        // Owner rights are put back first so that remove_all can enter the state folder even if
        // its permissions were narrowed.
        fs::permissions(root_ / "state", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    void SetEnv(const std::string& name, const std::string& value) {
        // Only the first change records the old value, so setting one name twice still restores
        // what it held before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    fs::path root_;
    // Keyed by variable name; nullopt means the variable was unset before the test.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(MmToPixels, RoundsHalfUpAndTruncatesTowardZero) {
    struct Case {
        double mm;
        int dpi;
        int pixels;
    };
    // 25.4 mm is one inch, so at 300 dpi it gives 300 pixels. The other values fit adding one half
    // and then truncating toward zero: -1 mm at 254 dpi is -10, plus one half is -9.5, which
    // becomes -9; -0.04 mm gives -0.4 + 0.5 = 0.1, which becomes 0.
    const Case cases[] = {
        {25.4, 300, 300}, {0.1, 200, 1}, {-1, 254, -9}, {0, 600, 0}, {-0.04, 254, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MmToPixels(c.mm, c.dpi), c.pixels) << c.mm << " " << c.dpi;
}

TEST_F(TempTree, FindFileRecursiveMatchesWithoutCaseAndReturnsTheGivenName) {
    fs::create_directories(root_ / "a" / "b");
    std::ofstream(root_ / "a" / "b" / "target.bin") << "x";
    // The search is case-blind, yet out ends with the name as it was asked for, "TarGet.BIN", not
    // the spelling on disk.
    std::string out = "untouched";
    ASSERT_TRUE(FindFileRecursive(root_.string(), "TarGet.BIN", out));
    EXPECT_EQ(out, (root_ / "a" / "b").string() + "/TarGet.BIN");

    // A failed search must leave out as it was.
    out = "untouched";
    EXPECT_FALSE(FindFileRecursive(root_.string(), "other.bin", out));
    EXPECT_EQ(out, "untouched");
}

TEST_F(TempTree, FindFileRecursiveFollowsNoFolderLinks) {
    // A sibling of root_, so it can be reached from root_ only through the link made below.
    fs::path outside = root_.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "hidden.txt") << "x";
    fs::create_directories(root_ / "loop");
    fs::create_directory_symlink(root_, root_ / "loop" / "again");  // a cycle
    fs::create_directory_symlink(outside, root_ / "loop" / "link");
    std::string out;
    // Reachable only through a link: not found, and the cycle does not trap the search.
    EXPECT_FALSE(FindFileRecursive(root_.string(), "hidden.txt", out));
    // This folder lies outside root_, so TearDown would not remove it.
    fs::remove_all(outside);
}

TEST_F(TempTree, WorkFolderIsPrivateAndFallsBackToTheTemporaryFolder) {
    // With a usable state folder, the work folder is <state>/ombrelay/<subfolder>, created with
    // mode 0700.
    SetEnv("XDG_STATE_HOME", (root_ / "state").string());
    std::string folder;
    ASSERT_EQ(GetWorkFolder(folder, "ScanLog"), 1);
    EXPECT_EQ(folder, (root_ / "state" / "ombrelay" / "ScanLog").string());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Without a subfolder name, ScanInfo is used.
    ASSERT_EQ(GetWorkFolder(folder), 1);  // the default subfolder
    EXPECT_EQ(folder, (root_ / "state" / "ombrelay" / "ScanInfo").string());

    // A state folder that cannot be used: the private temporary folder serves.
    SetEnv("XDG_STATE_HOME", (root_ / "file").string());
    // XDG_STATE_HOME now names a regular file, so no folder can be made there; the private (0700)
    // TMPDIR is used instead.
    std::ofstream(root_ / "file") << "not a folder";
    fs::create_directories(root_ / "tmp");
    ::chmod((root_ / "tmp").c_str(), 0700);
    SetEnv("TMPDIR", (root_ / "tmp").string());
    ASSERT_EQ(GetWorkFolder(folder, "ScanLog"), 1);
    EXPECT_EQ(folder, (root_ / "tmp" / "ScanLog").string());

    // A shared temporary folder is passed over for the documents folder.
    ::chmod((root_ / "tmp").c_str(), 01777);
    // Removed so that the check below shows nothing new was created in the shared folder.
    fs::remove_all(root_ / "tmp" / "ScanLog");
    // Mode 01777 makes the temporary folder world-writable, so the documents folder is chosen over
    // it.
    SetEnv("XDG_DOCUMENTS_DIR", (root_ / "docs").string());
    ASSERT_EQ(GetWorkFolder(folder, "ScanLog"), 1);
    EXPECT_EQ(folder, (root_ / "docs" / "ScanLog").string());
    EXPECT_FALSE(fs::exists(root_ / "tmp" / "ScanLog"));
}

TEST_F(TempTree, ShortcutsAndNetworkPlacesResolveThroughLinks) {
    SetEnv("XDG_CONFIG_HOME", root_.string());
    // The network places folder is derived from XDG_CONFIG_HOME, which here is root_.
    std::string places = GetNetworkPlacesFolder();
    fs::create_directories(fs::path(places) / "Share");
    fs::create_directories(root_ / "mnt" / "share");
    // A network place is a folder inside the places folder that holds a target.lnk link; it
    // resolves to the link's canonical target.
    fs::create_directory_symlink(root_ / "mnt" / "share",
                                 fs::path(places) / "Share" / "target.lnk");
    fs::create_directories(root_ / "plain");
    fs::create_directory_symlink(root_ / "mnt" / "share", root_ / "plain" / "target.lnk");

    char buffer[kShellPathSize];
    ASSERT_EQ(
        ResolveNetworkPlaceFolder(nullptr, (places + "/Share").c_str(), buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), fs::canonical(root_ / "mnt" / "share").string());
    // Outside the network places, or without the link: not a network place.
    EXPECT_EQ(ResolveNetworkPlaceFolder(nullptr, (root_ / "plain").c_str(), buffer, sizeof buffer),
              0);
    // The places folder itself holds no target.lnk, so it is not a place.
    EXPECT_EQ(ResolveNetworkPlaceFolder(nullptr, places.c_str(), buffer, sizeof buffer), 0);

    EXPECT_EQ(ResolveShortcutTarget(nullptr, (root_ / "plain" / "target.lnk").c_str(), buffer,
                                    sizeof buffer),
              1);
    // A 4-byte buffer cannot hold the resolved path, so resolution fails with 0.
    char tiny[4];
    EXPECT_EQ(
        ResolveShortcutTarget(nullptr, (root_ / "plain" / "target.lnk").c_str(), tiny, sizeof tiny),
        0);
    // A plain folder is not a link, so it has no shortcut target.
    EXPECT_EQ(ResolveShortcutTarget(nullptr, (root_ / "plain").c_str(), buffer, sizeof buffer), 0);
    // A link whose target does not exist also fails to resolve.
    fs::create_symlink(root_ / "nowhere", root_ / "dangling.lnk");
    EXPECT_EQ(
        ResolveShortcutTarget(nullptr, (root_ / "dangling.lnk").c_str(), buffer, sizeof buffer), 0);

    // The picker hands back the place's target; cancelled, it leaves the buffer alone.
    ui::headless::TestDriver driver;
    // The two answers are queued in the order the two BrowseForFolder calls below use them: first
    // a place is picked, then the picker is cancelled.
    driver.ExpectFolderBrowser([&](std::string_view start, std::string& path) {
        EXPECT_EQ(start, "/start");
        path = places + "/Share";
        return true;
    });
    driver.ExpectFolderBrowser([](std::string_view, std::string&) { return false; });
    char path[kShellPathSize] = "/start";
    CShellFolder picker;
    // On success BrowseForFolder returns the caller's buffer, now holding the resolved target of
    // the picked place.
    ASSERT_EQ(picker.BrowseForFolder(path), path);
    EXPECT_EQ(std::string(path), fs::canonical(root_ / "mnt" / "share").string());
    std::strcpy(path, "/kept");
    EXPECT_EQ(picker.BrowseForFolder(path), nullptr);
    EXPECT_STREQ(path, "/kept");
}

// Remembered values the ini file cannot take are told once, in the program's words with the
// reason after them; a group that saves shows nothing.
TEST_F(TempTree, RememberedValuesThatCannotBeSavedAreToldWithTheReason) {
    // A folder stands where the ini file should be, so the settings cannot be read or written.
    const std::string ini = (root_ / "kpTrem.ini").string();
    fs::create_directory(ini);
    {
        ui::headless::TestDriver driver;
        driver.ExpectBox("The settings file " + ini +
                             " cannot be written; these settings are not kept.\r\n"
                             "Reason: it cannot be read: Is a directory",
                         ui::MB_OK | ui::MB_ICONEXCLAMATION, ui::IDOK);
        EXPECT_FALSE(SaveRememberedValues({{"Setup", "CISFocusStart", "3"}}, ini));
        EXPECT_TRUE(driver.AllMet());
        // Exactly one box: the failure is reported once.
        EXPECT_EQ(driver.Boxes().size(), 1u);
    }
    // With the folder gone, the same save works, and a fresh driver shows no box.
    fs::remove(ini);
    ui::headless::TestDriver driver;
    EXPECT_TRUE(SaveRememberedValues({{"Setup", "CISFocusStart", "3"}}, ini));
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "CISFocusStart", 0, ini.c_str()), 3);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(CUEditStatus, RedWhileTheErrorFlagIsOne) {
    std::string error;
    // Loads a one-dialog script: dialog 50 with a read-only edit control, id 1040, for
    // SubclassDlgItem to attach to.
    ASSERT_TRUE(ui::UseScriptForTest(
        "50 DIALOG 0, 0, 100, 40\nBEGIN\n  EDITTEXT 1040, 5, 5, 90, 14, ES_READONLY\nEND\n",
        error));
    {
        ui::headless::TestDriver driver;
        ui::Dialog dlg(50);
        CUEditStatus status;
        ASSERT_TRUE(status.SubclassDlgItem(1040, &dlg));
        const ui::Control* edit = dlg.GetDlgItem(1040);
        EXPECT_EQ(edit->EffectiveTextColor(), ui::kWindowTextColor);
        // Only the value 1 turns the text red; 2 and 0 both leave the normal window text colour.
        for (int flag : {1, 2, 0, 1}) {
            status.m_errorFlag = flag;
            EXPECT_EQ(edit->EffectiveTextColor(),
                      flag == 1 ? ui::RGB(255, 0, 0) : ui::kWindowTextColor);
        }
        // The background stays the normal window colour whatever the flag.
        EXPECT_EQ(status.CtlColor(), ui::kWindowColor);
    }
    // Called after the dialog and driver have gone out of scope, to replace the test script with
    // an empty one.
    ui::UseScriptForTest({}, error);
}

}  // namespace
