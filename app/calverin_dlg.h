// The main dialog of Ombrelay (dialog 102): the status poll every five seconds, the
// reconnection logic, the information panel and the per-model command layout. Its modal
// loop is the program's main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    // Appends the counter-reset record to the companion's error log: kind 0 clean roller,
    // 1 replace roller, 2 paper-feed roller. Never shows a message.
    void WriteCounterResetLog(int kind);

    // --- commands of the buttons (app/commands.cpp) ------------------------------
    // How a command ends: after a dialog the poll restarts at 10 ms; after a direct
    // operation a status poll comes first (with reread when a scanner was attached) and
    // the poll restarts at 5000 ms.
    enum class CommandEnd { Dialog, Poll, PollReread };
    using CommandHandler = CommandEnd (CCalverinDlg::*)();
    // Stops the poll, clears the status, runs the handler, restarts the poll as it ended.
    void RunCommand(CommandHandler handler);
    void RunCommand(const std::function<CommandEnd()>& work);
    // Registers every row of the command table as a click handler.
    void RegisterCommands();
    // Re-reads the counters and, on success, sets their texts again.
    void RefreshCounters();
    // The counter texts from the counters as last read.
    void SetCounterTexts();
    CommandEnd OnSleepMode();
    CommandEnd OnCleanImprinter();
    CommandEnd OnPaperModeBuzzer();
    CommandEnd OnCompatibleMode();
    CommandEnd OnCautionSetting();
    CommandEnd OnSetDefault();
    CommandEnd OnUpdateAllCounters();
    CommandEnd OnClearCleanRoller();
    CommandEnd OnClearReplaceRoller();
    CommandEnd OnClearFeedRoller();
    CommandEnd OnSelectScanner();
    CommandEnd OnFeedSpeed();
    CommandEnd OnIndividualSetting();
    CommandEnd OnInitEeprom();
    // --- firmware download (1076, hidden and disabled in every layout) ------------------
    CommandEnd OnFirmwareDownload();
    // --- end of firmware download --------------------------------------------------------

    // --- position adjustment and the adjustment runner (app/adjust_commands.cpp) -----
    CommandEnd OnAllPosition();
    CommandEnd OnIndividualPosition();
    CommandEnd OnAdjustScanPosition();
    CommandEnd OnShading();
    CommandEnd OnSimpleShading();
    CommandEnd RunShading(uint8_t mode);
    // --- end of the position adjustment commands ------------------------------------

    // --- shading data: User Shading 1070, Shading Data 1060 (app/shading_commands.cpp) ---
    CommandEnd OnUserShading();
    CommandEnd OnShadingData();
    // --- end of the shading-data commands ----------------------------------------------

    // --- information panel and layout -------------------------------------------
    void FillScannerInformation();
    void ApplyModelLayout();
    void LayoutInformationPanel();
    // The Power Off row's value: the attached scanner's own power-off (or standby) minutes
    // as the timer record last read or wrote them. The read comes when a scanner is
    // attached and the row is shown; the text follows after every command.
    void ReadPowerOffTimer();
    void ShowPowerOffTimer();
    void LayoutConditionGroup();
    void LayoutCounterGroup();
    void LayoutTestGroup();
    void LayoutAdjustGroup();
    void EnableCommandButtons();
    void ApplyUserLayout();
    void ApplyDisplayOnlyLayout();
    // Where the display-only window opens: where the user last put it, else centred on the
    // screen unless that covers a window of the program, then beside them (PlaceClearOf).
    void PlaceDisplayOnlyWindow();
    // Remembers where the user put the display-only window, when the user moved it.
    void SaveDisplayOnlyPlace();
    // The display-only window's controls: the enabling step, then everything but Close
    // hidden or disabled. Part of the arrangement, and again once the scanner is known.
    void LimitToDisplayOnly();
    void OnScannerInformationClicked();
    void OnScannerCounterClicked();

    // --- reports, logs, help (Save Info 1008, Save Log 1079, Help 1150, newest 1078) ---
    CommandEnd OnSaveInfo();
    CommandEnd OnSaveLog();
    // 1 when the log file was written.
    int SaveLog();
    void OpenHelp();
    void OnDownloadLatestVersion();
    // --- end of reports, logs, help ----------------------------------------------------

    // --- message handlers -------------------------------------------------------
    void OnTimerTick(unsigned id);
    void OnPaintWindow();
    bool OnSystemCommand(unsigned id);
    intptr_t OnDeviceChange(uintptr_t event);
    intptr_t OnPowerBroadcast(uintptr_t event);
    void OnDestroyWindow();

    // --- shipment and counter setting (Initialize For Shipping 1024, Counter Setting 1059) ---
    CommandEnd OnInitializeForShipping();
    CommandEnd OnCounterSetting();
    // --- end of shipment and counter setting ------------------------------------------

    // --- sensor adjustments (Double Feed 1044 and 1050, Bent Paper Sensor 1071) ---------
    CommandEnd OnDoubleFeedTest();
    CommandEnd OnDoubleFeed();
    CommandEnd OnBentPaperSensor();
    // --- end of the sensor adjustments ------------------------------------------------
    // --- flatbed unit tests (Flatbed... 1003) -------------------------------------------
    CommandEnd OnFlatbedTest();
    // --- end of the flatbed unit tests --------------------------------------------------
    // --- shading checker (Shading Check 1288) -------------------------------------------
    CommandEnd OnShadingCheck();
    // --- end of shading checker ---------------------------------------------------------

    // --- Test and Adjust: the test, sensor and adjustment dialogs (app/test_adjust_commands.cpp)
    // ---
    CommandEnd OnLedTest();
    CommandEnd OnFeedMotorTest();
    CommandEnd OnConveyorMotorTest();
    CommandEnd OnPressureDriveTest();
    CommandEnd OnHopperDriveTest();
    CommandEnd OnSleepTest();
    CommandEnd OnKeySensorTest();
    CommandEnd OnSensorLevelTest();
    CommandEnd OnFeedTest();
    CommandEnd OnSlipDetectSensor();
    CommandEnd OnCisLedLevel();
    CommandEnd OnCisLevel();
    CommandEnd OnCisBlackLevel();
    CommandEnd OnCisFocus();
    CommandEnd OnImageSensorOutput();
    CommandEnd OnMemoryTest();
    CommandEnd OnDmaTest();
    CommandEnd OnRollerPressureSensor();
    // The start/stop dialog of one test kind; a started standby reopens the transports.
    CommandEnd RunStartStop(uint8_t kind);
    // The sensor-line tool: focus (1) after a wake-up, or the image sensor's output (0).
    CommandEnd RunCisFocus(int focusButton);
    // `[Debug] Aging` as the ini file says now, or the factory switch.
    bool AgingOrFactory() const;
    // The debug switches as the ini file says now: one changed while the program runs
    // counts from the next click.
    static CDebugSettings DebugSettingsNow();
    // --- end of Test and Adjust ---------------------------------------------------------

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
    // The window as it shows from the start: the command layout and the edition's
    // arrangement.
    void ArrangeWindow();
    void PushTexts();
    // Creates the device-lock mutex for one attempt; false when another instance holds it.
    bool TakeDeviceLock();
    void ReleaseDeviceLock();
    void FlashIfInBackground();
    bool ShipmentOrFactory() const;
    bool HasPowerOffRow() const;
};

// Where a window of `window`'s size goes within `area` so that it covers none of `taken`:
// centred when that is clear, else beside one of them. Where no place is clear, the place
// that covers the least of them; the nearest to the middle of those.
ui::Rect PlaceClearOf(const ui::Rect& window, const std::vector<ui::Rect>& taken,
                      const ui::Rect& area);

// The text of the operating system for the keep-awake decision; false for a system that
// the system's table of Windows versions does not name (always on this platform).
bool GetOsDisplayName(std::string& text);
