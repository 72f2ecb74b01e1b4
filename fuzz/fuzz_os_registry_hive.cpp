// The registry hive file parser: any bytes give a hive, sound or salvaged from a damaged
// file, that writes back to a file that parses, sound, to the same hive.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    os::Hive hive;
    std::string error;
    os::HiveLoss loss;
    const bool sound = os::ParseHive(bytes, hive, &error, &loss);
    if (sound && (loss.unreadable != 0 || loss.setAside != 0 || loss.cutAfter || loss.newer)) {
        __builtin_trap();
    }
    std::string written = os::SerializeHive(hive);
    os::Hive again;
    if (!os::ParseHive(written, again, &error) || os::SerializeHive(again) != written) {
        __builtin_trap();
    }
    return 0;
}
