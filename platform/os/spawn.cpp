#include "platform/os/spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace os {

namespace {

// xdg-open's exit when no program handles the target.
constexpr int kOpenerNoProgram = 3;

// Why xdg-open failed, by its exit code; another code is the opened program's failure.
struct OpenerExit {
    int code;
    const char* reason;
};

constexpr OpenerExit kOpenerExits[] = {
    {1, "xdg-open did not accept its command line"},
    {2, "the file does not exist"},
    {kOpenerNoProgram, "no program to open it was found (is a browser installed?)"},
};

// The one line on the terminal that says why a target did not open; the opener's own
// output, often a page of it, goes nowhere.
void ReportNotOpened(const std::string& target, const std::string& reason) {
    std::fprintf(stderr, "xdg-open \"%s\": %s\n", target.c_str(), reason.c_str());
}

std::string ExitReason(int status) {
    if (WIFSIGNALED(status))
        return "xdg-open ended by signal " + std::to_string(WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    for (const OpenerExit& e : kOpenerExits) {
        if (e.code == code)
            return e.reason;
    }
    return "the program that opens it failed (exit " + std::to_string(code) + ")";
}

// What the opener is handed: a URL ("scheme://...") as it is, a path made absolute, so
// that nothing it is handed starts with '-' and reads as one of its options.
std::string OpenerTarget(const std::string& target) {
    const size_t colon = target.find("://");
    const bool url =
        colon != std::string::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(target[0])) &&
        std::all_of(target.begin(), target.begin() + static_cast<long>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (url)
        return target;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(target, error);
    return error ? std::string() : absolute.string();
}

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
    // their defaults, and every descriptor from 3 up closed; `quiet`: its output and error
    // output go to /dev/null.
    int Prepare(bool quiet) {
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
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            if (!quiet)
                continue;
            if (int rc = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0))
                return rc;
        }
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
// command name looked up on PATH, started quietly.
int Start(const std::string& file, std::vector<std::string> args, bool searchPath, pid_t* child) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    SpawnSetup setup;
    if (int rc = setup.Prepare(searchPath))
        return rc;
    auto spawn = searchPath ? posix_spawnp : posix_spawn;
    return spawn(child, file.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
}

// Waits for a detached child on a thread of its own, so that it leaves no zombie behind
// while this program runs on.
void* ReapChild(void* argument) {
    const pid_t child = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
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
    // Without the thread the child still runs; it is only left for the system to reap when
    // this program ends.
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_t reaper;
        if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0)
            pthread_create(&reaper, &attr, ReapChild, reinterpret_cast<void*>(intptr_t{child}));
        pthread_attr_destroy(&attr);
    }
    return true;
}

ShellOpenResult ShellOpen(const std::string& target, const std::function<void()>& pump) {
    constexpr auto kWait = std::chrono::seconds(10);
    constexpr auto kPoll = std::chrono::milliseconds(10);
    const std::string handed = OpenerTarget(target);
    if (handed.empty()) {
        ReportNotOpened(target, "no such file or page");
        return ShellOpenResult::Failed;
    }
    pid_t child = 0;
    if (int rc = Start("xdg-open", {"xdg-open", handed}, true, &child)) {
        ReportNotOpened(handed, std::string("xdg-open cannot be started: ") + std::strerror(rc));
        return ShellOpenResult::NothingAssociated;
    }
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
            ReportNotOpened(handed, ExitReason(status));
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
