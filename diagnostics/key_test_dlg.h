// The key and sensor monitor (dialog 140): every key and sensor of the model as ON or OFF,
// polled every 500 ms; labels and enabled rows by model.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgKeyTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 140;
    static constexpr unsigned kTimerId = 1;
    static constexpr uint32_t kPeriodMs = 500;

    explicit CUDlgKeyTest(ui::Dialog* parent = nullptr);

    // Reads the status bytes and fills the values; 0 when a read failed.
    int UpdateStatus();
    void EnableItemsByModel();
    void OnTimerTick(unsigned id);

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    uint8_t m_S0 = 0;
    uint8_t m_S1 = 0;
    uint8_t m_K = 0;
    uint8_t m_S2 = 0;
    uint8_t m_S3 = 0;
    uint8_t m_S4 = 0;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
};
