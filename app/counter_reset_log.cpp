// The counter-reset record: one line in the status companion's error log each time a
// roller counter is cleared. The companion appends to the same file, so the line goes out
// in one write on a descriptor opened for appending, under the log's lock, and is synced.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/calverin_dlg.h"
#include "common/companion_settings.h"
#include "platform/os/clock.h"
#include "platform/os/text_file.h"
#include "platform/ui/resources.h"
#include "scsi/debug_settings.h"

namespace {

constexpr const char* kErrorLogName = "ScannerErr.log";
constexpr const char* kOldErrorLogName = "ScannerErr2.log";
// A log above this size is moved aside before the next record.
constexpr off_t kErrorLogRotateSize = 31457280;

// Texts of the record's last field, by record kind.
constexpr unsigned kStringCleanRollerReset = 3278;
constexpr unsigned kStringReplaceRollerReset = 3279;
constexpr unsigned kStringFeedRollerReset = 3283;

// The record is one line of comma-separated fields: a comma or a control character in
// the scanner's USB ID would split it.
// The USB ID is at most `size` bytes, terminated or not.
std::string RecordSafeUsbId(const char* usbId, size_t size) {
    std::string text(usbId, strnlen(usbId, size));
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ',')
            c = '?';
    }
    return text;
}

unsigned ResetTextId(int kind) {
    switch (kind) {
        case 0:
            return kStringCleanRollerReset;
        case 1:
            return kStringReplaceRollerReset;
        default:
            return kStringFeedRollerReset;
    }
}

// Moves a log grown above the limit to the old log. Only a regular file of exactly this
// name counts; a name in other case is another file.
void RotateErrorLog(const std::string& log, const std::string& oldLog) {
    struct stat info {};
    if (lstat(log.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if (info.st_size <= kErrorLogRotateSize)
        return;
    unlink(oldLog.c_str());
    rename(log.c_str(), oldLog.c_str());
}

}  // namespace

void CCalverinDlg::WriteCounterResetLog(int kind) {
    const os::LocalTime now = os::GetLocalTime();
    char date[16];
    char time[8];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", now.year, now.month, now.day);
    std::snprintf(time, sizeof time, "%02d:%02d", now.hour, now.minute);
    const std::string model = m_Context.GetModelText();

    CompanionSettings settings;
    LoadCompanionSettings(&settings);
    std::string folder(settings.errLogFolder,
                       strnlen(settings.errLogFolder, sizeof settings.errLogFolder));
    // An empty folder in the companion's settings means its default, the program folder.
    if (folder.empty())
        folder = GetModuleFolder(false);
    const std::string usbId = RecordSafeUsbId(m_Context.usbId, sizeof m_Context.usbId - 1);

    const std::string log = folder + "/" + kErrorLogName;
    RotateErrorLog(log, folder + "/" + kOldErrorLogName);

    // The counters print as the signed 32-bit values the companion's own records use.
    const std::string text = ui::LoadString(ResetTextId(kind));
    std::string line(model.size() + usbId.size() + text.size() + 128, '\0');
    const int length = std::snprintf(
        line.data(), line.size(), "%s,%s,%s,%s,0x%s,%s,%ld,%ld,%ld,%ld,%ld,%s\r\n", date, time,
        model.c_str(), usbId.c_str(), "-", "-",
        static_cast<long>(static_cast<int32_t>(m_Counters.systemCounter)),
        static_cast<long>(static_cast<int32_t>(m_Counters.flatbedCounter)),
        static_cast<long>(static_cast<int32_t>(m_Counters.afterCleanRoller)),
        static_cast<long>(static_cast<int32_t>(m_Counters.afterReplaceRoller)),
        static_cast<long>(static_cast<int32_t>(m_Counters.paperFeedRoller)), text.c_str());
    if (length <= 0 || static_cast<size_t>(length) >= line.size())
        return;

    // One append under the lock: a line cut short is taken back while nothing came after it.
    // A log that cannot be opened is skipped without a word: the companion's folder is
    // missing wherever the companion is not installed. A record opened but not written whole
    // is said on stderr.
    std::string error;
    if (os::AppendTextFile(log, std::string_view(line.data(), static_cast<size_t>(length)),
                           &error) == os::AppendResult::FailedAfterOpening)
        std::fprintf(stderr, "%s\n", error.c_str());
}
