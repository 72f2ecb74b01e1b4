// Named mutexes shared between processes, with the platform's "already exists" answer.
// The first process to create a name holds an flock on a file in the user's runtime
// folder; later creators get a handle that reports AlreadyExists until they close it.
// The kernel drops the lock when the holder closes the mutex or dies, so a crashed
// instance never blocks the next start.
#pragma once

#include <string>

namespace os {

class NamedMutex {
public:
    enum class Result { Created, AlreadyExists, Failed };

    NamedMutex() = default;
    ~NamedMutex() { Close(); }
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates or opens the mutex of this name (any text; it is encoded into a safe file
    // name). Failed leaves no handle open; the other results do until Close.
    Result Create(const std::string& name);
    bool IsOpen() const { return fd_ >= 0; }
    bool AlreadyExisted() const { return existed_; }
    void Close();

    // After Failed: the lock file that could not be opened or locked, empty when there was
    // no private runtime folder to put it in; and why.
    const std::string& FailedPath() const { return failedPath_; }
    const std::string& FailedReason() const { return failedReason_; }

    // The file that stands for the name inside the runtime folder (for tests and logs).
    static std::string FileNameFor(const std::string& name);

private:
    Result Fail(std::string path, std::string reason);

    int fd_ = -1;
    bool existed_ = false;
    std::string failedPath_;
    std::string failedReason_;
};

}  // namespace os
