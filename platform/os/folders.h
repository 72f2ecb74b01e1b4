// The folders the system asks the platform for. Paths are POSIX strings, without a
// trailing slash. Each one can be overridden through the environment so that tests run
// in temporary folders.
#pragma once

#include <string>

namespace os {

// Full path of the running program's file (/proc/self/exe); with OMBRELAY_PROGRAM_FOLDER
// set, that folder joined with the program's file name.
std::string GetProgramPath();
// Folder of the running program (OMBRELAY_PROGRAM_FOLDER when set).
std::string GetProgramFolder();
// TMPDIR, else /tmp.
std::string GetTempFolder();
// XDG_DOCUMENTS_DIR, else the documents entry of user-dirs.dirs, else $HOME/Documents.
std::string GetDocumentsFolder();
// The user's configuration folder of this system: $XDG_CONFIG_HOME/ombrelay, else
// $HOME/.config/ombrelay.
std::string GetConfigFolder();
// Stand-in for the Windows folder: OMBRELAY_WINDOWS_FOLDER, else <config folder>/windows.
std::string GetWindowsFolder();
// A private per-user folder for run-time files (locks, sockets): XDG_RUNTIME_DIR when it
// is ours and private, else <temp>/ombrelay-<uid> created with mode 0700. Empty when no
// safe folder can be had, and *error (if given) says why each was refused.
std::string GetRuntimeFolder(std::string* error = nullptr);

// Creates the folder (and its parents) when missing and checks that it is a real folder
// owned by this user and closed to others (mode 0700 for one it creates). Returns false
// with a reason otherwise.
bool EnsurePrivateFolder(const std::string& path, std::string* error = nullptr);

// Creates the folder and its parents (0777 less the umask, as files get 0666 less it: a
// group-shared folder stays open to the group); true when it exists afterwards.
bool CreateFolders(const std::string& path);

}  // namespace os
