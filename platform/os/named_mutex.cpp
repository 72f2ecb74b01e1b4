#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/folders.h"

namespace os {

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

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : fd_(other.fd_), existed_(other.existed_) {
    other.fd_ = -1;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        existed_ = other.existed_;
        other.fd_ = -1;
    }
    return *this;
}

NamedMutex::Result NamedMutex::Create(const std::string& name) {
    Close();
    std::string folder = GetRuntimeFolder();
    if (name.empty() || folder.empty()) {
        return Result::Failed;
    }
    std::string path = folder + "/" + FileNameFor(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Result::Failed;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != EWOULDBLOCK) {
        close(fd);
        return Result::Failed;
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
