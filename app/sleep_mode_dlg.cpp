/*
 * Runs the sleep and power-off timer dialog, plus three helpers declared for wider use.
 * OnInitDialog hides the sleep Disable box unless SleepDisableShown allows it, sets every spin
 * range, and then removes, retitles or hides the power-off and flatbed groups according to the
 * timer capabilities, m_FlatbedUnit and m_Simulation. DoDataExchange bounds every minute count to
 * 1 through 60, except that sleep starts at 15 on codes 37 to 39. Clicks on the Disable boxes go
 * through OnDisableClicked, and ApplyEnabling then greys each row whose box is checked.
 */
#include "app/sleep_mode_dlg.h"

#include <cstdlib>

#include "platform/ui/data_exchange.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"

namespace {

// Upper bound shared by every spin range and every validation.
constexpr int kMaxMinutes = 60;
constexpr ModelSet kSleepCanBeDisabled = Codes({1, 2, 3, 4, 7, 9});
// Family D's first three sleep at least a quarter of an hour.
constexpr ModelSet kSleepFrom15 = Range(37, 39);

}  // namespace

bool SleepDisableShown(const CScannerContext& context, int serviceFlag, int factoryFlag,
                       const CDebugSettings* debug) {
    // The shipment flag counts only when debug settings are given. The service flag needs shipment
    // or the factory flag; the listed models always qualify.
    const bool shipment = debug != nullptr && debug->shipment != 0;
    return (serviceFlag && (shipment || factoryFlag)) ||
           InSet(kSleepCanBeDisabled, context.modelCode);
}

void RemoveSleepGroup(ui::Dialog& dialog, unsigned groupId, std::initializer_list<unsigned> ids) {
    const ui::Rect group = dialog.GetDlgItem(groupId)->rect;
    // The margin above the first group is the one between every two.
    int topMargin = group.top;
    for (const ui::Control& c : dialog.Controls()) {
        if (c.kind == ui::ControlKind::GroupBox && c.visible && c.rect.top < topMargin)
            topMargin = c.rect.top;
    }
    const int shift = group.Height() + topMargin;
    for (unsigned id : ids) {
        dialog.ShowItem(id, false);
        dialog.EnableItem(id, false);
    }
    // Hidden after its controls, so the move loop below skips all of them and moves only visible
    // controls at or below the group's bottom.
    dialog.ShowItem(groupId, false);
    for (const ui::Control& c : dialog.Controls()) {
        if (c.visible && c.rect.top >= group.bottom)
            dialog.MoveItem(c.id, c.rect.Offset(0, -shift));
    }
    const ui::Rect window = dialog.GetWindowRect();
    dialog.MoveWindow({window.left, window.top, window.right, window.bottom - shift});
}

// Each spin steps from what its edit shows, as an up-down control with a buddy does.
void FollowEdit(ui::Dialog& dialog, unsigned spin, unsigned edit) {
    const std::string text = dialog.GetDlgItemText(edit);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Only text that is wholly a number moves the spin; empty text or "12a" leaves its position.
    if (!text.empty() && *end == '\0')
        dialog.SetPos(spin, static_cast<int>(value));
}

CDlgSleepMode::CDlgSleepMode() : ui::Dialog(IDD) {
    const struct {
        unsigned spin, edit;
    } spins[] = {{IDC_SLEEP_SPIN, IDC_SLEEP},
                 {IDC_FLATBED_SLEEP_SPIN, IDC_FLATBED_SLEEP},
                 {IDC_POWER_OFF_SPIN, IDC_POWER_OFF},
                 {IDC_FLATBED_POWER_OFF_SPIN, IDC_FLATBED_POWER_OFF}};
    for (const auto& s : spins) {
        OnDeltaPos(s.spin, [this, s](ui::NMUPDOWN&) {
            FollowEdit(*this, s.spin, s.edit);
            return intptr_t{0};
        });
    }
    OnClicked(IDC_SLEEP_DISABLE, [this] {
        // Each Disable box passes its own field, default and edit; flatbed sleep has no box.
        OnDisableClicked(IDC_SLEEP_DISABLE, &m_SleepMinutes, kSleepDefault, IDC_SLEEP);
    });
    OnClicked(IDC_POWER_OFF_DISABLE, [this] {
        OnDisableClicked(IDC_POWER_OFF_DISABLE, &m_PowerOffMinutes, kPowerOffDefault,
                         IDC_POWER_OFF);
    });
    OnClicked(IDC_FLATBED_POWER_OFF_DISABLE, [this] {
        OnDisableClicked(IDC_FLATBED_POWER_OFF_DISABLE, &m_FlatbedPowerOffMinutes, kPowerOffDefault,
                         IDC_FLATBED_POWER_OFF);
    });
}

int CDlgSleepMode::SleepMinimum() const {
    // Codes 37 to 39 start at kSleepDefault and all others at 1. Both SetRange and the validation
    // use this value, so the spin and the check agree.
    return InSet(kSleepFrom15, m_pContext->modelCode) ? kSleepDefault : 1;
}

bool CDlgSleepMode::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (!SleepDisableShown(*m_pContext, m_ServiceFlag, m_FactoryFlag, m_pDebug)) {
        ShowItem(IDC_SLEEP_DISABLE, false);
        EnableItem(IDC_SLEEP_DISABLE, false);
        m_SleepDisabled = 0;
    }
    SetRange(IDC_SLEEP_SPIN, SleepMinimum(), kMaxMinutes);
    for (unsigned spin : {IDC_FLATBED_SLEEP_SPIN, IDC_POWER_OFF_SPIN, IDC_FLATBED_POWER_OFF_SPIN})
        SetRange(spin, 1, kMaxMinutes);

    // With no timer the power-off group is removed and the dialog shrinks; with a standby timer
    // the group is retitled.
    if (!m_pContext->powerOffTimerCapability && !m_pContext->standbyTimerCapability) {
        RemoveSleepGroup(*this, IDC_POWER_OFF_GROUP,
                         {IDC_POWER_OFF_DISABLE, 1018, IDC_POWER_OFF, IDC_POWER_OFF_SPIN, 1019});
    } else if (m_pContext->standbyTimerCapability) {
        SetDlgItemText(IDC_POWER_OFF_GROUP, ui::LoadString(kStringStandby));
    }
    // With the unit attached, the scanner's sleep row is hidden but not removed, so the layout
    // keeps its place. Without the unit both flatbed groups are removed.
    if (m_FlatbedUnit) {
        for (unsigned id : {IDC_SLEEP_DISABLE, 1014u, IDC_SLEEP, IDC_SLEEP_SPIN, 1015u}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
        // The unit's power-off time has no command; only the simulation shows the group.
        if (!m_Simulation) {
            for (unsigned id : {IDC_FLATBED_POWER_OFF_GROUP, IDC_FLATBED_POWER_OFF_DISABLE, 1020u,
                                IDC_FLATBED_POWER_OFF, IDC_FLATBED_POWER_OFF_SPIN, 1021u}) {
                ShowItem(id, false);
                EnableItem(id, false);
            }
        }
    } else {
        RemoveSleepGroup(*this, IDC_FLATBED_POWER_OFF_GROUP,
                         {IDC_FLATBED_POWER_OFF_DISABLE, 1020, IDC_FLATBED_POWER_OFF,
                          IDC_FLATBED_POWER_OFF_SPIN, 1021});
        RemoveSleepGroup(*this, IDC_FLATBED_SLEEP_GROUP,
                         {1016, IDC_FLATBED_SLEEP, IDC_FLATBED_SLEEP_SPIN, 1017});
    }
    UpdateData(false);
    // Reads the box states from the controls, so it must follow UpdateData(false).
    ApplyEnabling();
    return true;
}

void CDlgSleepMode::ApplyEnabling() {
    const auto enableRow = [this](unsigned box, std::initializer_list<unsigned> ids) {
        // A row stays enabled only while its Disable box is unchecked.
        const bool on = IsDlgButtonChecked(box) != ui::BST_CHECKED;
        for (unsigned id : ids)
            EnableItem(id, on);
    };
    if (!m_FlatbedUnit)
        enableRow(IDC_SLEEP_DISABLE, {1014, IDC_SLEEP, IDC_SLEEP_SPIN, 1015});
    if (m_pContext->powerOffTimerCapability || m_pContext->standbyTimerCapability)
        enableRow(IDC_POWER_OFF_DISABLE, {1018, IDC_POWER_OFF, IDC_POWER_OFF_SPIN, 1019});
    if (m_FlatbedUnit && m_Simulation) {
        enableRow(IDC_FLATBED_POWER_OFF_DISABLE,
                  {1020, IDC_FLATBED_POWER_OFF, IDC_FLATBED_POWER_OFF_SPIN, 1021});
    }
}

void CDlgSleepMode::OnDisableClicked(unsigned box, int* minutes, int defaultMinutes,
                                     unsigned edit) {
    // When validation fails and the box is now checked, the field and edit take the default
    // minutes.
    if (!UpdateData(true) && IsDlgButtonChecked(box) == ui::BST_CHECKED) {
        *minutes = defaultMinutes;
        SetDlgItemInt(edit, defaultMinutes);
    }
    ApplyEnabling();
}

void CDlgSleepMode::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, IDC_SLEEP_DISABLE, m_SleepDisabled);
    ui::DDX_Check(dx, IDC_POWER_OFF_DISABLE, m_PowerOffDisabled);
    ui::DDX_Check(dx, IDC_FLATBED_POWER_OFF_DISABLE, m_FlatbedPowerOffDisabled);
    ui::DDX_Text(dx, IDC_SLEEP, m_SleepMinutes);
    ui::DDV_MinMaxInt(dx, m_SleepMinutes, SleepMinimum(), kMaxMinutes);
    ui::DDX_Text(dx, IDC_POWER_OFF, m_PowerOffMinutes);
    ui::DDV_MinMaxInt(dx, m_PowerOffMinutes, 1, kMaxMinutes);
    ui::DDX_Text(dx, IDC_FLATBED_SLEEP, m_FlatbedSleepMinutes);
    ui::DDV_MinMaxInt(dx, m_FlatbedSleepMinutes, 1, kMaxMinutes);
    ui::DDX_Text(dx, IDC_FLATBED_POWER_OFF, m_FlatbedPowerOffMinutes);
    ui::DDV_MinMaxInt(dx, m_FlatbedPowerOffMinutes, 1, kMaxMinutes);
}
