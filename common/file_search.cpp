/*
 * Walks a folder tree depth first for a file name matched with ASCII case folding, and stops at
 * the first hit; Search recurses into each subfolder with a depth count, and a link counts only
 * when it names something that is not a folder.
 */
#include "common/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// Only ASCII letters fold; the bytes of multi-byte characters must match exactly.
bool SameNameIgnoringCase(const char* a, const std::string& b) {
    size_t n = std::strlen(a);
    if (n != b.size())
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y)
            return false;
    }
    return true;
}

bool Search(const std::string& folder, const std::string& fileName, std::string& fullPath,
            int depth) {
    // The start folder is depth 0, so folders nested more than 32 below it are never opened; a
    // folder that cannot be opened counts as not found.
    if (depth > kFindFileMaxDepth)
        return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (!found) {
        dirent* e = ::readdir(dir);
        if (!e)
            break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st {};
        // Using lstat rather than stat keeps links to folders out of the recursion; entries that
        // cannot be examined are skipped.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            found = Search(path, fileName, fullPath, depth + 1);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link counts as the file it names, never as a folder to walk into.
            struct stat target {};
            if (::stat(path.c_str(), &target) != 0 || S_ISDIR(target.st_mode))
                continue;
        }
        if (SameNameIgnoringCase(e->d_name, fileName)) {
            // The path is built from the name searched for, not the entry's spelling: seeking
            // a.txt that lies on disk as A.TXT gives folder/a.txt.
            fullPath = folder + "/" + fileName;
            found = true;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool FindFileRecursive(const std::string& folder, const std::string& fileName,
                       std::string& fullPath) {
    if (fileName.empty())
        return false;
    return Search(folder, fileName, fullPath, 0);
}
