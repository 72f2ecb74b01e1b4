/*
 * Resolves the platform's folders from environment variables, falling back to XDG locations and
 * the home folder, and returns each path without a trailing slash. GetProgramFolder is derived
 * from GetProgramPath, GetWindowsFolder from GetConfigFolder, and GetRuntimeFolder from
 * GetTempFolder. EnsurePrivateFolder creates the parent folders through CreateFolders, then
 * requires a directory owned by the effective user with no group or other permission bits.
 */
#include "platform/os/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/os/file_util.h"
#include "platform/os/format.h"

namespace os {
namespace {

// An unset variable and one set to the empty string both give the empty string, which every caller
// here treats as not overridden.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
    // Keeps one character, so "/" stays the root instead of becoming empty, while "/a//" becomes
    // "/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string HomeFolder() {
    return WithoutTrailingSlash(Env("HOME"));
}

// The documents entry of the user's XDG user-dirs file: XDG_DOCUMENTS_DIR="$HOME/...".
std::string DocumentsFromUserDirs() {
    std::string configHome = Env("XDG_CONFIG_HOME");
    if (configHome.empty()) {
        configHome = HomeFolder() + "/.config";
    }
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string_view prefix = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        size_t end = line.find('"', prefix.size());
        if (end == std::string::npos) {
            return {};
        }
        std::string value = line.substr(prefix.size(), end - prefix.size());
        // Only a leading $HOME is expanded: with HOME=/home/u, "$HOME/Docs" gives /home/u/Docs.
        // Any other value that does not start with '/' is rejected below.
        if (value.compare(0, 5, "$HOME") == 0) {
            value = HomeFolder() + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? std::string() : WithoutTrailingSlash(value);
    }
    return {};
}

}  // namespace

std::string GetProgramPath() {
    std::string overridden = Env("OMBRELAY_PROGRAM_FOLDER");
    std::vector<char> buffer(4096);
    // readlink does not terminate the buffer, so the returned length bounds the string; a failure
    // (-1) gives an empty path.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    std::string exe =
        length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
    if (overridden.empty()) {
        return exe;
    }
    size_t slash = exe.rfind('/');
    // With the override /opt/x/ and the program /usr/bin/tool, the result is /opt/x/tool. When
    // readlink failed, the name is empty and the fixed file name is used.
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    return WithoutTrailingSlash(overridden) + "/" + (name.empty() ? "ombrelay" : name);
}

std::string GetProgramFolder() {
    std::string path = GetProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // A program at /prog gives "/" rather than an empty folder; a path with no slash, as after a
    // failed readlink, gives empty.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetTempFolder() {
    std::string temp = WithoutTrailingSlash(Env("TMPDIR"));
    return temp.empty() ? std::string("/tmp") : temp;
}

std::string GetDocumentsFolder() {
    std::string documents = WithoutTrailingSlash(Env("XDG_DOCUMENTS_DIR"));
    if (documents.empty()) {
        documents = DocumentsFromUserDirs();
    }
    return documents.empty() ? HomeFolder() + "/Documents" : documents;
}

std::string GetConfigFolder() {
    std::string configHome = WithoutTrailingSlash(Env("XDG_CONFIG_HOME"));
    if (configHome.empty()) {
        configHome = HomeFolder() + "/.config";
    }
    return configHome + "/ombrelay";
}

std::string GetWindowsFolder() {
    std::string windows = WithoutTrailingSlash(Env("OMBRELAY_WINDOWS_FOLDER"));
    return windows.empty() ? GetConfigFolder() + "/windows" : windows;
}

bool CreateFolders(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // The search starts at index 1 so that a leading '/' does not give an empty first part: "/a/b"
    // creates "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        // An existing part is accepted whatever its kind; only the final stat confirms that the
        // whole path is a folder.
        if (mkdir(part.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EnsurePrivateFolder(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) {
            *error = path + ": " + reason;
        }
        return false;
    };
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolders(path.substr(0, slash))) {
        return fail("the parent folder cannot be created");
    }
    // 0700 applies only when the folder is created here; an existing folder keeps its mode and
    // must pass the checks below.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(std::strerror(errno));
    }
    struct stat info {};
    // lstat: a symbolic link planted in a shared folder must not redirect us.
    if (lstat(path.c_str(), &info) != 0) {
        return fail(std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return fail("not a folder");
    }
    if (info.st_uid != geteuid()) {
        return fail("owned by another user");
    }
    if ((info.st_mode & 077) != 0) {
        return fail("open to other users");
    }
    return true;
}

std::string GetRuntimeFolder(std::string* error) {
    std::string refused;
    std::string runtime = WithoutTrailingSlash(Env("XDG_RUNTIME_DIR"));
    if (!runtime.empty()) {
        if (EnsurePrivateFolder(runtime, &refused)) {
            return runtime;
        }
        refused += "; ";
    }
    std::string fallback =
        Format("%s/ombrelay-%u", GetTempFolder().c_str(), static_cast<unsigned>(geteuid()));
    std::string why;
    if (EnsurePrivateFolder(fallback, &why)) {
        return fallback;
    }
    if (error) {
        *error = refused + why;
    }
    return {};
}

}  // namespace os
