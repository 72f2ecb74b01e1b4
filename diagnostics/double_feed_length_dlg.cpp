#include "diagnostics/double_feed_length_dlg.h"

#include <algorithm>

#include "platform/ui/data_exchange.h"

UDlgDoubleFeedLength::UDlgDoubleFeedLength(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    // A step from the length shown, kept within the range; the spin has no range of its own.
    OnDeltaPos(IDC_LENGTH_SPIN, [this](ui::NMUPDOWN& n) {
        UpdateData(true);
        SetPos(IDC_LENGTH_SPIN, m_Length);
        m_Length = std::clamp(GetPos(IDC_LENGTH_SPIN) + n.iDelta, kMinLength, kMaxLength);
        UpdateData(false);
        return intptr_t{0};
    });
}

void UDlgDoubleFeedLength::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, IDC_LENGTH, m_Length);
    ui::DDV_MinMaxInt(dx, m_Length, kMinLength, kMaxLength);
}
