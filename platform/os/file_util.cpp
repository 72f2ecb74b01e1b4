#include "platform/os/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
    int fd =
        open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        // A FIFO without a reader refuses a write open with ENXIO: say what it really is.
        struct stat st {};
        if (errno == ENXIO && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            errno = EINVAL;
        }
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int saved = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = saved;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Error;
    }
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return ReadResult::Error;
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return ReadResult::Ok;
}

bool WriteAll(int fd, std::string_view bytes, const std::function<void(size_t)>& wrote) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        if (wrote) {
            wrote(static_cast<size_t>(put));
        }
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

namespace {

// Where the bytes go: the path itself, or with ReplaceTarget the final target of the links
// at it, so that the link itself stays. A dangling link gives the target it names.
bool ResolveTarget(const std::string& path, Links links, std::string& target, std::string& why) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        if (links == Links::Refuse) {
            why = "is a symbolic link, which is not followed here";
            return false;
        }
        if (hops == 40) {
            errno = ELOOP;
            why = std::string("cannot follow its links: ") + std::strerror(errno);
            return false;
        }
        std::string next(PATH_MAX, '\0');
        ssize_t got = readlink(target.c_str(), next.data(), next.size());
        if (got <= 0 || static_cast<size_t>(got) >= next.size()) {
            why = std::string("cannot read its link: ") +
                  std::strerror(got < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        next.resize(static_cast<size_t>(got));
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
    }
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view kTempMarker = ".tmp-";
constexpr size_t kTempSuffix = 6;  // the XXXXXX that mkostemp fills

// ".<name>.tmp-": what every temporary file of the file at `path` begins with. The name's own
// part is cut so that the temporary name stays within the folder's limit: a file whose name
// is near that limit can be saved too.
std::string TempPrefix(const std::string& path) {
    constexpr size_t kAdded = 1 + kTempMarker.size() + kTempSuffix;
    std::string base = BaseName(path);
    if (base.size() + kAdded > NAME_MAX) {
        size_t cut = NAME_MAX - kAdded;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;  // never end inside a UTF-8 character
        }
        base.resize(cut);
    }
    return "." + base + std::string(kTempMarker);
}

bool IsTempFileOf(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTempSuffix || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    const std::string_view suffix = name.substr(prefix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A writer holds the flock of its temporary file from its creation to the rename, so one
// whose lock can be had belongs to a writer that died. The name is checked to be still that
// file before it goes: after a rename it is the writer's finished file under another name.
// Only the temporaries of one file are looked at: the folder may be a user's own, where
// other programs keep temporaries named the same way.
void RemoveStaleTempFiles(int folderFd, std::string_view prefix) {
    int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            close(listFd);
        }
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempFileOf(entry->d_name, prefix)) {
            continue;
        }
        int fd = openat(folderFd, entry->d_name,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            unlinkat(folderFd, entry->d_name, 0);
        }
        close(fd);
    }
    closedir(dir);
}

// The process's umask, read without setting it: setting it, even back at once, is seen by
// the files other threads create meanwhile. Unreadable, it is taken as 077, the most private.
mode_t CurrentUmask() {
    constexpr mode_t kPrivate = 077;
    std::string status;
    if (ReadWholeFile("/proc/self/status", status) != ReadResult::Ok) {
        return kPrivate;
    }
    constexpr std::string_view kField = "\nUmask:";
    const size_t field = status.find(kField);
    if (field == std::string::npos) {
        return kPrivate;
    }
    const char* at = status.data() + field + kField.size();
    const char* const end = status.data() + status.size();
    while (at != end && (*at == ' ' || *at == '\t')) {
        ++at;
    }
    unsigned mask = 0;
    const auto [after, failed] = std::from_chars(at, end, mask, 8);
    const bool whole = failed == std::errc() && after != end && *after == '\n';
    return whole && mask <= 0777 ? static_cast<mode_t>(mask) : kPrivate;
}

// Bytes gathered before a write: a log written a line at a time costs few system calls.
constexpr size_t kWriteBuffer = 64 * 1024;

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Fail(const std::string& why) {
    error_ = path_ + ": " + why;
    return false;
}

bool AtomicFileWriter::FailWithErrno(const char* what) {
    return Fail(std::string(what) + ": " + std::strerror(errno));
}

bool AtomicFileWriter::Open(const std::string& path, Links links,
                            std::optional<unsigned> newFileMode) {
    Discard();
    path_ = path;
    error_.clear();
    std::string why;
    if (!ResolveTarget(path, links, target_, why)) {
        return Fail(why);
    }
    // Keep the mode and group of the file being replaced; a new file gets 0666 less the
    // umask, as a plain open would make it, unless its mode is given.
    struct stat old {};
    const bool existed = stat(target_.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return Fail("is not a regular file");
    }
    // The folder being writable must not override a file made read-only; the effective
    // ids decide, as for a direct open, so root still writes.
    if (existed && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        return FailWithErrno("the file is not writable");
    }
    const std::string folder = FolderOf(target_);
    const std::string prefix = TempPrefix(target_);
    // What killed writers of this file left goes first. A folder that cannot be listed
    // keeps them; the save itself does not need to list it.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        RemoveStaleTempFiles(folderFd, prefix);
        close(folderFd);
    }
    for (;;) {
        temp_ = folder + "/" + prefix + std::string(kTempSuffix, 'X');
        fd_ = mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            return FailWithErrno("cannot create a temporary file");
        }
        // The lock marks the temporary file as live for RemoveStaleTempFiles. If a cleaner
        // took the lock first and removed the name, start over with a new one.
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat mine {};
        if (fstat(fd_, &mine) == 0 && mine.st_nlink > 0) {
            break;
        }
        close(fd_);
    }
    mode_t mode = kNewFileMode;
    if (existed) {
        mode = old.st_mode & 07777;
        // Only root can keep the owner. Anyone else keeps the group where they are in it, so
        // that a file of a group-shared folder stays the group's after a member saved it; a
        // group that cannot be kept is no failure.
        const uid_t owner = geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
        [[maybe_unused]] int kept = fchown(fd_, owner, old.st_gid);
    } else if (newFileMode) {
        mode = *newFileMode & 07777;
    } else {
        mode &= ~CurrentUmask();
    }
    if (fchmod(fd_, mode) != 0) {
        FailWithErrno("cannot set the mode of the temporary file");
        Discard();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Flush() {
    if (!WriteAll(fd_, buffer_)) {
        FailWithErrno("cannot write");
        Discard();
        return false;
    }
    buffer_.clear();
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0) {
        return error_.empty() ? Fail("is not open for writing") : false;
    }
    if (buffer_.size() + bytes.size() < kWriteBuffer) {
        buffer_ += bytes;
        return true;
    }
    if (!Flush()) {
        return false;
    }
    if (bytes.size() < kWriteBuffer) {
        buffer_ += bytes;
        return true;
    }
    if (!WriteAll(fd_, bytes)) {
        FailWithErrno("cannot write");
        Discard();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0) {
        return error_.empty() ? Fail("is not open for writing") : false;
    }
    if (!Flush()) {
        return false;
    }
    if (fsync(fd_) != 0) {
        FailWithErrno("cannot write");
        Discard();
        return false;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        FailWithErrno("cannot replace");
        Discard();
        return false;
    }
    close(fd_);
    fd_ = -1;
    // The rename lives in the folder: without its fsync a crash can bring back the old file.
    SyncFolder(FolderOf(target_), path_);
    return true;
}

void SyncFolder(const std::string& folder, const std::string& file) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::fprintf(stderr, "%s: written, but its folder cannot be opened to sync it: %s\n",
                     file.c_str(), std::strerror(errno));
        return;
    }
    // EINVAL: a file system that has nothing to sync for a folder.
    if (fsync(dir) != 0 && errno != EINVAL) {
        std::fprintf(stderr, "%s: written, but its folder cannot be synced: %s\n", file.c_str(),
                     std::strerror(errno));
    }
    close(dir);
}

void AtomicFileWriter::Discard() {
    if (fd_ < 0) {
        return;
    }
    const int saved = errno;
    unlink(temp_.c_str());
    close(fd_);
    fd_ = -1;
    buffer_.clear();
    errno = saved;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                           Links links, std::optional<unsigned> newFileMode) {
    AtomicFileWriter file;
    if (file.Open(path, links, newFileMode) && file.Write(bytes) && file.Commit()) {
        return true;
    }
    if (error) {
        *error = file.Error();
    }
    return false;
}

FolderLock::FolderLock(const std::string& filePath, Kind kind) {
    // The folder the file really is in: a writer through a link and one through the
    // target's own path take the same lock.
    std::string target;
    std::string why;
    if (!ResolveTarget(filePath, Links::ReplaceTarget, target, why)) {
        target = filePath;
    }
    tempPrefix_ = TempPrefix(target);
    fd_ = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    int op = kind == Kind::Exclusive ? LOCK_EX : LOCK_SH;
    while (flock(fd_, op) != 0) {
        if (errno != EINTR) {
            const int saved = errno;
            close(fd_);
            fd_ = -1;
            errno = saved;
            return;
        }
    }
    if (kind == Kind::Exclusive) {
        RemoveStaleTempFiles(fd_, tempPrefix_);
    }
}

bool FolderLock::MakeExclusive() {
    if (fd_ < 0) {
        return false;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    RemoveStaleTempFiles(fd_, tempPrefix_);
    return true;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        close(fd_);  // drops the lock
    }
}

}  // namespace os
