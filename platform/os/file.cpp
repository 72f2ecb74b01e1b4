/*
 * Two implementations of File. DiskFile forwards reads, writes and seeks to a POSIX descriptor it
 * owns, while MemoryFile keeps the whole content in a string with its own position. Both report
 * failure as -1 or false and keep the reason in error_, which DiskFile prefixes with its path.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/file_util.h"

namespace os {

bool DiskFile::Open(const std::string& path, Mode mode) {
    // Reopening an open object closes its descriptor first, so none leaks.
    Close();
    // A file read may be anything a user put at the path: a FIFO must not hang the open.
    fd_ = mode == Mode::Read
              ? OpenRegularFile(path, O_RDONLY)
              : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    path_ = path;
    if (fd_ < 0) {
        // OpenRegularFile reports a path that is neither a regular file nor a folder with EINVAL,
        // shown here in words.
        error_ = path + ": " + (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    error_.clear();
    return true;
}

void DiskFile::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

long DiskFile::Read(void* buffer, unsigned long count) {
    // Retries only an interrupted read; a short count is returned as it is, not completed.
    for (;;) {
        ssize_t got = read(fd_, buffer, count);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno != EINTR) {
            error_ = path_ + ": " + std::strerror(errno);
            return -1;
        }
    }
}

bool DiskFile::Write(const void* buffer, unsigned long count) {
    const char* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t put = write(fd_, bytes, count);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing stops the loop instead of repeating it forever.
        if (put <= 0) {
            error_ = path_ + ": " + std::strerror(errno);
            return false;
        }
        bytes += put;
        count -= static_cast<unsigned long>(put);
    }
    return true;
}

long long DiskFile::Seek(long long offset, Origin origin) {
    int whence = origin == Origin::Begin     ? SEEK_SET
                 : origin == Origin::Current ? SEEK_CUR
                                             : SEEK_END;
    off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return -1;
    }
    return position;
}

long MemoryFile::Read(void* buffer, unsigned long count) {
    if (position_ >= bytes_.size()) {
        return 0;
    }
    // With 10 bytes at position 8 and a count of 5, two bytes are copied and the position becomes
    // 10.
    unsigned long long available = bytes_.size() - position_;
    size_t n = static_cast<size_t>(count < available ? count : available);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
}

bool MemoryFile::Write(const void* buffer, unsigned long count) {
    // After a seek past the end, the gap is filled with zero bytes: 4 bytes, position 6, writing 2
    // gives 8 bytes with zeros at 4 and 5. Inside the content, bytes are overwritten, not
    // inserted.
    if (position_ > bytes_.size()) {
        bytes_.resize(static_cast<size_t>(position_), '\0');
    }
    bytes_.replace(static_cast<size_t>(position_), count, static_cast<const char*>(buffer), count);
    position_ += count;
    return true;
}

long long MemoryFile::Seek(long long offset, Origin origin) {
    long long base = origin == Origin::Begin     ? 0
                     : origin == Origin::Current ? static_cast<long long>(position_)
                                                 : static_cast<long long>(bytes_.size());
    // A position before the start is refused and the old position stays. Past the end is allowed:
    // with 10 bytes, End and -3 gives 7.
    if (base + offset < 0) {
        error_ = "seek before the start of the file";
        return -1;
    }
    position_ = static_cast<unsigned long long>(base + offset);
    return static_cast<long long>(position_);
}

}  // namespace os
