/*
 * Shows the feed roller pressure level. The level is read once when the dialog opens, then again
 * on each 500 ms timer tick. A failed read empties the field and kills the timer.
 */
#include "tests/roller_pressure_dlg.h"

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
    UpdateLevel();
    SetTimer(kTimerId, 500);
    m_TimerId = kTimerId;
    return true;
}

void CUDlgFeedRollerPressureLevel::UpdateLevel() {
    if (ReadRollerPressureLevel(m_pContext->hostAdapterId, m_pContext->targetId, &m_Level)) {
        SetDlgItemText(IDC_LEVEL, std::to_string(m_Level));
    } else {
        SetDlgItemText(IDC_LEVEL, "");
        KillTimer(kTimerId);
    }
}
