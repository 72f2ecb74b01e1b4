/*
 * Runs user shading, or line reduction, through the adjustment runner, and switches the shading
 * source between user and factory data. OnStart records the source first and writes it back when
 * the runner's result code is not a finished one. ShowSource then re-reads the source to set
 * Restore Default. On line-reduction models, the start button and title use other strings, and the
 * source switches to user data only after a finished run.
 */
#include "app/user_shading_dlg.h"

#include "app/auto_adjust_dlg.h"
#include "imaging/dust_detector.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/vendor_commands.h"

namespace {

constexpr ModelSet kLineReductionModels = Range(37, 43);
// The detector's dumps follow every run on these, whatever its debug switch says.
constexpr ModelSet kDumpedModels = Range(37, 39);

constexpr uint8_t kFactoryData = 0;
constexpr uint8_t kUserData = 1;

}  // namespace

CUDlgUserShading::CUDlgUserShading(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(kStart, [this] { OnStart(); });
    OnClicked(kRestoreDefault, [this] { OnRestoreDefault(); });
}

bool CUDlgUserShading::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (InSet(kLineReductionModels, m_pContext->modelCode)) {
        SetDlgItemText(kStart, ui::LoadString(3206));
        SetWindowText(ui::LoadString(3205));
    }
    // Starts at user data, so when the source cannot be read, Restore Default stays enabled.
    uint8_t source = kUserData;
    if (ReadShadingSource(m_pContext->hostAdapterId, m_pContext->targetId, &source, 0) &&
        source == kFactoryData) {
        EnableItem(kRestoreDefault, false);
    }
    return true;
}

void CUDlgUserShading::ShowSource() {
    uint8_t source = 0;
    if (ReadShadingSource(m_pContext->hostAdapterId, m_pContext->targetId, &source, 0)) {
        EnableItem(kRestoreDefault, source == kUserData);
    }
}

void CUDlgUserShading::OnStart() {
    const uint8_t ha = m_pContext->hostAdapterId;
    const uint8_t id = m_pContext->targetId;
    const int model = m_pContext->modelCode;
    m_pContext->WakeUp();
    uint8_t previous = 0;
    // Nothing runs without the previous source, since it could not be put back after a failed run.
    if (!ReadShadingSource(ha, id, &previous, 0)) {
        ShowFailedToAdjust();
        return;
    }
    CUDlgAutoAdjust runner(this);
    CShadingDustDetector detector(static_cast<uint8_t>(model));
    runner.m_pDetector = &detector;
    const bool lineReduction = InSet(kLineReductionModels, model);
    // Shading switches to user data before the run; line reduction waits until its run has
    // finished.
    if (!lineReduction && !WriteShadingSource(ha, id, kUserData)) {
        ShowFailedToAdjust();
        return;
    }
    runner.SetAdjustMode(lineReduction ? adjustmode::kLineReduction : adjustmode::kShading,
                         m_pContext, 0);
    runner.DoModal();
    // debugMode is forced to 1 around the dumps and then restored, so the detector's own setting
    // is unchanged afterwards.
    if (InSet(kDumpedModels, model)) {
        const int debugMode = detector.debugMode;
        detector.debugMode = 1;
        detector.DumpAverageCsv();
        detector.DumpMedianCsv();
        detector.DumpAverageByteCsv();
        detector.DumpReviseCsv();
        detector.debugMode = debugMode;
    }
    const int result = runner.m_ResultCode;
    // Any other result code puts the earlier source back. A failed write shows the error, but
    // ShowSource still refreshes the button.
    if (result != adjustresult::kShadingFinished &&
        result != adjustresult::kLineReductionFinished) {
        if (!WriteShadingSource(ha, id, previous)) {
            ShowFailedToAdjust();
        }
    } else if (lineReduction && !WriteShadingSource(ha, id, kUserData)) {
        ShowFailedToAdjust();
        return;
    }
    ShowSource();
}

void CUDlgUserShading::OnRestoreDefault() {
    // Line-reduction models get their own confirmation text.
    const unsigned question = InSet(kLineReductionModels, m_pContext->modelCode) ? 3219 : 3166;
    if (ui::MessageBox(ui::LoadString(question), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) !=
        ui::IDOK) {
        return;
    }
    // On a failed write, Restore Default stays enabled, so the user can try again.
    if (!WriteShadingSource(m_pContext->hostAdapterId, m_pContext->targetId, kFactoryData)) {
        ui::MessageBox(ui::LoadString(5101), ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    ui::MessageBox(ui::LoadString(3102), ui::MB_OK | ui::MB_ICONINFORMATION);
    EnableItem(kRestoreDefault, false);
    SetFocus(ui::IDCANCEL);
}
