// Faults a saved file must survive: a process killed while it saves, and a full disk (with
// WithSmallFileSystem of unittests/os/child_process.h).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Fills the file system that holds `folder` up to its last few bytes, with a file of its own.
inline void FillFileSystem(const std::string& folder) {
    std::ofstream out(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
}

}  // namespace testsupport
