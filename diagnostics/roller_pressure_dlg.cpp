/*
 * Shows the roller pressure level. The constructor routes timer ticks with the dialog's id to
 * UpdateLevel. OnInitDialog reads once and starts the 500 ms timer only if that read succeeds. Any
 * failed read clears the text and stops the timer.
 */
#include "diagnostics/roller_pressure_dlg.h"

#include <string>

#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"

CUDlgFeedRollerPressureLevel::CUDlgFeedRollerPressureLevel(ui::Dialog* parent)
    : ui::Dialog(IDD, parent) {
    OnTimer([this](unsigned id) {
        if (id == kTimerId)
            UpdateLevel();
    });
}

bool CUDlgFeedRollerPressureLevel::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // A first read that fails has shown its error: no polling, as after any failed read.
    if (UpdateLevel())
        SetTimer(kTimerId, 500);
    m_TimerId = kTimerId;
    return true;
}

int CUDlgFeedRollerPressureLevel::UpdateLevel() {
    if (ReadRollerPressureLevel(m_pContext->hostAdapterId, m_pContext->targetId, &m_Level)) {
        SetDlgItemText(IDC_LEVEL, std::to_string(m_Level));
        return 1;
    }
    // An empty text, rather than the last number, shows that the read failed.
    SetDlgItemText(IDC_LEVEL, "");
    KillTimer(kTimerId);
    return 0;
}
