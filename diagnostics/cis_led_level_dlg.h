// The LED level of one chosen colour (dialog 154 "CIS LED Level"), front and back, tuned
// while the scanner's level test for that LED channel shows the peaks.
#pragma once

#include "diagnostics/level_test.h"

class CLedLevelSettings;

class CUDlgCISLevel : public testdlg::LevelDialog {
public:
    static constexpr unsigned IDD = 154;
    static constexpr unsigned IDC_COLOR = 1055;
    explicit CUDlgCISLevel(ui::Dialog* parent = nullptr);

    void OnColorChange();

    // Members, in the system's order (spins 1059 back and 1057 front).
    int m_ColorIndex = -1;  // 0 Red, 1 Green, 2 Blue: LED channel index + 1
    int m_FrontLevel = 0;
    int m_BackLevel = 0;
    int m_Running = 0;
    unsigned m_TimerId = 0;
    CLedLevelSettings* m_pLedLevels = nullptr;
    CScannerContext* m_pContext = nullptr;

protected:
    bool OnInitDialog() override;
    // The colour's index besides the levels.
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    static int Channel(int colorIndex) { return colorIndex + 1; }
    int Channel() const { return Channel(m_ColorIndex); }
};
