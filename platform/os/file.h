// A binary file object as the system's readers and writers use it: read, write, and seek
// relative to the current position. Results are plain: a count, or -1 with the reason in
// ErrorText().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

class File {
public:
    enum class Origin { Begin, Current, End };
    virtual ~File() = default;
    // Bytes read (0 at the end of the file), or -1 on error.
    virtual long Read(void* buffer, unsigned long count) = 0;
    // True when every byte was written.
    virtual bool Write(const void* buffer, unsigned long count) = 0;
    // The new position, or -1 on error.
    virtual long long Seek(long long offset, Origin origin) = 0;
    virtual const std::string& ErrorText() const = 0;
};

// A file on disk, opened in binary mode.
class DiskFile : public File {
public:
    enum class Mode { Read, CreateWrite };  // CreateWrite creates or truncates
    DiskFile() = default;
    ~DiskFile() override { Close(); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    long Read(void* buffer, unsigned long count) override;
    bool Write(const void* buffer, unsigned long count) override;
    long long Seek(long long offset, Origin origin) override;
    const std::string& ErrorText() const override { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

// A file in memory, for parsers fed from bytes and for tests.
class MemoryFile : public File {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
    long Read(void* buffer, unsigned long count) override;
    bool Write(const void* buffer, unsigned long count) override;
    long long Seek(long long offset, Origin origin) override;
    const std::string& ErrorText() const override { return error_; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    unsigned long long position_ = 0;
    std::string error_;
};

}  // namespace os
