// The Compatible Mode dialog (141): which model the scanner poses as, from the choices of
// its own native model.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

struct CompatibleModeEntry;

// The choices of a native sub-code, ended by the row {0, 0}; null when the sub-code has
// none.
const CompatibleModeEntry* CompatibleModeChoices(uint8_t nativeSubCode);

class CDlgCompatibleMode : public ui::Dialog {
public:
    static constexpr unsigned IDD = 141;
    static constexpr unsigned IDC_MODEL = 1104;

    CDlgCompatibleMode();

    int m_nSelected = -1;
    uint8_t m_NativeSubCode = 0;
    uint8_t m_CompatibleMode = 0;  // input: the current code; output: the chosen one
    const CompatibleModeEntry* m_pChoices = nullptr;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
};
