#include "platform/os/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/os/hive_file.h"
#include "unittests/os/child_process.h"
#include "unittests/os/temp_folder.h"
#include "unittests/support/child_start.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
    os::HKEY Create(const char* path) {
        os::HKEY key = nullptr;
        EXPECT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, path, os::KEY_ALL_ACCESS, &key),
                  os::ERROR_SUCCESS);
        return key;
    }
    TempFolder folder;
    ScopedEnv root{"OMBRELAY_REGISTRY_ROOT", folder.path()};
};

TEST_F(RegistryTest, EveryTypeRoundTripsWithExactBytes) {
    os::HKEY key = Create("Software\\Ostravine\\Scanner");
    std::vector<uint8_t> inquiry(96);
    for (size_t i = 0; i < inquiry.size(); ++i) {
        inquiry[i] = static_cast<uint8_t>(i * 7);
    }
    char folder260[260] = "/home/user/logs";  // text, terminator and zero fill
    const uint32_t counter = 0x01020304;
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Inquiry", os::REG_BINARY, inquiry},
        {"SystemCounter", os::REG_DWORD,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&counter),
                              reinterpret_cast<const uint8_t*>(&counter) + 4)},
        {"errLogFolder", os::REG_EXPAND_SZ,
         std::vector<uint8_t>(folder260, folder260 + sizeof folder260)},
        {"Name", os::REG_SZ, {'a', 'b', 0}},
        {"", os::REG_SZ, {'d', 0}},
        {"Empty binary", os::REG_BINARY, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(os::RegSetValueEx(key, c.name, c.type, c.bytes.data(),
                                    static_cast<uint32_t>(c.bytes.size())),
                  os::ERROR_SUCCESS)
            << c.name;
    }
    os::RegCloseKey(key);

    os::HKEY reader = nullptr;
    ASSERT_EQ(os::RegOpenKeyEx(os::HKEY_CURRENT_USER, "software\\OSTRAVINE\\scanner", os::KEY_READ,
                               &reader),
              os::ERROR_SUCCESS);
    for (const Case& c : cases) {
        uint32_t type = 0;
        uint32_t size = 0;
        ASSERT_EQ(os::RegQueryValueEx(reader, c.name, &type, nullptr, &size), os::ERROR_SUCCESS);
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(size, c.bytes.size()) << c.name;
        std::vector<uint8_t> data(size + 1, 0xEE);
        ASSERT_EQ(os::RegQueryValueEx(reader, c.name, &type, data.data(), &size),
                  os::ERROR_SUCCESS);
        data.resize(size);
        EXPECT_EQ(data, c.bytes) << c.name;
    }
    char name[32];
    uint32_t nameSize = sizeof name;
    ASSERT_EQ(os::RegEnumValue(reader, 1, name, &nameSize, nullptr, nullptr, nullptr),
              os::ERROR_SUCCESS);
    EXPECT_STREQ(name, "SystemCounter");
    nameSize = sizeof name;
    EXPECT_EQ(os::RegEnumValue(reader, 6, name, &nameSize, nullptr, nullptr, nullptr),
              os::ERROR_NO_MORE_ITEMS);
    os::RegCloseKey(reader);
}

TEST_F(RegistryTest, StringsComeBackTerminatedOrTooLong) {
    os::HKEY key = Create("Strings");
    ASSERT_EQ(os::RegSetValueEx(key, "Bare", os::REG_SZ, "abcd", 4), os::ERROR_SUCCESS);
    ASSERT_EQ(os::RegSetValueEx(key, "Terminated", os::REG_SZ, "abcd", 5), os::ERROR_SUCCESS);
    struct Case {
        const char* name;
        uint32_t bufferSize;
        long expected;
        uint32_t reportedSize;
    } cases[] = {
        {"Bare", 4, os::ERROR_MORE_DATA, 5},  // exactly as long: no room for the terminator
        {"Bare", 5, os::ERROR_SUCCESS, 5},       {"Terminated", 4, os::ERROR_MORE_DATA, 5},
        {"Terminated", 5, os::ERROR_SUCCESS, 5}, {"Missing", 5, os::ERROR_FILE_NOT_FOUND, 5},
    };
    for (const Case& c : cases) {
        char buffer[8];
        std::memset(buffer, 'X', sizeof buffer);
        uint32_t size = c.bufferSize;
        EXPECT_EQ(os::RegQueryValueEx(key, c.name, nullptr, buffer, &size), c.expected)
            << c.name << " " << c.bufferSize;
        EXPECT_EQ(size, c.reportedSize) << c.name;
        if (c.expected == os::ERROR_SUCCESS) {
            EXPECT_STREQ(buffer, "abcd");
        }
    }
    os::RegCloseKey(key);
}

TEST_F(RegistryTest, WrongTypeAndMissingKeysAreRejected) {
    os::HKEY key = Create("Software\\Ostravine\\Scanner\\Indicator");
    uint32_t one = 1;
    ASSERT_EQ(os::RegSetValueEx(key, "errPopup", os::REG_DWORD, &one, 4), os::ERROR_SUCCESS);
    EXPECT_EQ(os::RegSetValueEx(key, "bad", os::REG_DWORD, &one, 2), os::ERROR_INVALID_PARAMETER);
    char text[16];
    uint32_t size = sizeof text;
    EXPECT_EQ(os::RegGetValue(key, nullptr, "errPopup", os::RRF_RT_REG_SZ, nullptr, text, &size),
              os::ERROR_UNSUPPORTED_TYPE);
    uint32_t value = 0;
    size = 4;
    EXPECT_EQ(os::RegGetValue(os::HKEY_CURRENT_USER, "Software\\Ostravine\\Scanner\\Indicator",
                              "errPopup", os::RRF_RT_REG_DWORD, nullptr, &value, &size),
              os::ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    os::RegCloseKey(key);

    os::HKEY missing = nullptr;
    EXPECT_EQ(os::RegOpenKeyEx(os::HKEY_CURRENT_USER, "Software\\Nobody", os::KEY_READ, &missing),
              os::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(os::RegCreateKeyEx(os::HKEY_LOCAL_MACHINE, "SYSTEM\\x", os::KEY_WRITE, &missing),
              os::ERROR_ACCESS_DENIED);
    EXPECT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, "a\\\\b", os::KEY_WRITE, &missing),
              os::ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeleteAndEnumerateKeys) {
    os::RegCloseKey(Create("Software\\Tarvelion\\QT-RR565\\Save"));
    os::RegCloseKey(Create("Software\\Ostravine"));
    os::HKEY software = nullptr;
    ASSERT_EQ(os::RegOpenKeyEx(os::HKEY_CURRENT_USER, "Software", os::KEY_READ, &software),
              os::ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[64];
    for (uint32_t i = 0;; ++i) {
        uint32_t size = sizeof name;
        if (os::RegEnumKeyEx(software, i, name, &size) != os::ERROR_SUCCESS) {
            break;
        }
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ostravine", "Tarvelion"}));
    EXPECT_EQ(os::RegDeleteKey(software, "Tarvelion"), os::ERROR_ACCESS_DENIED);  // has subkeys
    EXPECT_EQ(os::RegDeleteKey(software, "Tarvelion\\QT-RR565\\Save"), os::ERROR_SUCCESS);
    EXPECT_EQ(os::RegDeleteKey(software, "Tarvelion\\QT-RR565\\Save"), os::ERROR_FILE_NOT_FOUND);
    os::RegCloseKey(software);
}

// A value written again as it is stored leaves the hive file alone (no new file, no flush);
// a changed type or byte is written.
TEST_F(RegistryTest, RewritingAnUnchangedValueKeepsTheHiveFile) {
    os::HKEY key = Create("Software\\Ostravine\\Scanner");
    const uint32_t id = 3;
    ASSERT_EQ(os::RegSetValueEx(key, "TargetID", os::REG_DWORD, &id, 4), os::ERROR_SUCCESS);
    struct stat before {};
    ASSERT_EQ(stat(folder.File("current_user.hive").c_str(), &before), 0);
    ASSERT_EQ(os::RegSetValueEx(key, "TargetID", os::REG_DWORD, &id, 4), os::ERROR_SUCCESS);
    struct stat same {};
    ASSERT_EQ(stat(folder.File("current_user.hive").c_str(), &same), 0);
    auto identical = [](const struct stat& a, const struct stat& b) {
        return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    };
    EXPECT_TRUE(identical(same, before));

    const uint32_t other = 4;
    ASSERT_EQ(os::RegSetValueEx(key, "TargetID", os::REG_DWORD, &other, 4), os::ERROR_SUCCESS);
    ASSERT_EQ(os::RegSetValueEx(key, "TargetID", os::REG_BINARY, &other, 4), os::ERROR_SUCCESS);
    struct stat changed {};
    ASSERT_EQ(stat(folder.File("current_user.hive").c_str(), &changed), 0);
    EXPECT_FALSE(identical(changed, before));
    uint32_t type = 0;
    uint32_t read = 0;
    uint32_t size = 4;
    ASSERT_EQ(os::RegQueryValueEx(key, "TargetID", &type, &read, &size), os::ERROR_SUCCESS);
    EXPECT_EQ(type, os::REG_BINARY);
    EXPECT_EQ(read, 4u);
    os::RegCloseKey(key);
}

// The DWORD stored as Software\<name>, or -1 when it cannot be read.
int64_t ReadCounter(const char* name) {
    uint32_t value = 0;
    uint32_t size = 4;
    if (os::RegGetValue(os::HKEY_CURRENT_USER, "Software", name, os::RRF_RT_REG_DWORD, nullptr,
                        &value, &size) != os::ERROR_SUCCESS) {
        return -1;
    }
    return value;
}

// A damaged or cut store keeps every line that can be read, is kept aside byte for byte,
// and is noticed with the number of bad values and, apart, the last whole line where the file
// may be cut short (0 for a cut inside the header); the notice waits until it was told. An
// older file without an end line is no damage, nor is an end line without its line end.
TEST_F(RegistryTest, DamagedAndCutStoresKeepEveryReadableLine) {
    const std::string sound =
        "ombrelay-hive 2\nkey \nkey Software\nvalue 4 4 01000000 A\nvalue 4 4 02000000 B\n"
        "value 4 4 03000000 C\nend\n";
    const std::optional<unsigned> whole;
    struct Case {
        const char* what;
        std::string stored;
        int64_t a, b, c;  // what the store says afterwards, -1 for missing
        bool damaged;
        unsigned unreadable;
        std::optional<unsigned> cutAfter;
    } cases[] = {
        {"sound", sound, 1, 2, 3, false, 0, whole},
        {"end line without its line end", sound.substr(0, sound.size() - 1), 1, 2, 3, false, 0,
         whole},
        {"older file without end line",
         "ombrelay-hive 1\nkey Software\nvalue 4 4 01000000 A\nvalue 4 4 02000000 B\n", 1, 2, -1,
         false, 0, whole},
        {"cut at a line end", sound.substr(0, sound.size() - 4), 1, 2, 3, true, 0, 6},
        {"end line damaged", sound.substr(0, sound.size() - 2) + "x\n", 1, 2, 3, true, 0, 7},
        {"cut inside a line", sound.substr(0, sound.size() - 10), 1, 2, -1, true, 0, 5},
        {"older file cut inside a line",
         "ombrelay-hive 1\nkey Software\nvalue 4 4 01000000 A\nvalue 4 4 0200", 1, -1, -1, true, 0,
         3},
        {"cut after a bad line",
         "ombrelay-hive 2\nkey Software\nvalue 4 9 00 A\nvalue 4 4 02000000 B\n", -1, 2, -1, true,
         1, 4},
        {"cut after the header", "ombrelay-hive 2\n", -1, -1, -1, true, 0, 1},
        {"cut inside the header", "ombrelay-hi", -1, -1, -1, true, 0, 0},
        {"damaged line in the middle",
         "ombrelay-hive 1\nkey Software\nvalue 4 4 01000000 A\nvalue 4 9 00 B\n"
         "value 4 4 03000000 C\n",
         1, -1, 3, true, 1, whole},
        {"damaged first word of a value",
         "ombrelay-hive 2\nkey Software\nvalue 4 4 01000000 A\nvaXue 4 4 02000000 B\n"
         "value 4 4 03000000 C\nend\n",
         1, -1, 3, true, 1, whole},
        {"damaged header", "ombrelay-hivX 2" + sound.substr(15), 1, 2, 3, true, 0, whole},
        {"text after the end line", sound + "value 4 4 04000000 D\n", 1, 2, 3, true, 1, whole},
        {"not a hive", "garbage\n", -1, -1, -1, true, 0, whole},
        {"empty file", "", -1, -1, -1, true, 0, whole},
    };
    const std::string store = folder.File("current_user.hive");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("current_user.hive", c.stored);
        EXPECT_EQ(ReadCounter("A"), c.a);
        EXPECT_EQ(ReadCounter("B"), c.b);
        EXPECT_EQ(ReadCounter("C"), c.c);
        std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
        if (!c.damaged) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].file, store);
        EXPECT_EQ(notices[0].copy, store + ".damaged");
        EXPECT_TRUE(notices[0].repaired);
        // Neither counter was read back: nothing of the store was kept.
        EXPECT_EQ(notices[0].nothingKept, c.a == -1 && c.b == -1 && c.c == -1);
        EXPECT_EQ(notices[0].unreadable, c.unreadable);
        EXPECT_EQ(notices[0].cutAfter, c.cutAfter);
        EXPECT_EQ(folder.Read("current_user.hive.damaged"), c.stored);
        // The kept lines are the store now, a sound one: read again, nothing more is said.
        // The notice waits to be told, taken by this program, and once told it is gone.
        os::Hive kept;
        EXPECT_TRUE(os::ParseHive(folder.Read("current_user.hive"), kept, nullptr));
        EXPECT_EQ(ReadCounter("C"), c.c);
        EXPECT_TRUE(os::TakeHiveNotices().empty());
        EXPECT_TRUE(std::filesystem::exists(store + ".notices"));
        os::HiveNoticeTold(notices[0]);
        EXPECT_TRUE(os::TakeHiveNotices().empty());
        EXPECT_FALSE(std::filesystem::exists(store + ".notices"));
        std::filesystem::remove(store + ".damaged");
    }

    // A second damaged file does not replace the first one kept.
    folder.Write("current_user.hive", "garbage\n");
    EXPECT_EQ(ReadCounter("A"), -1);
    folder.Write("current_user.hive", "garbage 2\n");
    EXPECT_EQ(ReadCounter("A"), -1);
    EXPECT_EQ(folder.Read("current_user.hive.damaged"), "garbage\n");
    EXPECT_EQ(folder.Read("current_user.hive.damaged.2"), "garbage 2\n");
    const std::vector<os::HiveNotice> both = os::TakeHiveNotices();
    EXPECT_EQ(both.size(), 2u);
    for (const os::HiveNotice& notice : both) {
        os::HiveNoticeTold(notice);
    }

    // No file at all is a first run: an empty store, nothing said and nothing written.
    std::filesystem::remove(store);
    EXPECT_EQ(ReadCounter("A"), -1);
    EXPECT_TRUE(os::TakeHiveNotices().empty());
    EXPECT_FALSE(std::filesystem::exists(store));
}

// The store as the two programs leave it: the counter backup, the last scanner and the
// companion's settings, one value or key a line.
struct StoreLine {
    const char* key;   // the key a value belongs to; null for a key line
    const char* name;  // the value's name, or the key's path
};
constexpr StoreLine kStoreLines[] = {
    {nullptr, ""},
    {nullptr, "Software"},
    {nullptr, "Software\\Ostravine"},
    {nullptr, "Software\\Ostravine\\Scanner"},
    {"Software\\Ostravine\\Scanner", "SystemCounter"},
    {"Software\\Ostravine\\Scanner", "RollerCounter"},
    {"Software\\Ostravine\\Scanner", "LastScanner"},
    {nullptr, "Software\\Ostravine\\Scanner\\Indicator"},
    {"Software\\Ostravine\\Scanner\\Indicator", "swResident"},
    {"Software\\Ostravine\\Scanner\\Indicator", "errPopup"},
    {"Software\\Ostravine\\Scanner\\Indicator", "errSound"},
    {"Software\\Ostravine\\Scanner\\Indicator", "errBalloon"},
    {"Software\\Ostravine\\Scanner\\Indicator", "errLogFolder"},
    {"Software\\Ostravine\\Scanner\\Indicator", "warnSoundFile"},
    {nullptr, "Software\\Ostravine\\Scanner\\Last"},
    {"Software\\Ostravine\\Scanner\\Last", "TargetID"},
    {"Software\\Ostravine\\Scanner\\Last", "Product"},
};

// The file's lines (after the header, before the end line), value i holding 100 + i.
std::vector<std::string> StoreText() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::size(kStoreLines); ++i) {
        const StoreLine& line = kStoreLines[i];
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x000000", static_cast<unsigned>(100 + i));
        lines.push_back(line.key ? std::string("value 4 4 ") + hex + " " + line.name
                                 : std::string("key ") + line.name);
    }
    return lines;
}

std::string JoinStore(const std::vector<std::string>& lines) {
    std::string text = "ombrelay-hive 2\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text + "end\n";
}

// One bad line costs its own value, or sets aside the values after it in the key it ended,
// and nothing after that. A blank line costs nothing and is no damage; a value listed again
// costs nothing either, its first listing stands.
TEST_F(RegistryTest, OneBadLineCostsOnlyWhatItHeld) {
    struct Case {
        const char* what;
        size_t line;  // index into kStoreLines
        std::function<void(std::string&)> damage;
        std::vector<size_t> lost;      // not read
        std::vector<size_t> setAside;  // read, but after a line that ended their key
        bool damaged = true;
        size_t moreSetAside = 0;  // values the damage added that were set aside too
    } cases[] = {
        {"one changed byte in a value's data", 9, [](std::string& l) { l[12] = 'g'; }, {9}, {}},
        {"one changed byte in a value's size", 4, [](std::string& l) { l[8] = '7'; }, {4}, {}},
        {"100 NUL bytes in a value",
         12,
         [](std::string& l) { l.insert(20, std::string(100, '\0')); },
         {12},
         {}},
        {"one changed byte in the first word of a value",
         6,
         [](std::string& l) { l[1] = 'e'; },
         {6},
         {}},
        {"one changed byte in a key's line",
         7,
         [](std::string& l) { l[1] = 'y'; },
         {},
         {8, 9, 10, 11, 12, 13}},
        {"a key's path made another's",
         14,
         [](std::string& l) { l.resize(l.size() - 5); },
         {},
         {15, 16}},
        {"a line of no kind inside a key",
         10,
         [](std::string& l) { l.insert(0, "# edited\n"); },
         {},
         {10, 11, 12, 13}},
        {"a value listed again after its first listing",
         10,
         [](std::string& l) { l += "\nvalue 4 4 ff000000 ERRPOPUP"; },
         {},
         {}},
        {"a value listed again after a line that ended its key, and one set aside twice",
         10,
         [](std::string& l) {
             l.insert(0, "# edited\nvalue 4 4 ff000000 ERRPOPUP\n");
             l += "\nvalue 4 4 ff000000 errsound";
         },
         {},
         {10, 11, 12, 13}},
        {"a bad key path, then a value named as one of the key before",
         14,
         [](std::string& l) {
             l = "key Software\\\\Ostravine\\Scanner\\Last\nvalue 4 4 ff000000 errSound";
         },
         {},
         {15, 16},
         true,
         1},
        {"a key listed again, then a value that its first listing holds",
         14,
         [](std::string& l) {
             l.insert(0, "key Software\\Ostravine\\Scanner\nvalue 4 4 ff000000 LastScanner\n");
         },
         {},
         {}},
        {"an empty line inside a key", 9, [](std::string& l) { l.insert(0, "\n"); }, {}, {}, false},
        {"a line of blanks inside a key",
         9,
         [](std::string& l) { l.insert(0, "  \t \n"); },
         {},
         {},
         false},
        // An editor's blank line in a file it saved with CR LF line ends.
        {"a lone CR inside a key", 9, [](std::string& l) { l.insert(0, "\r\n"); }, {}, {}, false},
        {"a line of other white space inside a key",
         9,
         [](std::string& l) { l.insert(0, " \v\f\r\n"); },
         {},
         {},
         false},
        {"empty lines before a key and at the end",
         14,
         [](std::string& l) { l.insert(0, "\n\n"); },
         {},
         {},
         false},
    };
    const std::string store = folder.File("current_user.hive");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = StoreText();
        c.damage(lines[c.line]);
        folder.Write("current_user.hive", JoinStore(lines));
        for (size_t i = 0; i < std::size(kStoreLines); ++i) {
            const StoreLine& line = kStoreLines[i];
            if (!line.key) {
                continue;
            }
            uint32_t value = 0;
            uint32_t size = 4;
            const long read = os::RegGetValue(os::HKEY_CURRENT_USER, line.key, line.name,
                                              os::RRF_RT_REG_DWORD, nullptr, &value, &size);
            const bool lost = std::count(c.lost.begin(), c.lost.end(), i) != 0 ||
                              std::count(c.setAside.begin(), c.setAside.end(), i) != 0;
            EXPECT_EQ(read == os::ERROR_SUCCESS && value == 100 + i, !lost) << line.name;
        }
        std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
        if (!c.damaged) {
            EXPECT_TRUE(notices.empty());
            EXPECT_FALSE(std::filesystem::exists(store + ".damaged"));
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_FALSE(notices[0].nothingKept);
        EXPECT_EQ(notices[0].unreadable, c.lost.size());
        EXPECT_EQ(notices[0].setAside, c.setAside.size() + c.moreSetAside);
        os::HiveNoticeTold(notices[0]);
        std::filesystem::remove(store + ".damaged");
    }
}

TEST_F(RegistryTest, SessionSavesTheGroupOnceOrNotAtAll) {
    const uint32_t one = 1, two = 2;
    {
        os::RegSession session;
        EXPECT_EQ(session.SetValue("Software\\Group", "A", os::REG_DWORD, &one, 4),
                  os::ERROR_SUCCESS);
        EXPECT_EQ(session.SetValue("Software\\Group", "B", os::REG_SZ, "x", 2), os::ERROR_SUCCESS);
        // Nothing is written before Save.
        EXPECT_FALSE(std::filesystem::exists(folder.File("current_user.hive")));
        ASSERT_EQ(session.Save(), os::ERROR_SUCCESS);
        EXPECT_TRUE(session.Error().empty());
    }
    const std::string saved = folder.Read("current_user.hive");
    EXPECT_NE(saved.find("key Software\\Group\nvalue 4 4 01000000 A\nvalue 1 2 7800 B\n"),
              std::string::npos);
    {
        os::RegSession session;
        EXPECT_EQ(session.SetValue("Software\\Group", "A", os::REG_DWORD, &two, 4),
                  os::ERROR_SUCCESS);
        EXPECT_EQ(session.SetValue("Software\\Group", "B", os::REG_DWORD, &two, 3),
                  os::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(session.Save(), os::ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(session.Error().empty());
    }
    {
        os::RegSession dropped;  // never saved
        EXPECT_EQ(dropped.SetValue("Software\\Group", "A", os::REG_DWORD, &two, 4),
                  os::ERROR_SUCCESS);
    }
    EXPECT_EQ(folder.Read("current_user.hive"), saved);

    // The same values again leave the file as it is.
    struct stat before {};
    ASSERT_EQ(stat(folder.File("current_user.hive").c_str(), &before), 0);
    {
        os::RegSession session;
        EXPECT_EQ(session.SetValue("Software\\Group", "A", os::REG_DWORD, &one, 4),
                  os::ERROR_SUCCESS);
        EXPECT_EQ(session.Save(), os::ERROR_SUCCESS);
    }
    struct stat after {};
    ASSERT_EQ(stat(folder.File("current_user.hive").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// One group of settings as a program saves it: every value says the round, and a padding
// value makes the save long enough that a kill often lands inside it.
constexpr const char* kGroupKey = "Software\\Ostravine\\Scanner\\Indicator";
constexpr const char* kGroupNames[] = {"swResident", "errPopup",     "errSound",
                                       "errBalloon", "errLogFolder", "warnSoundFile"};

long SaveGroup(uint32_t round, size_t padding = 16 * 1024) {
    os::RegSession session;
    for (const char* name : kGroupNames) {
        session.SetValue(kGroupKey, name, os::REG_DWORD, &round, 4);
    }
    std::vector<uint8_t> pad(padding, static_cast<uint8_t>(round));
    session.SetValue(kGroupKey, "Padding", os::REG_BINARY, pad.data(),
                     static_cast<uint32_t>(pad.size()));
    return session.Save();
}

// The round all values of the group say; -1 when one is missing or says another.
int64_t GroupRound() {
    int64_t round = -2;
    for (const char* name : kGroupNames) {
        uint32_t value = 0;
        uint32_t size = 4;
        if (os::RegGetValue(os::HKEY_CURRENT_USER, kGroupKey, name, os::RRF_RT_REG_DWORD, nullptr,
                            &value, &size) != os::ERROR_SUCCESS ||
            (round != -2 && value != round)) {
            return -1;
        }
        round = value;
    }
    return round;
}

TEST(RegistryKillTest, KilledGroupSavesLeaveTheOldOrTheNewGroupWhole) {
    // In memory where there is one, so that saves are quick and many kills land inside one.
    TempFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    ScopedEnv root{"OMBRELAY_REGISTRY_ROOT", folder.path()};
    ASSERT_EQ(SaveGroup(0), os::ERROR_SUCCESS);
    // The kills spread over a few saves, as long as one takes in a child started as theirs are.
    const int64_t oneSave = testsupport::TimeInChild(
        3, [] {}, [] { SaveGroup(0); });
    ASSERT_GE(oneSave, 0);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int64_t> delayUs(0, 4 * oneSave);
    int64_t round = 0;
    for (int kill_ = 0; kill_ < 30; ++kill_) {
        ASSERT_TRUE(testsupport::KillWhileSaving(round + 1, delayUs(random), [](int64_t next) {
            SaveGroup(static_cast<uint32_t>(next));
        }));
        const int64_t found = GroupRound();
        ASSERT_GT(found, round) << "after kill " << kill_;
        round = found;
    }
    EXPECT_TRUE(os::TakeHiveNotices().empty());
    // The next session to take the folder's lock clears what the killed ones left.
    ASSERT_EQ(SaveGroup(0), os::ERROR_SUCCESS);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"current_user.hive"});
}

TEST_F(RegistryTest, FullDiskKeepsTheOldGroup) {
    int status = testsupport::WithSmallFileSystem(folder.path(), 64 * 1024, [&] {
        if (SaveGroup(1, 0) != os::ERROR_SUCCESS) {
            return false;
        }
        const std::string before = folder.Read("current_user.hive");
        long saved = os::ERROR_SUCCESS;
        std::string error;
        {
            os::RegSession session;
            const uint32_t two = 2;
            session.SetValue(kGroupKey, "errPopup", os::REG_DWORD, &two, 4);
            std::vector<uint8_t> big(100 * 1024);
            session.SetValue(kGroupKey, "Padding", os::REG_BINARY, big.data(),
                             static_cast<uint32_t>(big.size()));
            saved = session.Save();
            error = session.Error();
        }
        return saved == os::ERROR_CANTWRITE && !error.empty() &&
               folder.Read("current_user.hive") == before && GroupRound() == 1;
    });
    if (status == testsupport::kChildCannotSetUp) {
        GTEST_SKIP() << "a small tmpfs can't be mounted here";
    }
    EXPECT_EQ(status, 0);
}

// A damaged store of the programs' settings with a large value, so that its salvage takes a
// while: line 9 (errPopup) is bad.
std::string DamagedStore(size_t padding) {
    std::vector<std::string> lines = StoreText();
    lines[9][12] = 'g';
    lines.push_back("value 3 " + std::to_string(padding) + " " + std::string(padding * 2, 'a') +
                    " Padding");
    return JoinStore(lines);
}

// What the salvage must keep of DamagedStore: every value but errPopup.
bool KeptValuesReadBack() {
    for (size_t i = 0; i < std::size(kStoreLines); ++i) {
        const StoreLine& line = kStoreLines[i];
        if (!line.key || i == 9) {
            continue;
        }
        uint32_t value = 0;
        uint32_t size = 4;
        if (os::RegGetValue(os::HKEY_CURRENT_USER, line.key, line.name, os::RRF_RT_REG_DWORD,
                            nullptr, &value, &size) != os::ERROR_SUCCESS ||
            value != 100 + i) {
            return false;
        }
    }
    return true;
}

// A kill at any moment of the salvage leaves the damaged store or its salvage, and the
// damaged bytes kept: the next start is never a first run with defaults.
TEST(RegistryKillTest, AKillDuringTheSalvageOfADamagedStoreLeavesTheStoreOrItsSalvage) {
    TempFolder folder(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    ScopedEnv root{"OMBRELAY_REGISTRY_ROOT", folder.path()};
    const std::string damaged = DamagedStore(16 * 1024);
    const std::string store = folder.File("current_user.hive");
    auto clear = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::filesystem::remove(entry.path());
        }
    };
    // One read salvages the store.
    auto salvage = [] {
        uint32_t value = 0;
        uint32_t size = 4;
        os::RegGetValue(os::HKEY_CURRENT_USER, "Software\\Ostravine\\Scanner", "SystemCounter",
                        os::RRF_RT_REG_DWORD, nullptr, &value, &size);
    };
    folder.Write("current_user.hive", damaged);
    salvage();
    ASSERT_EQ(os::TakeHiveNotices().size(), 1u);
    ASSERT_TRUE(KeptValuesReadBack());
    // The kills spread over a salvage as long as it takes in a child started as theirs are;
    // the spread widens while no kill came after the salvage was written and narrows while
    // none came before, so that both ends are met on a slow or busy machine too.
    auto damage = [&] {
        clear();
        folder.Write("current_user.hive", damaged);
    };
    const int64_t oneSalvage = testsupport::TimeInChild(3, damage, salvage);
    ASSERT_GE(oneSalvage, 0);
    const int64_t shortest = std::max<int64_t>(2 * oneSalvage, 100);
    const int64_t longest = 64 * shortest;
    int64_t spread = shortest;
    std::mt19937 random(20270115);
    constexpr int kRounds = 120;
    constexpr int kMostRounds = 600;
    constexpr int kRoundsBeforeAChange = 20;
    int untouched = 0;
    int rounds = 0;
    for (; rounds < kMostRounds && (rounds < kRounds || untouched == 0 || untouched == rounds);
         ++rounds) {
        SCOPED_TRACE(testing::Message() << "round " << rounds << ", spread " << spread << " us");
        if (rounds > 0 && rounds % kRoundsBeforeAChange == 0) {
            if (untouched == rounds) {
                spread = std::min(2 * spread, longest);
            } else if (untouched == 0) {
                spread = std::max(spread / 2, shortest / 8);
            }
        }
        damage();
        ASSERT_TRUE(testsupport::KillDuring(
            std::uniform_int_distribution<int64_t>(0, spread)(random), salvage));
        ASSERT_TRUE(std::filesystem::exists(store));
        const std::string left = folder.Read("current_user.hive");
        bool copyKept = left == damaged;
        untouched += copyKept;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            copyKept = copyKept || folder.Read(entry.path().filename().string()) == damaged;
        }
        EXPECT_TRUE(copyKept);
        // The next start reads what was kept, and salvages a store still damaged, once; a
        // copy the killed salvage made is taken again, not made twice. Whichever salvage
        // repaired the store, its notice waits to be told.
        ASSERT_TRUE(KeptValuesReadBack());
        const std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].copy, store + ".damaged");
        EXPECT_EQ(notices[0].unreadable, 1u);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"current_user.hive", "current_user.hive.claims",
                                                   "current_user.hive.damaged",
                                                   "current_user.hive.notices"}));
        EXPECT_EQ(folder.Read("current_user.hive.damaged"), damaged);
    }
    // Both ends were met: kills before the salvage was written, and after.
    EXPECT_GT(untouched, 0) << rounds << " rounds, salvage " << oneSalvage << " us in a child";
    EXPECT_LT(untouched, rounds) << rounds << " rounds, salvage " << oneSalvage << " us in a child";
}

// A program of its own that takes the store's notices when told to, says what it got, and
// holds them until it is told to tell them or to end. It may read the store first, and so
// repair a damaged one.
class NoticeTaker {
public:
    struct Report {
        uint32_t taken = 0;
        uint32_t again = 0;  // what a second take of the same program gave
        uint32_t unreadable = 0;
        uint32_t cut = 0;  // 1: cut short, after the line in cutAfter
        uint32_t cutAfter = 0;
        char copy[512] = {};
    };

    NoticeTaker() {
        int orders[2];
        int reports[2];
        if (pipe(orders) != 0 || pipe(reports) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return;
        }
        pid_ = testsupport::ForkChild();
        if (pid_ == 0) {
            // The other takers' ends would keep their pipes open past their end.
            for (int fd : Ends()) {
                close(fd);
            }
            close(orders[1]);
            close(reports[0]);
            Serve(orders[0], reports[1]);
        }
        close(orders[0]);
        close(reports[1]);
        orders_ = orders[1];
        reports_ = reports[0];
        Ends().push_back(orders_);
        Ends().push_back(reports_);
    }
    ~NoticeTaker() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::erase_if(Ends(), [&](int fd) { return fd == orders_ || fd == reports_; });
        close(orders_);
        close(reports_);
    }
    NoticeTaker(const NoticeTaker&) = delete;
    NoticeTaker& operator=(const NoticeTaker&) = delete;

    // Reads DamagedStore back, repairing it; true when every value kept was read.
    bool Repair() {
        Order('r');
        char read = 0;
        return ::read(reports_, &read, 1) == 1 && read == '1';
    }
    // Takes the notices, twice in a row; Read tells what came of it.
    void Take() { Order('t'); }
    Report Read() {
        Report report;
        EXPECT_EQ(read(reports_, &report, sizeof report), static_cast<ssize_t>(sizeof report));
        return report;
    }
    // Tells what it took, and ends.
    bool Tell() {
        Order('s');
        char done = 0;
        return read(reports_, &done, 1) == 1 && End();
    }
    // Ends without telling what it took.
    bool End() {
        Order('e');
        int status = 0;
        ended_ = waitpid(pid_, &status, 0) == pid_;
        return ended_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void Kill() {
        kill(pid_, SIGKILL);
        ended_ = waitpid(pid_, nullptr, 0) == pid_;
    }

private:
    static std::vector<int>& Ends() {
        static std::vector<int> ends;
        return ends;
    }
    void Order(char order) { EXPECT_EQ(write(orders_, &order, 1), 1); }

    [[noreturn]] static void Serve(int orders, int reports) {
        std::vector<os::HiveNotice> notices;
        for (char order = 0; read(orders, &order, 1) == 1 && order != 'e';) {
            if (order == 't') {
                notices = os::TakeHiveNotices();
                Report report;
                report.taken = static_cast<uint32_t>(notices.size());
                report.again = static_cast<uint32_t>(os::TakeHiveNotices().size());
                if (!notices.empty()) {
                    report.unreadable = notices[0].unreadable;
                    report.cut = notices[0].cutAfter.has_value() ? 1 : 0;
                    report.cutAfter = notices[0].cutAfter.value_or(0);
                    notices[0].copy.copy(report.copy, sizeof report.copy - 1);
                }
                if (write(reports, &report, sizeof report) != sizeof report) {
                    _exit(1);
                }
            } else if (order == 'r') {
                if (write(reports, KeptValuesReadBack() ? "1" : "0", 1) != 1) {
                    _exit(1);
                }
            } else if (order == 's') {
                for (const os::HiveNotice& notice : notices) {
                    os::HiveNoticeTold(notice);
                }
                if (write(reports, "d", 1) != 1) {
                    _exit(1);
                }
            }
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int orders_ = -1;
    int reports_ = -1;
    bool ended_ = false;
};

// Programs that run side by side tell one damage once: the first to take its notice claims
// it, the others find nothing while it runs, and the next takes it only once the first ended
// without telling it. A second take in the same program gives nothing either.
TEST_F(RegistryTest, ADamageIsToldByOneProgramAtATime) {
    const std::string store = folder.File("current_user.hive");
    folder.Write("current_user.hive", DamagedStore(16));
    // Repaired by a program that ended before it told: the notice waits beside the store.
    ASSERT_EQ(testsupport::RunInChild([] { return KeptValuesReadBack() ? 0 : 1; }), 0);
    ASSERT_TRUE(std::filesystem::exists(store + ".notices"));

    constexpr int kTakers = 4;
    std::vector<std::unique_ptr<NoticeTaker>> takers;
    for (int i = 0; i < kTakers; ++i) {
        takers.push_back(std::make_unique<NoticeTaker>());
    }
    for (auto& taker : takers) {
        taker->Take();
    }
    NoticeTaker* claimer = nullptr;
    int told = 0;
    for (auto& taker : takers) {
        const NoticeTaker::Report report = taker->Read();
        EXPECT_EQ(report.again, 0u);
        told += static_cast<int>(report.taken);
        if (report.taken == 1) {
            claimer = taker.get();
            EXPECT_EQ(std::string(report.copy), store + ".damaged");
            EXPECT_EQ(report.unreadable, 1u);
            EXPECT_EQ(report.cut, 0u);
        }
    }
    EXPECT_EQ(told, 1);
    ASSERT_NE(claimer, nullptr);
    {
        NoticeTaker late;
        late.Take();
        EXPECT_EQ(late.Read().taken, 0u) << "taken while its claimer runs";
    }
    for (auto& taker : takers) {
        if (taker.get() == claimer) {
            taker->Kill();  // before it told
        } else {
            EXPECT_TRUE(taker->End());
        }
    }

    NoticeTaker next;
    next.Take();
    const NoticeTaker::Report report = next.Read();
    EXPECT_EQ(report.taken, 1u);
    EXPECT_EQ(report.again, 0u);
    EXPECT_EQ(std::string(report.copy), store + ".damaged");
    EXPECT_TRUE(next.Tell());
    EXPECT_FALSE(std::filesystem::exists(store + ".notices"));
    EXPECT_TRUE(os::TakeHiveNotices().empty());
}

// A notice in the record beside the store, claimed by the run of `claimer` that started at
// `start` in `boot` where they are given.
void AddPendingNotice(os::Hive& record, const std::string& copy, uint32_t claimer = 0,
                      uint64_t start = 0, const std::string& boot = "") {
    os::HiveKey& key = record.AddKey(std::to_string(record.keys.size()));
    key.values.push_back(os::HiveValue{"Copy", os::REG_SZ, {copy.begin(), copy.end()}});
    if (claimer != 0) {
        const uint8_t* pid = reinterpret_cast<const uint8_t*>(&claimer);
        key.values.push_back(os::HiveValue{"Claimer", os::REG_DWORD, {pid, pid + 4}});
        std::vector<uint8_t> bytes(8);
        for (size_t i = 0; i < 8; ++i) {
            bytes[i] = static_cast<uint8_t>(start >> (8 * i));
        }
        key.values.push_back(os::HiveValue{"ClaimerStart", os::REG_BINARY, bytes});
    }
    if (claimer != 0 && !boot.empty()) {
        key.values.push_back(os::HiveValue{"ClaimerBoot", os::REG_SZ, {boot.begin(), boot.end()}});
    }
}

// A claim names its run, not its pid alone: a claim of a run that ended is taken over and told
// though its pid is now this program's or another's that holds a claim, and only the run
// named keeps its claim.
TEST_F(RegistryTest, AClaimIsTheRunsThatMadeItNotThePids) {
    folder.Write("current_user.hive", "ombrelay-hive 2\nkey \nend\n");
    os::Hive pending;
    AddPendingNotice(pending, "mine");
    folder.Write("current_user.hive.notices", os::SerializeHive(pending));
    ASSERT_EQ(os::TakeHiveNotices().size(), 1u);  // this program holds a claim now
    ASSERT_TRUE(os::ParseHive(folder.Read("current_user.hive.notices"), pending, nullptr));
    AddPendingNotice(pending, "another's");
    folder.Write("current_user.hive.notices", os::SerializeHive(pending));
    NoticeTaker other;
    other.Take();
    ASSERT_EQ(other.Read().taken, 1u);  // and so does the other program

    ASSERT_TRUE(os::ParseHive(folder.Read("current_user.hive.notices"), pending, nullptr));
    uint32_t otherPid = 0;
    for (auto& [path, key] : pending.keys) {
        const os::HiveValue* copy = key.FindValue("Copy");
        const os::HiveValue* claimer = key.FindValue("Claimer");
        if (copy && claimer && std::string(copy->data.begin(), copy->data.end()) == "another's") {
            std::memcpy(&otherPid, claimer->data.data(), 4);
        }
    }
    ASSERT_NE(otherPid, 0u);
    // Runs that ended before telling, whose pids the two programs have now.
    AddPendingNotice(pending, "an ended run's of this pid", static_cast<uint32_t>(getpid()), 1);
    AddPendingNotice(pending, "an ended run's of the other's pid", otherPid, 1);
    folder.Write("current_user.hive.notices", os::SerializeHive(pending));

    std::vector<std::string> copies;
    for (const os::HiveNotice& notice : os::TakeHiveNotices()) {
        copies.push_back(notice.copy);
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"an ended run's of the other's pid",
                                                "an ended run's of this pid"}));
    EXPECT_TRUE(os::TakeHiveNotices().empty());
    other.Take();
    EXPECT_EQ(other.Read().taken, 0u);
}

// When the run of `pid` started, in clock ticks since the boot (field 22 of its stat).
uint64_t RunStartOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n < 22 && fields >> field; ++n) {
    }
    uint64_t start = 0;
    fields >> start;
    return start;
}

// The claim's pid in the record, by the notice's copy; 0 for none.
uint32_t ClaimerOf(os::Hive& record, const std::string& copy) {
    for (auto& [path, key] : record.keys) {
        const os::HiveValue* named = key.FindValue("Copy");
        const os::HiveValue* claimer = key.FindValue("Claimer");
        if (named && claimer && claimer->data.size() == 4 &&
            std::string(named->data.begin(), named->data.end()) == copy) {
            uint32_t pid = 0;
            std::memcpy(&pid, claimer->data.data(), 4);
            return pid;
        }
    }
    return 0;
}

// A claim names the boot its run started in: a pid and start that a run of an earlier boot had
// and one of this boot has again are not the run that claimed, so its notice is told, whether
// the pid is this program's or another's that holds a claim. A claim of this boot stays, and
// one of a build before the boot was named is read as before.
TEST_F(RegistryTest, AClaimOfAnEarlierBootIsNoRunOfThisOne) {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string boot;
    if (!std::getline(in, boot) || boot.empty()) {
        GTEST_SKIP() << "the kernel names no boot here";
    }
    std::string earlier = boot;
    earlier[0] = earlier[0] == '0' ? '1' : '0';
    folder.Write("current_user.hive", "ombrelay-hive 2\nkey \nend\n");
    os::Hive pending;
    AddPendingNotice(pending, "another's");
    folder.Write("current_user.hive.notices", os::SerializeHive(pending));
    NoticeTaker other;
    other.Take();
    ASSERT_EQ(other.Read().taken, 1u);  // the other program holds a claim now
    ASSERT_TRUE(os::ParseHive(folder.Read("current_user.hive.notices"), pending, nullptr));
    const uint32_t otherPid = ClaimerOf(pending, "another's");
    ASSERT_NE(otherPid, 0u);
    const uint32_t self = static_cast<uint32_t>(getpid());
    const uint64_t selfStart = RunStartOf(getpid());
    const uint64_t otherStart = RunStartOf(static_cast<pid_t>(otherPid));
    ASSERT_NE(selfStart, 0u);
    ASSERT_NE(otherStart, 0u);
    AddPendingNotice(pending, "this run's", self, selfStart, boot);
    AddPendingNotice(pending, "this run's, before the boot was named", self, selfStart);
    AddPendingNotice(pending, "this pid's of an earlier boot", self, selfStart, earlier);
    AddPendingNotice(pending, "the other pid's of an earlier boot", otherPid, otherStart, earlier);
    folder.Write("current_user.hive.notices", os::SerializeHive(pending));

    std::vector<std::string> copies;
    for (const os::HiveNotice& notice : os::TakeHiveNotices()) {
        copies.push_back(notice.copy);
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"the other pid's of an earlier boot",
                                                "this pid's of an earlier boot"}));
    // Claimed by this run now, in this boot: not taken again, by it nor by the other program.
    ASSERT_TRUE(os::ParseHive(folder.Read("current_user.hive.notices"), pending, nullptr));
    for (const char* copy :
         {"the other pid's of an earlier boot", "this pid's of an earlier boot"}) {
        EXPECT_EQ(ClaimerOf(pending, copy), self) << copy;
    }
    EXPECT_TRUE(os::TakeHiveNotices().empty());
    other.Take();
    EXPECT_EQ(other.Read().taken, 0u);
}

// The program that repaired the store tells its notice only while the record beside the store
// holds it unclaimed, or claimed by this run: its first take may come late, after another
// program took the notice from the record.
TEST_F(RegistryTest, TheRepairerTellsItsNoticeOnlyWhileTheRecordLeavesItToIt) {
    const struct {
        const char* what;
        std::function<void(NoticeTaker&)> other;  // what the other program does after its take
        uint32_t told;                            // by the repairer's late take
    } cases[] = {
        {"told by another program", [](NoticeTaker& other) { EXPECT_TRUE(other.Tell()); }, 0},
        {"held by another program", [](NoticeTaker&) {}, 0},
        {"left untold by another program", [](NoticeTaker& other) { other.Kill(); }, 1},
    };
    const std::string store = folder.File("current_user.hive");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* left : {".damaged", ".notices"}) {
            std::filesystem::remove(store + left);
        }
        folder.Write("current_user.hive", DamagedStore(16));
        NoticeTaker repairer;
        ASSERT_TRUE(repairer.Repair());
        NoticeTaker other;
        other.Take();
        ASSERT_EQ(other.Read().taken, 1u);
        c.other(other);
        repairer.Take();
        const NoticeTaker::Report report = repairer.Read();
        EXPECT_EQ(report.taken, c.told);
        EXPECT_EQ(report.again, 0u);
    }
}

// A damaged store on a full disk stays as it was: its salvage is tried once, one line says
// so, the program works on what it read at every later call and is told once that the store
// could not be repaired. Each try writes a temporary file beside the store: they are counted.
// The machine's store is only read: its damage is said once a run, however often it is read,
// and is left as it is.
TEST_F(RegistryTest, ADamagedMachineStoreIsSaidOnceAndLeftAsItIs) {
    const std::string damaged = "ombrelay-hive 2\nkey SYSTEM\nvalue 4 4 0700";
    folder.Write("local_machine.hive", damaged);
    ::testing::internal::CaptureStderr();
    for (int call = 0; call < 5; ++call) {
        uint32_t value = 0, size = 4;
        EXPECT_EQ(os::RegGetValue(os::HKEY_LOCAL_MACHINE, "SYSTEM", "Kept", os::RRF_RT_REG_DWORD,
                                  nullptr, &value, &size),
                  os::ERROR_BADDB);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("local_machine.hive is damaged"), std::string::npos) << said;
    EXPECT_EQ(folder.Read("local_machine.hive"), damaged);
    EXPECT_TRUE(os::TakeHiveNotices().empty());
}

TEST_F(RegistryTest, ADamagedStoreOnAFullDiskIsTriedOnceAndStaysAsItWas) {
    const std::string damaged = DamagedStore(20 * 1024);
    TempFolder elsewhere;
    const std::string said = elsewhere.File("stderr");
    int status = testsupport::WithSmallFileSystem(folder.path(), 64 * 1024, [&] {
        folder.Write("current_user.hive", damaged);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (folder.Read("current_user.hive") != damaged || watch < 0 ||
            inotify_add_watch(watch, folder.path().c_str(), IN_CREATE) < 0) {
            return false;
        }
        const int errors = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int kept = dup(2);
        dup2(errors, 2);
        bool read = true;
        for (int call = 0; call < 5; ++call) {
            read = KeptValuesReadBack() && read;
        }
        dup2(kept, 2);
        int attempts = 0;
        char events[16384];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                attempts += event->len > 0 &&
                            std::string_view(event->name).starts_with(".current_user.hive.tmp-");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
        const bool told = notices.size() == 1 && !notices[0].repaired &&
                          notices[0].reason.find("No space left") != std::string::npos;
        return read && attempts == 1 && told && folder.Read("current_user.hive") == damaged &&
               os::TakeHiveNotices().empty() &&
               !std::filesystem::exists(folder.File("current_user.hive.notices"));
    });
    if (status == testsupport::kChildCannotSetUp) {
        GTEST_SKIP() << "a small tmpfs can't be mounted here";
    }
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    std::istringstream text(elsewhere.Read("stderr"));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << elsewhere.Read("stderr");
    EXPECT_NE(lines[0].find("cannot be repaired"), std::string::npos) << lines[0];
}

// With every name for a copy taken, nothing is overwritten: the store stays in place and the
// error is returned.
TEST_F(RegistryTest, ADamagedStoreWithNoNameLeftForItsCopyIsLeftInPlace) {
    folder.Write("current_user.hive.damaged", "copy 1\n");
    for (int n = 2; n < 1000; ++n) {
        folder.Write("current_user.hive.damaged." + std::to_string(n),
                     "copy " + std::to_string(n) + "\n");
    }
    const std::string damaged = DamagedStore(16);
    folder.Write("current_user.hive", damaged);
    uint32_t value = 0;
    uint32_t size = 4;
    EXPECT_EQ(os::RegGetValue(os::HKEY_CURRENT_USER, "Software\\Ostravine\\Scanner",
                              "SystemCounter", os::RRF_RT_REG_DWORD, nullptr, &value, &size),
              os::ERROR_BADDB);
    EXPECT_EQ(SaveGroup(1, 0), os::ERROR_BADDB);
    EXPECT_EQ(folder.Read("current_user.hive"), damaged);
    EXPECT_EQ(folder.Read("current_user.hive.damaged.999"), "copy 999\n");
    EXPECT_EQ(folder.Read("current_user.hive.damaged"), "copy 1\n");
    std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].repaired);
    EXPECT_TRUE(notices[0].copy.empty());
}

// Where the file system makes no hard link, the damaged bytes are copied: the copy is as
// private as the store was, whatever the umask would give a new file.
TEST_F(RegistryTest, TheCopyOfADamagedStoreHasTheStoresMode) {
    const struct {
        mode_t store;
        mode_t umask;
    } cases[] = {{0600, 022}, {0640, 077}, {0664, 002}};
    const std::string damaged = DamagedStore(16);
    const std::string store = folder.File("current_user.hive");
    const std::string copy = store + ".damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << "store 0" << c.store << ", umask 0" << c.umask);
        std::filesystem::remove(copy);
        folder.Write("current_user.hive", damaged);
        ASSERT_EQ(chmod(store.c_str(), c.store), 0);
        struct stat before {};
        ASSERT_EQ(stat(store.c_str(), &before), 0);
        const int status = testsupport::WithoutHardLinks([&] {
            umask(c.umask);
            return KeptValuesReadBack();
        });
        if (status == testsupport::kChildCannotSetUp) {
            GTEST_SKIP() << "no system call filter can be installed here";
        }
        ASSERT_EQ(status, 0);
        struct stat kept {};
        ASSERT_EQ(stat(copy.c_str(), &kept), 0);
        EXPECT_NE(kept.st_ino, before.st_ino) << "a link, not a copy";
        EXPECT_EQ(kept.st_mode & 07777, c.store) << std::oct << "0" << (kept.st_mode & 07777);
        EXPECT_EQ(folder.Read("current_user.hive.damaged"), damaged);
    }
}

// The notice record and the claims file name the store's paths: they are as private as the
// store, whatever the umask would give a new file, and those an earlier build left more open
// are made so as soon as this build writes the record or opens the claims.
TEST_F(RegistryTest, TheNoticeFilesHaveTheStoresMode) {
    const struct {
        mode_t store;
        mode_t umask;
        bool leftOpen;  // both files there already, at 0644
    } cases[] = {{0600, 022, false}, {0640, 077, false}, {0600, 022, true}, {0640, 002, true}};
    const std::string store = folder.File("current_user.hive");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "store 0" << c.store << ", umask 0"
                                        << c.umask << (c.leftOpen ? ", left at 0644" : ""));
        for (const char* left : {".damaged", ".notices", ".claims"}) {
            std::filesystem::remove(store + left);
        }
        folder.Write("current_user.hive", DamagedStore(16));
        ASSERT_EQ(chmod(store.c_str(), c.store), 0);
        if (c.leftOpen) {
            os::Hive record;
            AddPendingNotice(record, "an earlier one");
            folder.Write("current_user.hive.notices", os::SerializeHive(record));
            folder.Write("current_user.hive.claims", "");
            for (const char* file : {".notices", ".claims"}) {
                ASSERT_EQ(chmod((store + file).c_str(), 0644), 0);
            }
        }
        const size_t notices = c.leftOpen ? 2 : 1;
        ASSERT_EQ(testsupport::RunInChild([&] {
                      umask(c.umask);
                      return KeptValuesReadBack() && os::TakeHiveNotices().size() == notices ? 0
                                                                                             : 1;
                  }),
                  0);
        for (const char* file : {".notices", ".claims"}) {
            struct stat st {};
            ASSERT_EQ(stat((store + file).c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 07777, c.store)
                << file << std::oct << " 0" << (st.st_mode & 07777);
        }
    }
}

// A store of a newer version is read as far as its lines are this version's, a line this
// build does not know skipped within its key, and never salvaged or written over: every
// change is refused with the reason and the file stays byte for byte. Its notice is left
// beside it once for its version, and once told no program tells it again.
TEST_F(RegistryTest, ANewerStoreIsReadButLeftByteForByte) {
    const std::string lines =
        "key \nkey Software\nvalue 4 4 07000000 Kept\nlink Software Elsewhere\n"
        "value 9 2 abcd Unknown\nvalue 4 4 0b000000 AfterUnknown\nkey Software\\Later\n"
        "value 4 4 08000000 Also\n";
    const struct {
        const char* what;
        std::string stored;
        uint32_t version;
    } cases[] = {
        {"version 3", "ombrelay-hive 3\n" + lines + "end\n", 3},
        {"version 3 cut inside a line", "ombrelay-hive 3\n" + lines + "value 4 4 09", 3},
        {"version 3 without an end line", "ombrelay-hive 3\n" + lines, 3},
        {"version 12 with text after its end line", "ombrelay-hive 12\n" + lines + "end\nmore\n",
         12},
    };
    const std::string store = folder.File("current_user.hive");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(store + ".notices");  // as met for the first time
        folder.Write("current_user.hive", c.stored);
        EXPECT_EQ(ReadCounter("Kept"), 7);
        EXPECT_EQ(ReadCounter("AfterUnknown"), 11);
        uint32_t also = 0;
        uint32_t size = 4;
        EXPECT_EQ(os::RegGetValue(os::HKEY_CURRENT_USER, "Software\\Later", "Also",
                                  os::RRF_RT_REG_DWORD, nullptr, &also, &size),
                  os::ERROR_SUCCESS);
        EXPECT_EQ(also, 8u);

        os::HKEY key = nullptr;
        ASSERT_EQ(os::RegOpenKeyEx(os::HKEY_CURRENT_USER, "Software", os::KEY_ALL_ACCESS, &key),
                  os::ERROR_SUCCESS);
        const uint32_t one = 1;
        EXPECT_EQ(os::RegSetValueEx(key, "Kept", os::REG_DWORD, &one, 4), os::ERROR_CANTWRITE);
        EXPECT_EQ(os::RegDeleteValue(key, "Kept"), os::ERROR_CANTWRITE);
        os::RegCloseKey(key);
        os::HKEY created = nullptr;
        EXPECT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, "Software\\New", os::KEY_ALL_ACCESS,
                                     &created),
                  os::ERROR_CANTWRITE);
        EXPECT_EQ(created, nullptr);
        if (created) {
            os::RegCloseKey(created);
        }
        {
            os::RegSession session;
            EXPECT_EQ(session.SetValue("Software", "Kept", os::REG_DWORD, &one, 4),
                      os::ERROR_SUCCESS);
            EXPECT_EQ(session.Save(), os::ERROR_CANTWRITE);
            const std::string header = c.stored.substr(0, c.stored.find('\n'));
            EXPECT_EQ(session.Error(), store + ": the file is of a newer version (" + header +
                                           "), which this version of the program does not change");
        }
        EXPECT_EQ(folder.Read("current_user.hive"), c.stored);

        // One notice, with the version, however often the store was read; it waits beside the
        // store until told.
        std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].file, store);
        EXPECT_EQ(notices[0].newer, c.version);
        EXPECT_TRUE(notices[0].copy.empty());
        EXPECT_TRUE(os::TakeHiveNotices().empty());
        EXPECT_TRUE(std::filesystem::exists(store + ".notices"));
        os::HiveNoticeTold(notices[0]);

        // Another program reading the store later leaves no notice of it again.
        const pid_t other = testsupport::ForkChild();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const bool silent = ReadCounter("Kept") == 7 && os::TakeHiveNotices().empty();
            _exit(silent ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        EXPECT_EQ(folder.Read("current_user.hive"), c.stored);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"current_user.hive", "current_user.hive.claims",
                                                   "current_user.hive.notices"}));
    }
}

// The notice record as builds before this one wrote it, with a CutAfter of 0 for no cut, is
// read as it was meant; the cut inside the header that this build records is told apart
// from no cut.
TEST_F(RegistryTest, PendingNoticesOfEarlierBuildsAreReadAsTheyWereMeant) {
    const std::string store = folder.File("current_user.hive");
    folder.Write("current_user.hive", "ombrelay-hive 2\nkey \nend\n");
    folder.Write("current_user.hive.notices",
                 "ombrelay-hive 2\nkey \nkey 1\nvalue 1 4 612e6431 Copy\n"
                 "value 4 4 02000000 Unreadable\nvalue 4 4 00000000 CutAfter\n"
                 "value 4 4 00000000 NothingKept\nkey 2\nvalue 1 4 612e6432 Copy\n"
                 "value 4 4 00000000 Unreadable\nvalue 4 4 05000000 CutAfter\n"
                 "value 4 4 00000000 NothingKept\nend\n");
    std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].unreadable, 2u);
    EXPECT_EQ(notices[0].cutAfter, std::nullopt);
    EXPECT_EQ(notices[1].cutAfter, 5u);
    os::HiveNoticeTold(notices[0]);
    EXPECT_EQ(folder.Read("current_user.hive.notices").find("612e6431"), std::string::npos);

    // Cut inside the header, recorded and read back by another program once this one has
    // handed its notices back untold.
    folder.Write("current_user.hive", "ombrelay-hi");
    EXPECT_EQ(ReadCounter("A"), -1);
    std::vector<os::HiveNotice> cut = os::TakeHiveNotices();
    ASSERT_EQ(cut.size(), 1u);  // the one cut after line 5 is this run's already
    EXPECT_EQ(cut[0].cutAfter, 0u);
    os::HiveNoticeNotTold(cut[0]);
    os::HiveNoticeNotTold(notices[1]);
    const pid_t other = testsupport::ForkChild();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const std::vector<os::HiveNotice> pending = os::TakeHiveNotices();
        _exit(pending.size() == 2 && pending[0].cutAfter == 5u &&
                      pending[1].copy == store + ".damaged" && pending[1].cutAfter == 0u
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Values set aside are recorded apart, and also among those lost, as builds before this one
// count them: such a build tells them reset, never kept.
TEST_F(RegistryTest, ValuesSetAsideAreRecordedForEveryBuild) {
    const std::string store = folder.File("current_user.hive");
    folder.Write("current_user.hive",
                 "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 Kept\n"
                 "kXy Other\nvalue 4 4 01000000 A\nvalue 4 4 02000000 B\nend\n");
    // Repaired by a program that ended before it told.
    ASSERT_EQ(testsupport::RunInChild([] { return ReadCounter("Kept") == 7 ? 0 : 1; }), 0);
    os::Hive record;
    ASSERT_TRUE(os::ParseHive(folder.Read("current_user.hive.notices"), record, nullptr));
    os::HiveKey* entry = record.FindKey("1");
    ASSERT_NE(entry, nullptr);
    auto number = [&](const char* name) {
        const os::HiveValue* value = entry->FindValue(name);
        uint32_t n = 0;
        if (value && value->data.size() == 4) {
            std::memcpy(&n, value->data.data(), 4);
        }
        return n;
    };
    EXPECT_EQ(number("Unreadable"), 3u);
    EXPECT_EQ(number("SetAside"), 2u);
    const std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].unreadable, 1u);
    EXPECT_EQ(notices[0].setAside, 2u);
}

TEST_F(RegistryTest, AReadOnlyStoreIsRefusedAndKept) {
    ASSERT_EQ(SaveGroup(1, 0), os::ERROR_SUCCESS);
    const std::string store = folder.File("current_user.hive");
    const std::string before = folder.Read("current_user.hive");
    ASSERT_EQ(chmod(store.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);  // the folder stays writable
    EXPECT_TRUE(testsupport::AsOrdinaryUser(
        [] { return SaveGroup(2, 0) == os::ERROR_CANTWRITE && GroupRound() == 1; }));
    EXPECT_EQ(folder.Read("current_user.hive"), before);
}

// A store the user keeps elsewhere and links to: saves and the setting aside of a damaged
// store happen where it lives, and the link goes on working.
TEST_F(RegistryTest, ALinkedStoreStaysLinked) {
    const std::string link = folder.File("current_user.hive");
    std::filesystem::create_directory(folder.File("elsewhere"));
    const std::string target = folder.File("elsewhere/mine.hive");
    std::filesystem::create_symlink("elsewhere/mine.hive", link);

    ASSERT_EQ(SaveGroup(1, 0), os::ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(GroupRound(), 1);
    EXPECT_NE(folder.Read("elsewhere/mine.hive").find("key " + std::string(kGroupKey)),
              std::string::npos);

    std::string cut = folder.Read("elsewhere/mine.hive");
    cut.resize(cut.size() - 4);  // without its end line
    folder.Write("elsewhere/mine.hive", cut);
    EXPECT_EQ(GroupRound(), 1);
    std::vector<os::HiveNotice> notices = os::TakeHiveNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].file, link);
    EXPECT_EQ(notices[0].copy, target + ".damaged");
    EXPECT_EQ(folder.Read("elsewhere/mine.hive.damaged"), cut);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_EQ(SaveGroup(2, 0), os::ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(GroupRound(), 2);
}

TEST(HiveFileTest, ParserRejectsInconsistentFiles) {
    struct Case {
        const char* text;
        bool sound;
    } cases[] = {
        {"", false},  // every saved file has its header line
        {"ombrelay-hive 1\nkey A\nvalue 1 2 6100 Name with spaces\nkey A\\B\n", true},
        {"ombrelay-hive 2\n", false},
        {"ombrelay-hive 1\nvalue 1 0 - x\n", false},                        // value outside a key
        {"ombrelay-hive 1\nkey A\nvalue 9 0 - x\n", false},                 // unknown type
        {"ombrelay-hive 1\nkey A\nvalue 3 99999 00 x\n", false},            // size beyond the bytes
        {"ombrelay-hive 1\nkey A\nvalue 3 1 zz x\n", false},                // not hex
        {"ombrelay-hive 1\nkey A\nvalue 3 0 - x\nvalue 3 0 - X\n", false},  // twice
        {"ombrelay-hive 1\nkey A\nkey a\n", false},
        {"ombrelay-hive 1\nkey A", false},  // cut short
        {"ombrelay-hive 2\nkey A\nend\n", true},
        {"ombrelay-hive 2\nkey A\n", false},    // cut at a line end
        {"ombrelay-hive 2\nkey A\nend", true},  // the end line as an editor may save it
        {"end", false},
        {"ombrelay-hive 1\nkey A\nend\n", false},  // no end line in the first version
        {"ombrelay-hive 02\nkey A\nend\n", false},
        {"ombrelay-hive 0\nkey A\nend\n", false},
        {"ombrelay-hive 3\nkey A\nend\n", false},  // a newer version is not this one's
        // Blank lines, as an editor may leave them, are passed over wherever they stand.
        {"ombrelay-hive 2\n\nkey A\n \t\nvalue 3 0 - x\n\nvalue 3 0 - y\nend\n\n  \n", true},
        {"ombrelay-hive 1\nkey A\nvalue 3 0 - x\n\n  ", true},
        {"ombrelay-hive 2\nkey A\n\r\nvalue 3 0 - x\n \v\f\r\nend\n\r", true},
        {"\nombrelay-hive 2\nkey A\nend\n", false},  // the header is the first line
        {"ombrelay-hive 2\nkey A\n\n", false},       // a blank line is no end line
    };
    for (const Case& c : cases) {
        os::Hive hive;
        std::string error;
        EXPECT_EQ(os::ParseHive(c.text, hive, &error), c.sound) << c.text << error;
        if (c.sound) {
            os::Hive again;
            ASSERT_TRUE(os::ParseHive(os::SerializeHive(hive), again, &error));
            EXPECT_EQ(os::SerializeHive(again), os::SerializeHive(hive));
        }
    }
}

}  // namespace
