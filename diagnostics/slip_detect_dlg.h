// The two slip-detect roller counters (dialog 182), polled every 500 ms, each with a reset.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgSlipDetectSensor : public ui::Dialog {
public:
    static constexpr unsigned IDD = 182;
    static constexpr unsigned IDC_RESET1 = 1297;
    static constexpr unsigned IDC_RESET2 = 1298;
    static constexpr unsigned IDC_COUNT1 = 1299;
    static constexpr unsigned IDC_COUNT2 = 1300;
    static constexpr unsigned kTimerId = 1;

    explicit CUDlgSlipDetectSensor(ui::Dialog* parent = nullptr);
    int UpdateCounts();  // nonzero on success
    // Resets roller (1) (bit 0) or roller (2) (bit 1).
    void OnReset(int roller1, int roller2);

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    uint8_t m_Roller1 = 0;
    uint8_t m_Roller2 = 0;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
};
