// Faults a saved file must survive: a process killed while it saves, and a full disk (with
// WithSmallFileSystem of unittests/os/child_process.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "unittests/os/child_process.h"

namespace testsupport {

inline std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `save(i)` in a forked child over and over, i = 1, 0, 1, ..., and kills the child at
// moments drawn from a fixed seed, up to twice a save's time (as long as it takes in such a
// child) after the child began. After every kill the file at `path` must hold what one whole
// save wrote, never a mix. `save` must write the same content for the same i; it runs here
// first to learn both.
inline void ExpectWholeAfterKills(const std::string& path, const std::function<void(int)>& save,
                                  int rounds = 30) {
    std::string whole[2];
    for (int i : {1, 0}) {
        save(i);
        whole[i] = WholeFile(path);
    }
    ASSERT_NE(whole[0], whole[1]) << "the two saves must differ to show a mix";
    const int64_t saveTime = TimeInChild(
        2, [] {}, [&] { save(0); });
    ASSERT_GE(saveTime, 0);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int64_t> delay(0, 2 * saveTime + 100);
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(KillAfterReady(delay(random), [&](const std::function<void()>& ready) {
            ready();
            for (int i = 1;; i ^= 1) {
                save(i);
            }
        }));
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
