// The registry hive file parser: any bytes either parse, and then write back to a file
// that parses to the same hive, or are reported as damaged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    os::Hive hive;
    std::string error;
    if (!os::ParseHive(bytes, hive, &error)) {
        return 0;
    }
    std::string written = os::SerializeHive(hive);
    os::Hive again;
    if (!os::ParseHive(written, again, &error) || os::SerializeHive(again) != written) {
        __builtin_trap();
    }
    return 0;
}
