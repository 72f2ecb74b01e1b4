// The recursive file search.
#pragma once

#include <string>

// Folders below this depth are not searched.
inline constexpr int kFindFileMaxDepth = 32;

// True when a file named `fileName` (compared without regard to case) lies in `folder` or
// a folder below it, searched depth first in the order the file system lists the entries;
// `fullPath` becomes folder + "/" + fileName as given. Symbolic links to folders are not
// followed, and the depth is bounded, so a link loop cannot trap the search. Nothing found
// leaves `fullPath` unchanged.
bool FindFileRecursive(const std::string& folder, const std::string& fileName,
                       std::string& fullPath);
