// The utility's own registry key under the current user. The counter backup and the
// status companion's settings both live below it, so both programs name it here, and both
// tell the user the same way when they found the store damaged.
#pragma once

#include <string>

#include "platform/os/registry.h"

const char* GetUtilityRegistryKey();

// The texts of a damaged store: repaired, with the damaged file, the number of values that
// could not be read and the kept copy; repaired with nothing read back, with the file and
// the copy; and left as it was, with the file and why it could not be repaired.
inline constexpr unsigned kStringDamagedStore = 5341;
inline constexpr unsigned kStringDamagedStoreNothingKept = 5342;
inline constexpr unsigned kStringDamagedStoreNotRepaired = 5343;

// The text for one damaged store.
std::string DamagedStoreText(const os::HiveDamageNotice& notice);
// Shows a message for each damaged store found since the last call, so each is told once.
void ShowDamagedStores();
