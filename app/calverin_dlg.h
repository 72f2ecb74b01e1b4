// The main dialog of Ombrelay (dialog 102): the status poll every five seconds, the
// reconnection logic, the information panel and the per-model command layout. Its modal
// loop is the program's main loop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/named_mutex.h"
#include "platform/ui/dialog.h"
#include "scanner/counter_records.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"

// Names shared with other instances of the program.
inline constexpr const char* kMainWindowProperty = "ZBOmbrelayWindowClass";
inline constexpr const char* kIndicatorWindowProperty = "ZBOmbrelaydWindowClass";
inline constexpr const char* kMainWindowClass = "Ombrelay";
inline constexpr const char* kDeviceLockMutexName = "ZBOmbrelayeDeviceLockMutex";

inline constexpr unsigned IDD_CALVERIN_DIALOG = 102;
inline constexpr unsigned kPollTimerId = 1;
inline constexpr uint32_t kPollPeriodMs = 5000;
// The edition this build lists scanners for.
inline constexpr int kEditionCode = 3;

class CCalverinDlg : public ui::Dialog {
public:
    explicit CCalverinDlg(ui::Dialog* parent = nullptr);
    ~CCalverinDlg() override;

    // --- operations of the other commands ---------------------------------------
    void KillPollTimer();
    void StartPollTimer(uint32_t milliseconds);
    void AddStatusText(unsigned stringId, int replace);
    void AddStatusString(const std::string& text, int replace);
    void ClearStatus();
    void PollScannerStatus(int reread);
    // One reconnection attempt; true when panel and status were refreshed.
    bool RefreshConnection();
    void ShowErrorUnitField(int show);
    void SetKeepAwake(uint32_t flags);
    std::string GetDeviceIdSuffix();
    bool IsWindowsVista();
    bool IsWindows2000OrLater();

    // --- information panel and layout -------------------------------------------
    void FillScannerInformation();
    void ApplyModelLayout();
    void LayoutInformationPanel();
    void LayoutConditionGroup();
    void LayoutCounterGroup();
    void LayoutTestGroup();
    void LayoutAdjustGroup();
    void EnableCommandButtons();
    void ApplyUserLayout();
    void ApplyDisplayOnlyLayout();
    void OnScannerInformationClicked();
    void OnScannerCounterClicked();

    // --- message handlers -------------------------------------------------------
    void OnTimerTick(unsigned id);
    void OnPaintWindow();
    bool OnSystemCommand(unsigned id);
    intptr_t OnDeviceChange(uintptr_t event);
    intptr_t OnPowerBroadcast(uintptr_t event);
    void OnDestroyWindow();

    // --- sensor-line tool (CIS Focus 1055, Image Sensor Output 1065) ------------------
    void RunCisFocus(int focusButton);
    // --- end of sensor-line tool block ---------------------------------------------

    // True while the display-only arrangement applies (Indicator or [Setup] DispOnly 1).
    bool IsDisplayOnly() const;

    // --- members, in the system's order ----------------------------------------
    int m_StatusErrorFlag = 0;  // the status box's error flag: red text when 1
    std::string m_ErrorLabel;   // control 1034
    std::string m_StatusText;   // control 1160, lines separated by CR LF
    std::string m_ErrorNumber;  // control 1040, "%08x"
    int m_FirstPaint = 1;
    CScannerContext m_Context;
    CRollerCounters m_Counters;
    CDebugSettings m_Debug;
    int m_FactorySwitch = 0;
    int m_ServiceFlag = 0;
    int m_Edition = 0;
    unsigned m_PollTimerId = 0;
    int m_EditionFirmSwitch = 0;
    std::string m_SwitchText;
    int m_RescanCounter = 0;
    os::NamedMutex m_DeviceLockMutex;
    int m_LockedByOther = 0;
    int m_RescanSuppressed = 0;
    int m_IdleTicks = 0;
    int m_KeepAwake = 0;
    int m_WindowsVista = 0;
    int m_TimerWasRunning = 0;
    unsigned m_Icon = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCancel() override;

private:
    void PushTexts();
    // Creates the device-lock mutex for one attempt; false when another instance holds it.
    bool TakeDeviceLock();
    void ReleaseDeviceLock();
    void FlashIfInBackground();
    bool ShipmentOrFactory() const;
};

// The text of the operating system for the keep-awake decision; false for a system that
// the system's table of Windows versions does not name (always on this platform).
bool GetOsDisplayName(std::string& text);
