// The roller pressure sensor's level (dialog 181), polled every 500 ms.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgFeedRollerPressureLevel : public ui::Dialog {
public:
    static constexpr unsigned IDD = 181;
    static constexpr unsigned IDC_LEVEL = 1293;
    static constexpr unsigned kTimerId = 1;

    explicit CUDlgFeedRollerPressureLevel(ui::Dialog* parent = nullptr);
    int UpdateLevel();  // nonzero on success

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    uint16_t m_Level = 0;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
};
