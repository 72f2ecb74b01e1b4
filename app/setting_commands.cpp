// The main window's setting commands: each reads the scanner's values, runs its dialog
// and writes what was chosen. A read that fails opens nothing; the context keeps only
// what was written.
#include <cstring>

#include "app/calverin_dlg.h"
#include "app/compatible_mode_dlg.h"
#include "app/feed_speed_dlg.h"
#include "app/paper_size_dlg.h"
#include "app/set_default_dlg.h"
#include "app/sleep_mode_dlg.h"
#include "app/sleep_mode_zb_dlg.h"
#include "platform/ui/message_box.h"
#include "scanner/counter_records.h"
#include "scanner/factory_defaults.h"
#include "scanner/model_sets.h"
#include "scsi/scsi_request.h"
#include "scsi/vendor_commands.h"

namespace {

constexpr unsigned IDC_COMPATIBLE_MODE_VALUE = 1051;
// The scanners whose power-off time runs to hours have the dialog of their own.
constexpr ModelSet kLongSleepModels = Codes({21, 23, 32});
// The buzzer-only dialog is used for every model in kFamilyB.
constexpr ModelSet kBuzzerOnly = kFamilyB;

// Compares the first 13 characters of the product id with each name, which is each name's full
// length, and otherwise falls back to the model set.
bool UsesLongSleepDialog(const CScannerContext& c) {
    for (const char* product : {"Lumifold 2992", "Lumifold 2945"}) {
        if (std::strncmp(c.productId, product, 13) == 0)
            return true;
    }
    return InSet(kLongSleepModels, c.modelCode);
}

}  // namespace

CCalverinDlg::CommandEnd CCalverinDlg::OnSleepMode() {
    CSleepTimerSettings timers = StartingTimers(&m_Context);
    const bool flatbedUnit = m_Context.modelCode == kModelFlatbedUnit;
    // The kModelFlatbedUnit model neither reads nor writes the scanner timers; for any other model
    // a failed read opens nothing and ends with a poll.
    if (!flatbedUnit && !timers.Read())
        return CommandEnd::Poll;
    const uint8_t ha = m_Context.hostAdapterId, id = m_Context.targetId;

    if (UsesLongSleepDialog(m_Context)) {
        CDlgSleepModeZbR7542C dlg;
        dlg.SetContext(&m_Context);
        dlg.m_ServiceFlag = m_ServiceFlag;
        dlg.m_FactoryFlag = m_FactorySwitch;
        dlg.m_pDebug = &m_Debug;
        dlg.m_SleepDisabled = !timers.sleepOn;
        dlg.m_SleepMinutes = timers.sleepMinutes;
        dlg.m_PowerOffDisabled = !timers.powerOffOn;
        // Minutes are split only when the scanner counts power-off in hours: 150 minutes gives 2
        // hours and 30 minutes, and the write-back recombines them as 2*60+30 = 150. Otherwise all
        // the minutes go in the minutes field with 0 hours.
        if (m_Context.powerOffInHours) {
            dlg.m_PowerOffHours = timers.powerOffMinutes / 60;
            dlg.m_PowerOffMinutes = timers.powerOffMinutes % 60;
        } else {
            dlg.m_PowerOffHours = 0;
            dlg.m_PowerOffMinutes = timers.powerOffMinutes;
        }
        if (dlg.DoModal() != ui::IDOK)
            return CommandEnd::Dialog;
        timers.sleepOn = !dlg.m_SleepDisabled;
        timers.sleepMinutes = static_cast<uint8_t>(dlg.m_SleepMinutes);
        timers.powerOffOn = !dlg.m_PowerOffDisabled;
        timers.powerOffMinutes =
            static_cast<uint16_t>(dlg.m_PowerOffHours * 60 + dlg.m_PowerOffMinutes);
        // The long-sleep dialog writes the timers whenever it ends with OK.
        timers.Write();
        return CommandEnd::Dialog;
    }

    CDlgSleepMode dlg;
    dlg.m_pContext = &m_Context;
    dlg.m_ServiceFlag = m_ServiceFlag;
    dlg.m_FactoryFlag = m_FactorySwitch;
    dlg.m_pDebug = &m_Debug;
    // Checks whether a flatbed unit is present, which is a separate test from the model-code check
    // in flatbedUnit.
    dlg.m_FlatbedUnit = m_Context.HasFlatbedUnit();
    if (dlg.m_FlatbedUnit) {
        // Without the unit's own sleep time there is nothing to show or write back.
        uint8_t flatbedMinutes = 0;
        if (!ReadFlatbedSleepTime(ha, id, &flatbedMinutes))
            return CommandEnd::Poll;
        // A stored 0 is shown as 4 minutes.
        dlg.m_FlatbedSleepMinutes = flatbedMinutes != 0 ? flatbedMinutes : 4;
        dlg.m_Simulation = g_bDummyDevice;
    }
    dlg.m_SleepDisabled = !timers.sleepOn;
    dlg.m_SleepMinutes = timers.sleepMinutes;
    dlg.m_PowerOffDisabled = !timers.powerOffOn;
    dlg.m_PowerOffMinutes = timers.powerOffMinutes;
    // The flatbed power-off fields always start enabled at the factory default and are not written
    // back by this command.
    dlg.m_FlatbedPowerOffDisabled = 0;
    dlg.m_FlatbedPowerOffMinutes = factory_defaults::kPowerOffMinutes;
    if (dlg.DoModal() != ui::IDOK)
        return CommandEnd::Dialog;
    timers.sleepOn = !dlg.m_SleepDisabled;
    timers.sleepMinutes = static_cast<uint8_t>(dlg.m_SleepMinutes);
    timers.powerOffOn = !dlg.m_PowerOffDisabled;
    timers.powerOffMinutes = static_cast<uint16_t>(dlg.m_PowerOffMinutes);
    // The scanner timers are skipped for the flatbed-unit model, while the unit's own sleep time
    // is written whenever a unit is present.
    if (!flatbedUnit)
        timers.Write();
    if (dlg.m_FlatbedUnit)
        WriteFlatbedSleepTime(ha, id, static_cast<uint8_t>(dlg.m_FlatbedSleepMinutes));
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnPaperModeBuzzer() {
    const uint8_t ha = m_Context.hostAdapterId, id = m_Context.targetId;
    uint8_t buzzer = 0;
    if (InSet(kBuzzerOnly, m_Context.modelCode)) {
        if (!ReadBuzzer(ha, id, &buzzer))
            return CommandEnd::Poll;
        CUDlgSetBuzzerSetting dlg;
        // The dialog value is the inverse of the scanner byte: a buzzer byte of 0 shows as 1, and
        // a choice of 1 writes 0.
        dlg.m_nBuzzer = buzzer == 0 ? 1 : 0;
        if (dlg.DoModal() != ui::IDOK)
            return CommandEnd::Dialog;
        const uint8_t chosen = dlg.m_nBuzzer == 1 ? 0 : 1;
        if (!WriteBuzzer(ha, id, chosen))
            return CommandEnd::Poll;
        // The context takes the value only after the scanner accepted it; a failed write ends with
        // a poll.
        m_Context.SetBuzzer(chosen);
        return CommandEnd::Dialog;
    }
    uint8_t size = 0;
    // Both reads must succeed before the dialog opens; the paper size uses the same inversion as
    // the buzzer, so a size byte of 0 shows as 1.
    if (!ReadPaperDetectSize(ha, id, &size) || !ReadBuzzer(ha, id, &buzzer))
        return CommandEnd::Poll;
    CDlgSetPaperSize dlg;
    dlg.m_nPaper = size == 0 ? 1 : 0;
    dlg.m_nBuzzer = buzzer == 0 ? 1 : 0;
    if (dlg.DoModal() != ui::IDOK)
        return CommandEnd::Dialog;
    // Each value goes into the context only once the scanner has taken it.
    const uint8_t chosenSize = dlg.m_nPaper == 0 ? 1 : 0;
    // If the size write fails, the buzzer is not written and the context keeps both old values.
    if (!WritePaperDetectSize(ha, id, chosenSize))
        return CommandEnd::Poll;
    m_Context.SetPaperDetectSize(chosenSize);
    const uint8_t chosenBuzzer = dlg.m_nBuzzer == 1 ? 0 : 1;
    if (!WriteBuzzer(ha, id, chosenBuzzer))
        return CommandEnd::Poll;
    m_Context.SetBuzzer(chosenBuzzer);
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnCompatibleMode() {
    const uint8_t ha = m_Context.hostAdapterId, id = m_Context.targetId;
    uint8_t subCode = 0, code = 0;
    if (!ReadCompatibleMode(ha, id, &subCode, &code))
        return CommandEnd::Poll;
    if (g_bDummyDevice) {
        // The simulated scanner poses as itself.
        const struct { uint8_t model, subCode; } simulated[] = {{12, 16}, {14, 17}, {16, 18}};
        for (const auto& s : simulated) {
            if (s.model == m_Context.modelCode)
                subCode = code = s.subCode;
        }
    }
    CDlgCompatibleMode dlg;
    dlg.m_NativeSubCode = subCode;
    dlg.m_CompatibleMode = code;
    if (dlg.DoModal() != ui::IDOK)
        return CommandEnd::Dialog;
    // The context and the main window's mode text change only after the scanner accepted the mode;
    // the context takes the chosen mode with the native sub-code read above.
    if (!WriteCompatibleMode(ha, id, dlg.m_CompatibleMode))
        return CommandEnd::Poll;
    m_Context.SetCompatibleModeBytes(dlg.m_CompatibleMode, subCode);
    SetDlgItemText(IDC_COMPATIBLE_MODE_VALUE, m_Context.GetCompatibleModeText());
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSetDefault() {
    // The timers must be read before the dialog opens. The dialog gets a pointer to this local
    // record, which is valid only while DoModal runs.
    CSleepTimerSettings timers = StartingTimers(&m_Context);
    if (!timers.Read())
        return CommandEnd::Poll;
    CUDlgSetDefault dlg;
    dlg.m_pContext = &m_Context;
    dlg.m_pCounters = &m_Counters;
    dlg.m_pTimers = &timers;
    dlg.DoModal();
    // The main window's counters are refreshed only after the scanner accepted the defaults.
    if (dlg.m_Done)
        RefreshCounters();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnFeedSpeed() {
    const uint8_t ha = m_Context.hostAdapterId, id = m_Context.targetId;
    const FeedSpeedRange range = GetFeedSpeedRange(m_Context.modelCode);
    m_Context.WakeUp();
    uint16_t speed = 0;
    // The read must succeed even when simulating, though the simulated dialog then shows
    // range.fallback instead of the speed read.
    if (!ReadFeedSpeed(ha, id, &speed, 0))
        return CommandEnd::Poll;
    CDlgFeedSpeed dlg;
    dlg.m_pContext = &m_Context;
    dlg.m_Minimum = range.minimum;
    dlg.m_Maximum = range.maximum;
    dlg.m_Result = g_bDummyDevice ? range.fallback : speed;
    if (dlg.DoModal() != ui::IDOK)
        return CommandEnd::Dialog;
    m_Context.WakeUp();
    // The scanner is woken again, because the dialog may have stayed open for a long time; the
    // command ends with Dialog whatever the write returns.
    WriteFeedSpeed(ha, id, static_cast<uint16_t>(dlg.m_Result));
    return CommandEnd::Dialog;
}
