// The bottom row's manual, the collection of the scanner error logs and the address of
// the newest version.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/calverin_dlg.h"
#include "common/companion_settings.h"
#include "common/language.h"
#include "common/report_date.h"
#include "common/work_folder.h"
#include "platform/os/file_util.h"
#include "platform/os/folders.h"
#include "platform/os/format.h"
#include "platform/os/spawn.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scsi/debug_settings.h"

namespace {

constexpr unsigned kStringLogFilter = 2034;
constexpr unsigned kStringLogNotWritten = 2060;
constexpr unsigned kStringLogIsSource = 2061;
constexpr unsigned kStringInstallReader = 5083;
constexpr unsigned kStringCannotOpen = 5084;
constexpr unsigned kStringNewestVersion = 3281;
constexpr unsigned kStringHelpFailed = 61703;
// The current log and the older one; FindLogs takes only files named exactly one of these two.
constexpr const char* kLogName = "ScannerErr.log";
constexpr const char* kOldLogName = "ScannerErr2.log";
constexpr const char* kHelpPage = "Ombrelay.htm";
constexpr const char* kEnglishManual = "Ombrelay-enu.pdf";

// The manual of each language: whether the HELP folder has a page of its own, and the
// suffix of the PDF manual.
struct ManualRow {
    UiLanguage language;
    bool ownHelpPage;
    const char* pdfSuffix;
};

// ManualOf scans these rows in order. A language with ownHelpPage false sends the edition-3 help
// to the English folder, and its PDF suffix is the English one.
constexpr ManualRow kManuals[] = {
    {UiLanguage::English, true, "enu"},          {UiLanguage::ChineseSimplified, false, "enu"},
    {UiLanguage::German, true, "deu"},           {UiLanguage::Spanish, true, "esp"},
    {UiLanguage::French, true, "fra"},           {UiLanguage::Italian, true, "ita"},
    {UiLanguage::Japanese, false, "enu"},        {UiLanguage::Korean, false, "enu"},
    {UiLanguage::PortugueseBrazil, true, "ptb"}, {UiLanguage::Russian, true, "rus"},
};

const ManualRow& ManualOf(UiLanguage language) {
    for (const ManualRow& row : kManuals) {
        if (row.language == language)
            return row;
    }
    // A language with no row gets the first, English, row.
    return kManuals[0];
}

void Warn(const std::string& text) {
    ui::MessageBox(text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

std::string WithPath(unsigned stringId, const std::string& path) {
    return os::Format(ui::LoadString(stringId).c_str(), path.c_str());
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A web address that the opener takes as nothing but an address.
bool IsPlainWebAddress(const std::string& text) {
    auto startsWith = [&](const char* prefix) {
        return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
    };
    size_t prefix = startsWith("https://") ? 8 : startsWith("http://") ? 7 : 0;
    if (prefix == 0 || text.size() == prefix)
        return false;
    // Any space, control byte or DEL anywhere in the text refuses it; bytes from 0x80 up pass.
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

// A log found by FindLogs. Its device and inode let SaveLog tell whether the chosen target is the
// same file, under any path.
struct SourceLog {
    std::string path;
    dev_t device;
    ino_t inode;
};

// The two logs in a folder, in the folder's order; only regular files, so that a FIFO or
// a device of that name cannot stall the collection.
void FindLogs(const std::string& folder, std::vector<SourceLog>& logs) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Stops after two matches, the most a folder can hold under the two names.
    int found = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, kLogName) != 0 &&
            std::strcmp(entry->d_name, kOldLogName) != 0)
            continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        // stat follows a link, so a link to a regular file is accepted and the device and inode
        // recorded are those of the link's target.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        logs.push_back({path, st.st_dev, st.st_ino});
        if (++found == 2)
            break;
    }
    closedir(dir);
}

// Appends the file's bytes up to its size at opening; false when it cannot be read.
bool AppendLog(const std::string& path, std::string& out) {
    int fd = os::OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    // Reading stops at the size fstat reported, so bytes added to the log while it is copied are
    // not taken.
    off_t left = st.st_size;
    char block[65536];
    while (left > 0) {
        ssize_t got = read(fd, block, static_cast<size_t>(std::min<off_t>(left, sizeof block)));
        // An interrupted read is retried. An error or an early end of file ends the copy, and the
        // function still returns true with the bytes read so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.append(block, static_cast<size_t>(got));
        left -= got;
    }
    close(fd);
    return true;
}

}  // namespace

// ---- help, logs and the newest version (commands 1150, 1079, 1078; 1008 in the table) --

void CCalverinDlg::OpenHelp() {
    // The target depends on the edition. Edition 0 opens the HTML page in the language's folder.
    // Edition 3 opens the HELP page in the language's folder or in English. Any other edition
    // opens a PDF manual.
    const UiLanguage language = ChooseUiLanguage(GetUserDefaultLangID(), GetSystemDefaultLangID());
    const ManualRow& manual = ManualOf(language);
    const std::string program = GetModuleFolder(true);
    std::string page;
    bool pdf = false;
    if (m_Edition == 0) {
        page = program + "HTML/" + std::string(LanguageHelpFolder(language)) + "/" + kHelpPage;
    } else if (m_Edition == 3) {
        page = program + "HELP/" +
               std::string(manual.ownHelpPage ? LanguageHelpFolder(language) : "English") + "/" +
               kHelpPage;
    } else {
        pdf = true;
        // The PDF is named by the language's suffix, for example deu for German. When that file is
        // absent, the English manual is opened without a check of its own.
        page = program + "Help/Ombrelay-" + manual.pdfSuffix + ".pdf";
        if (!IsFile(page))
            page = program + "Help/" + kEnglishManual;
    }
    const os::ShellOpenResult result = os::ShellOpen(page, ui::PumpMessages);
    if (result == os::ShellOpenResult::Opened)
        return;
    // A failed HTML page gets one general message. For a PDF, a missing associated viewer asks for
    // a reader to be installed, and any other failure reports that the file cannot be opened.
    if (!pdf)
        Warn(ui::LoadString(kStringHelpFailed));
    else if (result == os::ShellOpenResult::NothingAssociated)
        Warn(WithPath(kStringInstallReader, page));
    else
        Warn(WithPath(kStringCannotOpen, page));
}

void CCalverinDlg::OnDownloadLatestVersion() {
    const std::string address = ui::LoadString(kStringNewestVersion);
    // An empty string resource opens nothing and warns of nothing.
    if (address.empty())
        return;
    // A language pack supplies the address: only a plain web address reaches the opener.
    if (!IsPlainWebAddress(address) ||
        os::ShellOpen(address, ui::PumpMessages) != os::ShellOpenResult::Opened) {
        Warn(WithPath(kStringCannotOpen, address));
    }
}

int CCalverinDlg::SaveLog() {
    ui::FileDialogRequest request;
    request.open = false;
    request.fileName = "Scanner.log";
    request.filter = ui::LoadString(kStringLogFilter);
    request.defaultExtension = "log";
    GetWorkFolder(request.folder, "ScanInfo");
    request.overwritePrompt = true;
    std::string target;
    if (!ui::GetFileName(request, target))
        return 0;

    // The program folder, the two product folders on the system drive and the
    // companion's error-log folder, each once.
    std::vector<std::string> folders = {GetModuleFolder(false)};
    // The product folders sit below the folder that holds the system folder. When that is the root
    // "/", the base is empty, so the paths begin with one slash and not two.
    const std::string systemDrive = os::FolderOf(os::GetWindowsFolder());
    const std::string driveBase = systemDrive == "/" ? "" : systemDrive;
    folders.push_back(driveBase + "/Tarvelion/High Speed Scanner/Ombrelay");
    folders.push_back(driveBase + "/Tarvelion/Document Scanner/Ombrelay");
    CompanionSettings companion{};
    LoadCompanionSettings(&companion);
    const std::string logFolder = companion.errLogFolder;
    // The companion's folder is added only when it is set and not already listed as the same
    // string, so it is not scanned twice.
    if (!logFolder.empty() && std::find(folders.begin(), folders.end(), logFolder) == folders.end())
        folders.push_back(logFolder);

    std::vector<SourceLog> logs;
    for (const std::string& folder : folders)
        FindLogs(folder, logs);

    // Saving over a log would empty it before it is read.
    struct stat targetStat {};
    // Only a target that already exists can be a source. The comparison is by device and inode, so
    // the same file reached through another path or a link is caught.
    if (stat(target.c_str(), &targetStat) == 0) {
        for (const SourceLog& log : logs) {
            if (log.device == targetStat.st_dev && log.inode == targetStat.st_ino) {
                Warn(WithPath(kStringLogIsSource, target));
                return 0;
            }
        }
    }

    // The report is a date header, then for each found log a path line followed by its raw bytes;
    // lines end in CRLF.
    std::string text = "<< Date >>\r\n" + LongDateTimeText(os::GetLocalTime()) + "\r\n";
    if (logs.empty())
        text += "log not found\r\n";
    for (const SourceLog& log : logs) {
        text += "path = " + log.path + "\r\n";
        // A log that cannot be opened leaves only its path line in the report.
        AppendLog(log.path, text);
    }
    std::string error;
    // A write failure shows the target and the error text and returns 0. A return of 1 means the
    // report was written.
    if (!os::ReplaceFileAtomically(target, text, &error)) {
        Warn(os::Format(ui::LoadString(kStringLogNotWritten).c_str(), target.c_str(),
                        error.c_str()));
        return 0;
    }
    return 1;
}
