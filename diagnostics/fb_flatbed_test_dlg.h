// The flatbed unit's test menu (186): sleep, LED, the start button and the carriage drive.
// The carriage drive runs on the unit's own device and hands the main device back after.
#pragma once

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgFbFlatbedTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 186;
    static constexpr unsigned IDC_LED = 1318;
    static constexpr unsigned IDC_SLEEP = 1319;
    static constexpr unsigned IDC_START_BUTTON = 1320;
    static constexpr unsigned IDC_CARRIAGE_DRIVE = 1321;

    explicit CUDlgFbFlatbedTest(ui::Dialog* parent = nullptr);

    void OnBnClickedSleep();
    void OnBnClickedLed();
    void OnBnClickedStartButton();
    void OnBnClickedCarriageDrive();

    CScannerContext* m_pContext = nullptr;
};
