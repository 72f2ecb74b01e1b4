/*
 * Holds what the adjust and test dialogs share: the two frequency tables, the mapping between a
 * combo index and the scanner's signed frequency code, filling the combo, exchanging and
 * range-checking the three levels, and hiding controls by model. Each model and list lookup goes
 * through the derived class's Context(), so that context must exist before any of these run.
 * m_FrequencyIndex is a combo index into whichever list the context's flag picks.
 */
#include "diagnostics/double_feed_levels.h"

#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"

namespace {

constexpr unsigned kStringFrequencyError = 5039;

// By index; "210" is -1 and "215" -2, "225" 2 and "230" 1, as the scanner numbers them.
constexpr DoubleFeedFrequency kNine[] = {{196, -4}, {197, -3}, {198, -1}, {199, -2}, {200, 0},
                                         {201, 2},  {202, 1},  {203, 3},  {204, 4}};
constexpr DoubleFeedFrequency kThree[] = {{198, -1}, {200, 0}, {202, 1}};

}  // namespace

std::span<const DoubleFeedFrequency> DoubleFeedFrequencies(bool nineFrequencies) {
    if (nineFrequencies)
        return kNine;
    return kThree;
}

CDoubleFeedLevelsDlg::CDoubleFeedLevelsDlg(unsigned templateId, ui::Dialog* parent)
    : ui::Dialog(templateId, parent) {}

uint8_t CDoubleFeedLevelsDlg::Model() const {
    return Context()->modelCode;
}

std::span<const DoubleFeedFrequency> CDoubleFeedLevelsDlg::List() const {
    return DoubleFeedFrequencies(Context()->doubleFeedFrequency != 0);
}

// An index of -1 or past the end gives 0, which is also the code of index 4 in the nine-entry list
// and of index 1 in the three-entry list.
int CDoubleFeedLevelsDlg::GetFrequencyCode() const {
    const std::span<const DoubleFeedFrequency> list = List();
    if (m_FrequencyIndex < 0 || static_cast<size_t>(m_FrequencyIndex) >= list.size())
        return 0;
    return list[static_cast<size_t>(m_FrequencyIndex)].code;
}

// A linear search by code. For example, code 2 matches {201, 2} at index 5 of the nine-entry list,
// but has no match in the three-entry list.
void CDoubleFeedLevelsDlg::SetFrequencyCode(int code) {
    const std::span<const DoubleFeedFrequency> list = List();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].code == code) {
            m_FrequencyIndex = static_cast<int>(i);
            return;
        }
    }
    ui::MessageBox(ui::LoadString(kStringFrequencyError), ui::MB_OK);
}

void CDoubleFeedLevelsDlg::FillCombo() {
    // The combo is reset first so a second call does not append duplicates. Names are added in
    // List() order, so a combo index is a list index.
    ResetContent(IDC_FREQUENCY);
    for (const DoubleFeedFrequency& f : List())
        AddString(IDC_FREQUENCY, ui::LoadString(f.stringId));
}

void CDoubleFeedLevelsDlg::DoDataExchange(ui::DataExchange& dx) {
    // Levels are limited to 0..255, so the test dialog's uint8_t casts carry them without
    // wrapping.
    ui::DDX_CBIndex(dx, IDC_FREQUENCY, m_FrequencyIndex);
    ui::DDX_Text(dx, IDC_CENTRE, m_CentreLevel);
    ui::DDV_MinMaxInt(dx, m_CentreLevel, 0, 255);
    ui::DDX_Text(dx, IDC_LEFT, m_LeftLevel);
    ui::DDV_MinMaxInt(dx, m_LeftLevel, 0, 255);
    ui::DDX_Text(dx, IDC_RIGHT, m_RightLevel);
    ui::DDV_MinMaxInt(dx, m_RightLevel, 0, 255);
}

void CDoubleFeedLevelsDlg::ShowColumnsByModel(std::initializer_list<unsigned> extraIds) {
    // The spin ranges match the 0..255 limits checked in DoDataExchange.
    for (unsigned spin : {IDC_LEFT_SPIN, IDC_CENTRE_SPIN, IDC_RIGHT_SPIN})
        SetRange(spin, 0, 255);
    if (!InSet(kDoubleFeedFrequencyChoice, Model())) {
        for (unsigned id : {IDC_FREQUENCY_LABEL, IDC_FREQUENCY}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    // extraIds lets a derived dialog hide its own left and right controls together with the shared
    // ones.
    if (!InSet(kDoubleFeedThreeDetectors, Model())) {
        for (unsigned id : {IDC_LEFT_LABEL, IDC_RIGHT_LABEL, IDC_LEFT, IDC_RIGHT, IDC_LEFT_SPIN,
                            IDC_RIGHT_SPIN}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        for (unsigned id : extraIds) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
}
