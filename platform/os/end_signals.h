// The signals that ask a program to end: SIGTERM (a kill, the end of a session), SIGINT
// (Ctrl+C) and SIGHUP (the terminal went). The handler only notes the signal in a pipe;
// the program's loop reads it and ends there, with its window registrations removed, so
// that no other program takes a window of it for one that still exists.
#pragma once

namespace os {

// Installs the handlers, once; false when the pipe cannot be made (the signals then end
// the program at once, as they would without).
bool CatchEndSignals();
// Readable once one of the signals came; -1 before CatchEndSignals.
int EndSignalFd();
// When one of the signals came: removes this program's window registrations and ends the
// program by that signal, so that its parent sees how it ended. Returns when none came.
void EndOnSignal();

}  // namespace os
