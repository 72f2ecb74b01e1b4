// Small file helpers shared by the ini, hive and text-file stand-ins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The mode every file the system makes is created with, less the umask, as a plain open makes
// it: a group-shared folder stays writable for the group.
constexpr unsigned kNewFileMode = 0666;
// The same for a folder the system makes where it is not private by design.
constexpr unsigned kNewFolderMode = 0777;

// Opens a file that must be a regular file. The open never blocks (a FIFO or a device put
// where the file belongs would hang it); a folder is refused with EISDIR and anything else
// that is not a regular file with EINVAL; the descriptor returned blocks as usual.
// `flags` are open(2)'s: O_CLOEXEC is always added, O_NOFOLLOW refuses a link (ELOOP).
// A file it creates gets `mode` less the umask. Returns the descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& path, int flags, unsigned mode = kNewFileMode);

// Writes every byte, going on after a signal or a partial write. False with errno set when
// a write fails, ENOSPC when one takes nothing. `wrote`, when given, is told the size of each
// write as it succeeds (an appender learns from it where its bytes landed).
bool WriteAll(int fd, std::string_view bytes, const std::function<void(size_t)>& wrote = {});

enum class ReadResult { Ok, Missing, Error };
ReadResult ReadWholeFile(const std::string& path, std::string& bytes);

// What ReplaceFileAtomically does with a symbolic link at the path: Refuse it (the program's
// work and log folders), or ReplaceTarget, the link's final target in its own folder, so the
// link keeps working (settings and ini files, which users link to from elsewhere).
enum class Links { Refuse, ReplaceTarget };

// A file written chunk by chunk and put in place whole: the bytes go to a temporary file
// ".<name>.tmp-XXXXXX" in the target's folder, and Commit syncs it and renames it over the
// target, then syncs the folder. Until the rename, readers and a crash see the old file; a
// file not committed is removed. Opening removes the stale temporaries of the same name
// (those no live writer holds), never another file's. An existing file that is not
// writable for this process is refused; the mode and group of the file replaced are kept
// (its owner too when root saves), and a new file gets 0666 less the umask, or exactly
// `newFileMode` where one is given (a copy keeps the mode of the file it copies).
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // discards a file not committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const std::string& path, Links links = Links::Refuse,
              std::optional<unsigned> newFileMode = std::nullopt);
    bool IsOpen() const { return fd_ >= 0; }
    // Adds bytes; a failed write discards the file.
    bool Write(std::string_view bytes);
    // True once the new file has replaced the target. A folder that cannot be synced after
    // the rename is said on stderr: the save has happened. False leaves the old file whole.
    bool Commit();
    // Removes the temporary file; the old file stays as it was.
    void Discard();
    // Why the last Open, Write or Commit failed: "<path>: <reason>".
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& why);
    bool FailWithErrno(const char* what);
    bool Flush();

    std::string path_;
    std::string target_;
    std::string temp_;
    std::string buffer_;
    std::string error_;
    int fd_ = -1;
};

// The bytes through an AtomicFileWriter in one go. On failure the old file is whole and
// *error (if given) says why.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                           Links links = Links::Refuse,
                           std::optional<unsigned> newFileMode = std::nullopt);

// An flock on the folder that holds a file (the final target of links at its path): serialises
// read-modify-write cycles of every process that edits files there, without leaving lock files
// beside them. Taking it exclusive removes the temporary files that killed writers of this file
// left in the folder; other files' temporaries stay.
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
    std::string tempPrefix_;  // ".<name>.tmp-" of the file's temporaries
};

std::string FolderOf(const std::string& path);

// Syncs `folder`, so that a file just created or renamed in it stays after a crash. The file
// is in place whatever this gives: a folder that cannot be synced is only written to stderr,
// naming `file`.
void SyncFolder(const std::string& folder, const std::string& file);

}  // namespace os
