/*
 * Runs the sleep and power-off timer dialog on a scanner context. SetContext must bind that
 * context before the dialog opens, because SetContext, HasTimer and every later step read it.
 * OnInitDialog shapes the power-off group for the context: it removes the group, renames it, or
 * shows minutes only. It then pushes the members to the controls. ApplyEnabling keeps each row's
 * fields enabled only while its disable box is clear. On OK the raw hours and minutes text is
 * parsed first, so DoDataExchange can bound the minutes by what was typed before it validates the
 * fields.
 */
#include "app/sleep_mode_zb_dlg.h"

#include <cstdio>

#include "app/sleep_mode_dlg.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"

namespace {

constexpr unsigned IDC_SLEEP_LABEL = 1014, IDC_SLEEP_UNIT = 1015;
constexpr unsigned IDC_POWER_OFF_LABEL = 1018;

// The number at the start of a text, 0 when it starts with none.
int TypedNumber(const std::string& text) {
    // sscanf with %d skips leading blanks and stops at the first non-digit, so " 12h" gives 12,
    // while "h12" or an empty text gives 0.
    int value = 0;
    return std::sscanf(text.c_str(), "%d", &value) == 1 ? value : 0;
}

}  // namespace

CDlgSleepModeZbR7542C::CDlgSleepModeZbR7542C() : ui::Dialog(IDD) {
    const struct {
        unsigned spin, edit;
    } spins[] = {
        {IDC_SLEEP_SPIN, IDC_SLEEP}, {IDC_HOURS_SPIN, IDC_HOURS}, {IDC_MINUTES_SPIN, IDC_MINUTES}};
    // The spin and edit ids are captured by value, so each handler keeps its own pair after the
    // local array is gone.
    for (const auto& s : spins) {
        OnDeltaPos(s.spin, [this, s](ui::NMUPDOWN&) {
            FollowEdit(*this, s.spin, s.edit);
            return intptr_t{0};
        });
    }
    // Checking a disable box resets that timer to its default in the controls; clearing the box
    // keeps whatever the fields hold.
    OnClicked(IDC_SLEEP_DISABLE, [this] {
        m_SleepDisabled = IsDlgButtonChecked(IDC_SLEEP_DISABLE);
        if (m_SleepDisabled) {
            m_SleepMinutes = kSleepDefault;
            UpdateData(false);
        }
        ApplyEnabling();
    });
    OnClicked(IDC_POWER_OFF_DISABLE, [this] {
        m_PowerOffDisabled = IsDlgButtonChecked(IDC_POWER_OFF_DISABLE);
        if (m_PowerOffDisabled) {
            m_PowerOffHours = 0;
            m_PowerOffMinutes = kPowerOffDefault;
            UpdateData(false);
        }
        ApplyEnabling();
    });
}

void CDlgSleepModeZbR7542C::SetContext(CScannerContext* context) {
    m_pContext = context;
    // Hours mode comes from a power-off timer, or from a standby timer on model codes 21 and 23
    // when configByte25Bit2 is set. The result is written into the context, so this must run
    // before OnInitDialog reads powerOffInHours.
    const bool standbyInHours = context->standbyTimerCapability &&
                                (context->modelCode == 21 || context->modelCode == 23) &&
                                context->configByte25Bit2;
    context->powerOffInHours = context->powerOffTimerCapability || standbyInHours ? 1 : 0;
}

bool CDlgSleepModeZbR7542C::HasTimer() const {
    return m_pContext->powerOffTimerCapability || m_pContext->standbyTimerCapability;
}

bool CDlgSleepModeZbR7542C::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // Seeding the typed values from the members lets exchanges before the first OK bound the
    // minutes by the stored time.
    m_TypedHours = m_PowerOffHours;
    m_TypedMinutes = m_PowerOffMinutes;
    // When the sleep disable box is hidden, its member is cleared so the exchange never reports
    // sleep as disabled.
    if (!SleepDisableShown(*m_pContext, m_ServiceFlag, m_FactoryFlag, m_pDebug)) {
        ShowItem(IDC_SLEEP_DISABLE, false);
        EnableItem(IDC_SLEEP_DISABLE, false);
        m_SleepDisabled = 0;
    }
    const bool inHours = m_pContext->powerOffInHours != 0;
    SetRange(IDC_HOURS_SPIN, 0, kMaxHours);
    SetRange(IDC_SLEEP_SPIN, 1, 60);
    // In hours mode the minutes run 0 to 59 beside the hours spin; otherwise the minutes alone
    // carry the time, 1 to 60.
    SetRange(IDC_MINUTES_SPIN, inHours ? 0 : 1, inHours ? 59 : 60);
    if (!HasTimer()) {
        RemoveSleepGroup(*this, IDC_POWER_OFF_GROUP,
                         {IDC_POWER_OFF_DISABLE, IDC_POWER_OFF_LABEL, IDC_HOURS, IDC_HOURS_SPIN,
                          IDC_HOURS_UNIT, IDC_MINUTES, IDC_MINUTES_SPIN, IDC_MINUTES_UNIT});
    } else if (m_pContext->standbyTimerCapability) {
        SetDlgItemText(IDC_POWER_OFF_GROUP, ui::LoadString(kStringStandby));
    }
    // Without hours mode the hours controls are hidden; on a standby timer the minutes controls
    // also move into the hours controls' places.
    if (!inHours) {
        for (unsigned id : {IDC_HOURS, IDC_HOURS_SPIN, IDC_HOURS_UNIT})
            ShowItem(id, false);
        if (m_pContext->standbyTimerCapability) {
            const struct {
                unsigned from, to;
            } moves[] = {{IDC_MINUTES, IDC_HOURS},
                         {IDC_MINUTES_SPIN, IDC_HOURS_SPIN},
                         {IDC_MINUTES_UNIT, IDC_HOURS_UNIT}};
            for (const auto& m : moves)
                MoveItem(m.from, GetDlgItem(m.to)->rect);
        }
    }
    UpdateData(false);
    ApplyEnabling();
    return true;
}

void CDlgSleepModeZbR7542C::ApplyEnabling() {
    // Uses the check boxes' state on screen, not the members.
    const bool sleepOn = IsDlgButtonChecked(IDC_SLEEP_DISABLE) != ui::BST_CHECKED;
    for (unsigned id : {IDC_SLEEP_LABEL, IDC_SLEEP, IDC_SLEEP_SPIN, IDC_SLEEP_UNIT})
        EnableItem(id, sleepOn);
    // With no timer, OnInitDialog removed the power-off controls, so only the sleep row is
    // touched.
    if (!HasTimer())
        return;
    const bool powerOffOn = IsDlgButtonChecked(IDC_POWER_OFF_DISABLE) != ui::BST_CHECKED;
    for (unsigned id : {IDC_POWER_OFF_LABEL, IDC_MINUTES, IDC_MINUTES_SPIN, IDC_MINUTES_UNIT})
        EnableItem(id, powerOffOn);
    // The hours controls are hidden outside hours mode, so they follow the box only here.
    if (m_pContext->powerOffInHours) {
        for (unsigned id : {IDC_HOURS, IDC_HOURS_SPIN, IDC_HOURS_UNIT})
            EnableItem(id, powerOffOn);
    }
}

void CDlgSleepModeZbR7542C::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, IDC_SLEEP_DISABLE, m_SleepDisabled);
    ui::DDX_Check(dx, IDC_POWER_OFF_DISABLE, m_PowerOffDisabled);
    ui::DDX_Text(dx, IDC_SLEEP, m_SleepMinutes);
    ui::DDV_MinMaxInt(dx, m_SleepMinutes, 1, 60);
    ui::DDX_Text(dx, IDC_HOURS, m_PowerOffHours);
    ui::DDV_MinMaxInt(dx, m_PowerOffHours, 0, kMaxHours);
    // The power-off time runs from one minute to 72 hours.
    int minimum = 1, maximum = 60;
    if (m_pContext->powerOffInHours) {
        // Traced: 0 h 0 min gives minimum 1 and is rejected; 0 h 30 min passes with 0 to 59; 72 h
        // 0 min passes with maximum 0; 72 h 15 min is rejected. The minutes in the edit are not
        // exchanged until below, which is why OnOK parses them beforehand.
        minimum = m_TypedHours == 0 && m_TypedMinutes == 0 ? 1 : 0;
        maximum = m_TypedHours == kMaxHours ? 0 : 59;
    }
    ui::DDX_Text(dx, IDC_MINUTES, m_PowerOffMinutes);
    ui::DDV_MinMaxInt(dx, m_PowerOffMinutes, minimum, maximum);
}

void CDlgSleepModeZbR7542C::OnOK() {
    // Parsed before UpdateData so the minutes' bounds see the new text; a field with no leading
    // number counts as 0.
    m_TypedHours = TypedNumber(GetDlgItemText(IDC_HOURS));
    m_TypedMinutes = TypedNumber(GetDlgItemText(IDC_MINUTES));
    if (UpdateData(true)) {
        EndDialog(ui::IDOK);
        return;
    }
    // After a failed validation the typed values fall back to the members, so later exchanges
    // bound the minutes by the stored time rather than by the rejected text.
    m_TypedHours = m_PowerOffHours;
    m_TypedMinutes = m_PowerOffMinutes;
}
