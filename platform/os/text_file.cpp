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

// The append of a record to a log that other programs append to as well: what a failed
// write leaves is taken back only while it is still the file's last bytes.
class LogAppend {
public:
    LogAppend(const std::string& path, std::string* error) : path_(path), error_(error) {}
    ~LogAppend() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LogAppend(const LogAppend&) = delete;
    LogAppend& operator=(const LogAppend&) = delete;

    AppendResult Run(std::string_view bytes);

private:
    // The end of an append that failed once the file was open, with its reason told.
    AppendResult Failure(const char* what) {
        Fail(error_, path_, what);
        return AppendResult::FailedAfterOpening;
    }
    bool Write(std::string_view bytes);
    bool TakeBack();

    const std::string& path_;
    std::string* error_;
    int fd_ = -1;
    off_t start_ = -1;        // where the first byte of the record landed
    off_t end_ = -1;          // just past the last byte this program wrote
    bool contiguous_ = true;  // no other writer's bytes came between two of ours
};

// Writes under O_APPEND, going on after a partial write, and notes where the bytes landed.
bool LogAppend::Write(std::string_view bytes) {
    return WriteAll(fd_, bytes, [this](size_t put) {
        // With O_APPEND the offset ends just past the bytes this write put at the end.
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        const off_t size = static_cast<off_t>(put);
        if (at < 0) {
            contiguous_ = false;
            return;
        }
        contiguous_ = contiguous_ && (end_ < 0 || at - size == end_);
        if (start_ < 0) {
            start_ = at - size;
        }
        end_ = at;
    });
}

// Cuts the file back to before the record, unless someone appended after it meanwhile: their
// records must stay, so then the part written stays too.
bool LogAppend::TakeBack() {
    const int saved = errno;
    struct stat now {};
    const bool ours = start_ >= 0 && contiguous_ && fstat(fd_, &now) == 0 && now.st_size == end_;
    const bool takenBack = ours && ftruncate(fd_, start_) == 0;
    errno = saved;
    return takenBack;
}

// One record in O_APPEND writes under the file's flock, which every appender of this program
// takes, so that two of them never interleave. The record must outlive a crash or a power cut
// right after it: it reaches the disk before the append counts as done.
AppendResult LogAppend::Run(std::string_view bytes) {
    // A log made by this append needs its folder's entry on disk too.
    struct stat existing {};
    const bool created = lstat(path_.c_str(), &existing) != 0 && errno == ENOENT;
    fd_ = OpenRegularFile(path_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
    if (fd_ < 0) {
        if (error_ && (errno == ELOOP || errno == EINVAL)) {
            *error_ = path_ + (errno == ELOOP ? ": is a symbolic link, which is not followed here"
                                              : ": is not a regular file");
        } else {
            Fail(error_, path_, "cannot open");
        }
        return AppendResult::NotOpened;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Failure("cannot lock");
        }
    }
    if (!Write(bytes)) {
        if (start_ < 0) {
            return Failure("cannot write");
        }
        return Failure(TakeBack() ? "cannot write; the part written was taken back"
                                  : "cannot write, and the part written stays");
    }
    if (fsync(fd_) != 0) {
        return Failure(TakeBack() ? "cannot sync; the record was taken back"
                                  : "cannot sync, and the record stays unsynced");
    }
    close(fd_);
    fd_ = -1;
    // The record is in the file: a folder that cannot be synced does not undo that.
    if (created) {
        SyncFolder(FolderOf(path_), path_);
    }
    return AppendResult::Written;
}

}  // namespace

bool WriteTextFile(const std::string& path, std::string_view text, std::string* error) {
    return ReplaceFileAtomically(path, ToCrLf(text), error);
}

AppendResult AppendTextFile(const std::string& path, std::string_view text, std::string* error) {
    return LogAppend(path, error).Run(ToCrLf(text));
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
    bool ok = ReplaceFileAtomically(path_, text_, error);
    text_.clear();
    return ok;
}

}  // namespace os
