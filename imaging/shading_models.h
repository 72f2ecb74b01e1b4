// Which shading store, layout, flash address and revise coefficient a model code takes.
// The model-group checks of the shading code live here and nowhere else.
#pragma once

#include <cstdint>

#include "scanner/model_table.h"

enum class ShadingFamily { Default, R7542C, R7572C };

inline ShadingFamily ShadingFamilyOf(uint8_t modelCode) {
    if (InRange(modelCode, 40, 41)) {
        return ShadingFamily::R7542C;
    }
    if (InRange(modelCode, 42, 43)) {
        return ShadingFamily::R7572C;
    }
    return ShadingFamily::Default;
}

// The default family keeps one pixel per 32-bit word on 37-39 and segments elsewhere.
inline bool UsesPixelWordLayout(uint8_t modelCode) {
    return InRange(modelCode, 37, 39);
}

// Start of the shading area when [Debug] ShadingDataAddress does not override it.
inline uint32_t DefaultShadingAddress(uint8_t modelCode) {
    switch (ShadingFamilyOf(modelCode)) {
        case ShadingFamily::R7542C:
            return 0x1B0000;
        case ShadingFamily::R7572C:
            return 0x740000;
        case ShadingFamily::Default:
            break;
    }
    return IsFamilyB(modelCode) ? 0x180000 : 0x0C0000;
}

// [SHRevise] ReviceCoff when the file gives none (or none that is usable).
inline int DefaultReviceCoff(uint8_t modelCode) {
    return InRange(modelCode, 37, 39) || InRange(modelCode, 42, 43) ? 100 : 110;
}
