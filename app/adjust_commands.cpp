// The main window's adjustment commands: each runs the adjustment runner (or a position or
// shading dialog) on the window's context through the command routine.
#include "app/auto_adjust_dlg.h"
#include "app/calverin_dlg.h"
#include "app/indv_adjust_dlg.h"
#include "app/man_set_adjust_dlg.h"
#include "app/settings_read.h"
#include "app/shading_resol_dlg.h"
#include "app/test_adjust_models.h"
#include "platform/ui/backend.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/adjust_values.h"
#include "scanner/model_sets.h"
#include "scsi/vendor_commands.h"

CCalverinDlg::CommandEnd CCalverinDlg::OnAllPosition() {
    CUDlgAutoAdjust dlg(this);
    dlg.SetAdjustMode(adjustmode::kAllPosition, &m_Context, 0);
    dlg.DoModal();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnIndividualPosition() {
    CAdjustValues values(&m_Context);
    // A failed settings read opens nothing and ends with a poll.
    return WithSettingsRead(values, [&](CAdjustValues&) {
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
        if (InSet(kIndividualPositionCorrected, m_Context.modelCode)) {
            ui::SetCursor(ui::Cursor::Wait);
            values.CorrectHorizontalPosition(0);
            ui::SetCursor(ui::Cursor::Arrow);
        }
        values.Write();
        return CommandEnd::Dialog;
    });
}

CCalverinDlg::CommandEnd CCalverinDlg::OnAdjustScanPosition() {
    CAdjustValues values(&m_Context);
    // A failed settings read opens nothing and ends with a poll.
    return WithSettingsRead(values, [&](CAdjustValues&) {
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
    });
}

namespace {

void FailedToAdjust() {
    ui::MessageBox(ui::LoadString(2030), ui::MB_OK | ui::MB_ICONERROR);
}

}  // namespace

// Shading (7) and simple shading (6): on the factory data, the user data put back when the
// run did not finish.
CCalverinDlg::CommandEnd CCalverinDlg::RunShading(uint8_t mode) {
    const int model = m_Context.modelCode;
    const bool full = mode == adjustmode::kShading;
    const bool chooseResolutions = full && TakesFirstChoice<1057>(model);
    const CDebugSettings debug = DebugSettingsNow();
    CUDlgShadingResol resolutions(this);
    resolutions.m_pContext = &m_Context;
    if (chooseResolutions) {
        if (resolutions.DoModal() != ui::IDOK) {
            return CommandEnd::Dialog;
        }
        const bool gray = InSet(kShadingGrayChoice, model) && resolutions.m_Resolution600Gray;
        if (!resolutions.m_Resolution300 && !resolutions.m_Resolution600 && !gray) {
            return CommandEnd::Dialog;
        }
    }
    uint8_t source = 0;
    if (InSet(full ? kShadingSourceChoice : kSimpleShadingSourceChoice, model)) {
        const uint8_t ha = m_Context.hostAdapterId;
        const uint8_t id = m_Context.targetId;
        if (!ReadShadingSource(ha, id, &source, 0)) {
            FailedToAdjust();
            return CommandEnd::Dialog;
        }
        if (full && source == 1 && !debug.shipment && !InSet(kShadingKeepsUserShading, model) &&
            ui::MessageBox(ui::LoadString(3167), ui::MB_OKCANCEL | ui::MB_ICONWARNING) !=
                ui::IDOK) {
            return CommandEnd::Dialog;
        }
        if (!WriteShadingSource(ha, id, 0)) {
            FailedToAdjust();
            return CommandEnd::Dialog;
        }
    }
    CUDlgAutoAdjust dlg(this);
    dlg.SetAdjustMode(mode, &m_Context, full && (m_FactorySwitch || debug.aging) ? 1 : 0);
    if (chooseResolutions) {
        dlg.m_Resolution300 = resolutions.m_Resolution300;
        dlg.m_Resolution600 = resolutions.m_Resolution600;
        dlg.m_Resolution600Gray = resolutions.m_Resolution600Gray;
    }
    dlg.DoModal();
    if (dlg.m_ResultCode != adjustresult::kShadingFinished && source == 1 &&
        !WriteShadingSource(m_Context.hostAdapterId, m_Context.targetId, 1)) {
        FailedToAdjust();
    }
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnShading() {
    return RunShading(adjustmode::kShading);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSimpleShading() {
    return RunShading(adjustmode::kSimpleShading);
}
