// Scans: SET WINDOW, SCAN, GET DATA BUFFER STATUS and the image reads of READ(10), the
// sides' image streams drawn by an image source; the shading-correction switch (0xB1)
// and the sensor lines (0xA5/0xA6) of the adjustments.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "emulator/block_store.h"
#include "emulator/command.h"
#include "emulator/image_source.h"
#include "emulator/models.h"

namespace emu {

class ScanEngine {
public:
    explicit ScanEngine(std::unique_ptr<ImageSource> source);

    // Whether shading correction is on (data type 0xB1).
    bool ShadingCorrection() const { return shadingCorrection_; }
    // Power cycle: the windows and a scan in progress end.
    void PowerOn();

    Outcome SetWindow(const Command& command);
    Outcome Scan(uint8_t modelCode, BlockStore& blocks, Feeder& feeder);
    Outcome GetDataBufferStatus(const Command& command);
    Outcome ReadImageSize(const Command& command);
    Outcome ReadImage(const Command& command);
    Outcome WriteShadingCorrection(const Command& command);
    static Outcome ReadSensorLine(const Command& command);

private:
    struct Side {
        bool present = false;
        uint64_t size = 0;  // bytes of the side's image stream
        uint64_t read = 0;
    };

    std::unique_ptr<ImageSource> source_;
    std::optional<ScanWindow> front_;
    std::optional<ScanWindow> back_;
    bool scanning_ = false;
    uint32_t pollsBeforeData_ = 0;
    bool interleaved_ = false;  // line pairs on the front stream
    Side sides_[2];
    bool shadingCorrection_ = false;
};

}  // namespace emu
