// The flatbed unit's sleep and LED tests (187): START and STOP send the unit's sleep test
// mode, or the LED steps through its states every half second from START to STOP.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgFbTestStartStop : public ui::Dialog {
public:
    static constexpr unsigned IDD = 187;
    static constexpr unsigned IDC_START = 1042;
    static constexpr unsigned IDC_STOP = 1043;
    static constexpr unsigned kTimerId = 1;
    static constexpr int kKindSleep = 1;
    static constexpr int kKindLed = 2;

    explicit CUDlgFbTestStartStop(int kind, ui::Dialog* parent = nullptr);

    void UpdateButtons();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnTimerTick(unsigned id);

    // Members, in the system's order.
    int m_Kind;
    CScannerContext* m_pContext = nullptr;
    int m_Running = 0;
    unsigned m_TimerId = 0;
    uint8_t m_LedState = 0;
    uint8_t m_LedStep = 0;  // the next state sent
    int m_LedTestMode = 0;  // [Debug] RR565LEDTestMode: state 3 once

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void StopLed();
};
