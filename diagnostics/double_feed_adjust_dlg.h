// The double-feed detector's send levels and frequency as the scan-position adjust values
// keep them (dialog 180). The opener reads and writes the adjust values; the automatic
// adjustment runs through the adjustment runner, which the opener hands in.
#pragma once

#include <functional>

#include "diagnostics/double_feed_levels.h"

class CUDlgDoubleFeedAdjust2 : public CDoubleFeedLevelsDlg {
public:
    static constexpr unsigned IDD = 180;
    static constexpr unsigned IDC_ADJUST = 1086;

    explicit CUDlgDoubleFeedAdjust2(ui::Dialog* parent = nullptr);

    void OnAdjustAutomatically();

    CScannerContext* m_pContext = nullptr;
    // Runs the adjustment runner's double-feed sensor adjustment on the context; without one
    // the automatic adjustment is not offered.
    std::function<void(CScannerContext*)> m_RunAutoAdjust;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    CScannerContext* Context() const override { return m_pContext; }
};
