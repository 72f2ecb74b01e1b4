// The utility's own registry key under the current user. The counter backup and the
// status companion's settings both live below it, so both programs name it here, and both
// tell the user the same way when they found the store damaged or of a newer version.
#pragma once

#include <string>

#include "platform/os/registry.h"

const char* GetUtilityRegistryKey();

// The texts of a damaged store: repaired, with the damaged file, what was lost and the kept
// copy; repaired with nothing read back, with the file and the copy; left as it was, with the
// file and why it could not be repaired; a store that may be cut short, with the file, the
// last whole line, what was lost before it where anything was, and the copy; repaired with
// every setting kept, with the file and the copy. Where values were set aside, since no key
// could be told for them: repaired, with the file, what was lost and the copy, and the same
// with nothing kept; both cut short, with the last whole line after the file. And the text of
// a newer store, with the file and its version. What was lost is told by the parts after
// those: the values that could not be read, one or more, those set aside, one or more, and
// the two together.
inline constexpr unsigned kStringDamagedStore = 5341;
inline constexpr unsigned kStringDamagedStoreNothingKept = 5342;
inline constexpr unsigned kStringDamagedStoreNotRepaired = 5343;
inline constexpr unsigned kStringCutStore = 5344;
inline constexpr unsigned kStringCutStoreWithBadLines = 5345;
inline constexpr unsigned kStringCutStoreNothingKept = 5346;
inline constexpr unsigned kStringDamagedStoreAllKept = 5347;
inline constexpr unsigned kStringNewerStore = 5348;
inline constexpr unsigned kStringDamagedStoreSetAside = 5349;
inline constexpr unsigned kStringDamagedStoreSetAsideNothingKept = 5350;
inline constexpr unsigned kStringCutStoreSetAside = 5351;
inline constexpr unsigned kStringCutStoreSetAsideNothingKept = 5352;
inline constexpr unsigned kStringOneUnreadable = 5353;
inline constexpr unsigned kStringUnreadable = 5354;
inline constexpr unsigned kStringOneSetAside = 5355;
inline constexpr unsigned kStringSetAside = 5356;
inline constexpr unsigned kStringUnreadableAndSetAside = 5357;

// The text for one notice.
std::string HiveNoticeText(const os::HiveNotice& notice);
// Shows a message for each damaged or newer store not told yet, those an earlier run found
// too; each is told once.
void ShowHiveNotices();
