// The backup of the maintenance counters in the utility's registry key
// (GetUtilityRegistryKey), and the flatbed unit's saved error code.
#pragma once

#include <cstdint>
#include <string>

class CRollerCounters;

inline constexpr const char* kFlatbedSaveKey = "Software\\Tarvelion\\QT-RR565\\Save";
// 1 when all five were saved, in one write of the store; 0 with the reason otherwise.
int SaveCountersToRegistry(const CRollerCounters* counters, std::string* error = nullptr);
// 1 only when all five were read; the values read are stored either way.
int LoadCountersFromRegistry(uint32_t* systemCounter, uint32_t* flatbedCounter,
                             uint32_t* afterCleanRoller, uint32_t* afterReplaceRoller,
                             uint32_t* paperFeedRoller);
void ResetSavedFlatbedErrorCode();
