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
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << folder_ << "/args'\n";
        script.close();
        chmod((folder_ + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
    }
    ~FakeXdgOpen() { setenv("PATH", oldPath_.c_str(), 1); }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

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
