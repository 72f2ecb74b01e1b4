// The settings a scanner takes back on Set Default, per model: the Set Default dialog lists
// them and the emulated scanner restores them, so both read them here. Constant data only,
// so that the emulator reads the same table without linking the scanner library.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/model_names.h"
#include "scanner/model_sets.h"

// The feed-speed range of a model code and the speed it ships with, which is also the one
// shown when none was read; 0 on the models without a feed-speed setting.
struct FeedSpeedRange {
    unsigned minimum, maximum, fallback;
};

constexpr FeedSpeedRange GetFeedSpeedRange(int code) {
    if (InSet(kFamilyB, code))
        return {10, 100, 100};
    if (InSet(kFamilyC, code))
        return {500, 1750, 1750};
    if (InSet(kFamilyA, code))
        return {300, 800, 800};
    return {500, 1750, 0};
}

struct FactoryDefaults {
    uint32_t cleanCaution;
    uint32_t replaceCaution;
    uint32_t paperFeedCaution;  // 0 on the scanners that do not count the paper-feed roller
    uint8_t sleepMinutes;
    uint16_t powerOffMinutes;  // the power-off or standby timer; 0: off
    unsigned feedSpeed;        // 0: the model has no feed-speed setting
};

namespace factory_defaults {

struct CautionRow {
    ModelSet models;
    uint32_t clean, replace;
};

// First matching row; the paper-feed-roller models that count that roller are apart.
inline constexpr CautionRow kCautions[] = {
    {kFamilyB2, 20000, 400000},
    {kFamilyBColor, 20000, 350000},
    {kPaperFeedRollerModels, 2000, 100000},
    {kFamilyD2, 2000, 100000},
    {kAllCodes, 20000, 300000},
};
inline constexpr uint32_t kFeedRollerReplace = 50000;
inline constexpr uint32_t kFeedRoller = 100000;

inline constexpr uint8_t kSleepMinutes = 15;
inline constexpr uint16_t kPowerOffMinutes = 30;
// The models whose power-off timer runs from the factory, by model code and by the
// product id's first 13 characters; the others ship with it off.
inline constexpr ModelSet kPowerOffOn = Codes({21, 23, 40, 41});
inline constexpr std::string_view kPowerOffOnProducts[] = {model_names::kLumifold2992,
                                                           model_names::kLumifold2945};
inline constexpr size_t kProductCompared = 13;

constexpr bool PowerOffOn(int code, std::string_view productId) {
    if (InSet(kPowerOffOn, code))
        return true;
    for (std::string_view product : kPowerOffOnProducts) {
        if (productId.substr(0, kProductCompared) == product.substr(0, kProductCompared))
            return true;
    }
    return false;
}

}  // namespace factory_defaults

// The defaults of a model code and product id; `paperFeedRollerCounter` tells a scanner of
// models 37 and 38 that counts its paper-feed roller.
constexpr FactoryDefaults GetFactoryDefaults(int code, std::string_view productId,
                                             bool paperFeedRollerCounter) {
    namespace fd = factory_defaults;
    FactoryDefaults d{};
    for (const fd::CautionRow& row : fd::kCautions) {
        if (InSet(row.models, code)) {
            d.cleanCaution = row.clean;
            d.replaceCaution = row.replace;
            break;
        }
    }
    if (InSet(kPaperFeedRollerModels, code) && paperFeedRollerCounter) {
        d.replaceCaution = fd::kFeedRollerReplace;
        d.paperFeedCaution = fd::kFeedRoller;
    }
    d.sleepMinutes = fd::kSleepMinutes;
    d.powerOffMinutes = fd::PowerOffOn(code, productId) ? fd::kPowerOffMinutes : 0;
    d.feedSpeed = GetFeedSpeedRange(code).fallback;
    return d;
}
