// "Shading Check..." (1288): the shading checker on the program's scanner context.
#include <memory>

#include "app/calverin_dlg.h"
#include "diagnostics/shading_checker_dlg.h"

CCalverinDlg::CommandEnd CCalverinDlg::OnShadingCheck() {
    // The checker holds three shading stores and its lines, about a megabyte: on the heap.
    auto dlg = std::make_unique<CDlgShadingChecker>(this);
    dlg->SetScannerContext(&m_Context);
    dlg->DoModal();
    return CommandEnd::Dialog;
}
