/*
 * Runs the live double-feed test through a CDoubleFeedSettings record that the opener hands in
 * with SetInitialLevels before the dialog opens. Apply moves values between the fields and the
 * record, in either direction. Start writes the levels and enters test mode; a one-shot 500 ms
 * timer then reads the response levels and re-arms itself while m_Running is set. During a test,
 * spin steps, edits losing focus and combo changes write the new values at once, and any failed
 * write or read goes through OnBnClickedStop.
 */
#include "diagnostics/double_feed_test_dlg.h"

#include <algorithm>
#include <string>

#include "diagnostics/test_dialog.h"
#include "scanner/counter_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"

namespace {

// The record's code on models that have no frequency to choose.
constexpr uint8_t kNoFrequencyCode = 0xFF;

}  // namespace

CUDlgDoubleFeedTest2::CUDlgDoubleFeedTest2(ui::Dialog* parent) : CDoubleFeedLevelsDlg(IDD, parent) {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnClicked(IDC_STOP, [this] { OnBnClickedStop(); });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
    // OnSpin returns 1, which for an up-down notification keeps the control from moving its own
    // position; the level shown in the edit is the only value.
    OnDeltaPos(IDC_LEFT_SPIN, [this](ui::NMUPDOWN& n) { return OnSpin(m_LeftLevel, n.iDelta); });
    OnDeltaPos(IDC_CENTRE_SPIN,
               [this](ui::NMUPDOWN& n) { return OnSpin(m_CentreLevel, n.iDelta); });
    OnDeltaPos(IDC_RIGHT_SPIN, [this](ui::NMUPDOWN& n) { return OnSpin(m_RightLevel, n.iDelta); });
    OnCommand(IDC_FREQUENCY, ui::CBN_SELCHANGE, [this] { OnFrequencyChanged(); });
    for (unsigned edit : {IDC_LEFT, IDC_CENTRE, IDC_RIGHT}) {
        // Leaving a level edit during a test writes the typed value. A value out of range or a
        // failed write stops the test.
        OnCommand(edit, ui::EN_KILLFOCUS, [this] {
            if (m_Running && !Apply(1))
                OnBnClickedStop();
        });
    }
}

CScannerContext* CUDlgDoubleFeedTest2::Context() const {
    return m_pSettings->context;
}

void CUDlgDoubleFeedTest2::SetInitialLevels(int left, int centre, int right, int frequencyCode,
                                            CDoubleFeedSettings* settings) {
    m_LeftLevel = left;
    m_CentreLevel = centre;
    m_RightLevel = right;
    m_pSettings = settings;
    // List() reads the context through m_pSettings, so the record must be set before the code is
    // looked up.
    SetFrequencyCode(frequencyCode);
}

bool CUDlgDoubleFeedTest2::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_Running = 0;
    // This overrides the opener's selection. Apply(0) below then selects the record's code when
    // the list has it.
    if (InSet(kDoubleFeedFrequencyChoice, Model()))
        m_FrequencyIndex = 0;
    ShowColumnsByModel({IDC_LEFT_RESPONSE, IDC_RIGHT_RESPONSE});
    for (unsigned id : {IDC_LEFT_RESPONSE, IDC_CENTRE_RESPONSE, IDC_RIGHT_RESPONSE})
        SetDlgItemText(id, "");
    FillCombo();
    // Reads the record and shows it, replacing the levels passed to SetInitialLevels.
    Apply(0);
    return true;
}

int CUDlgDoubleFeedTest2::Apply(int toScanner) {
    const bool frequencyChoice = InSet(kDoubleFeedFrequencyChoice, Model());
    if (toScanner) {
        if (!UpdateData(true))
            return 0;
        // The signed code goes as a byte: -4 becomes 0xFC, and Apply(0) turns it back through
        // int8_t.
        const uint8_t code =
            frequencyChoice ? static_cast<uint8_t>(GetFrequencyCode()) : kNoFrequencyCode;
        m_pSettings->Set(static_cast<uint8_t>(m_LeftLevel), static_cast<uint8_t>(m_CentreLevel),
                         static_cast<uint8_t>(m_RightLevel), code);
        return m_pSettings->Write();
    }
    m_pSettings->Read();
    uint8_t left = 0, centre = 0, right = 0, code = 0;
    m_pSettings->Get(&left, &centre, &right, &code);
    m_LeftLevel = left;
    m_CentreLevel = centre;
    m_RightLevel = right;
    if (frequencyChoice)
        SetFrequencyCode(static_cast<int8_t>(code));
    UpdateData(false);
    UpdateButtons();
    return 1;
}

void CUDlgDoubleFeedTest2::UpdateButtons() {
    testdlg::SetRunningButtons(*this, m_Running != 0, IDC_START, IDC_STOP);
}

void CUDlgDoubleFeedTest2::OnBnClickedStart() {
    m_Running = 1;
    // Levels the scanner did not take start no test.
    if (!Apply(1)) {
        m_Running = 0;
        UpdateButtons();
        return;
    }
    // If test mode cannot start, the levels stay written but no polling begins.
    if (!m_pSettings->StartTest(1)) {
        m_Running = 0;
        UpdateButtons();
        return;
    }
    UpdateButtons();
    testdlg::FocusIfNone(*this, IDC_STOP);
    // The timer is used one-shot: each tick kills it and sets it again, so a slow read never lets
    // ticks pile up.
    SetTimer(kTimerId, kPeriodMs);
    m_TimerId = kTimerId;
}

void CUDlgDoubleFeedTest2::OnBnClickedStop() {
    KillTimer(kTimerId);
    m_TimerId = 0;
    m_Running = 0;
    m_pSettings->StartTest(0);
    UpdateButtons();
    testdlg::FocusIfNone(*this, IDC_START);
    ReleaseScanner();
}

void CUDlgDoubleFeedTest2::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    // The timer is killed before the read so no tick arrives while the record is being read.
    KillTimer(kTimerId);
    if (!m_pSettings->ReadSensorLevels()) {
        OnBnClickedStop();
        return;
    }
    SetDlgItemText(IDC_LEFT_RESPONSE, std::to_string(m_pSettings->leftResponseLevel));
    SetDlgItemText(IDC_CENTRE_RESPONSE, std::to_string(m_pSettings->centreResponseLevel));
    SetDlgItemText(IDC_RIGHT_RESPONSE, std::to_string(m_pSettings->rightResponseLevel));
    // A stop during the read leaves m_Running at 0, so no timer is set again.
    if (m_Running)
        SetTimer(kTimerId, kPeriodMs);
}

bool CUDlgDoubleFeedTest2::WriteWhileRunning() {
    m_pSettings->Set(static_cast<uint8_t>(m_LeftLevel), static_cast<uint8_t>(m_CentreLevel),
                     static_cast<uint8_t>(m_RightLevel), static_cast<uint8_t>(GetFrequencyCode()));
    if (m_pSettings->Write())
        return true;
    OnBnClickedStop();
    return false;
}

intptr_t CUDlgDoubleFeedTest2::OnSpin(int& level, int delta) {
    // The step starts from the level shown, which may have been typed. A level out of range
    // has no next one: the framework's box has put the focus on it, and a running test stops.
    if (!UpdateData(true)) {
        if (m_Running)
            OnBnClickedStop();
        return 1;
    }
    // For example, level 254 with a delta of 3 becomes 255, and 1 with -4 becomes 0.
    level = std::clamp(level + delta, 0, 255);
    UpdateData(false);
    if (m_Running)
        WriteWhileRunning();
    return 1;
}

void CUDlgDoubleFeedTest2::OnFrequencyChanged() {
    UpdateData(true);
    // During a test the new code is written first, then Apply(1) checks the fields and writes
    // again. WriteWhileRunning stops the test itself on failure, and a failed Apply stops it here.
    if (m_Running && WriteWhileRunning() && !Apply(1))
        OnBnClickedStop();
}

void CUDlgDoubleFeedTest2::OnOK() {
    // Enter must not end a running test: the test mode and the scanner would stay held.
    if (m_Running)
        return;
    ui::Dialog::OnOK();
}

void CUDlgDoubleFeedTest2::OnCancel() {
    if (!testdlg::CloseAllowed(*this))
        return;
    ui::Dialog::OnCancel();
}
