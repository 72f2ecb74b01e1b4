#include "common/registry_key.h"

#include <algorithm>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

const char* GetUtilityRegistryKey() {
    return "Software\\Ostravine\\Scanner";
}

namespace {

// A language pack's text is never a format: its fields are filled in order, and a path with
// "%s" in it stays as it is.
std::string Filled(unsigned id, const std::vector<std::string>& fields) {
    std::string text = ui::LoadString(id);
    size_t at = 0;
    for (const std::string& field : fields) {
        at = std::min(text.find("%s", at), text.find("%d", at));
        if (at == std::string::npos)
            break;
        text.replace(at, 2, field);
        at += field.size();
    }
    return text;
}

// The settings a count names, in words of their own for one.
std::string Counted(unsigned count, unsigned one, unsigned many) {
    return count == 1 ? ui::LoadString(one) : Filled(many, {std::to_string(count)});
}

}  // namespace

std::string HiveNoticeText(const os::HiveNotice& notice) {
    const std::string line = std::to_string(notice.cutAfter.value_or(0));
    const std::string unreadable =
        Counted(notice.unreadable, kStringOneUnreadable, kStringUnreadable);
    unsigned id = kStringDamagedStore;
    std::vector<std::string> fields = {notice.file, unreadable, notice.copy};
    if (notice.newer) {
        id = kStringNewerStore;
        fields = {notice.file, std::to_string(*notice.newer)};
    } else if (!notice.repaired) {
        id = kStringDamagedStoreNotRepaired;
        fields = {notice.file, notice.reason};
    } else if (notice.setAside != 0) {
        // Those values could be read: the copy holds them as they were, and the notice says so.
        std::string lost = Counted(notice.setAside, kStringOneSetAside, kStringSetAside);
        if (notice.unreadable != 0) {
            lost = Filled(kStringUnreadableAndSetAside, {unreadable, lost});
        }
        if (notice.cutAfter) {
            id = notice.nothingKept ? kStringCutStoreSetAsideNothingKept : kStringCutStoreSetAside;
            fields = {notice.file, line, lost, notice.copy};
        } else {
            id = notice.nothingKept ? kStringDamagedStoreSetAsideNothingKept
                                    : kStringDamagedStoreSetAside;
            fields = {notice.file, lost, notice.copy};
        }
    } else if (notice.nothingKept && (notice.unreadable == 0 || !notice.cutAfter)) {
        // Nothing could be read, and nothing that stood before a cut was lost apart from it.
        id = kStringDamagedStoreNothingKept;
        fields = {notice.file, notice.copy};
    } else if (notice.cutAfter) {
        // What may have followed the cut is not known; if there was any, it is lost everywhere,
        // the copy too: it is said apart.
        if (notice.nothingKept) {
            id = kStringCutStoreNothingKept;
            fields = {notice.file, line, notice.copy};
        } else if (notice.unreadable != 0) {
            id = kStringCutStoreWithBadLines;
            fields = {notice.file, line, unreadable, notice.copy};
        } else {
            id = kStringCutStore;
            fields = {notice.file, line, notice.copy};
        }
    } else if (notice.unreadable == 0) {
        // Damage outside the values (the header, a line of no value) cost no setting.
        id = kStringDamagedStoreAllKept;
        fields = {notice.file, notice.copy};
    }
    return Filled(id, fields);
}

void ShowHiveNotices() {
    // A box on the screen has told its notice, answered or closed with its window; those
    // whose box was not shown (the window is being closed) are left to the next start.
    bool closing = false;
    for (const os::HiveNotice& notice : os::TakeHiveNotices()) {
        closing = closing ||
                  ui::MessageBox(HiveNoticeText(notice), ui::MB_OK | ui::MB_ICONEXCLAMATION) == 0;
        if (closing) {
            os::HiveNoticeNotTold(notice);
        } else {
            os::HiveNoticeTold(notice);
        }
    }
}
