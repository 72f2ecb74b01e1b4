#include "platform/os/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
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
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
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
            close(fd);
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

bool WriteAll(int fd, std::string_view bytes) {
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

std::string TempFileName(const std::string& path) {
    // The name's own part is cut so that the temporary name stays within the folder's
    // limit: a file whose name is near that limit can be saved too.
    constexpr size_t kAdded = 1 + kTempMarker.size() + 6;
    std::string base = BaseName(path);
    if (base.size() + kAdded > NAME_MAX) {
        size_t cut = NAME_MAX - kAdded;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;  // never end inside a UTF-8 character
        }
        base.resize(cut);
    }
    return FolderOf(path) + "/." + base + std::string(kTempMarker) + "XXXXXX";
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

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                           Links links) {
    auto say = [&](const std::string& why) {
        if (error) {
            *error = path + ": " + why;
        }
        return false;
    };
    auto fail = [&](const char* what) {
        return say(std::string(what) + ": " + std::strerror(errno));
    };
    std::string target;
    std::string why;
    if (!ResolveTarget(path, links, target, why)) {
        return say(why);
    }
    // Keep the mode and owner of the file being replaced; a new file gets 0644 less the umask.
    struct stat old {};
    bool existed = stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return say("is not a regular file");
    }
    // The folder being writable must not override a file made read-only; the effective
    // ids decide, as for a direct open, so root still writes.
    if (existed && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return fail("the file is not writable");
    }
    std::string folder = FolderOf(target);
    int fd = -1;
    std::string temp;
    for (;;) {
        temp = TempFileName(target);
        fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            return fail("cannot create a temporary file");
        }
        // The lock marks the temporary file as live for RemoveStaleTempFiles. If a cleaner
        // took the lock first and removed the name, start over with a new one.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat mine {};
        if (fstat(fd, &mine) == 0 && mine.st_nlink > 0) {
            break;
        }
        close(fd);
    }
    auto discard = [&](const char* what) {
        int saved = errno;
        unlink(temp.c_str());
        close(fd);
        errno = saved;
        return fail(what);
    };
    mode_t mode = 0644;
    if (existed) {
        mode = old.st_mode & 07777;
        // Only root, or an owner in the file's group, can keep them; the save goes on without.
        [[maybe_unused]] int kept = fchown(fd, old.st_uid, old.st_gid);
    } else {
        mode &= ~CurrentUmask();
    }
    if (fchmod(fd, mode) != 0) {
        return discard("cannot set the mode of the temporary file");
    }
    if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
        return discard("cannot write");
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        return discard("cannot replace");
    }
    close(fd);
    // The rename lives in the folder: without its fsync a crash can bring back the old file.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return fail("written, but cannot open its folder to sync it");
    }
    int synced = fsync(dir);
    int saved = errno;
    close(dir);
    errno = saved;
    if (synced != 0 && errno != EINVAL) {
        return fail("written, but cannot sync its folder");
    }
    return true;
}

namespace {

bool IsTempFileName(std::string_view name) {
    size_t marker = name.rfind(kTempMarker);
    return name.size() > 1 && name[0] == '.' && marker != std::string_view::npos && marker > 1 &&
           name.size() - marker - kTempMarker.size() == 6;
}

// A writer holds the flock of its temporary file from its creation to the rename, so one
// whose lock can be had belongs to a writer that died. The name is checked to be still that
// file before it goes: after a rename it is the writer's finished file under another name.
void RemoveStaleTempFiles(int folderFd) {
    int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            close(listFd);
        }
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempFileName(entry->d_name)) {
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

}  // namespace

FolderLock::FolderLock(const std::string& filePath, Kind kind) {
    // The folder the file really is in: a writer through a link and one through the
    // target's own path take the same lock.
    std::string target;
    std::string why;
    if (!ResolveTarget(filePath, Links::ReplaceTarget, target, why)) {
        target = filePath;
    }
    fd_ = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    int op = kind == Kind::Exclusive ? LOCK_EX : LOCK_SH;
    while (flock(fd_, op) != 0) {
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    if (kind == Kind::Exclusive) {
        RemoveStaleTempFiles(fd_);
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
    RemoveStaleTempFiles(fd_);
    return true;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        close(fd_);  // drops the lock
    }
}

}  // namespace os
