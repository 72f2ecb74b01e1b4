#include "platform/os/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace os {

namespace {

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

bool ShellOpen(const std::string& target) {
    pid_t child = 0;
    return Start("xdg-open", {"xdg-open", target}, true, &child) == 0;
}

}  // namespace os
