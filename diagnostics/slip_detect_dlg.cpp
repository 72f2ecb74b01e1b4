#include "diagnostics/slip_detect_dlg.h"

#include <string>

#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"

CUDlgSlipDetectSensor::CUDlgSlipDetectSensor(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnTimer([this](unsigned id) {
        if (id == kTimerId)
            UpdateCounts();
    });
    OnClicked(IDC_RESET1, [this] { OnReset(1, 0); });
    OnClicked(IDC_RESET2, [this] { OnReset(0, 1); });
}

bool CUDlgSlipDetectSensor::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetDlgItemText(IDC_COUNT1, "");
    SetDlgItemText(IDC_COUNT2, "");
    // A first read that fails has shown its error: no polling, as after any failed read.
    const int first = UpdateCounts();
    m_pContext->WakeUp();
    if (first)
        SetTimer(kTimerId, 500);
    m_TimerId = kTimerId;
    return true;
}

int CUDlgSlipDetectSensor::UpdateCounts() {
    if (!ReadSlipDetectCounters(m_pContext->hostAdapterId, m_pContext->targetId, &m_Roller1,
                                &m_Roller2)) {
        KillTimer(kTimerId);
        return 0;
    }
    SetDlgItemText(IDC_COUNT1, std::to_string(m_Roller1));
    SetDlgItemText(IDC_COUNT2, std::to_string(m_Roller2));
    return 1;
}

void CUDlgSlipDetectSensor::OnReset(int roller1, int roller2) {
    KillTimer(kTimerId);
    m_pContext->WakeUp();
    // A reset or read that failed has shown its error and ends the polling.
    if (ResetSlipDetectCounters(m_pContext->hostAdapterId, m_pContext->targetId, roller1,
                                roller2) &&
        UpdateCounts())
        SetTimer(kTimerId, 500);
}
