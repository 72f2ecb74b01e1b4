// The black offset (dialog 159 "CIS Black Level"), front and back, tuned while the
// scanner's level test shows the black peaks. Only some models take a back offset of its
// own; elsewhere the back follows the front.
#pragma once

#include "diagnostics/level_test.h"

class CLedLevelSettings;

class CUDlgBlackLevel : public testdlg::LevelDialog {
public:
    static constexpr unsigned IDD = 159;
    explicit CUDlgBlackLevel(ui::Dialog* parent = nullptr);

    // Members, in the system's order (spins 1057 front and 1059 back).
    int m_BackOffset = 0;
    int m_FrontOffset = 0;
    unsigned m_TimerId = 0;
    int m_Running = 0;
    int m_BackEditable = 0;
    CLedLevelSettings* m_pLedLevels = nullptr;
    CScannerContext* m_pContext = nullptr;

protected:
    bool OnInitDialog() override;
};
