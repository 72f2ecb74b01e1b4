/*
 * Formats printf-style arguments into a std::string, trying a 256-byte stack buffer first and
 * formatting a second time into a sized string only when the output is longer.
 */
#include "platform/os/format.h"

#include <cstdio>

namespace os {

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf consumes the list it is given, so it works on a copy and keeps the
    // original for the second pass.
    va_copy(copy, args);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) {
        return {};
    }
    if (static_cast<size_t>(length) < sizeof small) {
        return std::string(small, static_cast<size_t>(length));
    }
    std::string result(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(length));
    return result;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = FormatV(format, args);
    va_end(args);
    return result;
}

}  // namespace os
