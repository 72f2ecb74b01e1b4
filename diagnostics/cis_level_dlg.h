// The front and back gain (dialog 136 "CIS Level"), tuned while the scanner's level test
// shows the colour peaks.
#pragma once

#include "diagnostics/level_test.h"

class CLevelData;

class CDlgCisLevel : public testdlg::LevelDialog {
public:
    static constexpr unsigned IDD = 136;
    explicit CDlgCisLevel(ui::Dialog* parent = nullptr);

    // Members, in the system's order (spins 1057 front and 1059 back).
    int m_BackGain = 0;
    int m_FrontGain = 0;
    int m_Running = 0;
    unsigned m_TimerId = 0;
    CLevelData* m_pLevelData = nullptr;
    CScannerContext* m_pContext = nullptr;

protected:
    bool OnInitDialog() override;
};
