// The folder for logs, dumps and reports.
#pragma once

#include <string>

// Nonzero with the folder (no trailing separator), created when missing; 0 when no folder
// could be found or made. Without a subfolder name "ScanInfo" is used; callers pass
// "ScanLog" for logs, dumps and images and "ScanInfo" for reports.
//
// Tried in turn: the user's private state folder (XDG_STATE_HOME/ombrelay, else
// ~/.local/state/ombrelay; created mode 0700 and checked to be ours), the temporary folder
// when it is private to the user, the documents folder, the current folder.
int GetWorkFolder(std::string& folder, const char* subfolder = nullptr);
