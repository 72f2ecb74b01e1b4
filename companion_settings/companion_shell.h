// What Fenwarde does to the world outside its dialog: the companion's registry values, the
// start-up entry in the user's autostart folder, and starting, notifying or closing the
// companion itself.
#pragma once

#include <string>
#include <string_view>

#include "common/companion_settings.h"

// Writes swResident, errPopup, errSound, errBalloon (REG_DWORD) and errLogFolder,
// warnSoundFile (REG_EXPAND_SZ, the whole 260-byte field) under the companion's key of the
// current user, in that order. 1 when all six were written; the first failure ends it: 0.
int SaveCompanionSettings(const CompanionSettings* settings);

// Nonzero with the user's autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), created when missing; 0 when it cannot be had or made.
int GetCommonStartupFolder(std::string& folder);

// The Exec= value that runs `program` with no arguments: the path in double quotes, quoted
// and escaped as desktop entries require. Empty for a path the entry cannot carry
// faithfully (a line break or another control character, or bytes that are not UTF-8).
std::string DesktopExecValue(std::string_view program);

// "A link file was not able to be created."
inline constexpr unsigned kStringLinkNotCreated = 2;

// Writes the autostart entry at `linkPath` that starts `target`; written whole or not at
// all. A target it cannot carry or a failed write shows string 2 and gives 0.
int CreateStartupShortcut(const std::string& target, const std::string& linkPath);

// The companion's program in Fenwarde's folder.
std::string GetCompanionProgramPath();

// Posts 0x500 to a running companion; else starts it and waits up to 20 times 500 ms for
// its window. 1 when notified or started, 0 when it could not be started.
int StartOrNotifyCompanion();

// Cuts the path at its last separator: the folder that holds it (the path itself when it
// has none).
void GetFolderPart(std::string_view path, std::string& out);
