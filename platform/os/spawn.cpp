#include "platform/os/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace os {

namespace {

// xdg-open's exit when no program handles the target.
constexpr int kOpenerNoProgram = 3;

// posix_spawn's attributes and file actions, freed on every way out.
class SpawnSetup {
public:
    SpawnSetup() {
        attrOk_ = posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attrOk_)
            posix_spawnattr_destroy(&attr_);
        if (actionsOk_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // A new session, no blocked signals, the signals a desktop program may ignore back to
    // their defaults, and every descriptor from 3 up closed.
    int Prepare() {
        if (!attrOk_ || !actionsOk_)
            return ENOMEM;
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD})
            sigaddset(&defaults, sig);
        if (int rc = posix_spawnattr_setflags(
                &attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
            return rc;
        if (int rc = posix_spawnattr_setsigmask(&attr_, &none))
            return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attr_, &defaults))
            return rc;
        return posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }

    posix_spawnattr_t* attr() { return &attr_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

// 0 with the child's id, or the reason it did not start. `searchPath`: `file` is a
// command name looked up on PATH.
int Start(const std::string& file, std::vector<std::string> args, bool searchPath, pid_t* child) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    SpawnSetup setup;
    if (int rc = setup.Prepare())
        return rc;
    auto spawn = searchPath ? posix_spawnp : posix_spawn;
    return spawn(child, file.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
}

}  // namespace

bool SpawnDetached(const std::string& path, const std::vector<std::string>& args, int* pid,
                   std::string* error) {
    pid_t child = 0;
    if (int rc = Start(path, args.empty() ? std::vector<std::string>{path} : args, false, &child)) {
        if (error)
            *error = path + ": " + std::strerror(rc);
        return false;
    }
    if (pid)
        *pid = child;
    return true;
}

ShellOpenResult ShellOpen(const std::string& target, const std::function<void()>& pump) {
    constexpr auto kWait = std::chrono::seconds(10);
    constexpr auto kPoll = std::chrono::milliseconds(10);
    pid_t child = 0;
    if (Start("xdg-open", {"xdg-open", target}, true, &child) != 0)
        return ShellOpenResult::NothingAssociated;
    // The opener is a real process: its answer is awaited on the real clock.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        if (done == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return ShellOpenResult::Opened;
            if (WIFEXITED(status) && WEXITSTATUS(status) == kOpenerNoProgram)
                return ShellOpenResult::NothingAssociated;
            return ShellOpenResult::Failed;
        }
        if (done < 0)
            return ShellOpenResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            return ShellOpenResult::Opened;  // it runs on in its own session
        if (pump)
            pump();
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace os
