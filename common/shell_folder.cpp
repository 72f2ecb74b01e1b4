/*
 * Implements the folder picker and the two link resolvers. BrowseForFolder asks the dialog for a
 * folder, passes it through ResolveNetworkPlaceFolder and copies the result back into the caller's
 * fixed buffer. ResolveNetworkPlaceFolder accepts only folders under the NetHood folder and hands
 * their target.lnk to ResolveShortcutTarget, which follows the symbolic link with realpath.
 */
#include "common/shell_folder.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os/folders.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/resources.h"

namespace {

constexpr unsigned kBrowseTitleString = 0xE000;

// Fails without writing anything when the text and its terminator do not fit, so nothing is ever
// truncated.
bool CopyOut(const std::string& text, char* buffer, size_t size) {
    if (!buffer || text.size() + 1 > size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int CShellFolder::s_newDialogStyle = 0;

char* CShellFolder::BrowseForFolder(char path[kShellPathSize]) {
    // strnlen keeps the read inside the buffer even when the caller's path has no terminator.
    std::string start(path, strnlen(path, kShellPathSize));
    std::string chosen;
    if (!ui::BrowseForFolder(ui::LoadString(kBrowseTitleString), start, chosen))
        return nullptr;
    char resolved[kShellPathSize];
    if (ResolveNetworkPlaceFolder(m_owner, chosen.c_str(), resolved, sizeof resolved)) {
        chosen = resolved;
    }
    if (!CopyOut(chosen, path, kShellPathSize))
        return nullptr;
    return path;
}

int ResolveShortcutTarget(ui::Dialog* /*owner*/, const char* shortcutPath, char* buffer,
                          size_t size) {
    if (!shortcutPath)
        return 0;
    struct stat st {};
    // lstat looks at the path itself, so a plain file or folder is refused instead of being
    // followed.
    if (::lstat(shortcutPath, &st) != 0 || !S_ISLNK(st.st_mode))
        return 0;
    char target[PATH_MAX];
    if (!::realpath(shortcutPath, target))
        return 0;  // a dangling link resolves to nothing
    return CopyOut(target, buffer, size) ? 1 : 0;
}

std::string GetNetworkPlacesFolder() {
    std::string config = os::GetConfigFolder();
    return config.empty() ? std::string() : config + "/NetHood";
}

int ResolveNetworkPlaceFolder(ui::Dialog* owner, const char* folderPath, char* buffer,
                              size_t size) {
    std::string places = GetNetworkPlacesFolder();
    if (!folderPath || places.empty())
        return 0;
    std::string folder = folderPath;
    if (folder.compare(0, places.size(), places) != 0)
        return 0;
    std::string link = folder + "/target.lnk";
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0)
        return 0;
    return ResolveShortcutTarget(owner, link.c_str(), buffer, size);
}
