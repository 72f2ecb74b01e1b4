// The fixed key and sensor monitors: dialog 185 for model code 32 and the five-key dialog
// 195 for the Lumifold 2992 and 2945; ON or OFF of each row, polled every 500 ms.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ui/dialog.h"
#include "diagnostics/key_texts.h"

class CScannerContext;

class CUDlgKeyTestZB : public ui::Dialog {
public:
    static constexpr unsigned IDD = 185;
    explicit CUDlgKeyTestZB(ui::Dialog* parent = nullptr);
    int UpdateStatus();

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    uint8_t m_S0 = 0, m_S1 = 0, m_S2 = 0, m_S3 = 0;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
};

class CUDlgKeyTestZBR7542C : public ui::Dialog {
public:
    static constexpr unsigned IDD = 195;
    explicit CUDlgKeyTestZBR7542C(ui::Dialog* parent = nullptr);
    int UpdateStatus();

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    uint8_t m_S0 = 0, m_S1 = 0, m_S2 = 0, m_S3 = 0;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
};
