// The Paper Mode / Buzzer Setting dialog (139) and the Buzzer Setting dialog (184) of the
// scanners without a paper mode: radio groups over the values the opener read.
#pragma once

#include "platform/ui/dialog.h"

class CDlgSetPaperSize : public ui::Dialog {
public:
    static constexpr unsigned IDD = 139;
    static constexpr unsigned IDC_A4 = 1101, IDC_LETTER = 1103;
    static constexpr unsigned IDC_BUZZER_ON = 1137, IDC_BUZZER_OFF = 1138;

    CDlgSetPaperSize();

    int m_nPaper = -1;   // 0 A4, 1 Letter
    int m_nBuzzer = -1;  // 0 ON, 1 OFF

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

class CUDlgSetBuzzerSetting : public ui::Dialog {
public:
    static constexpr unsigned IDD = 184;
    static constexpr unsigned IDC_BUZZER_ON = 1137, IDC_BUZZER_OFF = 1138;

    CUDlgSetBuzzerSetting();

    int m_nBuzzer = -1;  // 0 ON, 1 OFF

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};
