// The notice of a damaged settings store, as both programs show it, against what the repaired
// store holds.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_key.h"
#include "platform/os/hive_file.h"
#include "platform/os/registry.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "unittests/os/temp_folder.h"

namespace {

// The store as the programs write it, before any damage: its lines up to the last value of the
// Scanner key, and those after it.
constexpr char kUpToLastScanner[] =
    "ombrelay-hive 2\n"
    "key \n"
    "key Software\n"
    "key Software\\Ostravine\n"
    "key Software\\Ostravine\\Scanner\n"
    "value 4 4 01000000 SystemCounter\n"
    "value 4 4 02000000 RollerCounter\n"
    "value 1 4 44617065 LastScanner\n";
constexpr char kAfterLastScanner[] =
    "key Software\\Ostravine\\Scanner\\Indicator\n"
    "value 4 4 01000000 swResident\n"
    "end\n";
const std::string kStore = std::string(kUpToLastScanner) + kAfterLastScanner;

std::string WithCrLf(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, 1, '\r');
    }
    return text;
}

// What a store of that shape holds, in the form the programs write it.
std::string Holds(const std::string& bytes) {
    os::Hive hive;
    os::ParseHive(bytes, hive, nullptr);
    return os::SerializeHive(hive);
}

constexpr char kAllKept[] =
    " was damaged, but every setting in it could be read and was kept; the damaged file was "
    "saved as ";

// The notice counts the settings that the damaged file names and the repaired store does not
// hold, once each: a setting whose first listing stands is never counted, however it is listed
// again. A store saved with CR LF line ends is sound.
TEST(DamagedStore, TheNoticeCountsWhatTheRepairedStoreLost) {
    struct Case {
        const char* what;
        std::string before;    // the store before the damage
        std::string damaged;   // as the program finds it
        std::string said;      // between the file's name and the copy's; empty: no box
        std::string repaired;  // what the store holds afterwards
    } cases[] = {
        {"two unusable lines, then a value set aside already", kStore,
         "ombrelay-hive 2\nkey \nkey Software\nkey Software\\Ostravine\n"
         "key Software\\Ostravine\\Scanner\nvalue 4 4 01000000 SystemCounter\n# edited\n"
         "value 4 4 02000000 RollerCounter\nvalue 1 4 44617065 LastScanner\n# edited again\n"
         "value 4 4 02000000 RollerCounter\n" +
             std::string(kAfterLastScanner),
         " was damaged: 2 settings were read but set aside and reset, as it is not known which "
         "keys they belong to. Every other setting was kept. The damaged file, which still holds "
         "what was set aside, was saved as ",
         "ombrelay-hive 2\nkey \nkey Software\nkey Software\\Ostravine\n"
         "key Software\\Ostravine\\Scanner\nvalue 4 4 01000000 SystemCounter\n" +
             std::string(kAfterLastScanner)},
        {"two unusable lines, then a value the key holds", kStore,
         std::string(kUpToLastScanner) +
             "# edited\n# edited again\n"
             "value 4 4 01000000 SystemCounter\n" +
             kAfterLastScanner,
         kAllKept, kStore},
        {"a value listed again with a bad hex digit", kStore,
         std::string(kUpToLastScanner) + "value 4 4 0g000000 SystemCounter\n" + kAfterLastScanner,
         kAllKept, kStore},
        {"values after the end line that the store holds", kStore,
         kStore + "value 4 4 01000000 swResident\n"
                  "key Software\\Ostravine\\Scanner\nvalue 4 4 02000000 RollerCounter\n",
         kAllKept, kStore},
        {"the whole store written twice", kStore, kStore + kStore, kAllKept, kStore},
        {"a key line twice, one right after the other", kStore,
         "ombrelay-hive 2\nkey \nkey Software\nkey Software\\Ostravine\n"
         "key Software\\Ostravine\\Scanner\nkey Software\\Ostravine\\Scanner\n"
         "value 4 4 01000000 SystemCounter\nvalue 4 4 02000000 RollerCounter\n"
         "value 1 4 44617065 LastScanner\n" +
             std::string(kAfterLastScanner),
         kAllKept, kStore},
        // No key gains a setting it did not hold: the one after the damaged path is set aside.
        {"a damaged key path that became another key's", kStore,
         std::string(kUpToLastScanner) + "key Software\\Ostravine\\Scanner\n"
                                         "value 4 4 01000000 swResident\nend\n",
         " was damaged: 1 setting was read but set aside and reset, as it is not known which key "
         "it belongs to. Every other setting was kept. The damaged file, which still holds what "
         "was set aside, was saved as ",
         std::string(kUpToLastScanner) + "end\n"},
        {"CR LF line ends", kStore, WithCrLf(kStore), "", kStore},
        {"CR LF line ends, the end line's own missing", kStore,
         WithCrLf(kStore).substr(0, WithCrLf(kStore).size() - 2), "", kStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ScopedEnv root("OMBRELAY_REGISTRY_ROOT", folder.path());
        const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
        ASSERT_EQ(Holds(c.before), c.before);  // written as the programs write it
        folder.Write("current_user.hive", c.damaged);

        ::testing::internal::CaptureStderr();
        os::HKEY key = nullptr;
        if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, "Software", os::KEY_READ, &key) ==
            os::ERROR_SUCCESS) {
            os::RegCloseKey(key);
        }
        const std::string terminal = ::testing::internal::GetCapturedStderr();

        ui::headless::TestDriver driver;
        if (!c.said.empty()) {
            driver.ExpectBox("The settings file " + hive + c.said + hive + ".damaged.",
                             ui::MB_OK | ui::MB_ICONEXCLAMATION, ui::IDOK);
        }
        ShowHiveNotices();
        EXPECT_TRUE(driver.AllMet());
        EXPECT_EQ(driver.Boxes().size(), c.said.empty() ? 0u : 1u);
        if (c.said.empty()) {
            EXPECT_EQ(terminal, "");
            EXPECT_EQ(folder.Read("current_user.hive"), c.damaged);  // a sound store, as it was
        } else {
            // The terminal line names the file as the box does.
            EXPECT_EQ(terminal.rfind("The settings file " + hive + " is damaged (", 0), 0u)
                << terminal;
            EXPECT_EQ(folder.Read("current_user.hive.damaged"), c.damaged);
        }
        EXPECT_EQ(Holds(folder.Read("current_user.hive")), c.repaired);
    }
}

}  // namespace
