// The main window's command buttons: one routine that stops and restarts the poll around
// every command, and one table from button id to handler.
#include "app/calverin_app.h"
#include "app/calverin_dlg.h"
#include "app/counter_setting_dlg.h"
#include "app/ind_special_setting_dlg.h"
#include "app/select_scanner_dialog.h"
#include "app/shipment_dlg.h"
#include "app/usb_id_dlg.h"
#include "app/warning_dlg.h"
#include "common/companion.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_list.h"
#include "scanner/scanner_strings.h"
#include "scsi/scsi_request.h"
#include "scsi/vendor_commands.h"
#include "transport/transport.h"

namespace {

// Delay before the first poll after a command that ended in a dialog; every other command polls at
// once and then waits kPollPeriodMs.
constexpr uint32_t kDialogRestartMs = 10;

constexpr unsigned kStringNoTargetDevice = 5077;
constexpr unsigned kStringRefreshEeprom = 2035;
// The count CleanImprinter receives from the Clean Imprinter button.
constexpr uint16_t kCleanImprinterCount = 100;

// One button of the table: its control id and the member handler that RunCommand calls for it.
struct CommandRow {
    unsigned id;
    CCalverinDlg::CommandHandler handler;
};

// One row per button that runs through RunCommand. Commands of other areas register here
// too: add a row {button id, &CCalverinDlg::Handler} and declare the handler in
// calverin_dlg.h; the handler returns how it ended and never touches the poll timer.
constexpr CommandRow kCommands[] = {
    {1066, &CCalverinDlg::OnCleanImprinter},    {1042, &CCalverinDlg::OnUpdateAllCounters},
    {1021, &CCalverinDlg::OnClearCleanRoller},  {1022, &CCalverinDlg::OnClearReplaceRoller},
    {1062, &CCalverinDlg::OnClearFeedRoller},   {1014, &CCalverinDlg::OnSelectScanner},
    {1041, &CCalverinDlg::OnInitEeprom},        {1010, &CCalverinDlg::OnCautionSetting},
    {1063, &CCalverinDlg::OnIndividualSetting}, {1008, &CCalverinDlg::OnSaveInfo},
    {1079, &CCalverinDlg::OnSaveLog},
    // -- rows of other areas below --
    {1024, &CCalverinDlg::OnInitializeForShipping},  // shipment, or the USB ID alone
    {1059, &CCalverinDlg::OnCounterSetting},         // counters for a replaced board
    // The setting dialogs (app/setting_commands.cpp).
    {1007, &CCalverinDlg::OnSleepMode},
    {1067, &CCalverinDlg::OnPaperModeBuzzer},
    {1069, &CCalverinDlg::OnCompatibleMode},
    {1023, &CCalverinDlg::OnSetDefault},
    {1056, &CCalverinDlg::OnFeedSpeed},
    {1076, &CCalverinDlg::OnFirmwareDownload},
    // The sensor adjustments (app/sensor_adjust_commands.cpp).
    {1044, &CCalverinDlg::OnDoubleFeedTest},
    {1050, &CCalverinDlg::OnDoubleFeed},
    {1071, &CCalverinDlg::OnBentPaperSensor},
    {1003, &CCalverinDlg::OnFlatbedTest},  // the flatbed unit's tests (app/flatbed_command.cpp)
    {1288, &CCalverinDlg::OnShadingCheck},  // shading checker
    // Test and Adjust: the test, sensor and adjustment dialogs (app/test_adjust_commands.cpp).
    {1030, &CCalverinDlg::OnLedTest},
    {1038, &CCalverinDlg::OnFeedMotorTest},
    {1037, &CCalverinDlg::OnConveyorMotorTest},
    {1064, &CCalverinDlg::OnPressureDriveTest},
    {1043, &CCalverinDlg::OnHopperDriveTest},
    {1026, &CCalverinDlg::OnSleepTest},
    {1025, &CCalverinDlg::OnKeySensorTest},
    {1009, &CCalverinDlg::OnSensorLevelTest},
    {1029, &CCalverinDlg::OnFeedTest},
    {1072, &CCalverinDlg::OnSlipDetectSensor},
    {1035, &CCalverinDlg::OnCisLedLevel},
    {1048, &CCalverinDlg::OnCisLevel},
    {1036, &CCalverinDlg::OnCisBlackLevel},
    {1055, &CCalverinDlg::OnCisFocus},
    {1065, &CCalverinDlg::OnImageSensorOutput},
    {1039, &CCalverinDlg::OnMemoryTest},
    {1054, &CCalverinDlg::OnDmaTest},
    {1289, &CCalverinDlg::OnRollerPressureSensor},
    // Position adjustment and the adjustment runner (app/adjust_commands.cpp).
    {1027, &CCalverinDlg::OnAllPosition},
    {1006, &CCalverinDlg::OnIndividualPosition},
    {1005, &CCalverinDlg::OnAdjustScanPosition},
    {1057, &CCalverinDlg::OnShading},
    {1058, &CCalverinDlg::OnSimpleShading},
    // The shading-data dialogs (app/shading_commands.cpp).
    {1070, &CCalverinDlg::OnUserShading},
    {1060, &CCalverinDlg::OnShadingData},
};

// The wait cursor for the length of a scope.
class CommandWaitCursor {
public:
    // The wait cursor is set on construction and the arrow restored on destruction, so every
    // return path of the scope restores it. Copying is deleted so that one scope cannot restore
    // the cursor twice.
    CommandWaitCursor() { ui::SetCursor(ui::Cursor::Wait); }
    ~CommandWaitCursor() { ui::SetCursor(ui::Cursor::Arrow); }
    CommandWaitCursor(const CommandWaitCursor&) = delete;
    CommandWaitCursor& operator=(const CommandWaitCursor&) = delete;
};

}  // namespace

// Binds each row's button to RunCommand with that row's handler, so every click goes through the
// same poll handling and no handler stops or restarts the poll itself.
void CCalverinDlg::RegisterCommands() {
    for (const CommandRow& row : kCommands) {
        const CommandHandler handler = row.handler;
        OnClicked(row.id, [this, handler] { RunCommand(handler); });
    }
}

// Wraps a member handler in the std::function form, so table handlers and other work share one way
// of stopping and restarting the poll.
void CCalverinDlg::RunCommand(CommandHandler handler) {
    RunCommand([this, handler] { return (this->*handler)(); });
}

// The poll timer is killed before the status is cleared and the work runs, so no timed poll talks
// to the scanner or rewrites the status in the middle of a command.
void CCalverinDlg::RunCommand(const std::function<CommandEnd()>& work) {
    KillPollTimer();
    ClearStatus();
    const CommandEnd end = work();
    // A command may have read or written the scanner's timers.
    if (HasPowerOffRow())
        ShowPowerOffTimer();
    // A command that ended in a dialog gets no poll here, only a timer 10 ms away. Every other end
    // polls now and then resumes the regular period. Example: OnSelectScanner returns PollReread
    // after attaching a scanner, so PollScannerStatus gets 1 and the timer restarts at
    // kPollPeriodMs.
    if (end == CommandEnd::Dialog) {
        StartPollTimer(kDialogRestartMs);
        return;
    }
    PollScannerStatus(end == CommandEnd::PollReread ? 1 : 0);
    StartPollTimer(kPollPeriodMs);
}

void CCalverinDlg::RefreshCounters() {
    // The texts are replaced only after a successful read, so a failed read leaves the last counts
    // on screen.
    if (m_Counters.Read(0))
        SetCounterTexts();
}

void CCalverinDlg::SetCounterTexts() {
    SetDlgItemText(1018, m_Counters.GetSystemCountText());
    SetDlgItemText(1047, m_Counters.GetFlatbedCountText());
    SetDlgItemText(1019, m_Counters.GetCleanRollerText());
    SetDlgItemText(1020, m_Counters.GetReplaceRollerText());
    // Only model codes 37 and 38 fill the paper-feed roller text. For any other model, control
    // 1061 keeps whatever text it had.
    if (m_Context.modelCode == 37 || m_Context.modelCode == 38)
        SetDlgItemText(1061, m_Counters.GetFeedRollerText());
}

// The completion message appears only when CleanImprinter reports success. Either way, the command
// ends with a poll.
CCalverinDlg::CommandEnd CCalverinDlg::OnCleanImprinter() {
    if (CleanImprinter(m_Context.hostAdapterId, m_Context.targetId, kCleanImprinterCount))
        ui::MessageBox(ui::LoadString(kStringComplete), ui::MB_OK | ui::MB_ICONINFORMATION);
    return CommandEnd::Poll;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnUpdateAllCounters() {
    RefreshCounters();
    return CommandEnd::Poll;
}

namespace {

// A reset that took a count that was not 0 to 0 is recorded; a count already at 0 is not.
bool ResetTookCountToZero(uint32_t before, uint32_t after, int ok) {
    // Example: before 120, after 0 and ok 1 give true. A before of 0 gives false even after a
    // successful reset, and ok 0 gives false whatever the counts.
    return ok && before != 0 && after == 0;
}

}  // namespace

// The count is taken before the reset so the two can be compared. The text is refreshed whether or
// not the reset worked, and record kind 0 is logged only when the count really changed.
CCalverinDlg::CommandEnd CCalverinDlg::OnClearCleanRoller() {
    const uint32_t before = m_Counters.afterCleanRoller;
    const int ok = m_Counters.ResetCleanRoller();
    SetDlgItemText(1019, m_Counters.GetCleanRollerText());
    if (ResetTookCountToZero(before, m_Counters.afterCleanRoller, ok))
        WriteCounterResetLog(0);
    return CommandEnd::Poll;
}

// Same steps as the clean roller, with record kind 1.
CCalverinDlg::CommandEnd CCalverinDlg::OnClearReplaceRoller() {
    const uint32_t before = m_Counters.afterReplaceRoller;
    const int ok = m_Counters.ResetReplaceRoller();
    SetDlgItemText(1020, m_Counters.GetReplaceRollerText());
    if (ResetTookCountToZero(before, m_Counters.afterReplaceRoller, ok))
        WriteCounterResetLog(1);
    return CommandEnd::Poll;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnClearFeedRoller() {
    const uint32_t before = m_Counters.paperFeedRoller;
    const int ok = m_Counters.ResetFeedRoller();
    SetDlgItemText(1061, m_Counters.GetFeedRollerText());
    // The paper-feed roller has a record kind of its own, not the replace roller's.
    if (ResetTookCountToZero(before, m_Counters.paperFeedRoller, ok))
        WriteCounterResetLog(2);
    return CommandEnd::Poll;
}

// Lists the scanners, lets the user pick one and attaches it. The wait cursor stays for the whole
// command, the selection dialog included.
CCalverinDlg::CommandEnd CCalverinDlg::OnSelectScanner() {
    CommandWaitCursor cursor;
    bool attached = false;
    {
        DeviceRecord records[kMaxListedScanners] = {};
        int count = 0;
        // The simulation flag is saved here so it can be put back if no record ends up attached.
        const int simulationBefore = g_bDummyDevice;
        bool listed = GetScannerList(&count, records, kEditionCode, m_ServiceFlag) == 0;
        // A successful but empty list gets one simulated record when BuildDummyRecord can make
        // one, and the flag is set so that the rest of the program sees that record.
        if (listed && count == 0 && BuildDummyRecord(&records[0])) {
            count = 1;
            g_bDummyDevice = 1;
        }
        if (!listed || count == 0) {
            ui::MessageBox(ui::LoadString(kStringNoTargetDevice), ui::MB_OK);
        } else {
            CUDlgSelectScanner dialog;
            dialog.m_nDeviceCount = count;
            dialog.m_pDevices = records;
            dialog.m_pCurrent = &m_Context.deviceRecord;
            // The index is checked against count, so an OK with no row or an out-of-range row
            // attaches nothing.
            if (dialog.DoModal() == ui::IDOK && dialog.m_nSelected >= 0 &&
                dialog.m_nSelected < count) {
                // The record is copied out of the block-local array before it is handed to
                // selection and Attach.
                const DeviceRecord chosen = records[dialog.m_nSelected];
                if (SelectCurrentDevice(&chosen) != 0) {
                    ui::MessageBox(ui::LoadString(kStringNoTargetDevice), ui::MB_OK);
                } else {
                    // Only after a successful selection does forwarding restart, the context
                    // attach, the power-off timer get read and the information panel refill,
                    // before the companion is told.
                    RestartButtonForwarding();
                    m_Context.Attach(&chosen, 1);
                    ReadPowerOffTimer();
                    attached = true;
                    FillScannerInformation();
                    PostToCompanion(kCompanionScannerSelected);
                }
            }
        }
        // A simulated record that was listed but not taken must not leave the program
        // believing in a scanner that is not there.
        if (!attached)
            g_bDummyDevice = simulationBefore;
    }
    // Selects the context's record again: the new one after an attach, the earlier one otherwise.
    // This replaces whatever selection the listing or a refused choice left. Forwarding restarts
    // only if that selection succeeds.
    if (SelectCurrentDevice(&m_Context.deviceRecord) == 0)
        RestartButtonForwarding();
    // PollReread only when a scanner was attached; otherwise a plain poll.
    return attached ? CommandEnd::PollReread : CommandEnd::Poll;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnInitEeprom() {
    // The warning must be confirmed with OK before the refresh command is sent, and the counters
    // are reread only if that command succeeds.
    if (ui::MessageBox(ui::LoadString(kStringRefreshEeprom),
                       ui::MB_OKCANCEL | ui::MB_ICONWARNING) == ui::IDOK &&
        SendEepromCommand(m_Context.hostAdapterId, m_Context.targetId, kEepromRefresh, 0)) {
        RefreshCounters();
    }
    return CommandEnd::Poll;
}

// Seeds the dialog with the three caution values read last. They are written back only on OK, and
// the counters are reread only if the write succeeds.
CCalverinDlg::CommandEnd CCalverinDlg::OnCautionSetting() {
    CUDlgWarning dialog;
    dialog.m_pContext = &m_Context;
    dialog.m_CleanCaution = m_Counters.cleanCaution;
    dialog.m_ReplaceCaution = m_Counters.replaceCaution;
    dialog.m_PaperFeedCaution = m_Counters.paperFeedCaution;
    if (dialog.DoModal() == ui::IDOK &&
        m_Counters.WriteCautions(dialog.m_CleanCaution, dialog.m_ReplaceCaution,
                                 dialog.m_PaperFeedCaution)) {
        RefreshCounters();
    }
    // Ends as Dialog, so the poll resumes 10 ms later rather than at once.
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnIndividualSetting() {
    CDlgIndSpecialSetting dialog;
    dialog.m_pContext = &m_Context;
    dialog.DoModal();
    return CommandEnd::Dialog;
}

// --- shipment and counter setting ---------------------------------------------------

CCalverinDlg::CommandEnd CCalverinDlg::OnInitializeForShipping() {
    // When ShipmentOrFactory is false, only the USB ID dialog is shown.
    if (!ShipmentOrFactory()) {
        CUDlgSetSeialNO dialog(&m_Context, m_Debug.factory, this);
        dialog.DoModal();
        return CommandEnd::Dialog;
    }
    CSleepTimerSettings timers = StartingTimers(&m_Context);
    // Models outside kFamilyC must have their timers read before the shipment dialog. A failed
    // read ends the command with a poll and no dialog.
    if (!InSet(kFamilyC, m_Context.modelCode) && !timers.Read())
        return CommandEnd::Poll;
    CUDlgSetShipment dialog(&m_Context, &m_Counters, timers, m_Debug.factory, this);
    dialog.DoModal();
    // After a finished shipment (m_Done 1), the counter texts and the compatible-mode text are
    // refreshed, but only if the counters reread successfully.
    if (dialog.m_Done == 1 && m_Counters.Read(0)) {
        SetCounterTexts();
        SetDlgItemText(1051, m_Context.GetCompatibleModeText());
    }
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnCounterSetting() {
    CUDlgCounterSetting dialog(&m_Counters, m_SwitchText, this);
    dialog.DoModal();
    // The status is cleared again after the dialog, whatever the dialog left there.
    ClearStatus();
    return CommandEnd::Dialog;
}
