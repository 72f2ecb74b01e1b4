// Text files as the system writes them: CR LF line ends. Whole texts are written at once,
// either replacing the file atomically (temporary file and rename) or appended in one
// write under a lock so that concurrent writers never interleave.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Turns every LF that is not already preceded by CR into CR LF. `previous` is the last
// character written before `text` (for texts written in pieces), 0 at the start.
std::string ToCrLf(std::string_view text, char previous = 0);

// Replaces the file with the text in CR LF line ends, through ReplaceFileAtomically. Returns
// false with a reason on failure, and the old file is then left as it was.
bool WriteTextFile(const std::string& path, std::string_view text, std::string* error = nullptr);

enum class AppendResult { Written, NotOpened, FailedAfterOpening };

// Appends the text with CR LF line ends to a regular file (created when missing; a link is
// refused). Written once it is on the disk: the file synced, and its folder when the append
// made the file. NotOpened when the file could not be opened, and nothing changed.
// FailedAfterOpening when it was opened but could not be locked, or the text could not be
// written or synced whole; what was written is
// taken back while it is still the file's end, since other programs append to shared logs
// without this program's lock and their records must stay. *error (if given) says why.
AppendResult AppendTextFile(const std::string& path, std::string_view text,
                            std::string* error = nullptr);

// Collects a text piece by piece and writes it in one go at Close, as WriteTextFile does.
class TextFileWriter {
public:
    explicit TextFileWriter(std::string path) : path_(std::move(path)) {}
    void Write(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Close(std::string* error = nullptr);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string text_;  // already in CR LF form
};

}  // namespace os
