// Values a window remembers in an ini file (display ranges, the last paths): saved as one
// group, and when the file cannot take them the user is told, once for the group, in the
// window whose button saved them.
#pragma once

#include <string>
#include <vector>

#include "platform/os/ini.h"

// "The settings file %s cannot be written; these settings are not kept.\r\nReason: %s": the file,
// then why (from WritePrivateProfileValues).
inline constexpr unsigned kStringSettingsNotKept = 5360;

std::string SettingsNotKeptText(const std::string& iniPath, const std::string& reason);

// Writes the group in one replace of the file; when that fails, shows the box above with the
// reason. Returns whether the group was saved.
bool SaveRememberedValues(const std::vector<os::IniValue>& values, const std::string& iniPath);
