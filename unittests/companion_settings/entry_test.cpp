// The autostart entry: its Exec= line read back as the desktop reads it, and the outside
// validator's verdict on what is written.
#include <spawn.h>
#include <sys/wait.h>

#include "common/companion.h"
#include "companion_settings/companion_shell.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "unittests/companion_settings/fenwarde_fixture.h"
#include "unittests/support/child_start.h"

namespace fenwardetest {
namespace {

// The Exec= value as a desktop takes it apart: first the string escapes of the value,
// then the quoting of the arguments, then the field codes. Returns the arguments.
std::vector<std::string> ParseExec(const std::string& value) {
    // First pass, the string escapes: a backslash before s, n, t or r gives a space, newline, tab
    // or carriage return, and before any other character gives that character, so a doubled
    // backslash becomes one; a backslash at the very end stays as it is. The value a\sb comes out
    // as a b.
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            switch (next) {
                case 's':
                    unescaped += ' ';
                    break;
                case 'n':
                    unescaped += '\n';
                    break;
                case 't':
                    unescaped += '\t';
                    break;
                case 'r':
                    unescaped += '\r';
                    break;
                default:
                    unescaped += next;
            }
        } else {
            unescaped += value[i];
        }
    }
    // Second pass, the quoting: unquoted spaces split arguments and runs of them make no empty
    // ones, while `any` marks an argument as begun, so a bare pair of quotes still yields one
    // empty argument.
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        char ch = unescaped[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally; since the first pass
            // already halved doubled backslashes, one backslash in a quoted argument needs four in
            // the file.
            if (ch == '\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (ch == '"') {
                quoted = false;
            } else {
                current += ch;
            }
        } else if (ch == '"') {
            quoted = any = true;
        } else if (ch == ' ') {
            if (any || !current.empty())
                args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += ch;
            any = true;
        }
    }
    if (any || !current.empty())
        args.push_back(current);
    // Third pass, the field codes: only %% is rewritten, to a single %, and any other % keeps the
    // letter after it, so percent%%f%%%% in the value comes back as percent%f%%.
    for (std::string& arg : args) {
        std::string plain;
        for (size_t i = 0; i < arg.size(); ++i) {
            plain += arg[i];
            if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%')
                ++i;
        }
        arg = plain;
    }
    return args;
}

std::string EntryValue(const std::string& entry, const std::string& key) {
    for (const std::string& line : Lines(entry)) {
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return "<none>";
}

// desktop-file-validate's exit code and what it printed.
int Validate(const std::string& path, std::string& output) {
    // Returns -1 when the pipe cannot be made, the program cannot be started or it did not exit
    // normally; otherwise its exit code.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = "desktop-file-validate";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions,
                          testsupport::ChildSpawnAttributes().get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed before reading, else read would never see end of file while
    // this process still holds it open.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        output = "cannot start desktop-file-validate (scripts/setup installs it)";
        return -1;
    }
    char buffer[512];
    // Everything is read before waitpid: a child printing more than the pipe buffers would block,
    // and waiting first would then hang.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// TempFolders points the config home and program folder into a fresh temporary root; the headless
// driver answers the message boxes that a refused or failed write raises.
class StartupEntry : public ::testing::Test {
protected:
    TempFolders folders_;
    ui::headless::TestDriver driver_;
};

TEST_F(StartupEntry, ExecRoundTripsAwkwardProgramFoldersAndTheEntryValidates) {
    const char* names[] = {
        "plain",
        "with space",
        "double\"quote",
        "single'quote",
        "dollar$HOME",
        "percent%f%%",
        "back\\slash",
        "back`quote`",
        "semi;colon&amp|pipe",
        "caf\xC3\xA9 \xE2\x82\xAC",
        "four-byte \xF0\x9F\x93\xA0 \xF4\x8F\xBF\xBF",
        "trailing\\",
    };
    std::string autostart;
    ASSERT_TRUE(GetCommonStartupFolder(autostart));
    EXPECT_EQ(autostart, folders_.Autostart());
    for (const char* name : names) {
        folders_.SetProgramFolder(folders_.Root() + "/" + name);
        const std::string program = GetCompanionProgramPath();
        EXPECT_EQ(program, folders_.Program() + "/Lumesign.exe");
        ASSERT_TRUE(CreateStartupShortcut(program, folders_.Entry())) << name;
        const std::string entry = ReadFile(folders_.Entry());
        EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n")) << entry;
        EXPECT_EQ(EntryValue(entry, "Type"), "Application");
        EXPECT_EQ(EntryValue(entry, "Name"), "Lumesign");
        // The whole path must come back as exactly one argument: a split at a space or a lost
        // quote, backslash or percent changes the vector; the raw Exec value is printed on
        // failure.
        EXPECT_EQ(ParseExec(EntryValue(entry, "Exec")), std::vector<std::string>{program})
            << EntryValue(entry, "Exec");
        std::string output;
        EXPECT_EQ(Validate(folders_.Entry(), output), 0) << name << ": " << output;
        // Exit code 0 is not enough: anything the validator prints also fails the name.
        EXPECT_EQ(output, "") << name;
        std::filesystem::remove(folders_.Entry());
    }
}

TEST_F(StartupEntry, ControlCharactersAndNonUtf8AreRefusedAndAFailedWriteLeavesNoEntry) {
    for (const char* bad :
         {"/opt/a\nb/Lumesign.exe", "/opt/tab\there/Lumesign.exe", "/opt/cr\r/Lumesign.exe",
          "/opt/del\x7F/Lumesign.exe",
          // Not UTF-8: a Latin-1 byte, a cut sequence, a stray continuation byte, an
          // overlong slash, a surrogate, beyond U+10FFFF.
          "/opt/caf\xE9/Lumesign.exe", "/opt/cut\xE2\x82", "/opt/\x80/Lumesign.exe",
          "/opt/\xC0\xAF/Lumesign.exe", "/opt/\xED\xA0\x80/Lumesign.exe",
          "/opt/\xF4\x90\x80\x80/Lumesign.exe"}) {
        EXPECT_EQ(DesktopExecValue(bad), "") << bad;
    }
    // The folder must exist, because is_empty on a missing path throws rather than returning true.
    std::filesystem::create_directories(folders_.Autostart());
    driver_.ExpectBox("A link file was not able to be created.", ui::MB_OK, ui::IDOK);
    // The newline would put an Exec= line of its own into the file; the write is refused with a
    // return of 0, and no file of any kind is left in the folder.
    EXPECT_EQ(CreateStartupShortcut("/opt/a\nExec=/bin/sh/Lumesign.exe", folders_.Entry()), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folders_.Autostart()));

    // A folder that is not there: the write fails, and nothing is left half written.
    const std::string missing = folders_.Root() + "/missing/LumesignZB.desktop";
    driver_.ExpectBox("A link file was not able to be created.", ui::MB_OK, ui::IDOK);
    EXPECT_EQ(CreateStartupShortcut("/opt/Lumesign.exe", missing), 0);
    // The parent folder is not created on the way, so the whole missing folder stays absent.
    EXPECT_FALSE(std::filesystem::exists(folders_.Root() + "/missing"));
}

TEST_F(StartupEntry, TheAutostartFolderComesFromTheConfigHome) {
    std::string folder;
    const char* home = getenv("HOME");
    // HOME is saved because setenv changes it for the rest of the process; it is put back at the
    // end only if it was set.
    const std::string savedHome = home ? home : "";
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    setenv("HOME", (folders_.Root() + "/home").c_str(), 1);
    ASSERT_TRUE(GetCommonStartupFolder(folder));
    EXPECT_EQ(folder, folders_.Root() + "/home/.config/autostart");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With neither variable set there is no base folder, so it reports failure.
    EXPECT_FALSE(GetCommonStartupFolder(folder));
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace fenwardetest
