#include "platform/os/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/file_util.h"
#include "platform/os/format.h"

namespace os {

std::string ToCrLf(std::string_view text, char previous) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n' && previous != '\r') {
            result += '\r';
        }
        result += c;
        previous = c;
    }
    return result;
}

namespace {

bool Fail(std::string* error, const std::string& path, const char* what) {
    if (error) {
        *error = path + ": " + what + ": " + std::strerror(errno);
    }
    return false;
}

// One write() with O_APPEND under the file's flock, which every appender of the system's
// logs takes, so that two writers never interleave. A write cut short (full disk, size
// limit) is taken back under the same lock: the next record must not be glued onto half a
// line.
bool AppendBytes(const std::string& path, std::string_view bytes, std::string* error) {
    // A log made by this append needs its folder's entry on disk too.
    struct stat existing {};
    const bool created = lstat(path.c_str(), &existing) != 0 && errno == ENOENT;
    int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
    if (fd < 0 && (errno == ELOOP || errno == EINVAL)) {
        if (error) {
            *error = path + (errno == ELOOP ? ": is a symbolic link, which is not followed here"
                                            : ": is not a regular file");
        }
        return false;
    }
    if (fd < 0) {
        return Fail(error, path, "cannot open");
    }
    auto failClosed = [&](const char* what) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return Fail(error, path, what);
    };
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return failClosed("cannot lock");
        }
    }
    struct stat before {};
    if (fstat(fd, &before) != 0) {
        return failClosed("cannot read its size");
    }
    // The record must outlive a crash or a power cut right after it: it reaches the disk
    // before the append counts as done. What did not is taken back.
    const bool written = WriteAll(fd, bytes);
    if (!written || fsync(fd) != 0) {
        const int saved = errno;
        const bool takenBack = ftruncate(fd, before.st_size) == 0;
        errno = saved;
        if (!written) {
            return failClosed(takenBack ? "cannot write; the part written was taken back"
                                        : "cannot write, and the part written stays");
        }
        return failClosed(takenBack ? "cannot sync; the record was taken back"
                                    : "cannot sync, and the record stays unsynced");
    }
    close(fd);
    // The record is in the file: a folder that cannot be synced does not undo that.
    if (created) {
        SyncFolder(FolderOf(path), path);
    }
    return true;
}

bool Commit(const std::string& path, std::string_view bytes, TextFileMode mode,
            std::string* error) {
    if (mode == TextFileMode::Append) {
        return AppendBytes(path, bytes, error);
    }
    return ReplaceFileAtomically(path, bytes, error);
}

}  // namespace

bool WriteTextFile(const std::string& path, std::string_view text, TextFileMode mode,
                   std::string* error) {
    return Commit(path, ToCrLf(text), mode, error);
}

void TextFileWriter::Write(std::string_view text) {
    text_ += ToCrLf(text, text_.empty() ? 0 : text_.back());
}

void TextFileWriter::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(FormatV(format, args));
    va_end(args);
}

bool TextFileWriter::Close(std::string* error) {
    bool ok = Commit(path_, text_, mode_, error);
    text_.clear();
    return ok;
}

}  // namespace os
