/*
 * Returns the first of four candidate bases whose subfolder exists or can be made. The first two
 * are kept private to the user through EnsurePrivateFolder and the owner and mode checks. The
 * documents and current folders are only created, so they are used only when no private place is
 * available.
 */
#include "common/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os/folders.h"

namespace {

std::string StateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
        return std::string(state) + "/ombrelay";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.local/state/ombrelay";
    }
    return {};
}

// A shared temporary folder (like /tmp) is no place for files under fixed names.
bool IsPrivateToUser(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0022) == 0;
}

}  // namespace

int GetWorkFolder(std::string& folder, const char* subfolder) {
    const std::string sub = subfolder ? subfolder : "ScanInfo";
    // A name holding a slash, or the names . and .., would point outside the chosen base. An
    // explicit empty string is refused, while null falls back to ScanInfo.
    if (sub.empty() || sub.find('/') != std::string::npos || sub == "." || sub == "..")
        return 0;

    if (std::string state = StateFolder(); !state.empty()) {
        std::string candidate = state + "/" + sub;
        if (os::EnsurePrivateFolder(state) && os::EnsurePrivateFolder(candidate)) {
            folder = candidate;
            return 1;
        }
    }
    if (std::string temp = os::GetTempFolder(); !temp.empty() && IsPrivateToUser(temp)) {
        std::string candidate = temp + "/" + sub;
        if (os::EnsurePrivateFolder(candidate)) {
            folder = candidate;
            return 1;
        }
    }
    if (std::string documents = os::GetDocumentsFolder(); !documents.empty()) {
        std::string candidate = documents + "/" + sub;
        if (os::CreateFolders(candidate)) {
            folder = candidate;
            return 1;
        }
    }
    // When the current folder's path does not fit in 4096 bytes, getcwd fails and the function
    // returns 0.
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) {
        std::string candidate = std::string(cwd) + "/" + sub;
        if (os::CreateFolders(candidate)) {
            folder = candidate;
            return 1;
        }
    }
    return 0;
}
