/*
 * Backs the companion's settings dialog. OnInitDialog loads the stored settings into the check
 * boxes and edits, and each option click re-reads the controls and re-derives which controls are
 * enabled. OnOK saves the settings, keeps the autostart entry, and starts, notifies or closes the
 * companion. m_Settings holds the loaded record and is what gets saved. A path edit reaches it
 * only when it names an existing absolute folder or regular file of the right kind, so other paths
 * leave the loaded value in place. FitUtf8 and the EN_CHANGE handlers keep each path edit within
 * the field's kPathFieldMaxBytes bytes.
 */
#include "companion_settings/halvoset_dlg.h"

#include <sys/stat.h>

#include <cstring>

#include "common/companion.h"
#include "common/language.h"
#include "common/registry_key.h"
#include "common/shell_folder.h"
#include "companion_settings/companion_shell.h"
#include "platform/os/folders.h"
#include "platform/os/spawn.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"

namespace {

constexpr unsigned kStringNotSaved = 3;
constexpr unsigned kStringCannotOpen = 1014;
constexpr int kIconSize = 32;
// Posted in OnInitDialog and handled by the constructor's OnMessage, so the notices are shown only
// once the dialog is up.
constexpr unsigned kMessageHiveNotices = 0x8001;  // private to this dialog
constexpr char kSoundFilter[] = "wav file(*.wav)|*.wav||";
constexpr char kHelpPage[] = "ug01/id_ug01_0007.htm";

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat rather than stat: a symbolic link whose target is gone still counts as an existing entry,
// so OnOK treats that name as taken and writes nothing over it.
bool ExistsAsEntry(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The companion resolves paths from its own folder, so only absolute ones mean to it what
// they mean here; they must also fit the field.
bool Storable(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.size() <= kPathFieldMaxBytes;
}

void CopyField(char* field, const std::string& text) {
    // The whole kCompanionTextSize field is zeroed before at most kPathFieldMaxBytes bytes are
    // copied. A terminating zero therefore always follows, and no bytes of a longer old path stay
    // behind a shorter new one.
    std::memset(field, 0, kCompanionTextSize);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), kPathFieldMaxBytes));
}

// The text with its first "%s" replaced: a language pack's text is never a format.
std::string WithPath(std::string text, const std::string& path) {
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}

// The number of bytes of the character that `lead` starts; 0 for a byte that starts none.
size_t Utf8Length(unsigned char lead) {
    // Lead-byte classes: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. A continuation byte (0x80 to
    // 0xBF) or 0xF8 and above gives 0.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

}  // namespace

size_t FitUtf8(std::string_view text, size_t maxBytes) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length = Utf8Length(static_cast<unsigned char>(text[pos]));
        if (length == 0)
            length = 1;  // a stray byte stands for itself
        // A character that would run past the text's end or past maxBytes ends the prefix before
        // it. For "aé" (61 C3 A9) with maxBytes 2, 'a' fits but é would end at byte 3, so 1 is
        // returned.
        if (pos + length > text.size() || pos + length > maxBytes)
            break;
        bool whole = true;
        for (size_t i = 1; i < length; ++i)
            whole = whole && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
        // A lead byte whose following bytes are not all of the form 10xxxxxx counts as one stray
        // byte, so the walk resumes at the very next byte.
        pos += whole ? length : 1;
    }
    return pos;
}

// 600 passes the >= 500 test in UpdateControlStates, so the balloon option follows the tray option
// alone.
int CHalvosetDlg::s_ShellVersion = 600;

CHalvosetDlg::CHalvosetDlg(ui::Dialog* parent) : ui::Dialog(IDD_HALVOSET_DIALOG, parent) {
    OnClicked(IDC_RESIDENT, [this] { OnOptionClicked(); });
    OnClicked(IDC_ERR_SOUND, [this] { OnOptionClicked(); });
    OnClicked(IDC_LOG_BROWSE, [this] { OnBrowseLogFolder(); });
    OnClicked(IDC_SOUND_BROWSE, [this] { OnBrowseSoundFile(); });
    OnClicked(IDC_HALVOSET_HELP, [this] { OnHelp(); });
    // The id is captured per lambda, so each edit re-fits only itself.
    for (unsigned id : {IDC_LOG_FOLDER, IDC_SOUND_FILE})
        OnCommand(id, ui::EN_CHANGE, [this, id] { FitPathEdit(id); });
    OnMessage(kMessageHiveNotices, [](uintptr_t, intptr_t) -> intptr_t {
        ShowHiveNotices();
        return 0;
    });
    OnPaint([this] { OnPaintWindow(); });
    OnDestroy([this] { OnDestroyWindow(); });
}

int CHalvosetDlg::GetShellVersion() {
    return s_ShellVersion;
}

void CHalvosetDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, IDC_ERR_BALLOON, m_ErrBalloon);
    ui::DDX_Check(dx, IDC_ERR_POPUP, m_ErrPopup);
    ui::DDX_Check(dx, IDC_ERR_SOUND, m_ErrSound);
    ui::DDX_Check(dx, IDC_RESIDENT, m_Resident);
    ui::DDX_Text(dx, IDC_LOG_FOLDER, m_LogFolder);
    ui::DDV_MaxChars(dx, m_LogFolder, kPathFieldMaxBytes);
    ui::DDX_Text(dx, IDC_SOUND_FILE, m_SoundFile);
    ui::DDV_MaxChars(dx, m_SoundFile, kPathFieldMaxBytes);
}

bool CHalvosetDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetIcon(m_hIcon);
    // The property set next is what CheckSingleInstance in a second instance searches for to bring
    // this window forward.
    RegisterWindow(kFenwardeWindowClass);
    SetProp(kFenwardeWindowProperty, 1);
    m_ShellVersion = GetShellVersion();
    // The members must be filled from m_Settings before UpdateData(false) pushes them into the
    // controls, and before UpdateControlStates reads m_Resident and m_ErrSound.
    LoadCompanionSettings(&m_Settings);
    m_ErrBalloon = m_Settings.errBalloon;
    m_ErrPopup = m_Settings.errPopup;
    m_ErrSound = m_Settings.errSound;
    m_Resident = m_Settings.swResident;
    m_LogFolder = m_Settings.errLogFolder;
    m_SoundFile = m_Settings.warnSoundFile;
    UpdateData(false);
    UpdateControlStates();
    // A damaged store is told once the dialog shows what was kept of it.
    PostMessage(kMessageHiveNotices);
    return true;
}

void CHalvosetDlg::UpdateControlStates() {
    // Every option but the tray one depends on m_Resident. The sound-file controls also need
    // m_ErrSound, and the balloon needs shell version 500 or more. Example: resident 1 and sound 0
    // leave the log folder editable and the sound-file controls disabled.
    const bool tray = m_Resident != 0;
    for (unsigned id : {IDC_ERR_POPUP, IDC_ERR_SOUND, IDC_STARTUP_GROUP, IDC_LOG_LABEL,
                        IDC_LOG_FOLDER, IDC_LOG_BROWSE})
        EnableItem(id, tray);
    EnableItem(IDC_ERR_BALLOON, tray && m_ShellVersion >= 500);
    const bool sound = tray && m_ErrSound != 0;
    for (unsigned id : {IDC_SOUND_LABEL, IDC_SOUND_FILE, IDC_SOUND_BROWSE})
        EnableItem(id, sound);
    // The help button is hidden and disabled whatever the options are.
    ShowItem(IDC_HALVOSET_HELP, false);
    EnableItem(IDC_HALVOSET_HELP, false);
}

void CHalvosetDlg::OnOptionClicked() {
    // Reads the check boxes first, so UpdateControlStates works from the state just clicked.
    UpdateData(true);
    UpdateControlStates();
}

void CHalvosetDlg::FitPathEdit(unsigned id) {
    std::string text = GetDlgItemText(id);
    size_t fit = FitUtf8(text, kPathFieldMaxBytes);
    // The edit is rewritten only when its text is longer than the fitted prefix. For example, 300
    // bytes become the longest whole-character prefix of at most 259 bytes.
    if (fit < text.size())
        SetDlgItemText(id, text.substr(0, fit));
}

void CHalvosetDlg::OnBrowseLogFolder() {
    // What the user typed meanwhile is kept when the controls show the choice.
    if (!UpdateData(true))
        return;
    char path[kShellPathSize] = {};
    std::string start = m_LogFolder;
    // A trailing '/' is added so the browser starts inside the folder. A start path that does not
    // fit kShellPathSize leaves the buffer empty.
    if (!start.empty() && start.back() != '/')
        start += '/';
    if (start.size() < kShellPathSize)
        std::memcpy(path, start.data(), start.size());
    CShellFolder::s_newDialogStyle = 1;
    CShellFolder folder(this);
    // A cancelled browse keeps m_LogFolder as it was read from the edit.
    if (!folder.BrowseForFolder(path))
        return;
    m_LogFolder = path;
    UpdateData(false);
}

void CHalvosetDlg::OnBrowseSoundFile() {
    if (!UpdateData(true))
        return;
    ui::FileDialogRequest request;
    request.open = true;
    request.filter = kSoundFilter;
    // The file dialog starts from the sound file loaded into m_Settings, not from what the edit
    // now shows.
    request.fileName = m_Settings.warnSoundFile;
    GetFolderPart(m_Settings.warnSoundFile, request.folder);
    std::string chosen;
    if (!ui::GetFileName(request, chosen))
        return;
    // A choice that is not an existing regular file, or that would not fit the field, is dropped
    // without a message and leaves the edit unchanged.
    if (!IsRegularFile(chosen) || chosen.size() > kPathFieldMaxBytes)
        return;
    m_SoundFile = chosen;
    UpdateData(false);
}

void CHalvosetDlg::OnOK() {
    if (!UpdateData(true))
        return;
    // An entry that would have to be made for a program it cannot carry is refused before
    // anything is written.
    if (m_Resident && DesktopExecValue(GetCompanionProgramPath()).empty()) {
        // When the program path cannot go into an Exec= line, OK is still allowed if an entry of
        // that name already exists, since no new entry would have to be written.
        std::string startup;
        if (!GetCommonStartupFolder(startup) ||
            !ExistsAsEntry(startup + "/" + kCompanionStartupShortcut)) {
            ui::MessageBox(ui::LoadString(kStringLinkNotCreated), ui::MB_OK);
            return;
        }
    }
    // The four options are copied whatever their state; only the paths are checked below.
    m_Settings.errPopup = m_ErrPopup;
    m_Settings.errSound = m_ErrSound;
    m_Settings.errBalloon = m_ErrBalloon;
    m_Settings.swResident = m_Resident;
    // A path that is not there, or not of its kind, keeps the value loaded.
    if (Storable(m_LogFolder) && IsFolder(m_LogFolder))
        CopyField(m_Settings.errLogFolder, m_LogFolder);
    if (Storable(m_SoundFile) && IsRegularFile(m_SoundFile))
        CopyField(m_Settings.warnSoundFile, m_SoundFile);

    // Telling the companion to reread values that were never written would mislead both.
    const int saved = SaveCompanionSettings(&m_Settings);
    // Hive notices are shown after every save attempt, before any save failure is reported.
    ShowHiveNotices();
    if (!saved) {
        ui::MessageBox(ui::LoadString(kStringNotSaved), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    std::string startup;
    // By this point the settings are saved. A missing autostart folder is reported and the dialog
    // stays open.
    if (!GetCommonStartupFolder(startup)) {
        ui::MessageBox(ui::LoadString(kStringLinkNotCreated), ui::MB_OK);
        return;
    }
    const std::string link = startup + "/" + kCompanionStartupShortcut;
    const std::string program = GetCompanionProgramPath();
    if (m_Resident) {
        // An existing entry is kept as it is. CreateStartupShortcut shows its own message on
        // failure, so this returns without another and the dialog stays open.
        if (!ExistsAsEntry(link) && !CreateStartupShortcut(program, link))
            return;
        // A failed start is reported, but the dialog still closes because the settings and entry
        // are in place.
        if (!StartOrNotifyCompanion()) {
            ui::MessageBox(WithPath(ui::LoadString(kStringCannotOpen), program),
                           ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
    } else {
        CloseCompanion();  // the entry stays
    }
    ui::Dialog::OnOK();
}

void CHalvosetDlg::OnHelp() {
    // The page path is the program folder, then HTML, then the chosen language's help folder, then
    // kHelpPage. A file that is not there is reported without being opened.
    UiLanguage language = ChooseUiLanguage(GetUserDefaultLangID(), GetSystemDefaultLangID());
    std::string page = os::GetProgramFolder() + "/HTML/" +
                       std::string(LanguageHelpFolder(language)) + "/" + kHelpPage;
    if (!IsRegularFile(page) ||
        os::ShellOpen(page, ui::PumpMessages) != os::ShellOpenResult::Opened) {
        ui::MessageBox(WithPath(ui::LoadString(kStringCannotOpen), page),
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
}

void CHalvosetDlg::OnPaintWindow() {
    // Only the minimised window is painted here.
    if (!IsIconic())
        return;
    ui::Rect client = GetClientRect();
    Draw(0, [&](ui::Painter& painter) {
        painter.FillRect(client, ui::kFaceColor);
        // Centres the 32-pixel icon; the +1 rounds up. For example, a width of 45 gives (45 - 32 +
        // 1) / 2 = 7.
        painter.Icon({(client.Width() - kIconSize + 1) / 2, (client.Height() - kIconSize + 1) / 2},
                     ui::FindIcon(m_hIcon));
    });
}

void CHalvosetDlg::OnDestroyWindow() {
    // Removes the property set in OnInitDialog, so a later instance no longer finds this window.
    RemoveProp(kFenwardeWindowProperty);
}
