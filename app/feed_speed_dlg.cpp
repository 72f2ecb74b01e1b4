#include "app/feed_speed_dlg.h"

#include <algorithm>

#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"

CDlgFeedSpeed::CDlgFeedSpeed() : ui::Dialog(IDD) {
    // The spin keeps the platform's inverted range, so its up arrow proposes -1: the up
    // arrow lowers the speed by one step, the down arrow raises it.
    OnDeltaPos(IDC_SPEED_SPIN, [this](ui::NMUPDOWN& n) {
        if (!m_Started)
            return intptr_t{0};
        UpdateData(true);
        const long long next = static_cast<long long>(m_Value) + kStep * n.iDelta;
        m_Value = static_cast<unsigned>(std::clamp<long long>(next, m_Minimum, m_Maximum));
        UpdateData(false);
        return intptr_t{0};
    });
}

bool CDlgFeedSpeed::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (InSet(kFamilyB, m_pContext->modelCode))
        SetDlgItemText(IDC_UNIT, "%");
    m_Value = m_Result;
    UpdateData(false);
    m_Started = 1;
    return true;
}

void CDlgFeedSpeed::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, IDC_SPEED, m_Value);
    ui::DDV_MinMaxUInt(dx, m_Value, m_Minimum, m_Maximum);
}

void CDlgFeedSpeed::OnOK() {
    if (!UpdateData(true))
        return;
    m_Result = m_Value;
    EndDialog(ui::IDOK);
}
