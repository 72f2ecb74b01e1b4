// The shading the emulated scanner applies to white sheets, and the streaks a test plants
// in its sensor's response. A column reads the sheet scaled by its response and by the
// shading value of the half the shading source selects, over the flat level the factory
// values give (emulator/shading_area.h): factory values read the sheet as it is, a planted
// streak shows through them, and a revised user half can take it out again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emu {

struct ScannerState;
struct ScanWindow;

// Sensor pixels first .. first + width - 1 of a face (0 front, 1 back), counted at 600 dpi
// as the shading data count them, respond `percent` per cent more (negative: less), as
// dust on the sensor's window makes them.
struct ResponseStreak {
    uint8_t face = 0;
    uint32_t first = 0;
    uint32_t width = 1;
    int32_t percent = 0;
};

// The response of a shading pixel at the pass's resolution (300 or 600 dpi) with the
// streaks planted; a 300 dpi pixel covers two 600 dpi ones.
uint32_t PlantedResponse(std::span<const ResponseStreak> streaks, int face, int colour,
                         size_t pixel, uint32_t dpi);

// Shades the lines of the white sheet of the scan just started, when the scanner applies
// its shading to it: model codes 37 to 41 while shading correction is on, 42 and 43
// always; other codes and charts stay as drawn.
void ShadeWhiteSheet(ScannerState& state);

// A full shading pass ended with the shading paper read: it rebuilds the half the shading
// source selects from the present response, streaks included, so that white sheets read
// flat again; on 40 and 41 the resolution byte 1 picks (bit 0: 600 dpi, else 300), on 42
// and 43 those byte 1 chooses, elsewhere the one set of values the model keeps.
void RebuildShading(ScannerState& state, uint8_t parameter);

}  // namespace emu
