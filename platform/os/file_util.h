// Small file helpers shared by the ini, hive and text-file stand-ins.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Opens a file that must be a regular file. The open never blocks (a FIFO or a device put
// where the file belongs would hang it); a folder is refused with EISDIR and anything else
// that is not a regular file with EINVAL; the descriptor returned blocks as usual.
// `flags` are open(2)'s: O_CLOEXEC is always added, O_NOFOLLOW refuses a link (ELOOP).
// Returns the descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& path, int flags, unsigned mode = 0644);

// Writes every byte, going on after a signal or a partial write. False with errno set when
// a write fails, ENOSPC when one takes nothing.
bool WriteAll(int fd, std::string_view bytes);

enum class ReadResult { Ok, Missing, Error };
ReadResult ReadWholeFile(const std::string& path, std::string& bytes);

// What ReplaceFileAtomically does with a symbolic link at the path: Refuse it (the program's
// work and log folders), or ReplaceTarget, the link's final target in its own folder, so the
// link keeps working (settings and ini files, which users link to from elsewhere).
enum class Links { Refuse, ReplaceTarget };

// Writes the bytes to a temporary file ".<name>.tmp-XXXXXX" in the target's folder, syncs it and
// renames it over the target, then syncs the folder: readers and a crash see the old file or the
// new one, never a part. An existing file that is not writable for this process is refused. On
// failure the old file is whole and *error (if given) says why.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                           Links links = Links::Refuse);

// An flock on the folder that holds a file (the final target of links at its path): serialises
// read-modify-write cycles of every process that edits files there, without leaving lock files
// beside them. Taking it exclusive removes the temporary files that killed writers left in the
// folder.
class FolderLock {
public:
    enum class Kind { Shared, Exclusive };
    FolderLock(const std::string& filePath, Kind kind);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    // Turns a shared lock into an exclusive one. Not atomic: re-read what was read.
    bool MakeExclusive();

private:
    int fd_ = -1;
};

std::string FolderOf(const std::string& path);

}  // namespace os
