// Faults a saved file must survive: a process killed while it saves, and a full disk.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `save(i)` in a forked child over and over, i = 1, 0, 1, ..., and kills the child at
// moments drawn from a fixed seed, up to twice a save's time after its start. After every
// kill the file at `path` must hold what one whole save wrote, never a mix. `save` must
// write the same content for the same i; it runs in the parent first to learn both.
inline void ExpectWholeAfterKills(const std::string& path, const std::function<void(int)>& save,
                                  int rounds = 30) {
    std::string whole[2];
    const auto started = std::chrono::steady_clock::now();
    for (int i : {1, 0}) {
        save(i);
        whole[i] = WholeFile(path);
    }
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started) /
                          2;
    ASSERT_NE(whole[0], whole[1]) << "the two saves must differ to show a mix";
    std::mt19937 random(20261215);
    std::uniform_int_distribution<long> delay(0, 2 * saveTime.count() + 100);
    for (int round = 0; round < rounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 1;; i ^= 1) {
                save(i);
            }
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = WholeFile(path);
        EXPECT_TRUE(now == whole[0] || now == whole[1])
            << "round " << round << ": " << now.size() << " bytes, whole saves hold "
            << whole[0].size() << " or " << whole[1].size();
    }
}

// A tmpfs of `bytes`, mounted in a child's own mount namespace and reached through
// /proc/<child>/root, so that no mount outlives the test or shows outside it. Where the
// system allows no such mount, Usable() is false and Reason() says why.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes) {
        char pattern[] = "/tmp/small-disk-XXXXXX";
        if (!::mkdtemp(pattern)) {
            reason_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        mountPoint_ = pattern;
        int report[2], hold[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0) {
            reason_ = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        char options[32];
        std::snprintf(options, sizeof options, "size=%zu", bytes);
        child_ = fork();
        if (child_ == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            const char* failed = Mount(options);
            const char* message = failed ? failed : "";
            (void)!::write(report[1], message, std::strlen(message) + 1);
            char byte;
            (void)!::read(hold[0], &byte, 1);  // until the parent lets go
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char message[128] = {};
        const ssize_t got = ::read(report[0], message, sizeof message - 1);
        ::close(report[0]);
        if (got <= 0 || message[0] != '\0') {
            reason_ = got <= 0 ? "the mounting process ended" : message;
            return;
        }
        folder_ = "/proc/" + std::to_string(child_) + "/root" + mountPoint_;
    }
    ~SmallDisk() {
        if (hold_ >= 0) {
            ::close(hold_);
        }
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
        if (!mountPoint_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(mountPoint_, ec);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Usable() const { return !folder_.empty(); }
    const std::string& Reason() const { return reason_; }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    // Fills the disk up to the last few bytes with a file of its own.
    void Fill() const {
        std::ofstream out(File("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

private:
    // In the child: its own mount namespace (a user namespace too when not root), nothing
    // shared back, and the tmpfs. Nullptr, or what failed.
    const char* Mount(const char* options) const {
        if (::unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = ::getuid();
            const gid_t gid = ::getgid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                return "no mount namespace can be made here";
            }
            char map[64];
            std::snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(uid));
            WriteProc("/proc/self/uid_map", map);
            WriteProc("/proc/self/setgroups", "deny");
            std::snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(gid));
            WriteProc("/proc/self/gid_map", map);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return "the mounts cannot be made private";
        }
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options) != 0) {
            return "a tmpfs cannot be mounted here";
        }
        return nullptr;
    }
    static void WriteProc(const char* path, const char* text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, text, std::strlen(text));
            ::close(fd);
        }
    }

    std::string mountPoint_;
    std::string folder_;
    std::string reason_;
    pid_t child_ = -1;
    int hold_ = -1;
};

}  // namespace testsupport
