/*
 * Turns a failed ini write into a message for the user: the localized text takes the file path and
 * then the failure reason, and a failed save shows it once before returning false.
 */
#include "common/remembered_settings.h"

#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

std::string SettingsNotKeptText(const std::string& iniPath, const std::string& reason) {
    return os::Format(ui::LoadString(kStringSettingsNotKept).c_str(), iniPath.c_str(),
                      reason.c_str());
}

bool SaveRememberedValues(const std::vector<os::IniValue>& values, const std::string& iniPath) {
    std::string reason;
    if (os::WritePrivateProfileValues(values, iniPath.c_str(), &reason))
        return true;
    ui::MessageBox(SettingsNotKeptText(iniPath, reason), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
}
