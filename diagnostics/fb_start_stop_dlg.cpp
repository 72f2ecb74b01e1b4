/*
 * Runs one of two flatbed tests, chosen at construction. The sleep kind turns the unit's sleep
 * test mode on at START and off at STOP. The LED kind reads the LED state at START. If that read
 * works, it arms a one-shot timer; each tick writes one state, picks the next and rearms. STOP
 * kills the timer and writes the stop state, and m_Running keeps Enter from ending a running LED
 * test.
 */
#include "diagnostics/fb_start_stop_dlg.h"

#include <string>

#include "platform/os/ini.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"
#include "scsi/vendor_commands.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr unsigned kStringLed = 3249;
constexpr unsigned kStringSleep = 3250;
constexpr uint32_t kLedStepMs = 500;
constexpr uint8_t kSleepTest = 0;
// Stepping counts down from here: 2, 1, 0, then back to 2.
constexpr uint8_t kLedFirstStep = 2;
constexpr uint8_t kLedAllStates = 3;  // the LED test mode's one state
constexpr uint8_t kLedAtStop = 1;

}  // namespace

CUDlgFbTestStartStop::CUDlgFbTestStartStop(int kind, ui::Dialog* parent)
    : ui::Dialog(IDD, parent), m_Kind(kind) {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnClicked(IDC_STOP, [this] { OnBnClickedStop(); });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

bool CUDlgFbTestStartStop::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetWindowText(ui::LoadString(m_Kind == kKindSleep ? kStringSleep : kStringLed));
    m_Running = 0;
    UpdateButtons();
    const std::string ini = GetKpTremIniPath();
    // The setting is read once when the dialog opens, so an ini change takes effect only the next
    // time the dialog opens.
    m_LedTestMode = os::GetPrivateProfileInt("Debug", "RR565LEDTestMode", 0, ini.c_str());
    return true;
}

void CUDlgFbTestStartStop::UpdateButtons() {
    // The sleep test only sends the unit's test mode: its buttons never change.
    if (m_Kind != kKindLed)
        return;
    testdlg::SetRunningButtons(*this, m_Running != 0, IDC_START, IDC_STOP);
    testdlg::FocusIfNone(*this, m_Running ? IDC_STOP : IDC_START);
}

void CUDlgFbTestStartStop::OnBnClickedStart() {
    m_Running = 1;
    UpdateButtons();
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    if (m_Kind == kKindSleep) {
        SetFlatbedTestMode(ha, target, 1, kSleepTest);
        return;
    }
    // If the read fails, the running state is undone and no timer is armed, so no step is ever
    // written.
    if (!ReadFlatbedLedState(ha, target, &m_LedState)) {
        m_Running = 0;
        UpdateButtons();
        return;
    }
    m_LedStep = kLedFirstStep;
    SetTimer(kTimerId, kLedStepMs);
    m_TimerId = kTimerId;
}

void CUDlgFbTestStartStop::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    // The timer is killed on every tick and armed again only after a successful write, so each
    // tick writes exactly one state.
    KillTimer(kTimerId);
    m_TimerId = 0;
    if (m_LedTestMode)
        m_LedStep = kLedAllStates;
    const int sent =
        WriteFlatbedLedState(m_pContext->hostAdapterId, m_pContext->targetId, m_LedStep);
    // Without the test mode, 2 is sent and 1 is next, then 1 and 0 are sent, and after 0 the step
    // returns to 2. After state 3 the next step is also 2.
    m_LedStep = m_LedStep == 0 || m_LedStep == kLedAllStates ? kLedFirstStep
                                                             : static_cast<uint8_t>(m_LedStep - 1);
    if (!sent) {
        // The unit said why once; a step every half second would say it again and again.
        m_Running = 0;
        UpdateButtons();
        return;
    }
    // With the test mode, state 3 is sent once and no timer is armed, but m_Running stays set
    // until STOP writes the stop state.
    if (!m_LedTestMode) {
        SetTimer(kTimerId, kLedStepMs);
        m_TimerId = kTimerId;
    }
}

void CUDlgFbTestStartStop::StopLed() {
    KillTimer(kTimerId);
    m_TimerId = 0;
    // Whatever step was sent last, STOP writes state 1. The result of the write does not change
    // the dialog's return to the stopped state.
    m_LedState = kLedAtStop;
    WriteFlatbedLedState(m_pContext->hostAdapterId, m_pContext->targetId, m_LedState);
}

void CUDlgFbTestStartStop::OnBnClickedStop() {
    if (m_Kind == kKindSleep)
        SetFlatbedTestMode(m_pContext->hostAdapterId, m_pContext->targetId, 0, kSleepTest);
    else
        StopLed();
    m_Running = 0;
    UpdateButtons();
}

void CUDlgFbTestStartStop::OnOK() {
    // Enter does not end a running LED test: STOP ends it.
    if (m_Kind == kKindLed && m_Running)
        return;
    ui::Dialog::OnOK();
}

void CUDlgFbTestStartStop::OnCancel() {
    if (!testdlg::CloseAllowed(*this))
        return;
    ui::Dialog::OnCancel();
}
