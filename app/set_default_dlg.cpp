/*
 * Shows the factory defaults for the connected model and restores them in the scanner on request.
 * OnInitDialog takes the values from GetFactoryDefaults and hides the rows this scanner lacks:
 * feed roller, feed speed and power-off timer. OnSetDefault sends the set-defaults EEPROM command,
 * then reads the counters, timers and feed speed back into the same fields, so the fields end up
 * showing what the scanner reports. m_pContext, m_pCounters and m_pTimers must be set before the
 * dialog opens. m_Done tells the opener whether the restore succeeded.
 */
#include "app/set_default_dlg.h"

#include <string>

#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/counter_records.h"
#include "scanner/factory_defaults.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/scsi_request.h"
#include "scsi/vendor_commands.h"

namespace {

constexpr unsigned kStringMinutes = 2003;      // "%dmin."
constexpr unsigned kStringDisable = 2042;      // "Disable"
constexpr unsigned kStringFinished = 2004;     // "Finished setting default."
constexpr unsigned kStringFailed = 5101;       // "Failed to set default!"
constexpr unsigned kStringStandbyLabel = 207;  // "Standby:"
constexpr unsigned kStringDoubleFeedLabel = 3230;

// Formats a number of minutes through the string resource kStringMinutes.
std::string Minutes(uint32_t minutes) {
    return FormatMessageText(ui::LoadString(kStringMinutes), {minutes});
}

}  // namespace

CUDlgSetDefault::CUDlgSetDefault() : ui::Dialog(IDD) {
    OnClicked(IDC_SET_DEFAULT, [this] { OnSetDefault(); });
}

bool CUDlgSetDefault::HasTimer() const {
    return m_pContext->powerOffTimerCapability || m_pContext->standbyTimerCapability;
}

// Both conditions are needed: the model must be in kPaperFeedRollerModels, and the context's
// feed-roller counter must be non-zero.
bool CUDlgSetDefault::HasFeedRollerRow() const {
    return InSet(kPaperFeedRollerModels, m_pContext->modelCode) &&
           m_pContext->paperFeedRollerCounter;
}

bool CUDlgSetDefault::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_Done = 0;
    const CScannerContext& c = *m_pContext;
    // With a feed-roller row the replace label takes the double-feed text; without one, both
    // feed-roller controls are hidden and disabled.
    if (HasFeedRollerRow()) {
        SetDlgItemText(IDC_REPLACE_LABEL, ui::LoadString(kStringDoubleFeedLabel));
    } else {
        for (unsigned id : {IDC_FEED_ROLLER_LABEL, IDC_FEED_ROLLER}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    const FactoryDefaults defaults =
        GetFactoryDefaults(c.modelCode, c.productId, HasFeedRollerRow());
    // m_FeedSpeedShown also decides whether OnSetDefault reads the speed back.
    m_FeedSpeedShown = defaults.feedSpeed != 0 ? 1 : 0;
    if (m_FeedSpeedShown) {
        SetDlgItemText(IDC_FEED_SPEED, os::Format("%u", defaults.feedSpeed));
    } else {
        ShowItem(IDC_FEED_SPEED_LABEL, false);
        ShowItem(IDC_FEED_SPEED, false);
    }
    SetDlgItemText(IDC_CLEAN, os::Format("%u", defaults.cleanCaution));
    SetDlgItemText(IDC_REPLACE, os::Format("%u", defaults.replaceCaution));
    // A zero default leaves the feed-roller field as it was.
    if (defaults.paperFeedCaution != 0)
        SetDlgItemText(IDC_FEED_ROLLER, os::Format("%u", defaults.paperFeedCaution));
    SetDlgItemText(IDC_SLEEP, Minutes(defaults.sleepMinutes));
    if (HasTimer()) {
        // A power-off default of 0 is shown as the "Disable" text rather than "0min.".
        SetDlgItemText(IDC_POWER_OFF, defaults.powerOffMinutes != 0
                                          ? Minutes(defaults.powerOffMinutes)
                                          : ui::LoadString(kStringDisable));
        // On standby-capable scanners the power-off row is relabelled as the standby row.
        if (c.standbyTimerCapability)
            SetDlgItemText(IDC_POWER_OFF_LABEL, ui::LoadString(kStringStandbyLabel));
    } else {
        ShowItem(IDC_POWER_OFF_LABEL, false);
        ShowItem(IDC_POWER_OFF, false);
    }
    return true;
}

void CUDlgSetDefault::OnSetDefault() {
    CScannerContext& c = *m_pContext;
    c.WakeUp();
    std::string result;
    // After a success the button is disabled and focus moves to Cancel, so the restore is not sent
    // twice from one opening.
    if (SendEepromCommand(c.hostAdapterId, c.targetId, kEepromSetDefaults, 0)) {
        m_Done = 1;
        result = ui::LoadString(kStringFinished);
        EnableItem(IDC_SET_DEFAULT, false);
        SetFocus(ui::IDCANCEL);
    } else {
        result = ui::LoadString(kStringFailed);
    }
    // What the scanner holds now, shown only from reads that succeeded.
    if (m_pCounters->ReadRollerCounters(0)) {
        SetDlgItemText(IDC_CLEAN, os::Format("%u", m_pCounters->cleanCaution));
        SetDlgItemText(IDC_REPLACE, os::Format("%u", m_pCounters->replaceCaution));
        if (InSet(kPaperFeedRollerModels, c.modelCode))
            SetDlgItemText(IDC_FEED_ROLLER, os::Format("%u", m_pCounters->paperFeedCaution));
        if (m_pTimers->Read()) {
            SetDlgItemText(IDC_SLEEP, m_pTimers->GetSleepText());
            if (HasTimer())
                SetDlgItemText(IDC_POWER_OFF, m_pTimers->GetPowerOffText());
        }
    }
    // Wakes the scanner again before this separate read; the row is read only when it is shown.
    if (m_FeedSpeedShown) {
        c.WakeUp();
        uint16_t speed = 0;
        if (ReadFeedSpeed(c.hostAdapterId, c.targetId, &speed, 0))
            SetDlgItemText(IDC_FEED_SPEED, os::Format("%d", speed));
    }
    // The result text is set last, after the fields hold the values read back.
    SetDlgItemText(IDC_RESULT, result);
}
