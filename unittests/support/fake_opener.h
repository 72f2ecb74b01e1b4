// A stand-in xdg-open first on PATH while it lives: records the arguments of its last
// start, so a test sees what was handed to the desktop's opener without opening anything.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

class FakeXdgOpen {
public:
    explicit FakeXdgOpen(const std::string& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        std::ofstream script(folder_ + "/xdg-open");
        // Noisy as the real one can be on a desktop without a browser.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << folder_ << "/args'\n"
               << "echo 'opener output'\necho 'opener: www-browser: not found' >&2\n"
               << "exit $(cat '" << folder_ << "/exit' 2>/dev/null || echo 0)\n";
        script.close();
        chmod((folder_ + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
    }
    ~FakeXdgOpen() { setenv("PATH", oldPath_.c_str(), 1); }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    // The exit code of the next starts (0 until set).
    void ExitWith(int code) const { std::ofstream(folder_ + "/exit") << code; }
    // No opener on PATH at all: nothing can start.
    void Remove() const {
        std::filesystem::remove(folder_ + "/xdg-open");
        setenv("PATH", folder_.c_str(), 1);
    }

    // The arguments of the last start, one a line; empty when it never started.
    std::string Args() const {
        std::ifstream in(folder_ + "/args");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string folder_;
    std::string oldPath_;
};

}  // namespace testsupport
