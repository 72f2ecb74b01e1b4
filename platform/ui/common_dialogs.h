// The open and save dialogs and the folder browser, through the one presenter.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/backend.h"

namespace ui {

// True with the chosen path. A save dialog adds the default extension to a name without
// one; the overwrite prompt is the presenter's.
bool GetFileName(const FileDialogRequest& request, std::string& path);

// True with the chosen folder; `startFolder` is selected first when not empty.
bool BrowseForFolder(std::string_view title, std::string_view startFolder, std::string& path);

}  // namespace ui
