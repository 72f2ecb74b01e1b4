/*
 * Gives processes a named mutex through an exclusive flock on a file in the runtime folder. Create
 * encodes the name into a file name, opens or creates the file and tries the lock without waiting.
 * A free lock gives Created; a lock held elsewhere gives AlreadyExists, with the descriptor still
 * kept open. Any failure closes what was opened and records the path and reason through Fail.
 * Moves hand the descriptor over, and Close releases it.
 */
#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os/file_util.h"
#include "platform/os/folders.h"

namespace os {

// Example: "a/b" becomes "a%2Fb.mutex".
std::string NamedMutex::FileNameFor(const std::string& name) {
    // Letters, digits, '-' and '_' stay; every other byte becomes %XX, so no name can
    // reach outside the folder ("/", "..") or collide with another name.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += kDigits[c >> 4];
            file += kDigits[c & 15];
        }
    }
    return file + ".mutex";
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(other.fd_),
      existed_(other.existed_),
      failedPath_(std::move(other.failedPath_)),
      failedReason_(std::move(other.failedReason_)) {
    other.fd_ = -1;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        // The target's own descriptor is closed first, so its lock is released rather than leaked.
        Close();
        fd_ = other.fd_;
        existed_ = other.existed_;
        failedPath_ = std::move(other.failedPath_);
        failedReason_ = std::move(other.failedReason_);
        other.fd_ = -1;
    }
    return *this;
}

NamedMutex::Result NamedMutex::Fail(std::string path, std::string reason) {
    failedPath_ = std::move(path);
    failedReason_ = std::move(reason);
    return Result::Failed;
}

NamedMutex::Result NamedMutex::Create(const std::string& name) {
    Close();
    failedPath_.clear();
    failedReason_.clear();
    if (name.empty()) {
        return Fail({}, "the mutex has no name");
    }
    std::string why;
    std::string folder = GetRuntimeFolder(&why);
    if (folder.empty()) {
        return Fail({}, why);
    }
    std::string path = folder + "/" + FileNameFor(name);
    // A folder, a link or a FIFO at the lock's name is refused; its open must not hang.
    int fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const char* reason = errno == ELOOP    ? "it is a symbolic link, which is not followed here"
                             : errno == EINVAL ? "it is not a regular file"
                                               : std::strerror(errno);
        return Fail(path, reason);
    }
    int locked;
    // A lock attempt interrupted by a signal is simply tried again.
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // EWOULDBLOCK means another process holds the lock. The descriptor is kept, so IsOpen stays
    // true and AlreadyExisted reports it until Close.
    if (locked != 0 && errno != EWOULDBLOCK) {
        const int saved = errno;
        close(fd);
        return Fail(path, std::string("it cannot be locked: ") + std::strerror(saved));
    }
    fd_ = fd;
    existed_ = locked != 0;
    return existed_ ? Result::AlreadyExists : Result::Created;
}

void NamedMutex::Close() {
    if (fd_ >= 0) {
        close(fd_);  // drops the lock when this handle held it
        fd_ = -1;
    }
    existed_ = false;
}

}  // namespace os
