// The utility's own registry key under the current user. The counter backup and the
// status companion's settings both live below it, so both programs name it here, and both
// tell the user the same way when they found the store damaged.
#pragma once

#include <string>

#include "platform/os/registry.h"

const char* GetUtilityRegistryKey();

// "The settings file %s was damaged. ...": the damaged file, then the kept copy; the first
// when settings could be read back from it, the second when none could.
inline constexpr unsigned kStringDamagedStore = 5341;
inline constexpr unsigned kStringDamagedStoreNothingKept = 5342;

// The text of string kStringDamagedStore or kStringDamagedStoreNothingKept for one damaged
// store.
std::string DamagedStoreText(const os::HiveDamageNotice& notice);
// Shows a message for each damaged store found since the last call, so each is told once.
void ShowDamagedStores();
