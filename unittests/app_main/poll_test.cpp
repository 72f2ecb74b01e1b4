// The main dialog's status poll and reconnection on virtual time against emulated scanners.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/main_controls.h"
#include "platform/os/device_notify.h"
#include "platform/os/power.h"
#include "platform/os/registry.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/child_start.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;

const Emulated kLumifold2992Usb{EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"};

TEST_F(MainWindowTest, ConnectsAndShowsNoError) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    EXPECT_EQ(dlg.m_Context.connected, 1);
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_MODEL_VALUE).starts_with("Lumifold 2992"));
    EXPECT_EQ(dlg.m_StatusText, "Scanner has no error.\r\n ");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT), dlg.m_StatusText);
    EXPECT_EQ(dlg.m_StatusErrorFlag, 0);
    EXPECT_EQ(dlg.GetWindowText(), "Ombrelay");
    EXPECT_EQ(g_bSuppressScsiErrors, 0);
}

// The start finds the store damaged (the last scanner's save reads it): the window names
// the file and its copy once, as soon as it is up, and says how many settings were lost and
// whether the others stayed. A file that may be cut short is told with its last whole line,
// and what may have stood after it is not told as lost; one with nothing before the cut is
// told as one that gave no setting. An empty file is damage too: every store written has its
// header. An end line without its own line end, as an editor may save it, is no damage.
struct DamagedStoreCase {
    const char* name;
    const char* stored;
    std::string said;  // between the file's name and the copy's; empty: no box, no copy
    int64_t kept;      // the value Kept afterwards, -1 for gone
};

class DamagedStoreTest : public MainWindowTest,
                         public ::testing::WithParamInterface<DamagedStoreCase> {};

TEST_P(DamagedStoreTest, IsNamedOnceAsSoonAsTheWindowIsUp) {
    const DamagedStoreCase& c = GetParam();
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::ofstream(hive, std::ios::binary) << c.stored;
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    EXPECT_EQ(dlg.m_Context.connected, 1);
    EXPECT_TRUE(script_.boxes.empty());  // not over the window's first arrangement
    const bool told = !c.said.empty();
    if (told) {
        script_.answers.push_back(ui::IDOK);
    }
    Advance(1);
    ASSERT_EQ(script_.boxes.size(), told ? 1u : 0u);
    if (told) {
        EXPECT_EQ(script_.boxes[0].text, "The settings file " + hive + c.said + hive + ".damaged.");
        EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), c.stored);
    } else {
        EXPECT_FALSE(std::filesystem::exists(hive + ".damaged"));
    }
    Advance(2 * kPollPeriodMs);
    EXPECT_EQ(script_.boxes.size(), told ? 1u : 0u);
    uint32_t kept = 0, size = 4;
    const long read = os::RegGetValue(os::HKEY_CURRENT_USER, "Software", "Kept",
                                      os::RRF_RT_REG_DWORD, nullptr, &kept, &size);
    EXPECT_EQ(read == os::ERROR_SUCCESS ? int64_t{kept} : -1, c.kept);
}

// What a file that may be cut short after the line says before the words that differ.
std::string MayBeCutAfter(int line) {
    return " was damaged: its last whole line is line " + std::to_string(line) +
           ", and it may have been cut short there. The settings stored after that point, if "
           "there were any, are lost and were reset";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, DamagedStoreTest,
    ::testing::Values(
        DamagedStoreCase{"cutInsideALine",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4",
                         MayBeCutAfter(3) + "; those before it were kept. The damaged file "
                                            "was saved as ",
                         7},
        DamagedStoreCase{"endLineMissing",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\n",
                         MayBeCutAfter(3) + "; those before it were kept. The damaged file "
                                            "was saved as ",
                         7},
        DamagedStoreCase{"endLineDamaged",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nenx\n",
                         MayBeCutAfter(4) + "; those before it were kept. The damaged file "
                                            "was saved as ",
                         7},
        DamagedStoreCase{"endLineWithoutItsLineEnd",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nend", "", 7},
        DamagedStoreCase{"cutAfterABadLine",
                         "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 "
                         "Kept\nvalue 4 4 0",
                         MayBeCutAfter(4) + ". Before it, 1 setting could not be read and was "
                                            "reset; every other setting was kept. The damaged "
                                            "file was saved as ",
                         7},
        DamagedStoreCase{"cutAfterBadLinesOnly",
                         "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4",
                         MayBeCutAfter(3) + ". None of those before it could be read; they "
                                            "were reset too. The damaged file was saved as ",
                         -1},
        DamagedStoreCase{"cutWithNothingBeforeIt", "ombrelay-hive 2\nkey Software\nvalue 4 4 07",
                         " was damaged, and none of its settings could be read; they were "
                         "reset. The damaged file was saved as ",
                         -1},
        DamagedStoreCase{"headerOnly", "ombrelay-hive 2\n",
                         " was damaged, and none of its settings could be read; they were "
                         "reset. The damaged file was saved as ",
                         -1},
        DamagedStoreCase{"badLines",
                         "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 "
                         "Kept\nvalue 1 1 zz Lost2\nend\n",
                         " was damaged: 2 settings could not be read and were reset. Every other "
                         "setting was kept; the damaged file was saved as ",
                         7},
        DamagedStoreCase{"oneBadLine",
                         "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 "
                         "Kept\nend\n",
                         " was damaged: 1 setting could not be read and was reset. Every other "
                         "setting was kept; the damaged file was saved as ",
                         7},
        DamagedStoreCase{"badHeaderOnly",
                         "ombrelay-hive two\nkey Software\nvalue 4 4 07000000 Kept\nend\n",
                         " was damaged, but every setting in it could be read and was kept; the "
                         "damaged file was saved as ",
                         7},
        DamagedStoreCase{"empty", "",
                         " was damaged, and none of its settings could be read; they were "
                         "reset. The damaged file was saved as ",
                         -1},
        // Blank lines, as an editor may leave them, are no damage.
        DamagedStoreCase{"blankLines",
                         "ombrelay-hive 2\nkey Software\n\nvalue 4 4 07000000 Kept\n  \nend\n", "",
                         7},
        // An editor's blank line in a file it saved with CR LF line ends is one too, as is one
        // of any other white space.
        DamagedStoreCase{"whiteSpaceLines",
                         "ombrelay-hive 2\nkey Software\n\r\nvalue 4 4 07000000 Kept\n \t\v\f\r\n"
                         "end\n",
                         "", 7},
        // A value listed again loses nothing: its first listing stands.
        DamagedStoreCase{"valueListedTwice",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4 4 "
                         "08000000 kept\nend\n",
                         " was damaged, but every setting in it could be read and was kept; the "
                         "damaged file was saved as ",
                         7},
        // The values after a line that ended their key were read: they were set aside, and
        // the copy holds them.
        DamagedStoreCase{"setAside",
                         "ombrelay-hive 2\nkey Software\n# edited\nvalue 4 4 07000000 Kept\n"
                         "value 4 4 08000000 Also\nkey Other\nvalue 4 4 01000000 Other\nend\n",
                         " was damaged: 2 settings were read but set aside and reset, as it is "
                         "not known which keys they belong to. Every other setting was kept. The "
                         "damaged file, which still holds what was set aside, was saved as ",
                         -1},
        // One setting is told as one.
        DamagedStoreCase{"oneSetAside",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nkXy Other\n"
                         "value 4 4 01000000 Aside\nend\n",
                         " was damaged: 1 setting was read but set aside and reset, as it is not "
                         "known which key it belongs to. Every other setting was kept. The "
                         "damaged file, which still holds what was set aside, was saved as ",
                         7},
        // Set aside after two lines that ended their keys, in two keys.
        DamagedStoreCase{"setAsideInTwoKeys",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nkXy One\n"
                         "value 4 4 01000000 A\nkey Two\nvalue 4 4 02000000 B\n# edited\n"
                         "value 4 4 03000000 C\nend\n",
                         " was damaged: 2 settings were read but set aside and reset, as it is "
                         "not known which keys they belong to. Every other setting was kept. The "
                         "damaged file, which still holds what was set aside, was saved as ",
                         7},
        // A sound value before any key: no line was unusable.
        DamagedStoreCase{"valueBeforeAnyKey",
                         "ombrelay-hive 2\nvalue 4 4 01000000 Early\nkey Software\nvalue 4 4 "
                         "07000000 Kept\nend\n",
                         " was damaged: 1 setting was read but set aside and reset, as it is not "
                         "known which key it belongs to. Every other setting was kept. The "
                         "damaged file, which still holds what was set aside, was saved as ",
                         7},
        // The only key's line damaged: no setting was kept.
        DamagedStoreCase{"onlyKeyLineDamaged",
                         "ombrelay-hive 2\nkXy Software\nvalue 4 4 07000000 Kept\nend\n",
                         " was damaged: 1 setting was read but set aside and reset, as it is not "
                         "known which key it belongs to. None of its settings was kept. The "
                         "damaged file, which still holds what was set aside, was saved as ",
                         -1},
        DamagedStoreCase{"cutAfterOnlyKeyLineDamaged",
                         "ombrelay-hive 2\nkXy Software\nvalue 4 4 07000000 Kept\n",
                         MayBeCutAfter(3) + ". Before it, 1 setting was read but set aside and "
                                            "reset, as it is not known which key it belongs "
                                            "to; none of the file's settings was kept. The "
                                            "damaged file, which still holds what was set aside, "
                                            "was saved as ",
                         -1},
        // After a line that ended their key, a value the key holds already and one set aside
        // already are listed again: their first listings stand.
        DamagedStoreCase{"listedAgainAfterAnUnusableLine",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\n# edited\n"
                         "value 4 4 08000000 kept\nvalue 4 4 01000000 Aside\nvalue 4 4 02000000 "
                         "ASIDE\nend\n",
                         " was damaged: 1 setting was read but set aside and reset, as it is not "
                         "known which key it belongs to. Every other setting was kept. The "
                         "damaged file, which still holds what was set aside, was saved as ",
                         7},
        DamagedStoreCase{"setAsideWithBadLines",
                         "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 "
                         "Kept\nkXy Other\nvalue 4 4 01000000 Aside\nend\n",
                         " was damaged: 1 setting could not be read and was reset, and 1 setting "
                         "was read but set aside and reset, as it is not known which key it "
                         "belongs to. Every other setting was kept. The damaged file, which "
                         "still holds what was set aside, was saved as ",
                         7},
        DamagedStoreCase{"cutAfterSetAside",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nkXy Other\n"
                         "value 4 4 01000000 Aside\nvalue 4 4 0",
                         MayBeCutAfter(5) + ". Before it, 1 setting was read but set aside and "
                                            "reset, as it is not known which key it belongs "
                                            "to; every other setting was kept. The damaged "
                                            "file, which still holds what was set aside, was "
                                            "saved as ",
                         7},
        DamagedStoreCase{"cutAfterSetAsideAndBadLines",
                         "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4 9 00 "
                         "Lost\nkXy Other\nvalue 4 4 01000000 Aside\n",
                         MayBeCutAfter(6) + ". Before it, 1 setting could not be read and was "
                                            "reset, and 1 setting was read but set aside and "
                                            "reset, as it is not known which key it belongs "
                                            "to; every other setting was kept. The damaged "
                                            "file, which still holds what was set aside, was "
                                            "saved as ",
                         7}),
    [](const auto& info) { return std::string(info.param.name); });

// A store the start has to tell of: damaged and repaired, or of a newer version, which is
// read, a line this build does not know skipped within its key, and never changed. A start
// that ends within its first second, before its window told it, leaves the notice for the
// next start, which tells it once; a start after that, in another program, says nothing.
struct EarlyEndCase {
    const char* name;
    std::string stored;
    std::string said;  // after the file's name
    bool repaired;     // else left byte for byte
};

class EarlyEndTest : public MainWindowTest, public ::testing::WithParamInterface<EarlyEndCase> {
protected:
    // The value Kept, -1 where it cannot be read.
    static int64_t Kept() {
        uint32_t value = 0, size = 4;
        return os::RegGetValue(os::HKEY_CURRENT_USER, "Software", "Kept", os::RRF_RT_REG_DWORD,
                               nullptr, &value, &size) == os::ERROR_SUCCESS
                   ? int64_t{value}
                   : -1;
    }
    // A start in a process of its own, as another program's: closed before its first message
    // was handled, or run for a poll period with its boxes answered. Its boxes, 100 where it
    // did not read Kept, -1 where it did not end.
    int StartElsewhere(bool closeAtOnce) {
        const pid_t child = testsupport::ForkChild();
        if (child == 0) {
            script_.boxes.clear();  // this start's own
            Attach({kLumifold2992});
            Open();
            if (closeAtOnce) {
                dlg_->DestroyWindow();
            } else {
                script_.answers.push_back(ui::IDOK);
                Advance(kPollPeriodMs);
            }
            _exit(Kept() == 7 ? static_cast<int>(script_.boxes.size()) : 100);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
                   ? WEXITSTATUS(status)
                   : -1;
    }
};

TEST_P(EarlyEndTest, TheNextStartTellsOnce) {
    const EarlyEndCase& c = GetParam();
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::ofstream(hive, std::ios::binary) << c.stored;
    ASSERT_EQ(StartElsewhere(true), 0);
    if (c.repaired) {
        ASSERT_NE(testsupport::ReadFile(hive), c.stored);  // so no later start finds damage
        EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), c.stored);
    }

    Attach({kLumifold2992});
    script_.answers.push_back(ui::IDOK);
    Open();
    Advance(1);
    ASSERT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(script_.boxes[0].text,
              "The settings file " + hive + c.said + (c.repaired ? hive + ".damaged." : ""));
    EXPECT_EQ(Kept(), 7);
    Advance(2 * kPollPeriodMs);
    EXPECT_EQ(script_.boxes.size(), 1u);
    dlg_->DestroyWindow();
    ReleaseScanner();  // the scanners are the next start's
    testsupport::CloseEmulated();

    EXPECT_EQ(StartElsewhere(false), 0);
    if (!c.repaired) {
        EXPECT_EQ(testsupport::ReadFile(hive), c.stored);
        EXPECT_FALSE(std::filesystem::exists(hive + ".damaged"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, EarlyEndTest,
    ::testing::Values(
        EarlyEndCase{
            "damaged", "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\n",
            MayBeCutAfter(3) + "; those before it were kept. The damaged file was saved as ", true},
        EarlyEndCase{"newer",
                     "ombrelay-hive 3\nkey Software\nlink Software Elsewhere\nvalue 4 4 07000000 "
                     "Kept\nend\n",
                     " is of a newer version (ombrelay-hive 3) than this program knows. This "
                     "program will not change it: it uses the settings it can read from it and "
                     "its defaults for the others, and does not save changes.",
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// A start that finds no scanner reads no scanner's settings, yet it tells a damaged or newer
// store as soon as its window is up, once, in either edition and in the display-only window;
// no later start with a scanner is needed for it.
struct NoScannerCase {
    const char* name;
    int service;
    int displayOnly;
    const char* stored;
    std::string said;  // after the file's name
    bool repaired;
};

class NoScannerStoreTest : public MainWindowTest,
                           public ::testing::WithParamInterface<NoScannerCase> {};

TEST_P(NoScannerStoreTest, IsToldOnceAsSoonAsTheWindowIsUp) {
    const NoScannerCase& c = GetParam();
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::ofstream(hive, std::ios::binary) << c.stored;
    theApp.m_IndicatorStart = c.displayOnly;
    Attach({});
    script_.answers.push_back(ui::IDOK);
    CCalverinDlg& dlg = Open(c.service);
    EXPECT_EQ(dlg.m_Context.connected, 0);
    EXPECT_TRUE(script_.boxes.empty());  // not over the window's first arrangement
    Advance(1);
    ASSERT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(script_.boxes[0].text,
              "The settings file " + hive + c.said + (c.repaired ? hive + ".damaged." : ""));
    if (c.repaired) {
        EXPECT_EQ(testsupport::ReadFile(hive + ".damaged"), c.stored);
    }
    // The rescans for a scanner find none and say nothing of the store again.
    Advance(3 * kPollPeriodMs);
    EXPECT_EQ(dlg.m_Context.connected, 0);
    EXPECT_EQ(script_.boxes.size(), 1u);
    if (c.repaired) {
        EXPECT_FALSE(std::filesystem::exists(hive + ".notices"));  // told: no start tells it again
    }
}

constexpr char kCutStore[] = "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4";
const std::string kCutStoreSaid =
    MayBeCutAfter(3) + "; those before it were kept. The damaged file was saved as ";
constexpr char kNewerStore[] = "ombrelay-hive 3\nkey Software\nvalue 4 4 07000000 Kept\nend\n";
const std::string kNewerStoreSaid =
    " is of a newer version (ombrelay-hive 3) than this program knows. This program will not "
    "change it: it uses the settings it can read from it and its defaults for the others, and "
    "does not save changes.";

INSTANTIATE_TEST_SUITE_P(
    Stores, NoScannerStoreTest,
    ::testing::Values(NoScannerCase{"cutUser", 0, 0, kCutStore, kCutStoreSaid, true},
                      NoScannerCase{"cutService", 1, 0, kCutStore, kCutStoreSaid, true},
                      NoScannerCase{"cutDisplayOnly", 0, 1, kCutStore, kCutStoreSaid, true},
                      NoScannerCase{"newerUser", 0, 0, kNewerStore, kNewerStoreSaid, false},
                      NoScannerCase{"newerDisplayOnly", 0, 1, kNewerStore, kNewerStoreSaid, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A normal start that comes while the display-only window shows a damaged store's notice
// closes the window at once, box and all. The notice was on the screen and is told; the next
// one, whose box never came up, is left to the normal start, which tells it once.
TEST_F(MainWindowTest, ANormalStartClosesTheDisplayOnlyWindowBoxAndAll) {
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    for (const char* lost : {"Lost", "Gone"}) {
        std::ofstream(hive, std::ios::binary | std::ios::trunc)
            << "ombrelay-hive 2\nkey Software\nvalue 4 9 00 " << lost
            << "\nvalue 4 4 07000000 Kept\nend\n";
        uint32_t kept = 0;
        uint32_t size = 4;
        ASSERT_EQ(os::RegGetValue(os::HKEY_CURRENT_USER, "Software", "Kept", os::RRF_RT_REG_DWORD,
                                  nullptr, &kept, &size),
                  os::ERROR_SUCCESS);
    }
    // The normal start runs its single-instance check while the first box is open.
    class NormalStartWhileBoxOpen : public AppScript {
    public:
        int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) override {
            if (boxes.empty())
                started = CCalverinApp().CheckSingleInstance(false);
            return AppScript::OnMessageBox(text, type, caption);
        }
        int started = -1;
    } script;
    script.answers = {ui::IDOK};
    backend_.SetScript(&script);
    Attach({kLumifold2992});
    theApp.m_IndicatorStart = 1;
    Open();
    Advance(1);
    // The normal start's wait for the window to close moved the clock past that step: its
    // close message is dispatched in the next.
    Advance(1);
    EXPECT_EQ(script.started, 1);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_NE(script.boxes[0].text.find(hive + ".damaged."), std::string::npos)
        << script.boxes[0].text;
    EXPECT_TRUE(dlg_->IsEnded()) << "the display-only window stays open";
    dlg_->DestroyWindow();

    theApp.m_IndicatorStart = 0;
    script.answers = {ui::IDOK};
    Open();
    Advance(1);
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_NE(script.boxes[1].text.find(hive + ".damaged.2."), std::string::npos)
        << script.boxes[1].text;
    Advance(kPollPeriodMs);
    EXPECT_EQ(script.boxes.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(hive + ".notices"));
    dlg_->DestroyWindow();
    backend_.SetScript(&script_);
}

struct StatusCase {
    const char* name;
    uint8_t code;
    const char* label;
    const char* number;
    const char* text;
    int errorFlag;
};

TEST_F(MainWindowTest, StatusTextsAndColoursFollowTheErrorTable) {
    const StatusCase cases[] = {
        {"jam", 17, "U11", "11000000",
         "A paper jam has occurred.\r\nOpen the scanner's door, remove the documents, and "
         "close the door.\r\nPlace the documents back in the document feed tray.",
         1},
        {"door", 32, "U30", "20000000", "Scanner Door is open!\r\nPlease close the door.", 1},
        {"byte 4 is 0x10", 0x10, "", "", "Scanner has no error.\r\n ", 0},
        {"no row", 33, "F", "21000000", " \r\n ", 1},
    };
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetStatus(c.code, 0, c.code == 0x10 ? 1 : 0);
        Advance(kPollPeriodMs);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ERROR_LABEL), c.label);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ERROR_NUMBER).substr(0, 2),
                  std::string(c.number).substr(0, 2));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT), c.text);
        EXPECT_EQ(dlg.m_StatusErrorFlag, c.errorFlag);
        EXPECT_EQ(dlg.GetDlgItem(IDC_STATUS_TEXT)->EffectiveTextColor(),
                  c.errorFlag ? ui::RGB(255, 0, 0) : ui::kWindowTextColor);
        EXPECT_EQ(dlg.IsItemEnabled(IDC_ERROR_NUMBER), std::string(c.number).size() > 0);
        EXPECT_EQ(g_bSuppressScsiErrors, 0);
    }
}

TEST_F(MainWindowTest, CautionBlocksFollowTheError) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    // Clean and replace roller together: only the replace block.
    SetCautions({100, 100, 0, 0, 0, 0});
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_StatusText,
              "*** Caution ***\r\nThe replaceable rollers (consumable) are reaching the end of "
              "their usable life.\r\nTo insure reliable operation, please replace these rollers "
              "with Roller Exchange Kit for your specific scanner.\r\nAfter replacing the roller, "
              "select the \"Clear Counter\" button.");
    EXPECT_EQ(dlg.m_StatusErrorFlag, 1);

    // An error comes first, then the clean-roller block.
    SetCautions({100, 0, 0, 0, 0, 0});
    SetStatus(32);
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_StatusText,
              "Scanner Door is open!\r\nPlease close the door.\r\n*** Caution ***\r\nThe rollers "
              "need to be cleaned.\r\nPlease clean the rollers.\r\nPlease select \"Clear "
              "Counter\" button after cleaning the rollers.");

    // Model code 41: both plates dirty give one block.
    SetStatus(0);
    SetCautions({0, 0, 0, 0, 0xFF, 0xFF});
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_StatusText,
              "*** Caution ***\r\nThe inside of the scanner is dirty, and requires routine "
              "cleaning.\r\nTo insure reliable scanning quality, open the scanner's door, and "
              "carefully clean the scanner's conveyor and scanning glass section.");
}

TEST_F(MainWindowTest, LampAndPlateCautionsRespectTheSides) {
    struct Case {
        const char* name;
        int sides;
        std::vector<uint8_t> cautions;
        const char* text;
        int errorFlag;
    };
    const Case cases[] = {
        {"front lamp",
         2,
         {0, 0, 0xFF, 0, 0, 0},
         "*** Caution ***\r\nInsufficient front light error occurred.\r\nThe lamp and/or "
         "scanning sensor need to be replaced.",
         1},
        {"back lamp",
         2,
         {0, 0, 0, 0xFF, 0, 0},
         "*** Caution ***\r\nInsufficient back light error occurred.\r\nThe lamp and/or "
         "scanning sensor need to be replaced.",
         1},
        {"one-sided: no back cautions",
         1,
         {0, 0, 0, 0xFF, 0, 0xFF},
         "Scanner has no error.\r\n ",
         0},
    };
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.m_Context.numberOfSides = static_cast<uint8_t>(c.sides);
        SetCautions(c.cautions);
        Advance(kPollPeriodMs);
        EXPECT_EQ(dlg.m_StatusText, c.text);
        EXPECT_EQ(dlg.m_StatusErrorFlag, c.errorFlag);
    }
}

TEST_F(MainWindowTest, BecomingReadyIsNoError) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    SetStatus(0, 3);
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT), "Scanner is becoming ready.\r\n ");
    EXPECT_EQ(dlg.m_StatusErrorFlag, 0);
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_ERROR_NUMBER));
    EXPECT_EQ(g_bSuppressScsiErrors, 0);
}

TEST_F(MainWindowTest, AnErrorFlashesTheTaskbarOnlyInTheBackground) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    SetStatus(32);
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.FlashCount(), 0u);
    backend_.SetForeground(nullptr);
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.FlashCount(), 10u);
    SetStatus(0);  // no error: no flashing, in the background too
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.FlashCount(), 10u);
}

TEST_F(MainWindowTest, FlatbedUnitErrorsShowTheUnitField) {
    // This edition lists no flatbed unit; the test attaches it past the edition's filters.
    Attach({{EmulatedInterface::Aspi, "VORDANIX", "QT-RR565"}});
    CCalverinDlg& dlg = Open();
    AttachPastFilters();
    dlg.FillScannerInformation();
    ASSERT_EQ(dlg.m_Context.connected, 1);
    ASSERT_EQ(dlg.m_Context.modelCode, kModelFlatbedUnit);
    EXPECT_FALSE(dlg.IsItemVisible(IDC_UNIT_FIELD));
    const int labelRightWithoutUnit = dlg.GetDlgItem(IDC_ERROR_CODE_LABEL)->rect.right;
    EXPECT_EQ(labelRightWithoutUnit, dlg.GetDlgItem(IDC_ERROR_LABEL)->rect.left - 2);

    std::vector<uint8_t> block =
        Scanner().Inspect([&](auto& state) { return state.blocks.UnitBlock(0x00); });
    block.resize(12);
    block[4] = 177;
    Scanner().Inspect([&](auto& state) { return state.blocks.SetUnitBlock(0x00, block); });
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_ErrorLabel, "U90");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_ERROR_NUMBER), "b1000000");
    EXPECT_TRUE(dlg.m_StatusText.ends_with("\r\n(177)")) << dlg.m_StatusText;
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT), dlg.m_StatusText);
    EXPECT_EQ(dlg.m_StatusErrorFlag, 1);
    EXPECT_TRUE(dlg.IsItemVisible(IDC_UNIT_FIELD));
    EXPECT_TRUE(dlg.IsItemVisible(IDC_UNIT_SEPARATOR));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_UNIT_FIELD), "RR565");
    EXPECT_EQ(dlg.GetDlgItem(IDC_ERROR_CODE_LABEL)->rect.right,
              dlg.GetDlgItem(IDC_UNIT_FIELD)->rect.left - 2);
    EXPECT_EQ(g_bSuppressScsiErrors, 0);

    block[4] = 0;
    block[0] = 3;
    Scanner().Inspect([&](auto& state) { return state.blocks.SetUnitBlock(0x00, block); });
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_StatusText, "Scanner is becoming ready.\r\n ");
    EXPECT_FALSE(dlg.IsItemVisible(IDC_UNIT_FIELD));
    EXPECT_EQ(dlg.GetDlgItem(IDC_ERROR_CODE_LABEL)->rect.right, labelRightWithoutUnit);
}

TEST_F(MainWindowTest, TextsAreRewrittenOnlyWhenTheyChange) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    Advance(kPollPeriodMs);
    backend_.changes.clear();
    Advance(3 * kPollPeriodMs);
    EXPECT_EQ(backend_.changes[IDC_STATUS_TEXT], 0);
    SetStatus(32);
    Advance(kPollPeriodMs);
    EXPECT_GT(backend_.changes[IDC_STATUS_TEXT], 0);
    (void)dlg;
}

TEST_F(MainWindowTest, NoScannerReconnectsOnEveryThirdIdleTick) {
    Attach({kLumifold2992});
    Scanner().SetPresent(false);
    CCalverinDlg& dlg = Open();
    EXPECT_EQ(dlg.m_Context.connected, 0);
    EXPECT_EQ(dlg.m_StatusText, "Scanner is not connected.");
    EXPECT_EQ(dlg.m_StatusErrorFlag, 1);
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_SELECT_SCANNER));
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_CLOSE));
    EXPECT_EQ(dlg.GetFocus(), IDC_CLOSE);
    EXPECT_EQ(g_bSuppressScsiErrors, 0);

    Scanner().SetPresent(true);
    Advance(3 * kPollPeriodMs);  // three idle ticks; the third schedules an attempt
    EXPECT_EQ(dlg.m_Context.connected, 0);
    EXPECT_EQ(dlg.m_RescanCounter, 1);
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_Context.connected, 1);
    EXPECT_EQ(dlg.m_StatusText, "Scanner has no error.\r\n ");
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_SELECT_SCANNER));
}

TEST_F(MainWindowTest, IdleLimitOfTheServiceAndFactoryVariants) {
    struct Case {
        int service;
        int factory;
        int ticksToSchedule;
    };
    for (Case c : {Case{0, 0, 3}, Case{1, 0, 2}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.service * 10 + c.factory);
        Attach({});
        CCalverinDlg& dlg = Open(c.service, c.factory);
        for (int t = 1; t < c.ticksToSchedule; ++t) {
            Advance(kPollPeriodMs);
            EXPECT_EQ(dlg.m_RescanCounter, 0) << "tick " << t;
        }
        Advance(kPollPeriodMs);
        EXPECT_EQ(dlg.m_RescanCounter, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowTest, DeviceLockHeldAtStartLeavesTwoAttempts) {
    Attach({kLumifold2992});
    os::NamedMutex other;
    ASSERT_EQ(other.Create(kDeviceLockMutexName), os::NamedMutex::Result::Created);
    CCalverinDlg& dlg = Open();
    EXPECT_EQ(dlg.m_LockedByOther, 1);
    EXPECT_EQ(dlg.m_RescanCounter, 2);
    EXPECT_EQ(dlg.m_Context.connected, 0);
    EXPECT_EQ(dlg.m_StatusText, "");  // the first poll writes no status text
    Advance(kPollPeriodMs);           // still held: the attempt waits
    EXPECT_EQ(dlg.m_RescanCounter, 2);
    other.Close();
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_Context.connected, 1);
    EXPECT_EQ(dlg.m_RescanCounter, 1);
    EXPECT_EQ(dlg.m_LockedByOther, 0);
}

TEST_F(MainWindowTest, BusyScannerStopsAttemptsAndCapsTheCounter) {
    Attach({kLumifold2992Usb});
    CCalverinDlg& dlg = Open();
    ASSERT_EQ(dlg.m_Context.connected, 1);
    std::u16string name(dlg.m_Context.deviceRecord.internalName);
    emulated_.service->SetForeignLock(name, true);
    dlg.m_RescanCounter = 2;
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_StatusText,
              "The scanner is being used by another program.\r\nPlease close the other "
              "application before proceeding.");
    EXPECT_EQ(dlg.m_StatusErrorFlag, 0);
    EXPECT_EQ(dlg.m_RescanSuppressed, 1);
    EXPECT_EQ(dlg.m_RescanCounter, 1);
    EXPECT_EQ(g_bSuppressScsiErrors, 0);
}

TEST_F(MainWindowTest, DeviceChangeSchedulesAnAttemptOnUsbOrWhenDisconnected) {
    struct Case {
        Emulated scanner;
        bool present;
        int expected;
    };
    for (const Case& c : {Case{kLumifold2992, true, 0}, Case{kLumifold2992Usb, true, 1},
                          Case{kLumifold2992, false, 1}}) {
        Attach({c.scanner});
        if (!c.present)
            Scanner().SetPresent(false);
        CCalverinDlg& dlg = Open();
        EXPECT_EQ(os::DeliverNotification(os::WM_DEVICECHANGE, os::DBT_DEVNODES_CHANGED), 1);
        EXPECT_EQ(dlg.m_RescanCounter, c.expected);
        TearDown();
        SetUp();
    }
}

// udev's events as a test hands them to the device monitor.
class ScriptedDeviceEvents : public os::DeviceEventSource {
public:
    explicit ScriptedDeviceEvents(std::vector<os::DeviceEvent> events)
        : events_(std::move(events)) {}
    int fd() const override { return -1; }
    bool Receive(os::DeviceEvent& event) override {
        if (next_ == events_.size())
            return false;
        event = events_[next_++];
        return true;
    }

private:
    std::vector<os::DeviceEvent> events_;
    size_t next_ = 0;
};

TEST_F(MainWindowTest, MonitorDeliversArrivalAndRemovalAsDeviceChanges) {
    struct Case {
        os::DeviceEvent event;
        int changes;
    };
    const Case cases[] = {
        {{"add", "scsi_generic", "", "/dev/sg3"}, 1},
        {{"remove", "scsi_generic", "", "/dev/sg3"}, 1},
        {{"add", "usb", "usb_device", "/dev/bus/usb/001/004"}, 1},
        {{"remove", "usb", "usb_device", "/dev/bus/usb/001/004"}, 1},
        // The interfaces of a USB device and other actions are no change of their own.
        {{"add", "usb", "usb_interface", ""}, 0},
        {{"bind", "usb", "usb_device", "/dev/bus/usb/001/004"}, 0},
        {{"change", "scsi_generic", "", "/dev/sg3"}, 0},
    };
    Attach({kLumifold2992});
    Scanner().SetPresent(false);  // a window without its scanner looks again on a change
    CCalverinDlg& dlg = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.action + " " + c.event.subsystem + " " + c.event.devtype);
        dlg.m_RescanCounter = 0;
        os::DeviceChangeSource monitor(
            std::make_unique<ScriptedDeviceEvents>(std::vector{c.event}));
        EXPECT_EQ(monitor.ReadAndDeliver(), c.changes);
        EXPECT_EQ(dlg.m_RescanCounter, c.changes);
    }

    // Everything that waits is taken in one read, one device change for each.
    dlg.m_RescanCounter = 0;
    os::DeviceChangeSource monitor(std::make_unique<ScriptedDeviceEvents>(
        std::vector<os::DeviceEvent>{{"add", "usb", "usb_device", "/dev/bus/usb/001/005"},
                                     {"add", "usb", "usb_interface", ""},
                                     {"add", "scsi_generic", "", "/dev/sg4"}}));
    EXPECT_EQ(monitor.ReadAndDeliver(), 2);
    EXPECT_EQ(dlg.m_RescanCounter, 1);
}

// A scanner that answers a suspend query in the middle of every command, as a system
// would that asks while the tick talks to the scanner.
class QueryingDevice : public aspi::ScsiTarget {
public:
    explicit QueryingDevice(std::shared_ptr<aspi::ScsiTarget> inner) : inner_(std::move(inner)) {}
    aspi::ScsiReply Execute(std::span<const uint8_t> cdb, aspi::DataDirection direction,
                            std::span<uint8_t> data) override {
        if (querying)
            answers.push_back(os::DeliverNotification(os::WM_POWERBROADCAST, 0));
        return inner_->Execute(cdb, direction, data);
    }
    bool Present() const override { return inner_->Present(); }
    bool querying = false;
    std::vector<intptr_t> answers;

private:
    std::shared_ptr<aspi::ScsiTarget> inner_;
};

TEST_F(MainWindowTest, SuspendIsRefusedOnlyWhileATickRuns) {
    Attach({kLumifold2992});
    auto device = std::make_shared<QueryingDevice>(emulated_.scanners[0]);
    emulated_.provider->Detach(0, 0);
    emulated_.provider->Attach(device, 0, 0);
    CCalverinDlg& dlg = Open();
    ASSERT_EQ(dlg.m_Context.connected, 1);
    EXPECT_EQ(os::DeliverNotification(os::WM_POWERBROADCAST, os::PBT_APMQUERYSUSPEND), 1);
    device->querying = true;
    Advance(kPollPeriodMs);
    device->querying = false;
    ASSERT_FALSE(device->answers.empty());
    for (intptr_t answer : device->answers)
        EXPECT_EQ(answer, os::BROADCAST_QUERY_DENY);
    EXPECT_EQ(os::DeliverNotification(os::WM_POWERBROADCAST, os::PBT_APMQUERYSUSPEND), 1);
}

TEST_F(MainWindowTest, SuspendStopsThePollAndResumeRestartsIt) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    os::DeliverNotification(os::WM_POWERBROADCAST, os::PBT_APMSUSPEND);
    EXPECT_EQ(dlg.m_PollTimerId, 0u);
    EXPECT_EQ(dlg.m_TimerWasRunning, 1);
    uint32_t before = os::GetTickCount();
    os::DeliverNotification(os::WM_POWERBROADCAST, os::PBT_APMRESUMESUSPEND);
    EXPECT_EQ(os::GetTickCount() - before, 2000u);
    EXPECT_EQ(dlg.m_RescanCounter, 2);
    EXPECT_EQ(dlg.m_TimerWasRunning, 0);
    EXPECT_TRUE(dlg.IsInvalid());
    // The restarted timer fires after 100 ms and makes the first attempt.
    Advance(99);
    EXPECT_EQ(dlg.m_RescanCounter, 2);
    Advance(1);
    EXPECT_EQ(dlg.m_RescanCounter, 1);
}

TEST_F(MainWindowTest, ReconnectionRestoresTheBackgroundStateOnBothPaths) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    // Connected and still answering: nothing changes.
    EXPECT_FALSE(dlg.RefreshConnection());
    EXPECT_EQ(g_bSuppressScsiErrors, 0);
    // Lost and found again: the panel is refreshed.
    dlg.m_Context.connected = 0;
    EXPECT_TRUE(dlg.RefreshConnection());
    EXPECT_EQ(g_bSuppressScsiErrors, 0);
    EXPECT_EQ(ui::GetCursor(), ui::Cursor::Arrow);
}

TEST_F(MainWindowTest, LostScannerShowsNotConnected) {
    Attach({kLumifold2992});
    CCalverinDlg& dlg = Open();
    Scanner().SetPresent(false);
    Advance(kPollPeriodMs);
    EXPECT_EQ(dlg.m_Context.connected, 0);
    EXPECT_EQ(dlg.m_StatusText, "Scanner is not connected.");
    EXPECT_EQ(dlg.m_StatusErrorFlag, 1);
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_ERROR_LABEL));
    EXPECT_EQ(g_bSuppressScsiErrors, 0);
}

}  // namespace
}  // namespace apptest
