// The paper sensors' sensitivity values (dialog 143), in one of two layouts by model, with
// the scanner's automatic adjustment on the models of the 18-byte layout.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgSnsLevel : public ui::Dialog {
public:
    static constexpr unsigned IDD = 143;
    static constexpr unsigned IDC_ADJUST = 1003;
    static constexpr unsigned kTimerId = 1;
    static constexpr uint32_t kPeriodMs = 800;
    // The adjustment's wait: a status read this often, for this long at most.
    static constexpr uint32_t kAdjustPollMs = 200;
    static constexpr uint32_t kAdjustLimitMs = 120000;

    explicit CUDlgSnsLevel(ui::Dialog* parent = nullptr);

    int UpdateLevels();
    void EnableItemsByModel();
    void OnTimerTick(unsigned id);
    void OnAdjust();

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
};
