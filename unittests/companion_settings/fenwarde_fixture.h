// Fenwarde's tests: the program folder, registry, autostart, runtime and window-registry
// folders in a temporary place; the hive read back as its file stores it; and the test
// program that plays the companion, installed as Lumesign.exe or started by the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/companion_settings.h"
#include "platform/os/clock.h"
#include "platform/os/registry.h"
#include "platform/os/window_registry.h"
#include "unittests/support/child_start.h"

extern char** environ;

namespace fenwardetest {

class TempFolders {
public:
    TempFolders() {
        char pattern[] = "/tmp/fenwarde-test-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* sub : {"program", "registry", "windows", "winreg", "runtime", "config"})
            std::filesystem::create_directories(root_ + "/" + sub);
        for (const char* sub : {"runtime", "winreg"})
            std::filesystem::permissions(root_ + "/" + sub, std::filesystem::perms::owner_all);
        SetProgramFolder(root_ + "/program");
        setenv("OMBRELAY_REGISTRY_ROOT", (root_ + "/registry").c_str(), 1);
        setenv("OMBRELAY_WINDOWS_FOLDER", (root_ + "/windows").c_str(), 1);
        setenv("OMBRELAY_WINDOW_REGISTRY", (root_ + "/winreg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("OMBRELAY_COMPANION_REPORT", Report().c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
    }
    ~TempFolders() {
        for (const char* name :
             {"OMBRELAY_PROGRAM_FOLDER", "OMBRELAY_REGISTRY_ROOT", "OMBRELAY_WINDOWS_FOLDER",
              "OMBRELAY_WINDOW_REGISTRY", "XDG_CONFIG_HOME", "OMBRELAY_COMPANION_REPORT", "TMPDIR"})
            unsetenv(name);
        std::filesystem::remove_all(root_);
    }
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    const std::string& Root() const { return root_; }
    std::string Program() const { return program_; }
    void SetProgramFolder(const std::string& folder) {
        program_ = folder;
        std::filesystem::create_directories(folder);
        setenv("OMBRELAY_PROGRAM_FOLDER", folder.c_str(), 1);
    }
    std::string Autostart() const { return root_ + "/config/autostart"; }
    std::string Entry() const { return Autostart() + "/LumesignZB.desktop"; }
    std::string WindowRegistry() const { return root_ + "/winreg"; }
    // Where the companion played by the test program writes what it saw.
    std::string Report() const { return root_ + "/companion.report"; }

    // The test program that plays the companion, as Lumesign.exe in the program folder.
    void InstallCompanion(const std::string& program = OMBRELAY_COMPANION_PEER) const {
        std::filesystem::create_symlink(program, program_ + "/Lumesign.exe");
    }

private:
    std::string root_;
    std::string program_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The last line of the text, or "" when it has none: a report read while its first line is
// still being written.
inline std::string LastLine(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    return lines.empty() ? std::string() : lines.back();
}

// The value lines of the companion's key in the hive file, as stored.
inline std::vector<std::string> CompanionValueLines() {
    std::vector<std::string> values;
    bool inKey = false;
    for (const std::string& line : Lines(ReadFile(os::GetHiveFilePath(os::HKEY_CURRENT_USER)))) {
        if (line.starts_with("key "))
            inKey = line == "key " + std::string(GetCompanionRegistryKey());
        else if (inKey && line.starts_with("value "))
            values.push_back(line);
    }
    return values;
}

// A hive line as the file holds it: type, size, the bytes in hex, the name.
inline std::string ValueLine(uint32_t type, const std::vector<uint8_t>& bytes,
                             const std::string& name) {
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return "value " + std::to_string(type) + " " + std::to_string(bytes.size()) + " " +
           (hex.empty() ? "-" : hex) + " " + name;
}
inline std::string DwordLine(uint32_t value, const std::string& name) {
    return ValueLine(
        os::REG_DWORD,
        {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}, name);
}
inline std::string TextLine(const std::string& text, const std::string& name) {
    std::vector<uint8_t> bytes(kCompanionTextSize, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return ValueLine(os::REG_EXPAND_SZ, bytes, name);
}

// Writes values of the companion's key before a test, as the companion would find them.
inline void StoreValue(const char* name, uint32_t type, const void* data, uint32_t size) {
    os::HKEY key = nullptr;
    ASSERT_EQ(
        os::RegCreateKeyEx(os::HKEY_CURRENT_USER, GetCompanionRegistryKey(), os::KEY_WRITE, &key),
        os::ERROR_SUCCESS);
    EXPECT_EQ(os::RegSetValueEx(key, name, type, data, size), os::ERROR_SUCCESS);
    os::RegCloseKey(key);
}
inline void StoreDword(const char* name, uint32_t value) {
    StoreValue(name, os::REG_DWORD, &value, sizeof value);
}
inline void StoreText(const char* name, const std::string& text) {
    StoreValue(name, os::REG_SZ, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

// Virtual time whose Sleep also lets a started program get on: it returns once the window
// registry changed (or, when nothing happens at all, after a generous real bound).
class RegistryWaitClock : public os::VirtualClock {
public:
    explicit RegistryWaitClock(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        os::SetClock(this);
    }
    ~RegistryWaitClock() override {
        os::SetClock(nullptr);
        close(fd_);
    }
    void Sleep(uint32_t milliseconds) override {
        os::VirtualClock::Sleep(milliseconds);
        ++sleeps;
        pollfd p{fd_, POLLIN, 0};
        constexpr int kBoundMs = 30000;
        poll(&p, 1, kBoundMs);
        char events[4096];
        while (read(fd_, events, sizeof events) > 0) {
        }
    }
    int sleeps = 0;

private:
    int fd_ = -1;
};

// The companion played by the test program, started by the test itself.
class RunningCompanion {
public:
    RunningCompanion() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // Its lines come through the pipe, not through a report file.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            if (!std::string_view(*e).starts_with("OMBRELAY_COMPANION_REPORT="))
                env.push_back(*e);
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        char path[] = OMBRELAY_COMPANION_PEER;
        char* argv[] = {path, nullptr};
        EXPECT_EQ(posix_spawn(&pid_, path, &actions, testsupport::ChildSpawnAttributes().get(),
                              argv, env.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
        EXPECT_EQ(ReadLine(), "ready");
    }
    ~RunningCompanion() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_)
            fclose(out_);
    }
    RunningCompanion(const RunningCompanion&) = delete;
    RunningCompanion& operator=(const RunningCompanion&) = delete;

    std::string ReadLine() {
        char line[256];
        if (!out_ || !fgets(line, sizeof line, out_))
            return "<end>";
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // True when it ended by itself, cleanly.
    bool EndedCleanly() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_)
            return false;
        pid_ = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    FILE* out_ = nullptr;
};

}  // namespace fenwardetest
