/*
 * Runs the firmware download window and its about box. The window wires buttons, timer and paint
 * to handlers; opening a file and transferring it both go through m_Downloader, with m_Busy set
 * and the job controls off so that no second job or close starts while the call pumps messages. A
 * one-second timer shows and counts down the downloader's writing wait, and after a transfer the
 * window tries to reopen the scanner context. The about box shows the program's version and file
 * date, the loaded file's details from the downloader, and the connected units' versions from the
 * context.
 */
#include "firmware/dlpro_dlg.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"

namespace {

// String resource ids, read through ui::LoadString.
constexpr unsigned kStrOpenFile = 3251;
constexpr unsigned kStrTransFile = 3253;
constexpr unsigned kStrProcessing = 3254;
constexpr unsigned kStrCompleted = 3255;
constexpr unsigned kStrCanceled = 3256;
constexpr unsigned kStrEvenOnly = 3257;
constexpr unsigned kStrOddOnly = 3258;
constexpr unsigned kStrFailed = 3259;
constexpr unsigned kStrFileVersion = 3260;
constexpr unsigned kStrBootVersion = 3261;
constexpr unsigned kStrNotOpenFile = 3262;
constexpr unsigned kStrIfUnitVersion = 3263;
constexpr unsigned kStrIfBootVersion = 3264;
constexpr unsigned kStrMechaVersion = 3265;
constexpr unsigned kStrPostImprinterVersion = 3266;
constexpr unsigned kStrPreImprinterVersion = 3267;
constexpr unsigned kStrNowWriting = 3268;
constexpr unsigned kStrSec = 3269;
constexpr unsigned kStrReconnecting = 3270;
// Shown when every reconnect try has failed after a transfer.
constexpr unsigned kStrNotBack = 3299;

constexpr unsigned IDC_CANCEL = 2;
constexpr unsigned IDC_SCSI_MODE = 1018;
// Controls of the serial transfer, the file writer and the test, never shown.
constexpr unsigned kHiddenControls[] = {1001, 1004, 107,  110,  111, 112,
                                        113,  1012, 1018, 1019, 1021};
// Enabled only while a file is loaded whose option unit is nonzero.
constexpr unsigned kImprinterControls[] = {1028, 1029, 1030};
constexpr unsigned kJobControls[] = {CUDlgDlpro::IDC_OPEN_FILE, CUDlgDlpro::IDC_TRANSFER_FILE,
                                     CUDlgDlpro::IDC_ABOUT, IDC_CANCEL};

// Each tick takes one off the countdown, so waitSeconds counts seconds.
constexpr uint32_t kTimerMs = 1000;
// Ten tries 2 s apart wait at least 20 s before giving up.
constexpr int kReconnectTries = 10;
constexpr uint32_t kReconnectPauseMs = 2000;

// About box controls.
constexpr unsigned IDC_VERSION_NUMBER = 100;
constexpr unsigned IDC_VERSION_INFO = 101;
constexpr unsigned IDC_VENDOR = 102;
constexpr unsigned IDC_PRODUCT = 1012;
constexpr unsigned IDC_HOST_LABEL = 1023;
constexpr unsigned IDC_HOST = 109;
constexpr unsigned IDC_TARGET_LABEL = 1025;
constexpr unsigned IDC_TARGET = 110;
constexpr unsigned IDC_SCANNER_NAME = 107;
constexpr unsigned IDC_UNIT_NAME = 108;
constexpr unsigned IDC_FILE_VERSION_LABEL = 1066;
constexpr unsigned IDC_FILE_VERSION = 111;
constexpr unsigned IDC_BOOT_VERSION_LABEL = 1065;
constexpr unsigned IDC_BOOT_VERSION = 114;
constexpr unsigned IDC_INTERFACE = 113;

// The version pairs of the scanner's units: value control and its label.
struct VersionRow {
    unsigned value;
    unsigned label;
    unsigned labelText;
};
// Indexed together with the units array in ShowUnitVersions, so the two orders must match.
constexpr VersionRow kVersionRows[] = {
    {104, 1015, kStrIfUnitVersion},       {105, 1016, kStrIfBootVersion},
    {106, 1017, kStrMechaVersion},        {112, 1018, kStrPostImprinterVersion},
    {115, 1020, kStrPreImprinterVersion},
};

// Indexed by tm_mon, 0 to 11.
constexpr const char* kMonths[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                   "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

// The last `digits` of the value written with eight hex digits.
std::string LastHexDigits(unsigned long value, size_t digits) {
    // "%.8lX" pads to eight uppercase digits: 0x1A2B with 4 digits gives "00001A2B" and then
    // "1A2B".
    char text[32];
    std::snprintf(text, sizeof text, "%.8lX", value);
    const std::string all = text;
    return all.substr(all.size() - digits);
}

// A NUL-terminated field of the context, at most `size` characters.
std::string Field(const char* text, size_t size) {
    // Stops at the first NUL or after size characters, so an unterminated field of four characters
    // is still cut at four.
    size_t n = 0;
    while (n < size && text[n] != '\0')
        ++n;
    return std::string(text, n);
}

}  // namespace

// Paint redraws the downloader's progress in addition to the dialog.
CUDlgDlpro::CUDlgDlpro(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(IDC_OPEN_FILE, [this] { OnOpenFile(); });
    OnClicked(IDC_TRANSFER_FILE, [this] { OnTransferFile(); });
    OnClicked(IDC_ABOUT, [this] { OnAbout(); });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
    OnPaint([this] { m_Downloader.PaintProgress(-1); });
}

void CUDlgDlpro::DoDataExchange(ui::DataExchange& dx) {
    // m_TransferMode follows the radio group at 1018, m_Imprinter the group at 1029 (0 Pre, 1
    // Post).
    ui::DDX_Radio(dx, IDC_SCSI_MODE, m_TransferMode);
    ui::DDX_Radio(dx, IDC_PRE, m_Imprinter);
}

bool CUDlgDlpro::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    for (unsigned id : kHiddenControls) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
    for (unsigned id : kImprinterControls)
        EnableItem(id, false);
    // Transfer stays off until an open completes.
    EnableItem(IDC_TRANSFER_FILE, false);
    // The downloader copies the context and flags here, so both must be set before the window
    // initialises.
    m_Downloader.owner = this;
    m_Downloader.context = m_pContext;
    m_Downloader.serviceFlags = m_ServiceFlags;
    SetTimer(kTimerId, kTimerMs);
    return true;
}

void CUDlgDlpro::OnCancel() {
    // Ending the window while a job runs would take the engine away under it.
    if (m_Busy)
        return;
    // The timer ends with the window; it was started in OnInitDialog.
    KillTimer(kTimerId);
    ui::Dialog::OnCancel();
}

void CUDlgDlpro::EnableJobControls(bool enable) {
    for (unsigned id : kJobControls)
        EnableItem(id, enable);
    EnableSystemMenuClose(enable);
}

std::string CUDlgDlpro::SumLines() const {
    const CFirmwareDownloader& d = m_Downloader;
    // Slot byte 0x5A, sum 0x1234, slot 0x20000 give "SUM VALUE = 5A(1234)" and "ADDRESS    =
    // 020000 hex".
    return "\nSUM VALUE = " + LastHexDigits(d.slotByte, 2) + "(" + LastHexDigits(d.sum16, 4) +
           ")\nADDRESS    = " + LastHexDigits(static_cast<unsigned long>(d.slot), 6) + " hex";
}

void CUDlgDlpro::SetStatus(unsigned labelId, unsigned textId) {
    if (labelId != 0)
        SetDlgItemText(IDC_STATUS_LABEL, ui::LoadString(labelId));
    std::string text = textId != 0 ? ui::LoadString(textId) : std::string();
    // Only a completed open gets the checksum lines.
    if (labelId == kStrOpenFile && textId == kStrCompleted)
        text += SumLines();
    SetDlgItemText(IDC_STATUS_TEXT, text);
}

void CUDlgDlpro::OnOpenFile() {
    if (m_Busy)
        return;
    // Kept so that a cancelled open can restore a file loaded before it.
    const int keptState = m_Downloader.loadState;
    const std::string keptName = GetDlgItemText(IDC_FILE_NAME);
    SetDlgItemText(IDC_FILE_NAME, "");
    SetStatus(kStrOpenFile, kStrProcessing);
    // The load pumps while it reads: nothing may start another job or end the window.
    m_Busy = 1;
    EnableJobControls(false);
    const int loaded = m_Downloader.LoadFile();
    m_Busy = 0;
    EnableJobControls(true);

    // Failed unless a later case applies; an open mask of 1 or 2 shows the even-only or odd-only
    // text instead.
    unsigned text = kStrFailed;
    if (loaded == 1 && m_Downloader.loadState == CFirmwareDownloader::kLoaded) {
        text = kStrCompleted;
    } else if (m_Downloader.loadState == CFirmwareDownloader::kCancelled) {
        // Restored only if a file was loaded before this open; otherwise the cancelled state
        // stays.
        if (keptState == CFirmwareDownloader::kLoaded) {
            m_Downloader.loadState = CFirmwareDownloader::kLoaded;
            SetDlgItemText(IDC_FILE_NAME, keptName);
        }
        text = kStrCanceled;
    } else if (m_Downloader.openMask == 1) {
        text = kStrEvenOnly;
    } else if (m_Downloader.openMask == 2) {
        text = kStrOddOnly;
    }
    SetStatus(kStrOpenFile, text);
    // Only a whole image can be sent; a failed open may already have replaced the memory.
    const bool loadedNow = m_Downloader.loadState == CFirmwareDownloader::kLoaded;
    EnableItem(IDC_TRANSFER_FILE, loadedNow);
    for (unsigned id : kImprinterControls)
        EnableItem(id, loadedNow && m_Downloader.optionUnit != 0);
}

bool CUDlgDlpro::Reconnect() {
    for (int attempt = 0; attempt < kReconnectTries; ++attempt) {
        ui::SetCursor(ui::Cursor::Wait);
        os::Sleep(kReconnectPauseMs);
        ui::PumpMessages();
        // Success needs both a return of 1 and a connected context; with no context, all ten tries
        // fail.
        if (m_pContext && m_pContext->Reopen(1, m_Edition, 1) == 1 && m_pContext->connected)
            return true;
    }
    return false;
}

void CUDlgDlpro::OnTransferFile() {
    // UpdateData reads the radios; when it fails, nothing starts.
    if (m_Busy || !UpdateData(true))
        return;
    // The Post radio (1) sets the post-imprinter flag; Pre clears it.
    m_Downloader.postImprinter = m_Imprinter == 1 ? 1 : 0;
    SetStatus(kStrTransFile, kStrProcessing);
    EnableJobControls(false);
    m_Busy = 1;
    ui::SetCursor(ui::Cursor::Wait);

    unsigned text = kStrFailed;
    if (m_Downloader.Transfer() == 1) {
        // The scanner answered: its writing is over, and the countdown ends with it.
        m_Downloader.writing = 0;
        SetStatus(kStrTransFile, kStrReconnecting);
        // The scanner reboots after writing, so completion is reported only once it comes back.
        text = Reconnect() ? kStrCompleted : kStrNotBack;
    }
    SetStatus(kStrTransFile, text);
    // Cleared again on every path so that the timer stops counting down after a failure too.
    m_Downloader.writing = 0;
    m_Downloader.PaintProgress(0);
    EnableJobControls(true);
    // With the job buttons disabled, focus may have been lost; it returns to the transfer button.
    if (GetFocus() == 0)
        SetFocus(IDC_TRANSFER_FILE);
    // Cleared last, after the controls are back, so nothing starts while the transfer is still
    // winding up.
    m_Busy = 0;
    ui::SetCursor(ui::Cursor::Arrow);
}

void CUDlgDlpro::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    CFirmwareDownloader& d = m_Downloader;
    // Shows the remaining count, then decrements it: waitSeconds 5 shows "04 ", and the display
    // stops once it reaches 0.
    if (d.writing && d.waitSeconds != 0) {
        char count[16];
        std::snprintf(count, sizeof count, "%.2d ", d.waitSeconds - 1);
        SetDlgItemText(IDC_STATUS_TEXT,
                       ui::LoadString(kStrNowWriting) + count + ui::LoadString(kStrSec));
        --d.waitSeconds;
    }
    // The cursor is set again each tick to follow m_Busy.
    ui::SetCursor(m_Busy ? ui::Cursor::Wait : ui::Cursor::Arrow);
}

void CUDlgDlpro::OnAbout() {
    if (m_Busy)
        return;
    CUDlgDlproAbout about(this);
    about.m_pContext = m_pContext;
    about.m_ServiceFlags = m_ServiceFlags;
    about.m_pDownloader = &m_Downloader;
    about.DoModal();
}

CUDlgDlproAbout::CUDlgDlproAbout(ui::Dialog* parent) : ui::Dialog(IDD, parent) {}

std::string CUDlgDlproAbout::ProgramVersionText() {
    unsigned major = 0, minor = 0;
    if (std::sscanf(ui::GetVersionInfo().fileVersion.c_str(), "%u.%u", &major, &minor) != 2)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(major), static_cast<int>(minor));
    return text;
}

std::string CUDlgDlproAbout::ProgramDateText() {
    // Uses the program file's modification time, converted to local time; %2d pads a single-digit
    // day with a space.
    struct stat st {};
    if (::stat(os::GetProgramPath().c_str(), &st) != 0)
        return {};
    std::tm local{};
    if (!::localtime_r(&st.st_mtime, &local))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d. %4d", kMonths[local.tm_mon], local.tm_mday,
                  local.tm_year + 1900);
    return text;
}

bool CUDlgDlproAbout::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetDlgItemText(IDC_VERSION_NUMBER, ProgramVersionText());
    SetDlgItemText(IDC_VERSION_INFO, ProgramDateText());
    // ShowScanner clears the version rows that ShowUnitVersions then fills, so the two must run in
    // this order.
    ShowOpenFile();
    ShowScanner();
    ShowUnitVersions();
    return true;
}

void CUDlgDlproAbout::ShowOpenFile() {
    const std::string notOpen = ui::LoadString(kStrNotOpenFile);
    SetDlgItemText(IDC_SCANNER_NAME, notOpen);
    SetDlgItemText(IDC_UNIT_NAME, notOpen);
    // Shows the "not open" texts first and overwrites them only for a loaded file.
    SetDlgItemText(IDC_FILE_VERSION, notOpen);
    SetDlgItemText(IDC_BOOT_VERSION_LABEL, "");
    SetDlgItemText(IDC_BOOT_VERSION, "");
    SetDlgItemText(IDC_FILE_VERSION_LABEL, ui::LoadString(kStrFileVersion));
    const CFirmwareDownloader* d = m_pDownloader;
    if (!d || d->loadState != CFirmwareDownloader::kLoaded)
        return;
    SetDlgItemText(IDC_SCANNER_NAME, d->modelText);
    SetDlgItemText(IDC_UNIT_NAME, d->unitName);
    const bool main = !d->mainVersion.empty();
    // An empty version hides its label too.
    SetDlgItemText(IDC_FILE_VERSION_LABEL, main ? ui::LoadString(kStrFileVersion) : "");
    SetDlgItemText(IDC_FILE_VERSION, main ? d->mainVersion : "");
    const bool boot = !d->bootVersion.empty();
    SetDlgItemText(IDC_BOOT_VERSION_LABEL, boot ? ui::LoadString(kStrBootVersion) : "");
    SetDlgItemText(IDC_BOOT_VERSION, boot ? d->bootVersion : "");
}

void CUDlgDlproAbout::ShowScanner() {
    CFirmwareDownloader* d = m_pDownloader;
    if (d && d->IdentifyScanner()) {
        // Only an ASPI connection has host adapter and target numbers; STI connections hide those
        // four controls.
        if (d->interfaceKind == kInterfaceAspiScsi) {
            char text[16];
            std::snprintf(text, sizeof text, "#%u", static_cast<unsigned>(d->hostAdapterId));
            SetDlgItemText(IDC_HOST, text);
            std::snprintf(text, sizeof text, "#%u", static_cast<unsigned>(d->targetId));
            SetDlgItemText(IDC_TARGET, text);
            SetDlgItemText(IDC_INTERFACE, "SCSI ASPI");
        } else {
            SetDlgItemText(IDC_INTERFACE,
                           d->interfaceKind == kInterfaceStiScsi ? "SCSI STI" : "USB STI");
            for (unsigned id : {IDC_HOST_LABEL, IDC_TARGET_LABEL, IDC_HOST, IDC_TARGET})
                ShowItem(id, false);
        }
        SetDlgItemText(IDC_VENDOR, d->vendor);
        SetDlgItemText(IDC_PRODUCT, d->productId);
    } else {
        if (d) {
            // The downloader's identity fields are overwritten too, not just the controls.
            d->vendor = d->productId = "No device !";
            d->revision = "No dev!";
        }
        for (unsigned id : {IDC_VENDOR, IDC_PRODUCT, IDC_HOST, IDC_TARGET, IDC_INTERFACE})
            SetDlgItemText(id, "No device !");
    }
    // Cleared here and filled by ShowUnitVersions when a scanner is connected.
    for (const VersionRow& row : kVersionRows) {
        SetDlgItemText(row.value, "");
        SetDlgItemText(row.label, "");
    }
}

void CUDlgDlproAbout::ShowUnitVersions() {
    const CScannerContext* c = m_pContext;
    // Without a connected context, the rows stay blank.
    if (!c || !c->connected)
        return;
    // Suffixes are appended only when the downloader's suffix search is on.
    const bool suffixes = m_pDownloader && m_pDownloader->suffixSearch != 0;
    // Version and suffix of each unit, in the order of the rows; the imprinters have none.
    const std::pair<const char*, const char*> units[] = {
        {c->firmwareVersion, c->firmwareSuffix}, {c->ifBootVersion, c->ifBootSuffix},
        {c->mechaVersion, c->mechaSuffix},       {c->postImprinterBackVersion, nullptr},
        {c->postImprinterFrontVersion, nullptr},
    };
    for (size_t i = 0; i < std::size(kVersionRows); ++i) {
        const VersionRow& row = kVersionRows[i];
        // Version fields take at most four characters and suffixes one, so "0A12" with suffix "B"
        // shows "0A12-B".
        std::string text = Field(units[i].first, 4);
        // A unit without a version is not shown.
        const bool shown = !text.empty();
        const std::string suffix = units[i].second ? Field(units[i].second, 1) : std::string();
        if (suffixes && !suffix.empty())
            text += "-" + suffix;
        // A row with no version shows neither its value nor its label, whatever its suffix.
        SetDlgItemText(row.value, shown ? text : "");
        SetDlgItemText(row.label, shown ? ui::LoadString(row.labelText) : "");
    }
}
