// The folder picker and the shortcut and network-place resolvers. On Linux a shortcut is
// a symbolic link; a network place is a folder below the network-places folder
// (<config folder>/NetHood) that holds a link named "target.lnk".
#pragma once

#include <cstddef>
#include <string>

namespace ui {
class Dialog;
}

inline constexpr size_t kShellPathSize = 260;

class CShellFolder {
public:
    explicit CShellFolder(ui::Dialog* owner = nullptr) : m_owner(owner) {}
    virtual ~CShellFolder() = default;

    // Lets the user pick a folder, starting at the path in `path` when it is not empty.
    // Returns `path` holding the chosen folder (a network place resolved to its target),
    // or null with `path` unchanged when cancelled or when the folder does not fit.
    char* BrowseForFolder(char path[kShellPathSize]);

    // 1: the picker in its new dialog style.
    static int s_newDialogStyle;

private:
    ui::Dialog* m_owner;
};

// 1 with the link's target in `buffer` (at most `size` bytes with its end), else 0.
int ResolveShortcutTarget(ui::Dialog* owner, const char* shortcutPath, char* buffer, size_t size);

// 1 when `folderPath` lies in the network-places folder and holds "target.lnk", whose
// target was written into `buffer`; else 0.
int ResolveNetworkPlaceFolder(ui::Dialog* owner, const char* folderPath, char* buffer, size_t size);

// The user's network-places folder.
std::string GetNetworkPlacesFolder();
