// The Feed Speed dialog (157): the scanner's feed speed within the range of its model,
// in pulses per second or, on family B, in per cent.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"
#include "scanner/factory_defaults.h"

class CScannerContext;

class CDlgFeedSpeed : public ui::Dialog {
public:
    static constexpr unsigned IDD = 157;
    static constexpr unsigned IDC_SPEED = 1216, IDC_SPEED_SPIN = 1217, IDC_UNIT = 1280;
    static constexpr int kStep = 10;

    CDlgFeedSpeed();

    unsigned m_Value = 0;
    unsigned m_Maximum = 1750;
    unsigned m_Minimum = 500;
    unsigned m_Result = 0;  // input: the current speed; output: the chosen one
    int m_Started = 0;
    CScannerContext* m_pContext = nullptr;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
};
