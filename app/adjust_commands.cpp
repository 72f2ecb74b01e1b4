// The main window's adjustment commands: each runs the adjustment runner (or a position or
// shading dialog) on the window's context through the command routine.
#include "app/auto_adjust_dlg.h"
#include "app/calverin_dlg.h"

CCalverinDlg::CommandEnd CCalverinDlg::OnAllPosition() {
    CUDlgAutoAdjust dlg(this);
    dlg.SetAdjustMode(adjustmode::kAllPosition, &m_Context, 0);
    dlg.DoModal();
    return CommandEnd::Dialog;
}
