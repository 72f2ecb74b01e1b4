// Text files as the system writes them: CR LF line ends. Whole texts are written at once,
// either replacing the file atomically (temporary file and rename) or appended in one
// write under a lock so that concurrent writers never interleave.
#pragma once

#include <string>
#include <string_view>

namespace os {

enum class TextFileMode { Overwrite, Append };

// Turns every LF that is not already preceded by CR into CR LF. `previous` is the last
// character written before `text` (for texts written in pieces), 0 at the start.
std::string ToCrLf(std::string_view text, char previous = 0);

// Writes the text with CR LF line ends. Returns false with a reason on failure, and the old
// file is then left as it was: an overwrite goes through ReplaceFileAtomically, an append
// that is cut short or cannot be synced is taken back. An append reaches the disk (the file
// synced, and the folder when the append made the file) before it returns true, and accepts
// only a regular file, not a link.
bool WriteTextFile(const std::string& path, std::string_view text, TextFileMode mode,
                   std::string* error = nullptr);

// Collects a text piece by piece and commits it in one go at Close.
class TextFileWriter {
public:
    TextFileWriter(std::string path, TextFileMode mode) : path_(std::move(path)), mode_(mode) {}
    void Write(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Close(std::string* error = nullptr);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    TextFileMode mode_;
    std::string text_;  // already in CR LF form
};

}  // namespace os
