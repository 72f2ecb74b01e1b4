// Starting other programs: always an argument vector, never a shell command line, so no
// text of a path or an argument can change what is run.
#pragma once

#include <string>
#include <vector>

namespace os {

// Starts the program at `path` with `args` (args[0] is the name it sees; empty: the path)
// and this program's environment, in a session of its own, so that it outlives this
// program and its terminal. Only descriptors 0 to 2 pass to it. True with its process id
// in `pid` (may be null); false with a reason in `error` (may be null).
bool SpawnDetached(const std::string& path, const std::vector<std::string>& args, int* pid,
                   std::string* error);

// Hands a document or web page to the desktop's opener (xdg-open); false when the opener
// cannot be started.
bool ShellOpen(const std::string& target);

}  // namespace os
