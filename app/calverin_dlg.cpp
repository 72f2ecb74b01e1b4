// Lifecycle, status poll and reconnection of the main dialog.
#include "app/calverin_dlg.h"

#include <cstdio>
#include <memory>

#include "app/about_dlg.h"
#include "app/calverin_app.h"
#include "app/main_controls.h"
#include "app/save_info_report.h"
#include "app/usb_id_dlg.h"
#include "common/registry_key.h"
#include "platform/os/clock.h"
#include "platform/os/device_notify.h"
#include "platform/os/messages.h"
#include "platform/os/power.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_list.h"
#include "scanner/scanner_status.h"
#include "scsi/be_bytes.h"
#include "scsi/scanner_lock.h"
#include "scsi/scsi_request.h"
#include "scsi/vendor_commands.h"
#include "transport/transport.h"

using ui::Rect;

namespace {

// The still-image lock waits 500 ms while a BackgroundRead is in scope and 30 s otherwise, for
// interactive commands.
constexpr uint32_t kBackgroundLockWaitMs = 500;
constexpr uint32_t kInteractiveLockWaitMs = 30000;
// The number of taskbar flashes when an error appears while another window is in the foreground.
constexpr unsigned kFlashCount = 10;

// A background read: command errors are suppressed and the still-image lock waits only
// briefly. Held in a scope so that every way out, early ones included, restores both; a
// flag left set would turn every later command failure into a success.
class BackgroundRead {
public:
    // Saves the caller's flag rather than assuming 0. PollScannerStatus nests inside
    // RefreshConnection's scope, and the inner destructor must restore the outer value of 1.
    BackgroundRead() : previous_(g_bSuppressScsiErrors) {
        g_bSuppressScsiErrors = 1;
        SetStiLockTimeout(kBackgroundLockWaitMs);
    }
    ~BackgroundRead() {
        SetStiLockTimeout(kInteractiveLockWaitMs);
        g_bSuppressScsiErrors = previous_;
    }
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

private:
    int previous_;
};

// The wait cursor for the length of a scope.
class WaitCursor {
public:
    WaitCursor() { ui::SetCursor(ui::Cursor::Wait); }
    ~WaitCursor() { ui::SetCursor(ui::Cursor::Arrow); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The error number as the status area shows it.
std::string ErrorNumberText(uint32_t code) {
    char number[16];
    // Eight zero-padded lowercase hex digits, e.g. 0x1A2B gives "00001a2b".
    std::snprintf(number, sizeof number, "%08x", code);
    return number;
}

// Roller cautions: each row is one block under "*** Caution ***".
enum class RollerCondition { PaperFeedModel, NotPaperFeedModel, Any, NeitherReplaceNorFeed };

// bit picks the caution flag, condition decides whether the block applies to this model, and
// line1/line2 are string resource ids.
struct RollerCaution {
    uint32_t bit;
    RollerCondition condition;
    unsigned line1;
    unsigned line2;
};

// Bits of cautionFlags in PollScannerStatus. The counters can set them, and so can maintenance
// bytes 0 and 1 reading 100.
constexpr uint32_t kCautionClean = 0x1;
constexpr uint32_t kCautionReplace = 0x2;
constexpr uint32_t kCautionFeed = 0x4;
constexpr uint32_t kCautionLampPlate = 0x8;

// Rows show in table order. The two replace rows exclude each other by condition. The clean row
// shows only when neither the replace flag nor the feed flag is set.
constexpr RollerCaution kRollerCautions[] = {
    {kCautionReplace, RollerCondition::PaperFeedModel, 5133, 5134},
    {kCautionReplace, RollerCondition::NotPaperFeedModel, 5131, 5132},
    {kCautionFeed, RollerCondition::Any, 5135, 5136},
    {kCautionClean, RollerCondition::NeitherReplaceNorFeed, 5019, 5003},
};

// Lamp and plate cautions by the maintenance-caution byte that reads 0xFF.
enum class LampGroup { Plates, Inside, Cover };

// Indexes into the six maintenance-caution bytes. Bytes 0 and 1 carry the clean and replace
// cautions.
constexpr unsigned kByteFrontLamp = 2;
constexpr unsigned kByteBackLamp = 3;
constexpr unsigned kByteFrontPlate = 4;
constexpr unsigned kByteBackPlate = 5;

struct LampPlateCaution {
    unsigned byte;
    LampGroup group;
    unsigned line1;
    unsigned line2;  // 0: a block of one line
    bool onlyWithoutFrontPlate;
};

// Each byte has one row per group, so for a given model at most one row per byte matches. The
// back-plate Inside and Cover rows repeat the front-plate text and are skipped when the front
// plate also reads 0xFF, so that text shows once.
constexpr LampPlateCaution kLampPlateCautions[] = {
    {kByteFrontLamp, LampGroup::Plates, 5036, 5006, false},
    {kByteFrontLamp, LampGroup::Inside, 5036, 5006, false},
    {kByteFrontLamp, LampGroup::Cover, 5036, 5006, false},
    {kByteBackLamp, LampGroup::Plates, 5016, 5000, false},
    {kByteBackLamp, LampGroup::Inside, 5016, 5000, false},
    {kByteBackLamp, LampGroup::Cover, 5016, 5000, false},
    {kByteFrontPlate, LampGroup::Plates, 5037, 5007, false},
    {kByteFrontPlate, LampGroup::Inside, 5129, 5130, false},
    {kByteFrontPlate, LampGroup::Cover, 5118, 0, false},
    {kByteBackPlate, LampGroup::Plates, 5017, 5001, false},
    {kByteBackPlate, LampGroup::Inside, 5129, 5130, true},
    {kByteBackPlate, LampGroup::Cover, 5118, 0, true},
};

// The listed codes and the 25–29 range give Plates, and 37–43 gives Inside. Every other code, e.g.
// 30 or 44, falls to Cover.
LampGroup LampGroupOf(int code) {
    if (code == 12 || code == 13 || code == 22 || code == 23 || InRange(code, 25, 29) ||
        code == 32) {
        return LampGroup::Plates;
    }
    if (InRange(code, 37, 43))
        return LampGroup::Inside;
    return LampGroup::Cover;
}

constexpr unsigned kStringNotConnected = 5078;
constexpr unsigned kStringNoError = 5073;
constexpr unsigned kStringBlank = 5114;
constexpr unsigned kStringBecomingReady = 5015;
constexpr unsigned kStringUsedByOther = 5117;
constexpr unsigned kStringCaution = 5116;
constexpr unsigned kStringAboutItem = 2001;
constexpr unsigned kStringTitle = 3100;
constexpr unsigned kIconService = 128;
constexpr unsigned kIconUser = 130;
// The low four bits of a system-command id belong to the system, so they are masked off before
// comparing with the about item.
constexpr unsigned kSysCommandMask = 0xFFF0;
constexpr unsigned kMessageHiveNotices = 0x8001;  // private to this window

// Reads the current user's store as any setting's read does, so that damage in it, or a newer
// version, is found now: a run that finds no scanner reads no setting of its own.
void ReadStore() {
    os::HKEY key = nullptr;
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, nullptr, os::KEY_QUERY_VALUE, &key) ==
        os::ERROR_SUCCESS)
        os::RegCloseKey(key);
}

}  // namespace

// Always returns false, and "Unknown OS " never contains "Vista". This is why IsWindowsVista is
// false on every run.
bool GetOsDisplayName(std::string& text) {
    // The table names only Windows versions; this platform is none of them.
    text = "Unknown OS ";
    return false;
}

// Loads the debug switches, then only registers handlers. Controls are touched from OnInitDialog
// on.
CCalverinDlg::CCalverinDlg(ui::Dialog* parent) : ui::Dialog(IDD_CALVERIN_DIALOG, parent) {
    m_Debug.Load();
    OnTimer([this](unsigned id) { OnTimerTick(id); });
    OnPaint([this] { OnPaintWindow(); });
    OnSysCommand([this](unsigned id) { return OnSystemCommand(id); });
    OnDestroy([this] { OnDestroyWindow(); });
    OnMessage(os::WM_DEVICECHANGE,
              [this](uintptr_t wParam, intptr_t) { return OnDeviceChange(wParam); });
    OnMessage(os::WM_POWERBROADCAST,
              [this](uintptr_t wParam, intptr_t) { return OnPowerBroadcast(wParam); });
    // The store check and its notices run from a posted message, after OnInitDialog has returned
    // and the window is visible.
    OnMessage(kMessageHiveNotices, [](uintptr_t, intptr_t) -> intptr_t {
        ReadStore();
        ShowHiveNotices();
        return 0;
    });
    // What the user types into the status texts disappears at once.
    for (unsigned id : {IDC_STATUS_TEXT, IDC_ERROR_LABEL, IDC_ERROR_NUMBER}) {
        // EN_UPDATE fires on any edit. Copying the members back to the controls overwrites
        // whatever was typed.
        OnCommand(id, ui::EN_UPDATE, [this] { PushTexts(); });
    }
    OnClicked(IDC_INFO_GROUP, [this] { OnScannerInformationClicked(); });
    OnClicked(IDC_COUNTER_GROUP, [this] { OnScannerCounterClicked(); });
    OnClicked(IDC_ABOUT, [this] {
        CAboutDlg about(this);
        about.m_ServiceFlag = m_ServiceFlag;
        about.DoModal();
    });
    RegisterCommands();
    // Help and the newest-version link leave the poll alone.
    OnClicked(IDC_HELP, [this] { OpenHelp(); });
    OnClicked(IDC_DOWNLOAD_LATEST, [this] { OnDownloadLatestVersion(); });
}

CCalverinDlg::~CCalverinDlg() = default;

// Binds the three status strings to their edit controls. PushTexts copies the members into the
// controls with UpdateData(false).
void CCalverinDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, IDC_ERROR_LABEL, m_ErrorLabel);
    ui::DDX_Text(dx, IDC_STATUS_TEXT, m_StatusText);
    ui::DDX_Text(dx, IDC_ERROR_NUMBER, m_ErrorNumber);
}

void CCalverinDlg::PushTexts() {
    UpdateData(false);
}

bool CCalverinDlg::IsDisplayOnly() const {
    // The indicator start or DispOnly of exactly 1. Any other DispOnly value, e.g. 2, keeps the
    // full window.
    return theApp.m_IndicatorStart != 0 || m_Debug.dispOnly == 1;
}

bool CCalverinDlg::ShipmentOrFactory() const {
    return m_Debug.shipment != 0 || m_FactorySwitch != 0;
}

bool CCalverinDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The status text turns red while m_StatusErrorFlag is 1, a flag that PollScannerStatus
    // maintains.
    SetCtlColorHandler(IDC_STATUS_TEXT, [this] {
        return m_StatusErrorFlag == 1 ? ui::RGB(255, 0, 0) : ui::kWindowTextColor;
    });
    std::string about = ui::LoadString(kStringAboutItem);
    if (!about.empty())
        AppendSystemMenuItem(ui::IDM_ABOUTBOX, about);
    // Icon 128 for the service edition, 130 for the user edition. OnPaintWindow draws the same id
    // while minimised.
    m_Icon = m_ServiceFlag ? kIconService : kIconUser;
    SetIcon(m_Icon);
    SetWindowText(ui::LoadString(kStringTitle));
    m_Edition = kEditionCode;
    m_Counters.Attach(&m_Context, 1);
    // The window shows arranged before the first connection attempt, which may ask the
    // user to choose a scanner over it.
    ArrangeWindow();
    ShowWindow(true);

    // While another instance holds the device lock, no attempt is made now. A rescan counter of 2
    // lets the timer try twice once the lock is free, because the counter drops only when the lock
    // is taken.
    if (TakeDeviceLock()) {
        m_LockedByOther = 0;
        RefreshConnection();
        ReleaseDeviceLock();
    } else {
        m_LockedByOther = 1;
        m_RescanCounter = 2;
    }

    ShowErrorUnitField(0);
    PollScannerStatus(0);
    FillScannerInformation();
    RegisterWindow(kMainWindowClass);
    // The property lets a later start's CheckSingleInstance find this window. With the indicator
    // property, a normal start closes it.
    SetProp(theApp.m_IndicatorStart ? kIndicatorWindowProperty : kMainWindowProperty, 1);
    // Device and power notifications arrive as messages to this window. OnDestroyWindow
    // unregisters with nullptr.
    os::SetNotificationReceiver(
        [this](unsigned message, uintptr_t wParam) { return SendMessage(message, wParam); });
    // The first tick comes after the normal 5000 ms period.
    StartPollTimer(kPollPeriodMs);
    // The arrangement enabled the buttons before a scanner was known.
    if (!m_ServiceFlag && IsDisplayOnly())
        LimitToDisplayOnly();
    // Always 0, since GetOsDisplayName never names Vista.
    m_WindowsVista = IsWindowsVista() ? 1 : 0;
    // A store found damaged at the start is told as soon as the window is up, not at the
    // first poll: a program closed before it would never say so.
    PostMessage(kMessageHiveNotices);
    return false;
}

void CCalverinDlg::ArrangeWindow() {
    ShowErrorUnitField(0);
    // The panel's fill lays the commands out again for the scanner found; the display-only
    // window has no panel.
    if (m_ServiceFlag || !IsDisplayOnly())
        ApplyModelLayout();
    // The service edition keeps the model layout with no further arrangement.
    if (m_ServiceFlag)
        return;
    if (IsDisplayOnly()) {
        ApplyDisplayOnlyLayout();
    } else {
        ApplyUserLayout();
    }
}

bool CCalverinDlg::TakeDeviceLock() {
    // A mutex that cannot be created does not stop the attempt.
    os::NamedMutex::Result result = m_DeviceLockMutex.Create(kDeviceLockMutexName);
    // Only AlreadyExists refuses; Created and Failed both go ahead. The handle just opened is
    // closed at once so that this instance does not keep the other's lock alive.
    if (result == os::NamedMutex::Result::AlreadyExists) {
        m_DeviceLockMutex.Close();
        return false;
    }
    return true;
}

void CCalverinDlg::ReleaseDeviceLock() {
    m_DeviceLockMutex.Close();
}

// --- reports, logs, help ---------------------------------------------------------------
CCalverinDlg::CommandEnd CCalverinDlg::OnSaveInfo() {
    // The report may connect or lose the scanner. When the state differs afterwards, the ending
    // poll rereads counters and panel.
    const int wasConnected = m_Context.connected;
    {
        // The inner scope restores the arrow cursor before the command's ending poll runs.
        WaitCursor cursor;
        CSaveInfoReport report;
        report.m_pContext = &m_Context;
        report.m_FactoryOrShipment = ShipmentOrFactory() ? 1 : 0;
        report.m_ServiceFlag = m_ServiceFlag;
        report.Save();
    }
    return m_Context.connected != wasConnected ? CommandEnd::PollReread : CommandEnd::Poll;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSaveLog() {
    WaitCursor cursor;
    SaveLog();
    return CommandEnd::Poll;
}
// --- end of reports, logs, help --------------------------------------------------------

void CCalverinDlg::KillPollTimer() {
    // An id of 0 tells OnPowerBroadcast that no poll was running at suspend.
    KillTimer(kPollTimerId);
    m_PollTimerId = 0;
}

void CCalverinDlg::StartPollTimer(uint32_t milliseconds) {
    SetTimer(kPollTimerId, milliseconds);
    m_PollTimerId = kPollTimerId;
}

// A nonzero replace overwrites the text. Zero appends after CR LF, e.g. "A" then "B" gives
// "A\r\nB"; appending to an empty text still starts with CR LF.
void CCalverinDlg::AddStatusString(const std::string& text, int replace) {
    if (replace) {
        m_StatusText = text;
    } else {
        m_StatusText += "\r\n";
        m_StatusText += text;
    }
}

void CCalverinDlg::AddStatusText(unsigned stringId, int replace) {
    AddStatusString(ui::LoadString(stringId), replace);
}

void CCalverinDlg::ClearStatus() {
    m_ErrorLabel.clear();
    m_ErrorNumber.clear();
    // The box gets string 5114 rather than being emptied, then the texts are pushed at once.
    m_StatusText = ui::LoadString(kStringBlank);
    ShowErrorUnitField(0);
    PushTexts();
}

void CCalverinDlg::ShowErrorUnitField(int show) {
    // Aligns the error-code label to end 2 pixels left of the unit field when shown, else of the
    // error label. E.g. target left 200 and label width 50 give left 148. A missing control counts
    // as an empty rect.
    unsigned anchor = show ? IDC_UNIT_FIELD : IDC_ERROR_LABEL;
    Rect label = GetDlgItem(IDC_ERROR_CODE_LABEL) ? GetDlgItem(IDC_ERROR_CODE_LABEL)->rect : Rect{};
    Rect target = GetDlgItem(anchor) ? GetDlgItem(anchor)->rect : Rect{};
    int width = label.Width();
    int left = target.left - 2 - width;
    MoveItem(IDC_ERROR_CODE_LABEL, {left, label.top, left + width, label.bottom});
    if (show) {
        if (GetDlgItemText(IDC_UNIT_FIELD) != "RR565")
            SetDlgItemText(IDC_UNIT_FIELD, "RR565");
        ShowItem(IDC_UNIT_SEPARATOR, true);
        ShowItem(IDC_UNIT_FIELD, true);
        EnableItem(IDC_UNIT_FIELD, true);
        EnableItem(IDC_ERROR_LABEL, true);
        EnableItem(IDC_ERROR_NUMBER, true);
    } else {
        ShowItem(IDC_UNIT_FIELD, false);
        ShowItem(IDC_UNIT_SEPARATOR, false);
        EnableItem(IDC_UNIT_FIELD, false);
    }
}

void CCalverinDlg::SetKeepAwake(uint32_t /*flags*/) {
    // The system-required state was asked for only on Windows Vista, which this platform
    // never is; the keep-awake member alone tells the suspend query that a tick runs.
}

bool CCalverinDlg::IsWindowsVista() {
    std::string name;
    GetOsDisplayName(name);
    // Always false here, because GetOsDisplayName yields "Unknown OS ".
    return name.find("Vista") != std::string::npos;
}

bool CCalverinDlg::IsWindows2000OrLater() {
    return false;
}

// Returns " (ID:n)" only for a connected, non-STI interface that is ASPI SCSI, since
// IsWindows2000OrLater is false. E.g. target 3 gives " (ID:3)"; otherwise the suffix is empty.
std::string CCalverinDlg::GetDeviceIdSuffix() {
    if (!m_Context.connected)
        return {};
    if (m_Context.interfaceKind == kInterfaceStiUsb20 ||
        m_Context.interfaceKind == kInterfaceStiUsb11) {
        return {};
    }
    if (m_Context.interfaceKind != kInterfaceAspiScsi && !IsWindows2000OrLater())
        return {};
    char text[32];
    std::snprintf(text, sizeof text, " (ID:%d)", m_Context.targetId);
    return text;
}

void CCalverinDlg::OnPaintWindow() {
    if (IsIconic()) {
        Rect client = GetClientRect();
        Draw(0, [&](ui::Painter& painter) {
            // Centres the 32-pixel icon, rounding up. A client width of 101 gives x = (101 - 32 +
            // 1) / 2 = 35.
            painter.Icon({(client.Width() - 32 + 1) / 2, (client.Height() - 32 + 1) / 2},
                         ui::FindIcon(m_Icon));
        });
        return;
    }
    // Buttons are enabled once, at the first normal paint after the arrangement and the first
    // connection attempt.
    if (m_FirstPaint) {
        // DispOnly counts when it is exactly 1, as everywhere else.
        if (m_ServiceFlag || !IsDisplayOnly())
            EnableCommandButtons();
        m_FirstPaint = 0;
    }
}

bool CCalverinDlg::OnSystemCommand(unsigned id) {
    // Returns false for any other system command, so it passes on unhandled.
    if ((id & kSysCommandMask) != ui::IDM_ABOUTBOX)
        return false;
    CAboutDlg about(this);
    about.m_ServiceFlag = m_ServiceFlag;
    about.DoModal();
    return true;
}

void CCalverinDlg::OnTimerTick(unsigned /*id*/) {
    // The timer stays stopped for the whole tick and restarts at its end, so a long reconnection
    // cannot queue further ticks.
    KillPollTimer();
    // The latest connection or command may have found the store damaged.
    ShowHiveNotices();

    // An attempt needs a positive rescan counter and no busy result from the last poll. Each
    // attempt that gets the device lock uses up one count.
    if (m_RescanCounter > 0 && m_RescanSuppressed == 0) {
        if (TakeDeviceLock()) {
            m_LockedByOther = 0;
            WaitCursor cursor;
            --m_RescanCounter;
            // Keep-awake during the attempt makes OnPowerBroadcast refuse suspend until it is
            // cleared below.
            if (!m_KeepAwake) {
                SetKeepAwake(os::ES_SYSTEM_REQUIRED | os::ES_CONTINUOUS);
                m_KeepAwake = 1;
            }
            RefreshConnection();
            ReleaseDeviceLock();
            m_IdleTicks = 0;
        } else {
            m_LockedByOther = 1;
        }
    }

    if (m_Context.connected) {
        if (!m_KeepAwake) {
            SetKeepAwake(os::ES_SYSTEM_REQUIRED | os::ES_CONTINUOUS);
            m_KeepAwake = 1;
        }
        PollScannerStatus(0);
        m_IdleTicks = 0;
        // Cleared right after the poll, so suspend is refused only while a tick's device work
        // runs.
        if (m_KeepAwake) {
            SetKeepAwake(os::ES_CONTINUOUS);
            m_KeepAwake = 0;
        }
    } else {
        PollScannerStatus(0);
        if (m_KeepAwake) {
            SetKeepAwake(os::ES_CONTINUOUS);
            m_KeepAwake = 0;
        }
        // With no scanner, idle ticks count toward a rescan. The limit is 2 in the user edition, 1
        // in the service edition, and 0 in shipment or factory. E.g. with limit 2, idle goes 0, 1,
        // 2, then the third check sets the counter and the next tick attempts.
        m_RescanSuppressed = 0;
        int limit = 2;
        if (m_ServiceFlag)
            limit = ShipmentOrFactory() ? 0 : 1;
        if (m_IdleTicks >= limit) {
            m_IdleTicks = 0;
            m_RescanCounter = 1;
        } else {
            ++m_IdleTicks;
        }
    }

    // A poll that found the scanner used by another program caps any pending attempts at one.
    if (m_RescanSuppressed == 1 && m_RescanCounter != 0)
        m_RescanCounter = 1;
    StartPollTimer(kPollPeriodMs);
}

bool CCalverinDlg::RefreshConnection() {
    // Errors stay suppressed and lock waits short for the whole attempt. The local struct sets the
    // arrow cursor on every return.
    BackgroundRead background;
    struct RestoreCursor {
        ~RestoreCursor() { ui::SetCursor(ui::Cursor::Arrow); }
    } restoreCursor;

    bool wasConnected = m_Context.connected != 0;
    bool changed = false;
    // A true result from WaitForFlatbedUnit(100) rebuilds the transports and marks the context
    // disconnected, which forces the reopen below.
    if (m_Context.WaitForFlatbedUnit(100)) {
        theApp.ReinitializeTransport();
        m_Context.connected = 0;
        changed = true;
    }
    bool connectedNow = false;
    if (!m_Context.connected) {
        // Counts as connected only when Reopen returns 1 and leaves the context connected.
        // Counters and the power-off timer are re-read after every reopen, failed ones included.
        connectedNow = m_Context.Reopen(1, m_Edition, m_ServiceFlag) == 1 && m_Context.connected;
        m_Counters.Attach(&m_Context, 1);
        ReadPowerOffTimer();
        // Losing a scanner that was connected also counts as a change, so panel and status show
        // the loss.
        if (wasConnected && !m_Context.connected)
            changed = true;
    }
    if (m_ServiceFlag && (m_Edition == 0 || m_Edition == 1) && !m_Context.HasFlatbedUnit()) {
        ClearFlatbedErrorCode(m_Context.hostAdapterId, m_Context.targetId);
    }
    // From here the interactive 30 s wait applies, while command errors stay suppressed until the
    // scope ends.
    SetStiLockTimeout(kInteractiveLockWaitMs);
    if (connectedNow || changed) {
        FillScannerInformation();
        PollScannerStatus(0);
        return true;
    }
    return false;
}

void CCalverinDlg::FlashIfInBackground() {
    // Flashes only when an error is shown and another window has the foreground.
    if (m_StatusErrorFlag && !IsForeground())
        FlashWindow(kFlashCount);
}

void CCalverinDlg::PollScannerStatus(int reread) {
    BackgroundRead background;
    // The old texts are kept so that the controls are rewritten only when something changed.
    const std::string oldStatus = m_StatusText;
    const std::string oldNumber = m_ErrorNumber;
    const std::string oldLabel = m_ErrorLabel;
    m_ErrorNumber.clear();
    m_ErrorLabel.clear();
    uint32_t cautionFlags = 0;
    // The six maintenance-caution bytes stay zero unless read. A model below 12 or a failed read
    // therefore shows no lamp or plate caution.
    uint8_t cautions[6] = {};
    // Stays 1 until something is written, so the first caution block replaces the status text
    // instead of appending.
    int firstLine = 1;
    bool errorShown = false;
    bool unitErrorShown = false;
    bool becomingReady = false;
    const int code = m_Context.modelCode;

    // Every early end: errors are restored by the scope; the error texts are disabled.
    auto finishShort = [this] {
        EnableItem(IDC_ERROR_LABEL, false);
        EnableItem(IDC_ERROR_NUMBER, false);
    };
    auto notConnected = [this] {
        m_StatusErrorFlag = 1;
        m_StatusText = ui::LoadString(kStringNotConnected);
    };
    // The scanner or its flatbed unit is used by another program: no attempts meanwhile.
    auto usedByOther = [&](bool fillPanel) {
        m_StatusErrorFlag = 0;
        m_StatusText = ui::LoadString(kStringUsedByOther);
        ShowErrorUnitField(0);
        if (fillPanel)
            FillScannerInformation();
        PushTexts();
        m_RescanSuppressed = 1;
        finishShort();
    };

    CScannerStatus status;
    status.context = &m_Context;
    // The scanner's entry until the flatbed unit's replaces it; never null.
    const ErrorTableEntry* entry = status.FindErrorEntry();
    // With the flatbed unit as the attached model, the scanner's own read is skipped; its status
    // comes from CFlatbedStatus below.
    if (code == kModelFlatbedUnit) {
        if (!m_Context.connected) {
            notConnected();
            PushTexts();
            ShowErrorUnitField(0);
            finishShort();
            return;
        }
    } else {
        // Counters are re-attached on request and, for models 37–39, on every connected poll.
        if (reread == 1 || (InRange(code, 37, 39) && m_Context.connected)) {
            m_Counters.Attach(&m_Context, 1);
        }
        if (!m_Context.connected) {
            // While another instance holds the device lock, the earlier text stays instead of "not
            // connected".
            if (m_LockedByOther != 1)
                notConnected();
            PushTexts();
            ShowErrorUnitField(0);
            m_RescanSuppressed = 0;
            finishShort();
            return;
        }
        int read = status.Read(1);
        // The busy result is checked before the read's result. A busy scanner keeps its connection
        // and the status says it is used by another program.
        if (status.lastResult == kScsiResultBusy) {
            usedByOther(false);
            return;
        }
        m_RescanSuppressed = 0;
        // A failed read marks the scanner disconnected, so later ticks count idle and schedule a
        // rescan.
        if (!read) {
            m_Context.connected = 0;
            notConnected();
            ShowErrorUnitField(0);
            FillScannerInformation();
            finishShort();
            return;
        }

        // Models 33–35, 42 and 43 take no counter-based cautions.
        if (!(InRange(code, 33, 35) || code == 42 || code == 43)) {
            cautionFlags = m_Counters.GetCautionFlags();
        }
        if (code >= 12 &&
            ReadMaintenanceCautions(m_Context.hostAdapterId, m_Context.targetId, cautions, 0)) {
            // Single-sided scanners ignore the back lamp and back plate bytes.
            if (m_Context.numberOfSides == 1) {
                cautions[kByteBackLamp] = 0;
                cautions[kByteBackPlate] = 0;
            }
            if (cautions[0] == 100)
                cautionFlags |= kCautionClean;
            // Byte 1 at 100 never raises the replace caution for models 37 and 38.
            if (cautions[1] == 100 && code != 37 && code != 38)
                cautionFlags |= kCautionReplace;
            for (unsigned b = kByteFrontLamp; b <= kByteBackPlate; ++b) {
                if (cautions[b] == 0xFF)
                    cautionFlags |= kCautionLampPlate;
            }
        }

        // The error code is the first four status bytes read big-endian. A first byte of 0x10 is
        // not shown as an error.
        uint32_t errorCode = scsi::GetBe32(status.statusBytes);
        entry = status.FindErrorEntry();
        if (errorCode != 0 && status.statusBytes[0] != 0x10) {
            m_ErrorNumber = ErrorNumberText(errorCode);
            // An entry whose message is "no error" gives a number but no error state, and the
            // flatbed unit is still read.
            errorShown = entry->messageId != kStringNoError;
        } else if (status.statusByte0 == 3) {
            becomingReady = true;
        }
    }

    CFlatbedStatus flatbed;
    flatbed.context = &m_Context;
    // The flatbed unit is read only when the scanner itself shows no error.
    if (!errorShown && m_Context.HasFlatbedUnit()) {
        int read = flatbed.Read(1);
        if (flatbed.lastResult == kScsiResultBusy) {
            usedByOther(true);
            return;
        }
        m_RescanSuppressed = 0;
        // A failed unit read ends the poll but leaves m_Context.connected as it was.
        if (!read) {
            ShowErrorUnitField(0);
            FillScannerInformation();
            finishShort();
            return;
        }
        uint32_t flatbedCode = scsi::GetBe32(flatbed.statusBytes);
        entry = flatbed.FindErrorEntry();
        // A unit error needs both a nonzero code and a real message. The unit field then shows
        // RR565.
        if (flatbedCode != 0 && entry->messageId != kStringNoError) {
            m_ErrorNumber = ErrorNumberText(flatbedCode);
            unitErrorShown = true;
            ShowErrorUnitField(1);
        } else {
            if (flatbed.statusByte0 == 3)
                becomingReady = true;
            ShowErrorUnitField(0);
        }
    } else {
        ShowErrorUnitField(0);
    }

    if (!errorShown && !unitErrorShown) {
        m_StatusErrorFlag = 0;
        // Becoming ready ends the poll, showing neither the error entry nor any caution.
        if (becomingReady) {
            m_StatusText = ui::LoadString(kStringBecomingReady);
            AddStatusText(kStringBlank, 0);
            FillScannerInformation();
            finishShort();
            return;
        }
    } else {
        m_StatusErrorFlag = 1;
    }

    // entry is the flatbed unit's when the unit was read, otherwise the scanner's.
    m_ErrorLabel = entry->label;
    // Message and remedy show when there is no caution or when an error is shown. With cautions
    // alone, the caution blocks form the whole text.
    if (cautionFlags == 0 || m_StatusErrorFlag == 1) {
        AddStatusText(entry->messageId, 1);
        AddStatusText(entry->remedyId, 0);
        firstLine = 0;
    }
    if (unitErrorShown) {
        char line[16];
        // The unit's first status byte as three digits, e.g. 7 gives "(007)". Unit errors end
        // here, without cautions, flashing or the enabling steps.
        std::snprintf(line, sizeof line, "(%03d)", flatbed.statusBytes[0]);
        AddStatusString(line, 0);
        FillScannerInformation();
        return;
    }

    // Each block is the caution header plus one or two lines. Only a block written first, with no
    // message before it, replaces the text.
    auto cautionBlock = [&](unsigned line1, unsigned line2) {
        AddStatusText(kStringCaution, firstLine);
        firstLine = 0;
        AddStatusText(line1, 0);
        if (line2)
            AddStatusText(line2, 0);
    };
    if (cautionFlags != 0) {
        m_StatusErrorFlag = 1;
        // The paper-feed roller text needs both a listed model and a nonzero
        // paperFeedRollerCounter.
        bool paperFeedModel =
            InSet(kPaperFeedRollerModels, code) && m_Context.paperFeedRollerCounter;
        for (const RollerCaution& c : kRollerCautions) {
            if (!(cautionFlags & c.bit))
                continue;
            bool applies = true;
            switch (c.condition) {
                case RollerCondition::PaperFeedModel:
                    applies = paperFeedModel;
                    break;
                case RollerCondition::NotPaperFeedModel:
                    applies = !paperFeedModel;
                    break;
                case RollerCondition::Any:
                    break;
                case RollerCondition::NeitherReplaceNorFeed:
                    applies = !(cautionFlags & (kCautionReplace | kCautionFeed));
                    break;
            }
            if (applies)
                cautionBlock(c.line1, c.line2);
        }
    }
    if (code >= 12) {
        LampGroup group = LampGroupOf(code);
        for (const LampPlateCaution& c : kLampPlateCautions) {
            if (c.group != group || cautions[c.byte] != 0xFF)
                continue;
            // The error flag is set before the skip, so a skipped duplicate back-plate row still
            // turns the text red.
            m_StatusErrorFlag = 1;
            if (c.onlyWithoutFrontPlate && cautions[kByteFrontPlate] == 0xFF)
                continue;
            cautionBlock(c.line1, c.line2);
        }
    }

    FlashIfInBackground();
    if (m_StatusText != oldStatus || m_ErrorNumber != oldNumber || m_ErrorLabel != oldLabel) {
        PushTexts();
    }
    // The error controls are enabled only while they hold text.
    EnableItem(IDC_ERROR_NUMBER, !m_ErrorNumber.empty());
    EnableItem(IDC_ERROR_LABEL, !m_ErrorLabel.empty());
    if (GetDlgItemText(IDC_UNIT_FIELD).empty())
        EnableItem(IDC_UNIT_FIELD, false);
    // With reread, the panel is refilled after the counters were re-attached above.
    if (reread == 1)
        FillScannerInformation();
}

intptr_t CCalverinDlg::OnDeviceChange(uintptr_t event) {
    // Device-node changes schedule a rescan only when no scanner is attached or the attached one
    // uses STI USB. A SCSI connection ignores them.
    if (event == os::DBT_DEVNODES_CHANGED &&
        (!m_Context.connected || m_Context.interfaceKind == kInterfaceStiUsb20 ||
         m_Context.interfaceKind == kInterfaceStiUsb11)) {
        m_RescanCounter = 1;
    }
    return 1;
}

intptr_t CCalverinDlg::OnPowerBroadcast(uintptr_t event) {
    switch (event) {
        case os::PBT_APMQUERYSUSPEND:
            // Suspend is refused while m_KeepAwake is 1, which holds only inside a timer tick's
            // device work.
            return m_KeepAwake == 1 ? os::BROADCAST_QUERY_DENY : 1;
        case os::PBT_APMSUSPEND:
            // Remembers a running poll so that resume restarts it. A poll already stopped, e.g.
            // during a command, stays stopped.
            if (m_PollTimerId != 0) {
                m_TimerWasRunning = 1;
                KillPollTimer();
            }
            return 1;
        case os::PBT_APMRESUMESUSPEND:
            m_RescanCounter = 2;
            // Waits 2 s after resume before repainting. Two rescans are queued and the poll
            // restarts after 100 ms.
            os::Sleep(2000);
            Invalidate();
            if (m_TimerWasRunning) {
                m_TimerWasRunning = 0;
                StartPollTimer(100);
            }
            return 1;
        default:
            return 1;
    }
}

void CCalverinDlg::OnDestroyWindow() {
    // Unregisters first so that no notification reaches a window being torn down.
    os::SetNotificationReceiver(nullptr);
    RemoveProp(theApp.m_IndicatorStart ? kIndicatorWindowProperty : kMainWindowProperty);
    if (!m_ServiceFlag && IsDisplayOnly())
        SaveDisplayOnlyPlace();
    ClearFlatbedErrorCode(m_Context.hostAdapterId, m_Context.targetId);
    ReleaseScanner();
    ReleaseDeviceLock();
    if (m_KeepAwake) {
        SetKeepAwake(os::ES_CONTINUOUS);
        m_KeepAwake = 0;
    }
}

void CCalverinDlg::OnCancel() {
    // Service edition only, outside shipment or factory, connected, and not models 1, 3 or the
    // flatbed unit. There, an unset USB ID opens the serial-number dialog before closing.
    if (m_ServiceFlag && !ShipmentOrFactory() && m_Context.connected && m_Context.modelCode != 1 &&
        m_Context.modelCode != 3 && m_Context.modelCode != kModelFlatbedUnit) {
        char usbId[17] = {};
        if (m_Context.ReadUsbId(usbId, 0)) {
            if (IsUsbIdUnset(usbId)) {
                ui::MessageBox(ui::LoadString(kStringUsbIdNotSet), ui::MB_OK);
                CUDlgSetSeialNO dlg(&m_Context, m_Debug.factory, this);
                dlg.DoModal();
            }
        }
    }
    // Closes the dialog in every case, after the ID dialog when it ran.
    ui::Dialog::OnCancel();
}
