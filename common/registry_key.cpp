#include "common/registry_key.h"

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

const char* GetUtilityRegistryKey() {
    return "Software\\Ostravine\\Scanner";
}

std::string DamagedStoreText(const os::HiveDamageNotice& notice) {
    // A language pack's text is never a format; a path with "%s" in it stays as it is.
    std::string text = ui::LoadString(notice.nothingKept ? kStringDamagedStoreNothingKept
                                                         : kStringDamagedStore);
    size_t at = 0;
    for (const std::string* path : {&notice.file, &notice.copy}) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *path);
        at += path->size();
    }
    return text;
}

void ShowDamagedStores() {
    for (const os::HiveDamageNotice& notice : os::TakeHiveDamageNotices())
        ui::MessageBox(DamagedStoreText(notice), ui::MB_OK | ui::MB_ICONEXCLAMATION);
}
