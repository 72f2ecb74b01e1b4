// printf-style formatting into a std::string, checked by the compiler.
#pragma once

#include <cstdarg>
#include <string>

namespace os {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace os
