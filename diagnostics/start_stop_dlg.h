// The start/stop test dialog (160): one of the scanner's motor, drive and sleep test modes,
// or the LCD and LED test patterns, chosen by the opener with a StartStopTestKind.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

using StartStopTestKind = uint8_t;
inline constexpr StartStopTestKind kKindConveyorMotor = 0;
inline constexpr StartStopTestKind kKindFeedMotor = 1;
inline constexpr StartStopTestKind kKindSleep = 5;
inline constexpr StartStopTestKind kKindHopperDrive = 10;
inline constexpr StartStopTestKind kKindPressureDrive = 14;
inline constexpr StartStopTestKind kKindLcd = 240;
inline constexpr StartStopTestKind kKindLed = 255;

class CUDlgStartStop : public ui::Dialog {
public:
    static constexpr unsigned IDD = 160;
    static constexpr unsigned IDC_SLEEP = 1348;
    static constexpr unsigned IDC_STANDBY = 1349;
    static constexpr unsigned IDC_START = 1042;
    static constexpr unsigned IDC_STOP = 1043;
    static constexpr unsigned kTimerId = 1;

    explicit CUDlgStartStop(ui::Dialog* parent = nullptr);

    void UpdateButtons();
    int StartStopTest();
    int SendLedPattern();
    int SendLcdPattern();
    void StopOnError();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnTimerTick(unsigned id);

    // Members, in the system's order.
    int m_RadioIndex = 0;  // 0 Sleep, 1 Standby
    CScannerContext* m_pContext = nullptr;
    int m_Running = 0;  // for the sleep kind also the phase: 1 asleep
    unsigned m_TimerId = 0;
    StartStopTestKind m_Kind = kKindConveyorMotor;
    uint8_t m_LedPattern = 0;
    uint8_t m_LcdPattern = 0;
    int m_PhaseTicks = 0;
    int m_OnTime = 0;   // [Debug] sleepOnOffTime, seconds asleep; 0: no cycle
    int m_OffTime = 0;  // [Debug] sleepOffOnTime, seconds awake
    int m_OnOffCount = 0;
    int m_StandbyStarted = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    bool IsMotorKind() const;
    void TickSleepCycle();
    void TickWatch();
    void ShowOnOffCount();
    void StepLedPattern();
};
