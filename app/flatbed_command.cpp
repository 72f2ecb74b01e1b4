// Flatbed... (1003): the flatbed unit's test menu on the program's scanner context.
#include "app/calverin_dlg.h"
#include "diagnostics/fb_flatbed_test_dlg.h"

CCalverinDlg::CommandEnd CCalverinDlg::OnFlatbedTest() {
    CUDlgFbFlatbedTest dialog(this);
    dialog.m_pContext = &m_Context;
    dialog.DoModal();
    return CommandEnd::Dialog;
}
