// The signals that ask a program to end: SIGTERM (a kill, the end of a session), SIGINT
// (Ctrl+C) and SIGHUP (the terminal went). The handler itself ends the program, whatever it
// is doing (a wait for a scanner that never answers too): it removes the program's window
// registrations, so that no other program takes a window of it for one that still exists,
// and ends the program by the signal, so that its parent sees how it ended. A signal that
// was ignored when the program started (under nohup, a background job of a shell) stays
// ignored, as whoever started it asked.
#pragma once

#include <signal.h>

namespace os {

inline constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

inline sigset_t EndSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndSignals)
        sigaddset(&set, signal);
    return set;
}

// Installs the handler, once, for each end signal not ignored at the time.
void CatchEndSignals();

// Keeps the end signals from the calling thread while it lives: an update of what the
// handler reads is then never cut into by the handler on its own thread.
class EndSignalsBlocked {
public:
    EndSignalsBlocked();
    ~EndSignalsBlocked();
    EndSignalsBlocked(const EndSignalsBlocked&) = delete;
    EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

}  // namespace os
