// The ini reader over arbitrary file bytes: parse, look up, edit, and parse the result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    os::IniDocument document = os::IniDocument::Parse(bytes);
    document.Find("Debug", "Shipment");
    document.Find("Setup", "DispOnly");
    if (document.Serialize() != bytes) {
        __builtin_trap();  // an untouched file must be written back byte for byte
    }
    document.Set("Debug", "Aging", "1");
    document.DeleteKey("Setup", "DispOnly");
    document.DeleteSection("SHRevise");
    os::IniDocument again = os::IniDocument::Parse(document.Serialize());
    const std::string* aging = again.Find("debug", "AGING");
    if (!aging || *aging != "1") {
        __builtin_trap();
    }
    return 0;
}
