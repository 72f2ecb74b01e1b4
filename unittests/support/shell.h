// What a shell command of a test prints on its standard output: the outside tools
// (ImageMagick, file, getconf, free, df) that check what the program wrote or read.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace testsupport
