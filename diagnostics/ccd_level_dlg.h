// The six gains of the colour models (dialog 171 "CCD Level"), front and back, tuned while
// the scanner's level test shows the colour peaks.
#pragma once

#include "diagnostics/level_test.h"

class CLevelData;

class CDlgCcdLevel : public testdlg::LevelDialog {
public:
    static constexpr unsigned IDD = 171;
    explicit CDlgCcdLevel(ui::Dialog* parent = nullptr);

    // Members, in the system's order (the spins are controls 1071, 1065, 1074, 1068, 1057,
    // 1059 of the dialog).
    int m_RedBack = 0, m_RedFront = 0, m_BlueBack = 0, m_GreenBack = 0, m_BlueFront = 0,
        m_GreenFront = 0;
    int m_Running = 0;
    unsigned m_TimerId = 0;
    int m_OpenRedFront = 0, m_OpenGreenFront = 0, m_OpenBlueFront = 0, m_OpenRedBack = 0,
        m_OpenGreenBack = 0, m_OpenBlueBack = 0;
    CLevelData* m_pLevelData = nullptr;
    CScannerContext* m_pContext = nullptr;  // the record's context

protected:
    bool OnInitDialog() override;
};
