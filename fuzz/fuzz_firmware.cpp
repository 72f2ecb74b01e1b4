// The firmware loader over arbitrary file bytes: the first byte picks the file's kind, the
// rest is the file. Loads that succeed must leave a consistent image.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "firmware/firmware_downloader.h"

namespace {

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz-firmware-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    g_folder = pattern;
    // The settings file and the work folder stay inside the fuzzer's own folder.
    setenv("OMBRELAY_WINDOWS_FOLDER", g_folder.c_str(), 1);
    setenv("XDG_STATE_HOME", g_folder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".sum",  ".mot",  ".swp",  ".bin",
                                              ".sum1", ".sum2", ".bin1", ".bin2"};
    if (size == 0)
        return 0;
    const std::string path = g_folder + "/firmware" + kExtensions[data[0] % 8];
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1))
        std::abort();
    ::close(fd);
    // One engine for every input keeps its 2 MB image allocated; a load of a missing file
    // first makes sure nothing of the input before is added to.
    static CFirmwareDownloader loader;
    loader.LoadFile((g_folder + "/missing.bin").c_str());
    const int loaded = loader.LoadFile(path.c_str());
    if (loaded &&
        (loader.lastIndex < 0 || loader.lastIndex >= static_cast<int>(kFirmwareImageSize) ||
         loader.slot < 0 || loader.slot >= static_cast<int>(kFirmwareImageSize))) {
        __builtin_trap();
    }
    if (!loaded && loader.loadState != CFirmwareDownloader::kNothingLoaded)
        __builtin_trap();
    return 0;
}
