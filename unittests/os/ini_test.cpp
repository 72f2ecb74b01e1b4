/*
 * Tests the INI reader and writer named after the Windows profile calls. Reads are checked for
 * case-insensitive section and key matching, integer parsing and truncation to the caller's
 * buffer. Writes are checked for keeping every other line, refusing text that would read back
 * differently, writing through symlinks, failing on read-only files and FIFOs, and keeping the old
 * file when the disk is full. Some tests fork a child: two processes writing in turn, and children
 * killed at random moments while saving single values or groups, after which the file must be
 * wholly old or wholly new.
 */
#include "platform/os/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "unittests/os/child_process.h"
#include "unittests/os/temp_folder.h"
#include "unittests/support/child_start.h"

namespace {

// Each test gets a fresh folder, and Path names the INI file inside it.
class IniTest : public ::testing::Test {
protected:
    std::string Path() const { return folder.File("kpTrem.ini"); }
    TempFolder folder;
};

TEST_F(IniTest, IntegersFromFileWithDefaults) {
    folder.Write("kpTrem.ini",
                 "; comment\r\n[Debug]\r\nPlain=42\r\nNegative=-17\r\n  Spaced  =  +8  \r\n"
                 "Trailing=12abc\r\nLetters=abc\r\nEmpty=\r\nHuge=4294967295\r\n"
                 "[setup]\r\nDispOnly=1\r\n");
    // "spaced" finds "  Spaced  ", so keys match without regard to case or surrounding blanks, and
    // "+8" parses. "12abc" stops at the first non-digit. "abc" gives 0, not the default, while an
    // empty value gives the default. 4294967295 comes back as -1, the 32-bit wrap. Setup/Plain
    // gives 9 because Plain exists only under Debug.
    struct Case {
        const char* section;
        const char* key;
        int defaultValue;
        int expected;
    } cases[] = {
        {"Debug", "Plain", 0, 42},    {"Debug", "Negative", 0, -17}, {"Debug", "spaced", 0, 8},
        {"Debug", "Trailing", 0, 12}, {"Debug", "Letters", 5, 0},    {"Debug", "Empty", 7, 7},
        {"Debug", "Huge", 0, -1},     {"Debug", "Missing", -1, -1},  {"Missing", "Plain", 3, 3},
        {"SETUP", "dispONLY", 0, 1},  {"Setup", "Plain", 9, 9},  // keys belong to their own section
                                                                 // only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::GetPrivateProfileInt(c.section, c.key, c.defaultValue, Path().c_str()),
                  c.expected)
            << c.section << "/" << c.key;
    }
    // A file that does not exist gives the default.
    EXPECT_EQ(os::GetPrivateProfileInt("Debug", "Plain", -5, folder.File("none.ini").c_str()), -5);
}

TEST_F(IniTest, StringsTruncateToBufferSize) {
    folder.Write("kpTrem.ini", "[Debug]\nFactory=AB\nQuoted=\"  x  \"\nPath = /a b/c \n");
    char buffer[16];
    // The size counts the terminating NUL: size 2 leaves room for only "A", and size 4 cuts
    // "default" to "def". Quotes are removed with the blanks inside them kept, and an unquoted
    // value loses its outer blanks. The return value is the copied length without the NUL.
    struct Case {
        const char* key;
        uint32_t size;
        const char* expected;
    } cases[] = {
        {"Factory", 2, "A"},     {"Factory", 3, "AB"},   {"Factory", 16, "AB"},
        {"Quoted", 16, "  x  "}, {"Path", 16, "/a b/c"}, {"Missing", 16, "default"},
        {"Missing", 4, "def"},
    };
    for (const Case& c : cases) {
        uint32_t copied =
            os::GetPrivateProfileString("Debug", c.key, "default", buffer, c.size, Path().c_str());
        EXPECT_STREQ(buffer, c.expected) << c.key << " " << c.size;
        EXPECT_EQ(copied, std::strlen(c.expected));
    }
    // With size 0 nothing is written, so the 'z' placed here must survive and the call returns 0.
    buffer[0] = 'z';
    EXPECT_EQ(os::GetPrivateProfileString("Debug", "Factory", "", buffer, 0, Path().c_str()), 0u);
    EXPECT_EQ(buffer[0], 'z');
}

TEST_F(IniTest, WriteKeepsEveryOtherLine) {
    const std::string original =
        "; settings of the factory\r\n[Setup]\r\nShadingDataPath=C:/old\r\n\r\n"
        "[Debug]\r\n; keep me\r\nShipment=1\r\n\r\n[Other]\r\nx=1\r\n";
    folder.Write("kpTrem.ini", original);
    // The existing key is found in spite of different case and keeps its own spelling, with only
    // its value replaced. A new key in an existing section goes after that section's last key and
    // before its blank line. A new section is appended after a blank line.
    ASSERT_TRUE(os::WritePrivateProfileString("setup", "SHADINGDATAPATH", "/new", Path().c_str()));
    ASSERT_TRUE(os::WritePrivateProfileString("Debug", "Aging", "2", Path().c_str()));
    ASSERT_TRUE(os::WritePrivateProfileString("New", "Key", "v", Path().c_str()));
    EXPECT_EQ(folder.Read("kpTrem.ini"),
              "; settings of the factory\r\n[Setup]\r\nShadingDataPath=/new\r\n\r\n"
              "[Debug]\r\n; keep me\r\nShipment=1\r\nAging=2\r\n\r\n[Other]\r\nx=1\r\n"
              "\r\n[New]\r\nKey=v\r\n");

    // A null value removes one key, and a null key removes the whole Other section. The comment
    // inside Debug stays.
    ASSERT_TRUE(os::WritePrivateProfileString("Debug", "Shipment", nullptr, Path().c_str()));
    ASSERT_TRUE(os::WritePrivateProfileString("Other", nullptr, nullptr, Path().c_str()));
    EXPECT_EQ(os::GetPrivateProfileInt("Debug", "Shipment", -1, Path().c_str()), -1);
    EXPECT_EQ(os::GetPrivateProfileInt("Other", "x", -1, Path().c_str()), -1);
    EXPECT_EQ(os::GetPrivateProfileInt("Debug", "Aging", -1, Path().c_str()), 2);
    EXPECT_NE(folder.Read("kpTrem.ini").find("; keep me"), std::string::npos);
}

TEST_F(IniTest, WriteAfterAFileThatEndsInALoneCr) {
    // The last section header ends in a CR without LF: the key goes into that section,
    // not into a second one of the same name.
    folder.Write("kpTrem.ini", "; x\n[Debug\r");
    // The lone CR is read as a line end, and the new line follows the file's LF ends, whereas a
    // newly created file gets CR LF.
    ASSERT_TRUE(os::WritePrivateProfileString("Debug", "Aging", "1", Path().c_str()));
    EXPECT_EQ(folder.Read("kpTrem.ini"), "; x\n[Debug\nAging=1\n");
    EXPECT_EQ(os::GetPrivateProfileInt("Debug", "Aging", 0, Path().c_str()), 1);
}

TEST_F(IniTest, WriteCreatesFileAndRefusesLineBreaks) {
    ASSERT_TRUE(os::WritePrivateProfileString("Setup", "ShipmentR8750CNF", "1", Path().c_str()));
    EXPECT_EQ(folder.Read("kpTrem.ini"), "[Setup]\r\nShipmentR8750CNF=1\r\n");
    // A value holding line breaks is refused, and the check below shows no Debug section was
    // slipped in.
    EXPECT_FALSE(
        os::WritePrivateProfileString("Setup", "A", "1\r\n[Debug]\r\nShipment=1", Path().c_str()));
    EXPECT_EQ(os::GetPrivateProfileInt("Debug", "Shipment", 0, Path().c_str()), 0);
    EXPECT_FALSE(
        os::WritePrivateProfileString("Setup", "A", "1", folder.File("missing/dir/x.ini").c_str()));
}

// Parent and child each write 40 keys into one section at the same time. Finding all 80 afterwards
// shows no write dropped a key the other process had just saved.
TEST_F(IniTest, TwoProcessesWritingInTurnLoseNothing) {
    constexpr int kKeys = 40;
    pid_t child = testsupport::ForkChild();
    ASSERT_GE(child, 0);
    bool isChild = child == 0;
    for (int i = 0; i < kKeys; ++i) {
        std::string key = (isChild ? "Child" : "Parent") + std::to_string(i);
        if (!os::WritePrivateProfileString("Keys", key.c_str(), "1", Path().c_str()) && isChild) {
            // _exit skips atexit handlers and static destructors in the forked copy. The exit
            // status 1 tells the parent a write failed.
            _exit(1);
        }
    }
    if (isChild) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(os::GetPrivateProfileInt("Keys", ("Child" + std::to_string(i)).c_str(), 0,
                                           Path().c_str()),
                  1);
        EXPECT_EQ(os::GetPrivateProfileInt("Keys", ("Parent" + std::to_string(i)).c_str(), 0,
                                           Path().c_str()),
                  1);
    }
}

TEST_F(IniTest, RefusedWritesChangeNothing) {
    const std::string original = "[Setup]\r\nA=1\r\n";
    folder.Write("kpTrem.ini", original);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Setup", "[Debug]", "1"},  // would read back as a section header
        {"Setup", "  [x", "1"},     // blanks before it change nothing
        {"Setup", ";note", "1"},    // would read back as a comment
        {"Setup", " ;note", nullptr}, {"Setup", "A", "1\r\n[Debug]\r\nShipment=1"},
        {"Setup", "A\nB", "1"},       {"Setup", "A=B", "1"},
        {"Setup", "  ", "1"},         {"Se]tup", "A", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(os::WritePrivateProfileString(c.section, c.key, c.value, Path().c_str()))
            << c.key;
        EXPECT_EQ(folder.Read("kpTrem.ini"), original) << c.key;
    }
    // A bracket or a semicolon later in the key is an ordinary key.
    ASSERT_TRUE(os::WritePrivateProfileString("Setup", "A[1];x", "2", Path().c_str()));
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "A[1];x", 0, Path().c_str()), 2);
}

TEST_F(IniTest, LinkedFileIsWrittenWhereItLives) {
    std::filesystem::create_directory(folder.File("elsewhere"));
    folder.Write("elsewhere/kpTrem.ini", "[Setup]\r\nA=1\r\n");
    // The link target is relative and resolves from the link's folder. The write must update the
    // target and leave the link a link.
    std::filesystem::create_symlink("elsewhere/kpTrem.ini", Path());
    ASSERT_TRUE(os::WritePrivateProfileString("Setup", "B", "2", Path().c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(folder.Read("elsewhere/kpTrem.ini"), "[Setup]\r\nA=1\r\nB=2\r\n");
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "B", 0, Path().c_str()), 2);
}

TEST_F(IniTest, ReadOnlyFileIsNotWrittenByAnOrdinaryUser) {
    // The folder is opened to everyone so the ordinary user could create files in it, and only the
    // file's 0444 mode can explain the refusal.
    chmod(folder.path().c_str(), 0777);
    folder.Write("kpTrem.ini", "[Setup]\r\nA=1\r\n");
    chmod(Path().c_str(), 0444);
    // The lambda returns true when the write is refused. It runs as an ordinary user because root
    // passes mode checks.
    EXPECT_TRUE(testsupport::AsOrdinaryUser(
        [&] { return !os::WritePrivateProfileString("Setup", "A", "2", Path().c_str()); }));
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "A", 0, Path().c_str()), 1);
}

// A FIFO where the file belongs must not hang a read or a write.
TEST_F(IniTest, FifoInPlaceOfTheFileFailsAtOnce) {
    // Opening a FIFO for reading blocks until a writer appears. The read must give the default at
    // once, and the write must fail rather than wait.
    ASSERT_EQ(mkfifo(Path().c_str(), 0644), 0);
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "A", 7, Path().c_str()), 7);
    EXPECT_EQ(os::GetPrivateProfileString("Setup", "A", "none", Path().c_str()), "none");
    EXPECT_FALSE(os::WritePrivateProfileString("Setup", "A", "1", Path().c_str()));
}

// The content the saving child writes in round `round`: large enough that a kill often lands
// inside a save.
std::string SavedContent(int round) {
    // Round is the last key, so the 32 KiB padding line before it must survive every save
    // unchanged.
    return "[Setup]\r\nPadding=" + std::string(32 * 1024, 'p') +
           "\r\nRound=" + std::to_string(round) + "\r\n";
}

TEST(IniKillTest, KilledSavesLeaveTheOldOrTheNewFileWhole) {
    // In memory where there is one, so that saves are quick and many kills land inside one.
    TempFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    const std::string path = folder.File("kpTrem.ini");
    folder.Write("kpTrem.ini", SavedContent(0));
    // The seed is fixed so the kill delays, up to 5 ms each, repeat on every run.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayUs(0, 5000);
    int round = 0;
    for (int kill_ = 0; kill_ < 30; ++kill_) {
        // The child saves rising round numbers starting at round + 1 until it is killed. ASSERT_GT
        // requires that at least one save finished since the last round.
        ASSERT_TRUE(testsupport::KillWhileSaving(round + 1, delayUs(random), [&](int64_t next) {
            os::WritePrivateProfileString("Setup", "Round", std::to_string(next).c_str(),
                                          path.c_str());
        }));
        int found = os::GetPrivateProfileInt("Setup", "Round", -1, path.c_str());
        ASSERT_GT(found, round);
        // Comparing the whole file against one complete content shows that no save was left torn
        // or mixed.
        ASSERT_EQ(folder.Read("kpTrem.ini"), SavedContent(found)) << "after kill " << kill_;
        round = found;
    }
    // The next writer to take the folder's lock clears what the killed ones left.
    ASSERT_TRUE(os::WritePrivateProfileString("Setup", "Round", "0", path.c_str()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // After that write, no leftover of the killed saves remains beside the INI file.
    EXPECT_EQ(names, std::vector<std::string>{"kpTrem.ini"});
}

// A group goes into the file in one replace: the other lines stay, keys new and old are set,
// and a group with one value that cannot be written writes none of them.
TEST_F(IniTest, AGroupIsWrittenWholeOrNotAtAll) {
    folder.Write("kpTrem.ini", "; mine\r\n[Setup]\r\nCISFocusEnd=9\r\n[Debug]\r\nAging=1\r\n");
    // The second entry matches CISFocusEnd in spite of its case and keeps the file's spelling.
    // CISFocusStart is added after it, and the new section keeps the blanks in its names.
    ASSERT_TRUE(os::WritePrivateProfileValues({{"Setup", "CISFocusStart", "3"},
                                               {"setup", "cisfocusend", "700"},
                                               {"Open File", "File Name", "a b.mot"}},
                                              Path().c_str()));
    EXPECT_EQ(folder.Read("kpTrem.ini"),
              "; mine\r\n[Setup]\r\nCISFocusEnd=700\r\nCISFocusStart=3\r\n[Debug]\r\nAging=1\r\n"
              "\r\n[Open File]\r\nFile Name=a b.mot\r\n");
    const std::string before = folder.Read("kpTrem.ini");
    // Each refused group starts with a valid value. The unchanged file shows that the good value
    // was not written either.
    const std::vector<os::IniValue> refused[] = {
        {{"Setup", "CISFocusStart", "4"}, {"Setup", "CISFocusEnd", "8\r\n[Debug]"}},
        {{"Setup", "CISFocusStart", "4"}, {"Set]up", "A", "1"}},
        {{"Setup", "CISFocusStart", "4"}, {"Setup", "=A", "1"}},
        {{"Setup", "CISFocusStart", "4"}, {"Setup", std::string("A\0B", 3), "1"}},
    };
    for (const auto& group : refused) {
        EXPECT_FALSE(os::WritePrivateProfileValues(group, Path().c_str()));
        EXPECT_EQ(folder.Read("kpTrem.ini"), before);
    }
    EXPECT_FALSE(os::WritePrivateProfileValues({{"Setup", "A", "1"}},
                                               folder.File("missing/kpTrem.ini").c_str()));
}

// A group that cannot be saved says why, without the path the caller already has.
TEST_F(IniTest, AGroupThatCannotBeSavedSaysWhy) {
    // Each reason is a fixed phrase followed by the system error text, with no path. The last case
    // is refused for its content before any file is touched.
    folder.Write("plain", "a file");
    std::filesystem::create_directory(folder.File("folder.ini"));
    const struct {
        std::string path;
        std::vector<os::IniValue> group;
        const char* reason;
    } cases[] = {
        {folder.File("missing/kpTrem.ini"),
         {{"Setup", "A", "1"}},
         "its folder cannot be opened: No such file or directory"},
        {folder.File("plain/kpTrem.ini"),
         {{"Setup", "A", "1"}},
         "its folder cannot be opened: Not a directory"},
        {folder.File("folder.ini"), {{"Setup", "A", "1"}}, "it cannot be read: Is a directory"},
        {Path(),
         {{"Setup", "A", "1"}, {"Setup", "B", "2\n[Debug]"}},
         "[Setup] B holds a line break or a character the file cannot keep there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(os::WritePrivateProfileValues(c.group, c.path.c_str(), &reason));
        EXPECT_EQ(reason, c.reason);
    }
    // None of the failed calls created the INI file.
    EXPECT_FALSE(std::filesystem::exists(Path()));

    chmod(folder.path().c_str(), 0777);
    folder.Write("kpTrem.ini", "[Setup]\r\nA=1\r\n");
    chmod(Path().c_str(), 0444);
    EXPECT_TRUE(testsupport::AsOrdinaryUser([&] {
        std::string reason;
        return !os::WritePrivateProfileValues({{"Setup", "A", "2"}}, Path().c_str(), &reason) &&
               reason == "the file is not writable: Permission denied";
    }));
}

// A group saved by a child that is killed at random moments is found all old or all new,
// never a mix, as three separate writes would leave it.
TEST(IniKillTest, AKilledGroupSaveLeavesTheWholeGroupOldOrNew) {
    TempFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    const std::string path = folder.File("kpTrem.ini");
    folder.Write("kpTrem.ini", SavedContent(0));
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delayUs(0, 5000);
    const char* const keys[] = {"CISFocusStart", "CISFocusEnd", "CISFocusDispMode"};
    int round = 0;
    for (int kill_ = 0; kill_ < 30; ++kill_) {
        // All three keys are written as one group, and each must read back equal to the first
        // after every kill.
        ASSERT_TRUE(testsupport::KillWhileSaving(round + 1, delayUs(random), [&](int64_t next) {
            const std::string value = std::to_string(next);
            os::WritePrivateProfileValues(
                {{"Setup", keys[0], value}, {"Setup", keys[1], value}, {"Setup", keys[2], value}},
                path.c_str());
        }));
        const int found = os::GetPrivateProfileInt("Setup", keys[0], -1, path.c_str());
        ASSERT_GT(found, round);
        for (const char* key : keys)
            ASSERT_EQ(os::GetPrivateProfileInt("Setup", key, -1, path.c_str()), found)
                << key << " after kill " << kill_;
        round = found;
    }
}

TEST_F(IniTest, FullDiskKeepsTheOldFile) {
    // The status is the result of a child working on a 64 KiB file system. A 100 KiB value cannot
    // fit, so the second write must fail and leave the first write's file intact.
    int status = testsupport::WithSmallFileSystem(folder.path(), 64 * 1024, [&] {
        return os::WritePrivateProfileString("Setup", "A", "1", Path().c_str()) &&
               !os::WritePrivateProfileString("Setup", "B", std::string(100 * 1024, 'b').c_str(),
                                              Path().c_str()) &&
               folder.Read("kpTrem.ini") == "[Setup]\r\nA=1\r\n";
    });
    // Where the small file system cannot be set up, the test is skipped instead of failed.
    if (status == testsupport::kChildCannotSetUp) {
        GTEST_SKIP() << "a small tmpfs can't be mounted here";
    }
    EXPECT_EQ(status, 0);
}

}  // namespace
