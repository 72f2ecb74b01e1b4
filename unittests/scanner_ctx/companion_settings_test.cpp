// The companion's settings: defaults, then the registry, then Lumesign.ini for its keys.
#include "common/companion_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

// Builds on ScannerTest, whose SetUp points the registry root and program folder at a fresh
// temporary folder, so every test starts with no stored settings.
class Companion : public scannertest::ScannerTest {
protected:
    // Writes a 4-byte REG_DWORD under the companion key in HKEY_CURRENT_USER; a failed key
    // creation ends only this helper, though gtest still records the fatal failure.
    void SetValue(const char* name, uint32_t value) {
        os::HKEY key = nullptr;
        ASSERT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, GetCompanionRegistryKey(),
                                     os::KEY_WRITE, &key),
                  os::ERROR_SUCCESS);
        os::RegSetValueEx(key, name, os::REG_DWORD, &value, 4);
        os::RegCloseKey(key);
    }
    // The stored length counts the terminating NUL (size + 1); the type parameter lets a test
    // store REG_EXPAND_SZ text.
    void SetText(const char* name, const std::string& text, uint32_t type = os::REG_SZ) {
        os::HKEY key = nullptr;
        ASSERT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, GetCompanionRegistryKey(),
                                     os::KEY_WRITE, &key),
                  os::ERROR_SUCCESS);
        os::RegSetValueEx(key, name, type, text.c_str(), static_cast<uint32_t>(text.size() + 1));
        os::RegCloseKey(key);
    }
    CompanionSettings s;
};

// Nothing in the registry and no Lumesign.ini: every field must come from the defaults.
TEST_F(Companion, DefaultsWithNothingStored) {
    std::filesystem::create_directories(WindowsFolder() + "/Media/Sub");
    // The file on disk is upper case and one folder below Media, so the lookup has to search
    // subfolders and match names without regard to case.
    scannertest::WriteFile(WindowsFolder() + "/Media/Sub/CHIMES.WAV", "");
    scannertest::WriteFile(WindowsFolder() + "/Media/notify.wav", "");
    // A nonzero return means the load succeeded.
    EXPECT_NE(LoadCompanionSettings(&s), 0);
    EXPECT_EQ(s.errPopup, 1);
    EXPECT_EQ(s.errSound, 1);
    EXPECT_EQ(s.errBalloon, 1);
    EXPECT_EQ(s.swResident, 0);
    // The default log folder is the program folder the fixture sets through
    // OMBRELAY_PROGRAM_FOLDER.
    EXPECT_EQ(std::string(s.errLogFolder), root_ + "/program");
    // Found without regard to case and named as asked.
    EXPECT_EQ(std::string(s.warnSoundFile), WindowsFolder() + "/Media/Sub/chimes.wav");
    EXPECT_EQ(std::string(s.scanCompSoundFile), WindowsFolder() + "/Media/notify.wav");
    EXPECT_EQ(s.scannerCheckInterval, 2000);
    EXPECT_EQ(std::string(s.afterScanAppFile), "");
    // Zero-filled behind every terminator.
    const size_t used = std::strlen(s.errLogFolder);
    // Checks every byte of the kCompanionTextSize buffer after the text, not just the terminator.
    for (size_t i = used; i < kCompanionTextSize; ++i)
        ASSERT_EQ(s.errLogFolder[i], 0);
}

TEST_F(Companion, RegistryThenIniPrecedence) {
    SetValue("scannerCheckInterval", 3000);
    SetValue("errPopup", 0);
    SetValue("checkSensor", 1);
    // The %LOGS% placeholder is stored as REG_EXPAND_SZ so the test can check that the value comes
    // back raw.
    SetText("errLogFolder", "%LOGS%\\here", os::REG_EXPAND_SZ);
    // The ini uses a [Setup] section with CRLF line ends and gives values for three keys the
    // registry also holds.
    scannertest::WriteFile(ProgramFile("Lumesign.ini"),
                           "[Setup]\r\nscannerCheckInterval=5000\r\nerrPopup=1\r\n"
                           "errLogFolder=/ini/folder\r\n");
    LoadCompanionSettings(&s);
    EXPECT_EQ(s.scannerCheckInterval, 5000);  // the ini wins for its keys
    EXPECT_EQ(s.checkSensor, 1);              // an absent ini key keeps the registry value
    EXPECT_EQ(s.errPopup, 0);                 // never read from the ini
    EXPECT_EQ(std::string(s.errLogFolder), "%LOGS%\\here");  // not expanded, not from the ini
}

// Ini values are cut, not rejected: the argument keeps 127 characters and the file name fills the
// buffer up to its terminator.
TEST_F(Companion, IniArgumentIsCutTo127Characters) {
    const std::string longArg(200, 'a');
    scannertest::WriteFile(ProgramFile("Lumesign.ini"),
                           "[Setup]\r\nafterScanAppArg=" + longArg +
                               "\r\nafterScanAppFile=" + std::string(300, 'b') + "\r\n");
    LoadCompanionSettings(&s);
    EXPECT_EQ(std::string(s.afterScanAppArg), std::string(127, 'a'));
    EXPECT_EQ(std::strlen(s.afterScanAppFile), kCompanionTextSize - 1);
}

// 400 characters exceed the text buffer, so the registry value is dropped whole and the default
// stays; none of the x characters appear.
TEST_F(Companion, OverlongRegistryTextKeepsTheDefault) {
    SetText("scanImgFolder", std::string(400, 'x'));
    LoadCompanionSettings(&s);
    EXPECT_EQ(std::string(s.scanImgFolder).find('x'), std::string::npos);
}

}  // namespace
