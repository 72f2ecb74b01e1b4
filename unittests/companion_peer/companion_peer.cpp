// Plays the status companion for the tests: registers its window class and property,
// prints "ready", then one line per message received ("0x500 0 0"), and ends after the
// close command ("close"). Ends by itself after a while so that a failed test leaves
// nothing running.
#include <poll.h>

#include <cstdio>

#include "common/companion.h"
#include "platform/os/window_registry.h"

int main() {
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
