/*
 * Wraps the backend's file and folder dialogs. An empty choice counts as cancel, and `path` is
 * left untouched whenever false is returned.
 */
#include "platform/ui/common_dialogs.h"

namespace ui {

bool GetFileName(const FileDialogRequest& request, std::string& path) {
    std::string chosen;
    if (!GetBackend().FileDialog(request, chosen) || chosen.empty())
        return false;
    // Only save dialogs get the extension. A dot before the last slash belongs to a folder, so
    // "/tmp/a.b/report" becomes "/tmp/a.b/report.txt", while "notes." keeps its name.
    if (!request.open && !request.defaultExtension.empty()) {
        size_t slash = chosen.find_last_of('/');
        size_t dot = chosen.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            chosen += "." + request.defaultExtension;
        }
    }
    path = chosen;
    return true;
}

bool BrowseForFolder(std::string_view title, std::string_view startFolder, std::string& path) {
    std::string chosen;
    if (!GetBackend().BrowseForFolder(title, startFolder, chosen) || chosen.empty())
        return false;
    path = chosen;
    return true;
}

}  // namespace ui
