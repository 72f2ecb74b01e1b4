// User shading (dialog 148): runs the user shading calibration, or on model codes 37 to 43
// the vertical line reduction, through the adjustment runner, and switches the scanner
// between its user and its factory shading data. A run that does not finish leaves the
// scanner on the data it used before.
#pragma once

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgUserShading : public ui::Dialog {
public:
    static constexpr unsigned IDD = 148;
    static constexpr unsigned kStart = 1071;
    static constexpr unsigned kRestoreDefault = 1172;

    explicit CUDlgUserShading(ui::Dialog* parent = nullptr);

    void OnStart();
    void OnRestoreDefault();

    CScannerContext* m_pContext = nullptr;

protected:
    bool OnInitDialog() override;

private:
    // Restore Default enabled exactly while the scanner uses its user data (when the
    // source can be read).
    void ShowSource();
};
