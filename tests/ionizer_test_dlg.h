// The ionizer self test (dialog 193): one run per START, a countdown in the result box.
#pragma once

#include <string>

#include "common/edit_status.h"
#include "platform/ui/dialog.h"
#include "scanner/scanner_status.h"

class CScannerContext;

class CUDlgIonizerTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 193;

    explicit CUDlgIonizerTest(ui::Dialog* parent = nullptr);

    void OnBnClickedStart();
    void OnTimerTick(unsigned id);
    void AppendErrorCode(const CScannerStatus& status);

    // Members, in the system's order.
    CUEditStatus m_ResultEdit;
    std::string m_ResultText;
    unsigned m_TimerId = 0;
    CScannerContext* m_pContext = nullptr;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    void Evaluate(const CScannerStatus& status);
};
