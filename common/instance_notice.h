// What a program tells the terminal when its start ends at the single-instance check: the
// desktop shows nothing then, and a start from a shell would otherwise end in silence.
#pragma once

#include "platform/os/named_mutex.h"

// "<program> is already running; its window was brought to the front." (or, with no window
// of it found, only that it runs).
void TellAlreadyRunning(const char* program, bool broughtToFront);
// "<program> cannot start: ..." when `refused` could not be created: either no private
// runtime folder could be had, or the lock file in it could not be opened (its path and why).
void TellStartRefused(const char* program, const os::NamedMutex& refused);
