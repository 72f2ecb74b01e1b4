// The Test and Adjust buttons of the main window that open the hardware-test, sensor and
// adjustment dialogs. Each is a row of the command table and runs through RunCommand, so
// the poll stops before the dialog and comes back on every way out.
#include <memory>

#include "app/calverin_app.h"
#include "app/calverin_dlg.h"
#include "app/settings_read.h"
#include "app/test_adjust_models.h"
#include "scanner/feed_test_settings.h"
#include "scanner/level_records.h"
#include "scsi/debug_settings.h"
#include "scsi/scanner_lock.h"
#include "diagnostics/aging_dlg.h"
#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_focus_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "diagnostics/dma_test_dlg.h"
#include "diagnostics/dma_test_r9562c_dlg.h"
#include "diagnostics/ionizer_test_dlg.h"
#include "diagnostics/key_test_dlg.h"
#include "diagnostics/key_test_zb_dlg.h"
#include "diagnostics/mem_test_dlg.h"
#include "diagnostics/roller_pressure_dlg.h"
#include "diagnostics/slip_detect_dlg.h"
#include "diagnostics/sns_level_dlg.h"
#include "diagnostics/start_stop_dlg.h"
#include "diagnostics/test_dialog.h"

namespace {

// Handed to AcquireScanner together with the pause below; OnKeySensorTest is their only user here.
constexpr int kAcquireTries = 5;
constexpr uint32_t kAcquirePauseMs = 1000;

// A test dialog on the context, run modally.
template <typename Dlg>
void RunContextDialog(CCalverinDlg* parent, CScannerContext* context) {
    // The context is set before DoModal so that the dialog's initialisation finds it.
    Dlg dlg(parent);
    dlg.m_pContext = context;
    dlg.DoModal();
}

// A level dialog on a settings record of the context.
template <typename Dlg, typename Record, Record* Dlg::*Member>
void RunLevelDialog(CCalverinDlg* parent, Record& record) {
    Dlg dlg(parent);
    // Member is a pointer-to-member template argument naming the dialog field that receives the
    // record, e.g. &CUDlgCISLevel::m_pLedLevels. The record is the caller's local and outlives the
    // modal run.
    dlg.*Member = &record;
    dlg.DoModal();
}

}  // namespace

// Loads the debug settings afresh on each call, so a change made while the program runs applies to
// the next command.
CDebugSettings CCalverinDlg::DebugSettingsNow() {
    CDebugSettings debug;
    debug.Load();
    return debug;
}

bool CCalverinDlg::AgingOrFactory() const {
    // Each call reloads the debug settings through DebugSettingsNow.
    return DebugSettingsNow().aging != 0 || m_FactorySwitch != 0;
}

// Shared by every start/stop test: the kind picks the test, and every path ends as a dialog
// command.
CCalverinDlg::CommandEnd CCalverinDlg::RunStartStop(StartStopTestKind kind) {
    CUDlgStartStop dlg(this);
    dlg.m_pContext = &m_Context;
    dlg.m_Kind = kind;
    dlg.DoModal();
    // A scanner in standby comes back as a new device.
    if (kind == kKindSleep && dlg.m_StandbyStarted) {
        // After a sleep test that put the scanner into standby, the transport is rebuilt, the
        // rescan counter is set to 1 and the connection is refreshed, so the scanner is found
        // again.
        theApp.ReinitializeTransport();
        m_RescanCounter = 1;
        RefreshConnection();
    }
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnLedTest() {
    return RunStartStop(kKindLed);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnFeedMotorTest() {
    return RunStartStop(kKindFeedMotor);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnConveyorMotorTest() {
    return RunStartStop(kKindConveyorMotor);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnPressureDriveTest() {
    return RunStartStop(kKindPressureDrive);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnHopperDriveTest() {
    return RunStartStop(kKindHopperDrive);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSleepTest() {
    return RunStartStop(kKindSleep);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnKeySensorTest() {
    const uint8_t ha = m_Context.hostAdapterId, target = m_Context.targetId;
    // When ReportAcquireError returns false, the handler leaves without calling ReleaseScanner.
    if (!ReportAcquireError(ha, target, AcquireScanner(ha, target, kAcquireTries, kAcquirePauseMs),
                            1))
        return CommandEnd::Dialog;
    // Order matters: model code 32 (row 1025) takes its own key dialog before the Lumifold 2992
    // family check picks the R7542C dialog.
    if (TakesFirstChoice<1025>(m_Context.modelCode)) {
        RunContextDialog<CUDlgKeyTestZB>(this, &m_Context);
    } else if (testdlg::IsLumifold2992Family(m_Context)) {
        RunContextDialog<CUDlgKeyTestZBR7542C>(this, &m_Context);
    } else {
        RunContextDialog<CUDlgKeyTest>(this, &m_Context);
    }
    // Released only after the modal dialog closes, so the scanner stays held for the whole test.
    ReleaseScanner();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSensorLevelTest() {
    // The wait cursor object lives to the end of the handler, through both the construction and
    // the modal run of the dialog.
    testdlg::WaitCursor wait;
    RunContextDialog<CUDlgSnsLevel>(this, &m_Context);
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnFeedTest() {
    const CDebugSettings debug = DebugSettingsNow();
    CFeedTestSettings settings(&m_Context);
    CUDlgAging dlg(this);
    dlg.m_pSettings = &settings;
    // Same rule as AgingOrFactory, but reusing the debug settings already loaded above.
    dlg.m_Aging = debug.aging != 0 || m_FactorySwitch != 0 ? 1 : 0;
    dlg.m_ScanLimit = debug.carriageTest;
    dlg.DoModal();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnSlipDetectSensor() {
    // Model codes 23 and 32 (row 1072) run the LCD pattern in the start/stop dialog instead of the
    // slip sensor dialog.
    if (TakesFirstChoice<1072>(m_Context.modelCode))
        return RunStartStop(kKindLcd);
    RunContextDialog<CUDlgSlipDetectSensor>(this, &m_Context);
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnCisLedLevel() {
    // Bound to the context before the dialog gets it; as a local it outlives the modal run.
    CLedLevelSettings levels;
    levels.SetScannerContext(&m_Context);
    RunLevelDialog<CUDlgCISLevel, CLedLevelSettings, &CUDlgCISLevel::m_pLedLevels>(this, levels);
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnCisBlackLevel() {
    CLedLevelSettings levels;
    levels.SetScannerContext(&m_Context);
    RunLevelDialog<CUDlgBlackLevel, CLedLevelSettings, &CUDlgBlackLevel::m_pLedLevels>(this,
                                                                                       levels);
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnCisLevel() {
    CLevelData levels;
    levels.SetScannerContext(&m_Context);
    return WithSettingsRead(levels, [this](CLevelData& read) {
        // Row 1048 gives the colour-gain models the CCD level dialog and the others the CIS one;
        // both receive the same record.
        if (TakesFirstChoice<1048>(m_Context.modelCode)) {
            RunLevelDialog<CDlgCcdLevel, CLevelData, &CDlgCcdLevel::m_pLevelData>(this, read);
        } else {
            RunLevelDialog<CDlgCisLevel, CLevelData, &CDlgCisLevel::m_pLevelData>(this, read);
        }
        // The last values set stay in the scanner, however the dialog ended.
        read.Write();
        // The status is polled again right after the values are written.
        PollScannerStatus(0);
        return CommandEnd::Dialog;
    });
}

CCalverinDlg::CommandEnd CCalverinDlg::RunCisFocus(int focusButton) {
    // Only the focus button wakes the scanner; Image Sensor Output runs on it as it is.
    if (focusButton)
        m_Context.WakeUp();
    CFocusTest focusTest;
    CReferenceReader reader;
    focusTest.SetScannerContext(&m_Context);
    reader.SetScannerContext(&m_Context);
    // The dialog holds its line buffers: about half a megabyte, so it lives on the heap.
    auto dlg = std::make_unique<CDlgCisFocus>(&m_Context, this);
    dlg->m_pFocusTest = &focusTest;
    dlg->m_pReferenceReader = &reader;
    // Focus mode is 1 only for the focus button on models outside 40 to 43. For example, model 41
    // gets 0 from either button, and model 12 gets 1 from Focus and 0 from Image Sensor Output.
    dlg->m_FocusMode = focusButton && !InSet(kFocusShowsSensorOutput, m_Context.modelCode) ? 1 : 0;
    dlg->m_ServiceFlag = AgingOrFactory() ? 1 : 0;
    dlg->DoModal();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnCisFocus() {
    return RunCisFocus(1);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnImageSensorOutput() {
    return RunCisFocus(0);
}

CCalverinDlg::CommandEnd CCalverinDlg::OnMemoryTest() {
    RunContextDialog<CUDlgMemTest>(this, &m_Context);
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnDmaTest() {
    // Both DMA dialogs start on a woken scanner; row 1054 picks the R9562C dialog for the
    // byte-addressed memory models.
    m_Context.WakeUp();
    if (TakesFirstChoice<1054>(m_Context.modelCode)) {
        RunContextDialog<CUDlgDmaTestR9562C>(this, &m_Context);
    } else {
        RunContextDialog<CUDlgDmaTest>(this, &m_Context);
    }
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnRollerPressureSensor() {
    // Row 1289 sends the colour family to the ionizer test and every other model to the roller
    // pressure dialog.
    if (TakesFirstChoice<1289>(m_Context.modelCode)) {
        RunContextDialog<CUDlgIonizerTest>(this, &m_Context);
    } else {
        RunContextDialog<CUDlgFeedRollerPressureLevel>(this, &m_Context);
    }
    return CommandEnd::Dialog;
}
