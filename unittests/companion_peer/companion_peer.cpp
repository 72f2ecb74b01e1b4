// Plays the status companion for the tests: registers its window class and property,
// prints "ready", then one line per message received ("0x500 0 0"), and ends after the
// close command ("close"). Ends by itself after a while so that a failed test leaves
// nothing running.
//
// Started by another program whose output it cannot share, it writes to the file that
// OMBRELAY_COMPANION_REPORT names instead, and first reports the descriptors it was
// started with ("fds 0 1 2") and its process and session ids ("pid 123 sid 123").
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/companion.h"
#include "platform/os/window_registry.h"

namespace {

// The open descriptors, in ascending order, without the one that lists them.
std::string OpenDescriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return "?";
    std::vector<int> fds;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir))
            fds.push_back(std::atoi(e->d_name));
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    for (int fd : fds) {
        if (!list.empty())
            list += ' ';
        list += std::to_string(fd);
    }
    return list;
}

}  // namespace

int main() {
    if (const char* report = std::getenv("OMBRELAY_COMPANION_REPORT"); report && *report) {
        std::string fds = OpenDescriptors();
        if (!std::freopen(report, "a", stdout))
            return 1;
        std::printf("fds %s\npid %d sid %d\n", fds.c_str(), static_cast<int>(::getpid()),
                    static_cast<int>(::getsid(0)));
    }
    auto window = os::WindowRegistration::Create(kCompanionWindowClass);
    if (!window || !window->SetProp(kCompanionWindowProperty, 1)) {
        std::printf("cannot register\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr int kGiveUpMilliseconds = 30000;
    pollfd fd{window->Fd(), POLLIN, 0};
    while (::poll(&fd, 1, kGiveUpMilliseconds) > 0) {
        os::WindowMessage m;
        while (window->Receive(m)) {
            if (m.message == os::WM_SYSCOMMAND && m.wParam == os::SC_CLOSE) {
                std::printf("close\n");
                return 0;
            }
            std::printf("0x%X %llu %lld\n", m.message, static_cast<unsigned long long>(m.wParam),
                        static_cast<long long>(m.lParam));
            std::fflush(stdout);
        }
    }
    return 2;
}
