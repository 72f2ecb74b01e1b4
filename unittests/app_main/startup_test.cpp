// Start-up: the command line, the language pack, and the single-instance rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/command_line_info.h"
#include "app/main_controls.h"
#include "platform/os/named_mutex.h"
#include "platform/os/window_registry.h"
#include "platform/ui/resources.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

// Each case is parsed alone. Prefixes match case-sensitively: "indicator" sets nothing. A leading
// "/" or a single "-" is dropped, so "--Indicator" stays unmatched. Of several edition arguments,
// the last one fills switchText: "ERIM-B" after "MARSHWOOD-A", "MARSHWOOD" after "/ERIMX".
TEST(CommandLine, PrefixesAreCaseSensitiveAndTheLastEditionParameterWins) {
    struct Case {
        std::vector<const char*> args;
        int factory, indicator, editionFirm;
        const char* text;
    };
    const Case cases[] = {
        {{"Indicator"}, 0, 1, 0, ""},
        {{"/Indicator"}, 0, 1, 0, ""},
        {{"-Indicatorplus"}, 0, 1, 0, ""},
        {{"indicator"}, 0, 0, 0, ""},
        {{"ZUL1", "--Indicator"}, 1, 0, 0, ""},  // one hyphen only is removed
        {{"MARSHWOOD-A", "ERIM-B"}, 0, 0, 1, "ERIM-B"},
        {{"/ERIMX", "MARSHWOOD"}, 0, 0, 1, "MARSHWOOD"},
        {{"other", "zul"}, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // argv[0] is the program name, as a real start passes it, so the case's own arguments
        // begin at index 1.
        std::vector<const char*> argv = {"ombrelay"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CUCommandLineInfo info;
        info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Labels any failure in this pass with the case's first argument.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(info.factorySwitch, c.factory);
        EXPECT_EQ(info.indicatorSwitch, c.indicator);
        EXPECT_EQ(info.editionFirmSwitch, c.editionFirm);
        EXPECT_EQ(info.switchText, c.text);
        // The standalone indicator check must agree with the full parser on every case.
        EXPECT_EQ(CommandLineHasIndicator(static_cast<int>(argv.size()), argv.data()),
                  c.indicator == 1);
    }
}

// For Chinese, the system locale decides: zh_CN user on a zh_TW system gets no pack, zh_TW user on
// a zh_CN system gets ResCH. Every other row follows the user's language alone. Portuguese of
// Portugal, Dutch, "C" and empty locales get no pack.
TEST(Language, EachRowOfTheTable) {
    struct Case {
        const char* user;
        const char* system;
        const char* library;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "zh_CN.UTF-8", "ResCH"},
        {"zh_CN.UTF-8", "zh_TW.UTF-8", ""},
        {"zh_TW", "zh_CN", "ResCH"},
        {"de_DE.UTF-8", "C", "ResDEU"},
        {"de_AT", "en_US", "ResDEU"},
        {"es_ES", "C", "ResESP"},
        {"fr_CA", "C", "ResFRA"},
        {"it_IT", "C", "ResITA"},
        {"ja_JP.UTF-8", "C", "ResJPN"},
        {"ko_KR", "C", "ResKOR"},
        {"pt_BR.UTF-8", "C", "ResPTB"},
        {"pt_PT.UTF-8", "C", ""},
        {"ru_RU", "C", "ResRUS"},
        {"nl_NL", "C", ""},
        {"C", "C", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        UiLanguage language =
            ChooseUiLanguage(LangIdFromLocale(c.user), LangIdFromLocale(c.system));
        EXPECT_EQ(LanguageLibraryName(language), c.library) << c.user << " on " << c.system;
    }
    // The ids are also checked directly, including a locale with an encoding suffix and one with
    // an @ modifier, so a parsing slip shows here and not only as a wrong library above.
    EXPECT_EQ(LangIdFromLocale("pt_PT.UTF-8"), 0x0816);
    EXPECT_EQ(LangIdFromLocale("zh_CN"), 0x0804);
    EXPECT_EQ(LangIdFromLocale("de_DE@euro"), 0x0407);
}

// TearDown unloads the pack so strings one test loaded never reach the next test.
class LanguagePackTest : public ::testing::Test {
protected:
    void TearDown() override { ui::UnloadLanguagePack(); }
    TempFolders folders_;
};

TEST_F(LanguagePackTest, APackInTheProgramFolderReplacesStringsAndCaptions) {
    // A pack is a resource-script text file named after its library, placed in the program folder;
    // it replaces strings 3141 and 5078.
    std::ofstream(folders_.Program() + "/ResDEU.rc")
        << "STRINGTABLE BEGIN 3141 \"Ombrelay DE\" 5078 \"Scanner ist nicht verbunden.\" END\n";
    CCalverinApp app;
    app.LoadLanguageResources(LangIdFromLocale("de_DE"), LangIdFromLocale("C"));
    // m_LanguageModule records the path of the pack that was loaded.
    EXPECT_EQ(app.m_LanguageModule, folders_.Program() + "/ResDEU.rc");
    EXPECT_EQ(ui::LoadString(3141), "Ombrelay DE");
    EXPECT_EQ(ui::LoadString(5078), "Scanner ist nicht verbunden.");
}

// A missing file and a pack whose string entry has no text both leave m_LanguageModule empty.
// String 3141 then keeps its English text.
TEST_F(LanguagePackTest, MissingOrDamagedPackKeepsEnglish) {
    CCalverinApp app;
    app.LoadLanguageResources(LangIdFromLocale("fr_FR"), LangIdFromLocale("C"));
    EXPECT_TRUE(app.m_LanguageModule.empty());
    std::ofstream(folders_.Program() + "/ResITA.rc") << "STRINGTABLE BEGIN 3141 END\n";
    app.LoadLanguageResources(LangIdFromLocale("it_IT"), LangIdFromLocale("C"));
    EXPECT_TRUE(app.m_LanguageModule.empty());
    EXPECT_EQ(ui::LoadString(3141), "Ombrelay");
    // Portuguese of Portugal loads no pack even when a Brazilian one lies there.
    std::ofstream(folders_.Program() + "/ResPTB.rc") << "STRINGTABLE BEGIN 3141 \"PTB\" END\n";
    // pt_PT maps to no library, so the ResPTB file is never looked at.
    app.LoadLanguageResources(LangIdFromLocale("pt_PT"), LangIdFromLocale("C"));
    EXPECT_EQ(ui::LoadString(3141), "Ombrelay");
}

// The virtual clock lets the wait in a normal start be measured exactly, without real time
// passing.
class SingleInstanceTest : public ::testing::Test {
protected:
    // A window of another instance, as the registry shows it.
    std::unique_ptr<os::WindowRegistration> OtherWindow(const char* prop) {
        // Stands for another instance's main window: registered under the main window class and
        // marked with the given property, so a starting instance can find it.
        auto window = os::WindowRegistration::Create(kMainWindowClass);
        EXPECT_TRUE(window);
        window->SetProp(prop, 1);
        return window;
    }
    // Drains the window's queue and reports whether the message was among what was taken, so a
    // second call sees only later messages.
    static bool Received(os::WindowRegistration& window, unsigned message) {
        os::WindowMessage m;
        while (window.Receive(m)) {
            if (m.message == message)
                return true;
        }
        return false;
    }
    TempFolders folders_;
    os::ScopedVirtualClock clock_;
};

// The first instance gets 1 and carries on. The second gets 0 and ends, after sending
// bring-to-front to the window marked with the main property.
TEST_F(SingleInstanceTest, SecondNormalStartBringsTheFirstForwardAndEnds) {
    CCalverinApp first;
    ASSERT_EQ(first.CheckSingleInstance(false), 1);
    auto window = OtherWindow(kMainWindowProperty);
    CCalverinApp second;
    EXPECT_EQ(second.CheckSingleInstance(false), 0);
    EXPECT_TRUE(Received(*window, os::kMessageBringToFront));
}

// Without a private folder for its lock the program cannot start: it says so on the terminal
// and ends with status 1 (the desktop shows nothing). Neither XDG_RUNTIME_DIR nor the
// folder of its own in the temporary folder will do here: one is open to others and the
// other's name is taken by a file.
TEST_F(SingleInstanceTest, AStartWithoutALockEndsSayingWhy) {
    // The process id keeps the folder unique to this run.
    const std::string root = ::testing::TempDir() + "/no-lock-" + std::to_string(::getpid());
    std::filesystem::create_directories(root + "/open");
    // World-writable permissions make the runtime candidate fail as "open to other users".
    std::filesystem::permissions(root + "/open", std::filesystem::perms::all);
    // A plain file takes the name of the folder the program would make in the temporary folder, so
    // that fallback fails as "not a folder".
    std::ofstream(root + "/ombrelay-" + std::to_string(::geteuid())) << "not a folder";
    // The test needs XDG_RUNTIME_DIR set; both variables are put back before the second half runs.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    const std::string oldTemp = temp ? temp : "";
    setenv("XDG_RUNTIME_DIR", (root + "/open").c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    CCalverinApp app;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app.CheckSingleInstance(false), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Restoring before the checks lets the two later instances use the real runtime folder.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (temp) {
        setenv("TMPDIR", oldTemp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(root);
    // Status 1 marks a start that could not take the lock, unlike status 0 for an instance that is
    // already running.
    EXPECT_EQ(app.m_ExitCode, 1);
    EXPECT_EQ(said,
              "Ombrelay cannot start: it has no private runtime folder for its "
              "single-instance lock (XDG_RUNTIME_DIR, else one it makes in the temporary "
              "folder): " +
                  root + "/open: open to other users; " + root + "/ombrelay-" +
                  std::to_string(::geteuid()) + ": not a folder.\n");

    // With its lock it starts, and a second start says why it ends, with status 0.
    CCalverinApp first;
    ASSERT_EQ(first.CheckSingleInstance(false), 1);
    CCalverinApp second;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(second.CheckSingleInstance(false), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Ombrelay is already running.\n");
    EXPECT_EQ(second.m_ExitCode, 0);
}

// A runtime folder that is there but holds a folder at the lock's name is another case: the
// message names the lock and why it cannot be taken.
TEST_F(SingleInstanceTest, ALockThatCannotBeOpenedIsNamedWithItsReason) {
    // The lock lives in the runtime folder under the name NamedMutex derives from the
    // normal-instance mutex.
    const std::string lock = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" +
                             os::NamedMutex::FileNameFor(kNormalInstanceMutex);
    // A directory at that path makes opening the lock fail, and the message ends with the system's
    // reason.
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    CCalverinApp app;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app.CheckSingleInstance(false), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Removed before the checks, so a failing expectation leaves nothing behind.
    std::filesystem::remove(lock);
    EXPECT_EQ(app.m_ExitCode, 1);
    EXPECT_EQ(said, "Ombrelay cannot start: its single-instance lock " + lock +
                        " cannot be taken: Is a directory.\n");
}

// A display-only instance runs first. The normal start sends it WM_CLOSE and still returns 1 to
// carry on.
TEST_F(SingleInstanceTest, NormalStartClosesADisplayOnlyInstance) {
    CCalverinApp indicator;
    ASSERT_EQ(indicator.CheckSingleInstance(true), 1);
    auto window = OtherWindow(kIndicatorWindowProperty);
    CCalverinApp normal;
    uint32_t before = os::GetTickCount();
    EXPECT_EQ(normal.CheckSingleInstance(false), 1);
    EXPECT_TRUE(Received(*window, os::WM_CLOSE));
    // Exactly 100 ticks pass on the virtual clock during the normal start.
    EXPECT_EQ(os::GetTickCount() - before, 100u);
}

// A display-only start beside a normal one runs and closes nothing, but a second display-only
// start ends with 0.
TEST_F(SingleInstanceTest, DisplayOnlyStartRunsBesideANormalOne) {
    CCalverinApp normal;
    ASSERT_EQ(normal.CheckSingleInstance(false), 1);
    auto window = OtherWindow(kMainWindowProperty);
    CCalverinApp indicator;
    EXPECT_EQ(indicator.CheckSingleInstance(true), 1);
    EXPECT_FALSE(Received(*window, os::WM_CLOSE));
    CCalverinApp secondIndicator;
    EXPECT_EQ(secondIndicator.CheckSingleInstance(true), 0);
}

// Only DispOnly=1 makes the window display-only; 2 or a missing key do not. It then loses its
// minimize box and sleep button.
TEST_F(MainWindowTest, DispOnlyCountsOnlyWhenExactlyOne) {
    struct Case {
        const char* ini;
        bool displayOnly;
    };
    for (const Case& c : {Case{"[Setup]\nDispOnly=1\n", true}, Case{"[Setup]\nDispOnly=2\n", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.ini);
        folders_.WriteIni(c.ini);
        Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
        CCalverinDlg& dlg = Open();
        // The first paint is what enables the commands, so the enable checks come after it.
        dlg.SendMessage(os::WM_PAINT);
        EXPECT_EQ(dlg.IsDisplayOnly(), c.displayOnly);
        EXPECT_EQ(dlg.HasMinimizeBox(), !c.displayOnly);
        EXPECT_EQ(dlg.IsItemVisible(IDC_SLEEP_MODE), !c.displayOnly);
        // The first paint enables the commands unless the window is display-only.
        EXPECT_EQ(dlg.IsItemEnabled(IDC_SELECT_SCANNER), !c.displayOnly);
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_CLOSE));
        // Rebuilds the fixture so the next ini case starts from a fresh window and scanner.
        TearDown();
        SetUp();
    }
}

// With m_IndicatorStart set, the window is marked with the indicator property instead of the main
// one, which is how a later normal start finds it to close.
TEST_F(MainWindowTest, IndicatorStartSetsItsOwnWindowProperty) {
    theApp.m_IndicatorStart = 1;
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open();
    EXPECT_EQ(dlg.GetProp(kIndicatorWindowProperty), 1);
    EXPECT_EQ(dlg.GetProp(kMainWindowProperty), 0);
    EXPECT_TRUE(os::FindWindowWithProp(kIndicatorWindowProperty));
    // The fill changes no text but the status area.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MODEL_VALUE), "");
    // Filling the window on an indicator start writes only the status area; the model field stays
    // empty.
    EXPECT_EQ(dlg.m_StatusText, "Scanner has no error.\r\n ");
}

}  // namespace
}  // namespace apptest
