// Shading resolutions (dialog 194): which resolutions a full shading run builds on model
// codes 40 to 43. OK is enabled while at least one is chosen.
#pragma once

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgShadingResol : public ui::Dialog {
public:
    static constexpr unsigned IDD = 194;

    explicit CUDlgShadingResol(ui::Dialog* parent = nullptr);

    void OnResolutionClicked();

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    int m_Resolution300 = 1;
    int m_Resolution600 = 1;
    int m_Resolution600Gray = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
