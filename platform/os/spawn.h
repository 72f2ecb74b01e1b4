// Starting other programs: always an argument vector, never a shell command line, so no
// text of a path or an argument can change what is run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace os {

// Starts the program at `path` with `args` (args[0] is the name it sees; empty: the path)
// and this program's environment, in a session of its own, so that it outlives this
// program and its terminal. Only descriptors 0 to 2 pass to it. A thread of this program
// reaps it when it ends, so nobody waits for it here. True with its process id in `pid`
// (may be null); false with a reason in `error` (may be null).
bool SpawnDetached(const std::string& path, const std::vector<std::string>& args, int* pid,
                   std::string* error);

enum class ShellOpenResult { Opened, Failed, NothingAssociated };

// Hands a document or web page to the desktop's opener (xdg-open) as one argument, a URL
// ("scheme://...") as it is and a path made absolute, and waits for the opener's answer at
// most 10 seconds, calling `pump` (may be empty) while it waits so the window stays
// responsive. An opener that cannot be started, or that finds no program for the target
// (its exit 3), is NothingAssociated; another failing exit is Failed; one still running
// after the wait counts as Opened. The opener's output is dropped; a target that did not
// open gets one line on standard error saying why.
ShellOpenResult ShellOpen(const std::string& target, const std::function<void()>& pump = {});

}  // namespace os
