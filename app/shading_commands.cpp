// The main window's shading-data commands: User Shading (or Vertical Line Reduction) and
// Shading Data, each a dialog on the window's context through the command routine.
#include "app/calverin_dlg.h"
#include "app/shading_data_dlg.h"
#include "app/user_shading_dlg.h"

CCalverinDlg::CommandEnd CCalverinDlg::OnUserShading() {
    CUDlgUserShading dlg(this);
    dlg.m_pContext = &m_Context;
    dlg.DoModal();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnShadingData() {
    CUDlgShadingData dlg(this);
    dlg.m_pContext = &m_Context;
    dlg.DoModal();
    // The dialog's scanner commands may have left texts in the status area.
    ClearStatus();
    return CommandEnd::Dialog;
}
