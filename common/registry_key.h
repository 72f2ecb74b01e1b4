// The utility's own registry key under the current user. The counter backup and the
// status companion's settings both live below it, so both programs name it here, and both
// tell the user the same way when they found the store damaged.
#pragma once

#include <string>

#include "platform/os/registry.h"

const char* GetUtilityRegistryKey();

// The texts of a damaged store: repaired, with the damaged file, the number of values that
// could not be read and the kept copy; repaired with nothing read back, with the file and
// the copy; left as it was, with the file and why it could not be repaired; a store that may
// be cut short, with the file, the last whole line, the values before it that could not be
// read where there were any, and the copy; repaired with every setting kept, with the file
// and the copy. Where values were set aside after a line that ended their key: repaired,
// with the file, the values set aside and the copy; with the values that could not be read
// before those set aside; and both cut short, with the last whole line after the file. And
// the text of a newer store, with the file and its version.
inline constexpr unsigned kStringDamagedStore = 5341;
inline constexpr unsigned kStringDamagedStoreNothingKept = 5342;
inline constexpr unsigned kStringDamagedStoreNotRepaired = 5343;
inline constexpr unsigned kStringCutStore = 5344;
inline constexpr unsigned kStringCutStoreWithBadLines = 5345;
inline constexpr unsigned kStringCutStoreNothingKept = 5346;
inline constexpr unsigned kStringDamagedStoreAllKept = 5347;
inline constexpr unsigned kStringNewerStore = 5348;
inline constexpr unsigned kStringDamagedStoreSetAside = 5349;
inline constexpr unsigned kStringDamagedStoreSetAsideWithBadLines = 5350;
inline constexpr unsigned kStringCutStoreSetAside = 5351;
inline constexpr unsigned kStringCutStoreSetAsideWithBadLines = 5352;

// The text for one notice.
std::string HiveNoticeText(const os::HiveNotice& notice);
// Shows a message for each damaged or newer store not told yet, those an earlier run found
// too; each is told once.
void ShowHiveNotices();
