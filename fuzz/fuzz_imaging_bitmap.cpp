// BMP loading over arbitrary bytes: the file is written out and loaded as the reader does,
// and a block that loads is measured and flipped, so its header is held to what it says.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/scan_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_imaging_bitmap_" + std::to_string(getpid()) + ".bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CUScanRead reader;
    uint32_t x = 0;
    uint32_t y = 0;
    if (reader.LoadBitmapFile(path, &x, &y, 1) && reader.AllocateColumnLevels(1)) {
        reader.MeasureMarginsAndLevels(1, 600, 600, 0);
        reader.FlipImagesVertically();
        int at = 0;
        reader.FindBlackBandCenterRow(ScanRect{0, 0, 100, 100}, &at);
        reader.FindBlackBandCenterColumnFromRight(ScanRect{-5, -5, 1 << 20, 1 << 20}, &at);
    }
    std::remove(path.c_str());
    return 0;
}
