/*
 * Runs one start/stop test chosen by m_Kind: a motor or drive, sleep or standby, LCD patterns or
 * LED patterns, with the window title taken from kKinds. START checks the scanner status and sends
 * the first command. A timer, killed and re-armed by each handler, then steps LED patterns every
 * 500 ms, watches the status every second for motors and drives, or runs the sleep on/off cycle.
 * STOP sends the off command or the idle pattern. Failed reads and commands go through
 * StopOnError, which turns a motor off with errors hidden and releases the scanner.
 */
#include "diagnostics/start_stop_dlg.h"

#include <cstdio>
#include <string>

#include "platform/os/ini.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/debug_settings.h"
#include "scsi/scanner_lock.h"
#include "scsi/scsi_request.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"
#include "diagnostics/test_dialog.h"

namespace {

struct KindRow {
    StartStopTestKind kind;
    unsigned titleId;
    uint32_t periodMs;  // the watch or pattern step; 0: no timer
};
constexpr KindRow kKinds[] = {
    {kKindConveyorMotor, 2018, 1000},
    {kKindFeedMotor, 2017, 1000},
    {kKindSleep, 2019, 1000},
    {kKindHopperDrive, 3114, 1000},
    {kKindPressureDrive, 3238, 1000},
    {kKindLcd, 3243, 0},
    {kKindLed, 2016, 500},
};
// The hopper is a gate on the colour models.
constexpr unsigned kStringGateDrive = 3274;
// The test-mode code sent in place of the sleep kind when the standby radio is chosen.
constexpr StartStopTestKind kCodeStandby = 16;
// LCD patterns run from 1 to this value and then wrap to 1; pattern 0 is sent on stop and on
// close.
constexpr uint8_t kLastLcdPattern = 7;

// Linear search; a kind not listed gives nullptr, and then the title id 0.
const KindRow* FindKind(StartStopTestKind kind) {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

// Errors of the stop command after a failed watch are not shown: the watch has shown its own.
class QuietScsiErrors {
public:
    // Saves the global flag and sets it to 1; the destructor restores the saved value, so nested
    // scopes unwind in order. Copying is deleted so the value is restored only once.
    QuietScsiErrors() : saved_(g_bSuppressScsiErrors) { g_bSuppressScsiErrors = 1; }
    ~QuietScsiErrors() { g_bSuppressScsiErrors = saved_; }
    QuietScsiErrors(const QuietScsiErrors&) = delete;
    QuietScsiErrors& operator=(const QuietScsiErrors&) = delete;

private:
    int saved_;
};

}  // namespace

CUDlgStartStop::CUDlgStartStop(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnClicked(IDC_STOP, [this] { OnBnClickedStop(); });
    // The radios change STOP at once: sleep makes it usable and standby disables it, matching what
    // UpdateButtons sets while running.
    OnClicked(IDC_SLEEP, [this] { EnableItem(IDC_STOP, true); });
    OnClicked(IDC_STANDBY, [this] { EnableItem(IDC_STOP, false); });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

void CUDlgStartStop::DoDataExchange(ui::DataExchange& dx) {
    // Radio group starting at IDC_SLEEP: index 0 is sleep and 1 is standby, as StartStopTest reads
    // it.
    ui::DDX_Radio(dx, IDC_SLEEP, m_RadioIndex);
}

// Every kind except sleep, LCD and LED counts, including any kind not in kKinds; StopOnError
// switches these off.
bool CUDlgStartStop::IsMotorKind() const {
    return m_Kind != kKindSleep && m_Kind != kKindLcd && m_Kind != kKindLed;
}

bool CUDlgStartStop::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const KindRow* row = FindKind(m_Kind);
    unsigned titleId = row ? row->titleId : 0;
    if (m_Kind == kKindHopperDrive && InSet(kFamilyBColor, m_pContext->modelCode))
        titleId = kStringGateDrive;
    // The sleep/standby choice appears only when the scanner reports a standby timer; otherwise
    // both radios are hidden and disabled.
    const bool radios = m_Kind == kKindSleep && m_pContext->standbyTimerCapability;
    for (unsigned id : {IDC_SLEEP, IDC_STANDBY}) {
        ShowItem(id, radios);
        EnableItem(id, radios);
    }
    if (m_Kind == kKindSleep) {
        // Cycle lengths are counted in 1000 ms ticks. An on time of 0, the default, means a single
        // start with no cycling, and a missing off time takes the on time.
        const std::string ini = GetKpTremIniPath();
        m_OnTime = os::GetPrivateProfileInt("Debug", "sleepOnOffTime", 0, ini.c_str());
        m_OffTime = os::GetPrivateProfileInt("Debug", "sleepOffOnTime", m_OnTime, ini.c_str());
    }
    SetWindowText(ui::LoadString(titleId));
    m_Running = 0;
    UpdateButtons();
    m_LcdPattern = 0;
    return true;
}

void CUDlgStartStop::UpdateButtons() {
    // Motor, drive and LED kinds get the paired START/STOP states.
    if (m_Kind != kKindSleep && m_Kind != kKindLcd) {
        testdlg::SetRunningButtons(*this, m_Running != 0, IDC_START, IDC_STOP);
        return;
    }
    // START and Close stay usable: START steps the LCD pattern, Close leaves sleep running.
    if (m_Running)
        EnableItem(IDC_STOP, m_Kind == kKindLcd || m_RadioIndex == 0);
}

int CUDlgStartStop::StartStopTest() {
    // m_Running is sent as the on/off flag, so callers must set it first: 1 to start, 0 to stop.
    const uint8_t code = m_Kind == kKindSleep && m_RadioIndex == 1 ? kCodeStandby : m_Kind;
    const int ok = SetTestMode(m_pContext->hostAdapterId, m_pContext->targetId, code,
                               m_Running ? 1 : 0, 0, 0, 0);
    if (code == kCodeStandby && m_Running && ok)
        m_StandbyStarted = 1;
    return ok;
}

int CUDlgStartStop::SendLedPattern() {
    return WriteLedTestPattern(m_pContext->hostAdapterId, m_pContext->targetId, m_LedPattern);
}

int CUDlgStartStop::SendLcdPattern() {
    return WriteLcdTestPattern(m_pContext->hostAdapterId, m_pContext->targetId, m_LcdPattern);
}

void CUDlgStartStop::StopOnError() {
    // The timer is killed first so no tick runs against a released scanner; the off command is
    // sent before ReleaseScanner.
    KillTimer(kTimerId);
    // A motor or drive must not keep running once the dialog has let the scanner go.
    if (m_Running && IsMotorKind()) {
        QuietScsiErrors quiet;
        SetTestMode(m_pContext->hostAdapterId, m_pContext->targetId, m_Kind, 0, 0, 0, 0);
    }
    m_Running = 0;
    UpdateButtons();
    testdlg::FocusIfNone(*this, IDC_START);
    ReleaseScanner();
}

void CUDlgStartStop::OnBnClickedStart() {
    // Reads the radio into m_RadioIndex before StartStopTest picks the code.
    UpdateData(true);
    CScannerStatus status;
    status.context = m_pContext;
    const testdlg::StartCheck check = testdlg::CheckStatusAtStart(status);
    if (check == testdlg::StartCheck::ReadFailed) {
        StopOnError();
        return;
    }
    // In use: returns without starting and without releasing the scanner.
    if (check == testdlg::StartCheck::InUse)
        return;
    // Set before the commands so StartStopTest sends the on flag; each branch clears it when its
    // command fails.
    m_Running = 1;
    m_OnOffCount = 0;
    m_PhaseTicks = 0;
    switch (m_Kind) {
        case kKindLcd:
            // Each START steps one pattern and starts no timer: 0 goes to 1, 6 to 7, and 7 wraps
            // to 1.
            m_LcdPattern = m_LcdPattern >= kLastLcdPattern ? 1 : m_LcdPattern + 1;
            if (!SendLcdPattern())
                m_Running = 0;
            break;
        case kKindLed:
            m_LedPattern = InSet(kFamilyB2, m_pContext->modelCode) ? 0x7F : 1;
            // A pattern the scanner refused starts no stepping.
            if (SendLedPattern()) {
                SetTimer(kTimerId, 500);
                m_TimerId = kTimerId;
            } else {
                m_Running = 0;
            }
            break;
        default:
            if (StartStopTest()) {
                SetTimer(kTimerId, 1000);
                m_TimerId = kTimerId;
            } else {
                m_Running = 0;
            }
            break;
    }
    UpdateButtons();
    if (m_Running)
        testdlg::FocusIfNone(*this, IDC_STOP);
}

void CUDlgStartStop::ShowOnOffCount() {
    char text[64];
    // Output is bounded by the buffer. The count is the number of off-to-on switches in the sleep
    // cycle.
    std::snprintf(text, sizeof text, "On/Off Count = %d\n", m_OnOffCount);
    ui::MessageBox(text, ui::MB_OK);
}

void CUDlgStartStop::OnBnClickedStop() {
    KillTimer(kTimerId);
    // Cleared before StartStopTest so the command carries the off flag. The results of the
    // commands below are not checked.
    m_Running = 0;
    switch (m_Kind) {
        case kKindSleep:
            if (m_OnTime != 0) {
                ShowOnOffCount();
                m_OnOffCount = 0;
            }
            StartStopTest();
            break;
        case kKindLcd:
            m_LcdPattern = 0;
            SendLcdPattern();
            break;
        case kKindLed:
            // Idle LED value: 0x80 on kFamilyB models and 0 on the rest.
            m_LedPattern = InSet(kFamilyB, m_pContext->modelCode) ? 0x80 : 0;
            SendLedPattern();
            break;
        default:
            StartStopTest();
            break;
    }
    UpdateButtons();
    testdlg::FocusIfNone(*this, IDC_START);
}

void CUDlgStartStop::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    // Each handler re-arms the timer itself, so a path that returns early leaves it stopped. Sleep
    // reaches its cycle even when m_Running is 0, because the off phase clears that flag.
    KillTimer(kTimerId);
    if (m_Kind == kKindSleep) {
        TickSleepCycle();
    } else if (m_Running) {
        TickWatch();
    }
}

void CUDlgStartStop::TickSleepCycle() {
    // With no cycle, the killed timer stays off, so no further ticks come.
    if (m_OnTime == 0)
        return;
    CScannerStatus status;
    status.context = m_pContext;
    if (!status.Read(0)) {
        OnBnClickedStop();
        return;
    }
    // A status error that ShowStatusError reports stops the test through the normal STOP path, as
    // a failed read does.
    if (status.statusByte0 == 0 &&
        testdlg::ShowStatusError(status, testdlg::ErrorBoxForm::LabelAndBytes)) {
        OnBnClickedStop();
        return;
    }
    // Example with on time 3 and off time 5: m_PhaseTicks counts 0, 1, 2, 3, and on the tick where
    // it equals 3 the test is switched off. Each phase thus lasts its length plus one tick. After
    // the off phase's 6 ticks the test is switched back on and m_OnOffCount rises.
    const int phaseLength = m_OffTime != 0 && m_Running == 0 ? m_OffTime : m_OnTime;
    if (m_PhaseTicks == phaseLength) {
        m_PhaseTicks = 0;
        if (m_Running) {
            m_Running = 0;
        } else {
            m_Running = 1;
            ++m_OnOffCount;
        }
        StartStopTest();
    } else {
        ++m_PhaseTicks;
    }
    SetTimer(kTimerId, 1000);
}

void CUDlgStartStop::StepLedPattern() {
    const uint8_t code = m_pContext->modelCode;
    uint8_t& p = m_LedPattern;
    if (InSet(kFamilyB2, code)) {
        // 0x7F, then one bit walking down from 0x40 to 0x01, then 0x00, then back to 0x7F.
        p = p == 0x7F ? 0x40 : p == 0 ? 0x7F : static_cast<uint8_t>(p >> 1);
    } else if (InSet(kFrequencyModels, code)) {
        // Cycle 0, 2, 3, 1; the first step from the starting value 1 goes to 0.
        p = p == 0 ? 2 : p == 2 ? 3 : p == 3 ? 1 : 0;
    } else {
        // Steps 1 to m and wraps: 1, 2, 3, 1 when m is 3.
        const int m = testdlg::IsLumifold2992Family(*m_pContext) ? 6 : 3;
        p = static_cast<uint8_t>(p % m + 1);
    }
}

void CUDlgStartStop::TickWatch() {
    if (m_Kind == kKindLed) {
        StepLedPattern();
        if (!SendLedPattern()) {
            StopOnError();
            return;
        }
        SetTimer(kTimerId, 500);
        return;
    }
    CScannerStatus status;
    status.context = m_pContext;
    if (!status.Read(0)) {
        StopOnError();
        return;
    }
    // Only a status byte 0 of 0 is checked for an error; any other value keeps the watch going
    // every 1000 ms.
    if (status.statusByte0 == 0 &&
        testdlg::ShowStatusError(status, testdlg::ErrorBoxForm::MessageAndRemedy)) {
        StopOnError();
        return;
    }
    SetTimer(kTimerId, 1000);
}

void CUDlgStartStop::OnCancel() {
    // A refused close leaves everything as it is, including a running test.
    if (!testdlg::CloseAllowed(*this))
        return;
    // An LCD left on a test pattern is reset to pattern 0 before the dialog closes.
    if (m_Kind == kKindLcd && m_LcdPattern != 0) {
        m_LcdPattern = 0;
        SendLcdPattern();
    }
    if (m_Kind == kKindSleep && m_OnTime != 0 && m_OnOffCount > 0)
        ShowOnOffCount();
    ui::Dialog::OnCancel();
}
