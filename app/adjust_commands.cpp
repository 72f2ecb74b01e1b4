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
    // The skip flag 0 has no effect in this mode, since only full shading consults it; the
    // runner's outcome is not read back.
    dlg.SetAdjustMode(adjustmode::kAllPosition, &m_Context, 0);
    dlg.DoModal();
    return CommandEnd::Dialog;
}

namespace {

// A position dialog's member and the adjust value it edits: the values go into the dialog
// before it opens and come back from it on OK.
template <class Dialog>
struct PositionField {
    // Pointers to members, so one table drives both the copy into the dialog and the copy back.
    double Dialog::*member;
    double CAdjustValues::*value;
};

// Each pair is independent, so the order of the entries only sets the order of copying.
constexpr PositionField<CUDlgIndvAdjust> kIndividualPositionFields[] = {
    {&CUDlgIndvAdjust::m_Length, &CAdjustValues::length},
    {&CUDlgIndvAdjust::m_PaperEndPosition, &CAdjustValues::paperEndPosition},
    {&CUDlgIndvAdjust::m_FrontPaperWidth, &CAdjustValues::frontPaperWidth},
    {&CUDlgIndvAdjust::m_FrontVerticalPosition, &CAdjustValues::frontVerticalPosition},
    {&CUDlgIndvAdjust::m_FrontHorizontalPosition, &CAdjustValues::frontHorizontalPosition},
    {&CUDlgIndvAdjust::m_BackPaperWidth, &CAdjustValues::backPaperWidth},
    {&CUDlgIndvAdjust::m_BackVerticalPosition, &CAdjustValues::backVerticalPosition},
    {&CUDlgIndvAdjust::m_BackHorizontalPosition, &CAdjustValues::backHorizontalPosition},
    {&CUDlgIndvAdjust::m_FlatbedLength, &CAdjustValues::flatbedLength},
    {&CUDlgIndvAdjust::m_FlatbedVerticalPosition, &CAdjustValues::flatbedVerticalPosition},
    {&CUDlgIndvAdjust::m_FlatbedHorizontalPosition, &CAdjustValues::flatbedHorizontalPosition},
};

// Only these five values go through the scan-position dialog; the others in CAdjustValues stay as
// the settings read left them.
constexpr PositionField<CUDlgManSetAdjust> kScanPositionFields[] = {
    {&CUDlgManSetAdjust::m_BackHorizontalPosition, &CAdjustValues::backHorizontalPosition},
    {&CUDlgManSetAdjust::m_BackVerticalPosition, &CAdjustValues::backVerticalPosition},
    {&CUDlgManSetAdjust::m_FrontHorizontalPosition, &CAdjustValues::frontHorizontalPosition},
    {&CUDlgManSetAdjust::m_FrontVerticalPosition, &CAdjustValues::frontVerticalPosition},
    {&CUDlgManSetAdjust::m_Length, &CAdjustValues::length},
};

// Opens the dialog on the values; true, with the values taken back, on OK.
template <class Dialog, size_t N>
bool EditPositions(Dialog& dlg, CAdjustValues& values, const PositionField<Dialog> (&fields)[N]) {
    // Copied in before DoModal so the dialog opens on the current values.
    for (const PositionField<Dialog>& field : fields)
        dlg.*field.member = values.*field.value;
    // On any end but OK the values are left untouched, and the callers skip Write.
    if (dlg.DoModal() != ui::IDOK)
        return false;
    for (const PositionField<Dialog>& field : fields)
        values.*field.value = dlg.*field.member;
    return true;
}

}  // namespace

CCalverinDlg::CommandEnd CCalverinDlg::OnIndividualPosition() {
    CAdjustValues values(&m_Context);
    // A failed settings read opens nothing and ends with a poll.
    return WithSettingsRead(values, [&](CAdjustValues&) {
        CUDlgIndvAdjust dlg(this);
        dlg.m_pContext = &m_Context;
        if (!EditPositions(dlg, values, kIndividualPositionFields)) {
            return CommandEnd::Dialog;
        }
        // Only models in kIndividualPositionCorrected get the horizontal correction, after the
        // dialog's OK and before the write, under the wait cursor.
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
        // Write runs only on OK; a cancelled dialog writes nothing.
        if (EditPositions(dlg, values, kScanPositionFields)) {
            values.Write();
        }
        return CommandEnd::Dialog;
    });
}

// Shading (7) and simple shading (6): on the factory data, the user data put back when the
// run did not finish.
CCalverinDlg::CommandEnd CCalverinDlg::RunShading(uint8_t mode) {
    const int model = m_Context.modelCode;
    // The callers pass only 7 (full shading) or 6 (simple shading), so full is false exactly for
    // simple shading.
    const bool full = mode == adjustmode::kShading;
    // The resolution dialog runs only for full shading on models accepted by
    // TakesFirstChoice<1057>.
    const bool chooseResolutions = full && TakesFirstChoice<1057>(model);
    const CDebugSettings debug = DebugSettingsNow();
    CUDlgShadingResol resolutions(this);
    resolutions.m_pContext = &m_Context;
    if (chooseResolutions) {
        if (resolutions.DoModal() != ui::IDOK) {
            return CommandEnd::Dialog;
        }
        // The 600 gray box counts only on kShadingGrayChoice models. For example, a model outside
        // that set with only 600 gray ticked gets gray false, and the command ends before anything
        // is written.
        const bool gray = InSet(kShadingGrayChoice, model) && resolutions.m_Resolution600Gray;
        if (!resolutions.m_Resolution300 && !resolutions.m_Resolution600 && !gray) {
            return CommandEnd::Dialog;
        }
    }
    // source stays 0 on models without a source choice, so the restore after the run never happens
    // for them.
    uint8_t source = 0;
    if (InSet(full ? kShadingSourceChoice : kSimpleShadingSourceChoice, model)) {
        const uint8_t ha = m_Context.hostAdapterId;
        const uint8_t id = m_Context.targetId;
        // The current source is read first so that it can be put back if the run does not finish.
        if (!ReadShadingSource(ha, id, &source, 0)) {
            ShowFailedToAdjust();
            return CommandEnd::Dialog;
        }
        // Source 1 before a full shading asks for confirmation unless debug.shipment or
        // kShadingKeepsUserShading exempts it; Cancel returns before the source is changed.
        if (full && source == 1 && !debug.shipment && !InSet(kShadingKeepsUserShading, model) &&
            ui::MessageBox(ui::LoadString(3167), ui::MB_OKCANCEL | ui::MB_ICONWARNING) !=
                ui::IDOK) {
            return CommandEnd::Dialog;
        }
        if (!WriteShadingSource(ha, id, 0)) {
            ShowFailedToAdjust();
            return CommandEnd::Dialog;
        }
    }
    CUDlgAutoAdjust dlg(this);
    // The third argument becomes the runner's skip-cleaning flag. It is 1 only for full shading
    // when the factory switch or the aging debug flag is set.
    dlg.SetAdjustMode(mode, &m_Context, full && (m_FactorySwitch || debug.aging) ? 1 : 0);
    // The choices are copied only when the resolution dialog ran; otherwise the runner keeps its
    // zero defaults.
    if (chooseResolutions) {
        dlg.m_Resolution300 = resolutions.m_Resolution300;
        dlg.m_Resolution600 = resolutions.m_Resolution600;
        dlg.m_Resolution600Gray = resolutions.m_Resolution600Gray;
    }
    dlg.DoModal();
    // Source 1 is restored only when the run did not reach kShadingFinished, so a finished shading
    // leaves source 0 in place. A failed restore only shows the box.
    if (dlg.m_ResultCode != adjustresult::kShadingFinished && source == 1 &&
        !WriteShadingSource(m_Context.hostAdapterId, m_Context.targetId, 1)) {
        ShowFailedToAdjust();
    }
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnShading() {
    return RunShading(adjustmode::kShading);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSimpleShading() {
    return RunShading(adjustmode::kSimpleShading);
}
