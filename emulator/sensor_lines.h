// The sensor lines (data types 0xA5 front, 0xA6 back) that the sensor-line tool reads while
// the reference-line (11) or focus (12) test runs: the white reference under a chart of
// dark bars. A line moves as a real one does: its height follows the level block's gains,
// the bars' edges blur with the focus value, planted dust dips it, and it drifts slowly
// from read to read. Under shading correction (0xB1) the sensor's own shape is flattened.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "emulator/command.h"

namespace emu {

// What a line read depends on besides the line's own settings.
struct LineConditions {
    uint8_t modelCode = 0;
    std::span<const uint8_t> levels;  // the level block (gains), as stored
    bool shading = false;             // shading correction on
    uint8_t testOptions = 0;          // option bits of the running test mode (A 0x40, B 0x20)
};

class SensorLines {
public:
    // Samples a read carries at most (the transfer's 8-bit bytes or 16-bit words).
    static constexpr uint32_t kMaxSamples = 10000;

    // Sharpness of the bars' edges: 100 in focus, 0 the most blurred.
    void SetFocus(uint32_t focus) { focus_ = focus > 100 ? 100 : focus; }
    // Dust on a face's sensor (0 front, 1 back): a dip to half the level at the pixel,
    // `width` pixels to each side.
    void PlantDust(int face, uint32_t pixel, uint32_t width);
    void ClearDust() { dust_.clear(); }
    // Line reads since power-on; the drift follows them.
    uint64_t Reads() const { return reads_; }
    void PowerOn() { reads_ = 0; }

    // The sensor's pixels under these conditions; later samples read 0.
    static uint32_t Pixels(const LineConditions& conditions);
    // The 16-bit sample of a face and channel (the qualifier's upper half: channel in bits
    // 2-3, sub-channel in bits 0-1) at a pixel on the given read: the tests' oracle.
    uint16_t Sample(const LineConditions& conditions, int face, uint32_t channel, uint32_t pixel,
                    uint64_t read) const;

    // The read handler: 8-bit samples, or 16-bit big-endian ones for a transfer above
    // 10000 bytes.
    Outcome Read(const LineConditions& conditions, const Command& command);

private:
    struct Dust {
        int face;
        uint32_t pixel;
        uint32_t width;
    };
    uint32_t focus_ = 80;
    std::vector<Dust> dust_;
    uint64_t reads_ = 0;
};

}  // namespace emu
