// The signals that ask a program to end: SIGTERM (a kill, the end of a session), SIGINT
// (Ctrl+C) and SIGHUP (the terminal went). The handler itself ends the program, whatever it
// is doing (a wait for a scanner that never answers too): it removes the program's window
// registrations, so that no other program takes a window of it for one that still exists,
// and ends the program by the signal, so that its parent sees how it ended.
#pragma once

#include <signal.h>

namespace os {

// Installs the handler, once.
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
