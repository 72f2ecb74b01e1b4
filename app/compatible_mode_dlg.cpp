/*
 * Offers, in a combo box, the compatible modes listed for the scanner's native sub-code, and
 * returns the chosen mode's code. CompatibleModeChoices finds the row of choices, OnInitDialog
 * fills the box in table order and preselects the current mode, and OnOK maps the selected index
 * back to an entry of that same row.
 */
#include "app/compatible_mode_dlg.h"

#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_table.h"

namespace {

struct ChoiceRow {
    uint8_t nativeSubCode;
    CompatibleModeEntry entries[6];  // at most five, then the end row
};

// Each row ends at its first {0, 0}, and unused slots are zero too. Example: sub-code 18 with a
// current mode of 7 preselects index 1.
constexpr ChoiceRow kChoices[] = {
    {16, {{5, 3119}, {9, 3120}, {16, 3116}, {0, 0}}},
    {17, {{2, 3121}, {6, 3138}, {16, 3116}, {17, 3117}, {0, 0}}},
    {18, {{3, 3123}, {7, 3137}, {16, 3116}, {17, 3117}, {18, 3118}, {0, 0}}},
};

}  // namespace

const CompatibleModeEntry* CompatibleModeChoices(uint8_t nativeSubCode) {
    for (const ChoiceRow& row : kChoices) {
        if (row.nativeSubCode == nativeSubCode)
            return row.entries;
    }
    return nullptr;
}

CDlgCompatibleMode::CDlgCompatibleMode() : ui::Dialog(IDD) {}

bool CDlgCompatibleMode::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    ResetContent(IDC_MODEL);
    m_pChoices = CompatibleModeChoices(m_NativeSubCode);
    if (m_pChoices == nullptr)
        return true;
    for (const CompatibleModeEntry* e = m_pChoices; e->code != 0 && e->stringId != 0; ++e) {
        const int index = AddString(IDC_MODEL, ui::LoadString(e->stringId));
        if (e->code == m_CompatibleMode)
            m_nSelected = index;
    }
    UpdateData(false);
    return true;
}

void CDlgCompatibleMode::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_CBIndex(dx, IDC_MODEL, m_nSelected);
}

void CDlgCompatibleMode::OnOK() {
    UpdateData(true);
    // With nothing selected, or no choice row for the sub-code, m_CompatibleMode keeps the code it
    // came in with.
    if (m_nSelected != -1 && m_pChoices != nullptr)
        m_CompatibleMode = m_pChoices[m_nSelected].code;
    EndDialog(ui::IDOK);
}
