/*
 * Shows and edits the double-feed detector's centre, left and right levels and frequency, and
 * offers an automatic adjustment that reads the results back. The constructor wires the adjust
 * button. OnInitDialog hides the columns the model lacks and fills the frequency combo. The adjust
 * handler calls the opener's runner and then loads CAdjustValues into the fields. Context() hands
 * the shared base m_pContext, so the opener must set it before the dialog opens.
 */
#include "diagnostics/double_feed_adjust_dlg.h"

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/adjust_values.h"
#include "scanner/scanner_context.h"

namespace {

constexpr unsigned kStringSetTestPaper = 3245;
// The models whose adjustment reads the shading test paper.
constexpr ModelSet kTestPaperModels = Range(17, 24);

}  // namespace

CUDlgDoubleFeedAdjust2::CUDlgDoubleFeedAdjust2(ui::Dialog* parent)
    : CDoubleFeedLevelsDlg(IDD, parent) {
    OnClicked(IDC_ADJUST, [this] { OnAdjustAutomatically(); });
}

bool CUDlgDoubleFeedAdjust2::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    ShowColumnsByModel({});
    // Without a frequency choice the hidden combo's index is forced to 0, so OnOK's -1 check does
    // not block OK.
    if (!InSet(kDoubleFeedFrequencyChoice, Model()))
        m_FrequencyIndex = 0;
    FillCombo();
    EnableItem(IDC_ADJUST, static_cast<bool>(m_RunAutoAdjust));
    UpdateData(false);
    return true;
}

void CUDlgDoubleFeedAdjust2::OnAdjustAutomatically() {
    if (!UpdateData(true) || !m_RunAutoAdjust)
        return;
    if (InSet(kTestPaperModels, Model()) &&
        ui::MessageBox(ui::LoadString(kStringSetTestPaper),
                       ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) {
        return;
    }
    m_RunAutoAdjust(m_pContext);
    CAdjustValues values(m_pContext);
    // The runner's outcome is not checked. The fields change only when the values read back, and
    // are otherwise shown again unchanged.
    if (values.Read()) {
        m_CentreLevel = values.doubleFeedCentreLevel;
        m_LeftLevel = values.doubleFeedLeftLevel;
        m_RightLevel = values.doubleFeedRightLevel;
        if (InSet(kDoubleFeedFrequencyChoice, Model()))
            SetFrequencyCode(static_cast<int8_t>(values.doubleFeedFrequencyCode));
    }
    UpdateData(false);
}

void CUDlgDoubleFeedAdjust2::OnOK() {
    if (UpdateData(true) && m_FrequencyIndex != -1)
        EndDialog(ui::IDOK);
}
