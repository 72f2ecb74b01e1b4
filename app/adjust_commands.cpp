// The main window's adjustment commands: each runs the adjustment runner (or a position or
// shading dialog) on the window's context through the command routine.
#include "app/auto_adjust_dlg.h"
#include "app/calverin_dlg.h"
#include "app/indv_adjust_dlg.h"
#include "app/man_set_adjust_dlg.h"
#include "platform/ui/backend.h"
#include "platform/ui/message_box.h"
#include "scanner/adjust_values.h"
#include "scanner/model_sets.h"

namespace {

constexpr ModelSet kWhiteReferenceModels = Range(40, 43);

}  // namespace

CCalverinDlg::CommandEnd CCalverinDlg::OnAllPosition() {
    CUDlgAutoAdjust dlg(this);
    dlg.SetAdjustMode(adjustmode::kAllPosition, &m_Context, 0);
    dlg.DoModal();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnIndividualPosition() {
    CAdjustValues values(&m_Context);
    if (!values.Read()) {
        return CommandEnd::Dialog;
    }
    CUDlgIndvAdjust dlg(this);
    dlg.m_pContext = &m_Context;
    dlg.m_Length = values.length;
    dlg.m_PaperEndPosition = values.paperEndPosition;
    dlg.m_FrontPaperWidth = values.frontPaperWidth;
    dlg.m_FrontVerticalPosition = values.frontVerticalPosition;
    dlg.m_FrontHorizontalPosition = values.frontHorizontalPosition;
    dlg.m_BackPaperWidth = values.backPaperWidth;
    dlg.m_BackVerticalPosition = values.backVerticalPosition;
    dlg.m_BackHorizontalPosition = values.backHorizontalPosition;
    dlg.m_FlatbedLength = values.flatbedLength;
    dlg.m_FlatbedVerticalPosition = values.flatbedVerticalPosition;
    dlg.m_FlatbedHorizontalPosition = values.flatbedHorizontalPosition;
    if (dlg.DoModal() != ui::IDOK) {
        return CommandEnd::Dialog;
    }
    values.length = dlg.m_Length;
    values.paperEndPosition = dlg.m_PaperEndPosition;
    values.frontPaperWidth = dlg.m_FrontPaperWidth;
    values.frontVerticalPosition = dlg.m_FrontVerticalPosition;
    values.frontHorizontalPosition = dlg.m_FrontHorizontalPosition;
    values.backPaperWidth = dlg.m_BackPaperWidth;
    values.backVerticalPosition = dlg.m_BackVerticalPosition;
    values.backHorizontalPosition = dlg.m_BackHorizontalPosition;
    values.flatbedLength = dlg.m_FlatbedLength;
    values.flatbedVerticalPosition = dlg.m_FlatbedVerticalPosition;
    values.flatbedHorizontalPosition = dlg.m_FlatbedHorizontalPosition;
    if (InSet(kWhiteReferenceModels, m_Context.modelCode)) {
        ui::SetCursor(ui::Cursor::Wait);
        values.CorrectHorizontalPosition(0);
        ui::SetCursor(ui::Cursor::Arrow);
    }
    values.Write();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnAdjustScanPosition() {
    CAdjustValues values(&m_Context);
    if (!values.Read()) {
        return CommandEnd::Dialog;
    }
    CUDlgManSetAdjust dlg(this);
    dlg.m_BackHorizontalPosition = values.backHorizontalPosition;
    dlg.m_BackVerticalPosition = values.backVerticalPosition;
    dlg.m_FrontHorizontalPosition = values.frontHorizontalPosition;
    dlg.m_FrontVerticalPosition = values.frontVerticalPosition;
    dlg.m_Length = values.length;
    if (dlg.DoModal() != ui::IDOK) {
        return CommandEnd::Dialog;
    }
    values.backHorizontalPosition = dlg.m_BackHorizontalPosition;
    values.backVerticalPosition = dlg.m_BackVerticalPosition;
    values.frontHorizontalPosition = dlg.m_FrontHorizontalPosition;
    values.frontVerticalPosition = dlg.m_FrontVerticalPosition;
    values.length = dlg.m_Length;
    values.Write();
    return CommandEnd::Dialog;
}
