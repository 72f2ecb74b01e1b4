// What a program tells the terminal when its start ends at the single-instance check: the
// desktop shows nothing then, and a start from a shell would otherwise end in silence.
#pragma once

// "<program> is already running; its window was brought to the front." (or, with no window
// of it found, only that it runs).
void TellAlreadyRunning(const char* program, bool broughtToFront);
// "<program> cannot start: ..." when no lock could be made.
void TellStartRefused(const char* program);
