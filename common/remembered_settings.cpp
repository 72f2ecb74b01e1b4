#include "common/remembered_settings.h"

#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

std::string SettingsNotKeptText(const std::string& iniPath) {
    return os::Format(ui::LoadString(kStringSettingsNotKept).c_str(), iniPath.c_str());
}

bool SaveRememberedValues(const std::vector<os::IniValue>& values, const std::string& iniPath) {
    if (os::WritePrivateProfileValues(values, iniPath.c_str()))
        return true;
    ui::MessageBox(SettingsNotKeptText(iniPath), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
}
