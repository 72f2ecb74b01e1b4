// The memory self test (dialog 146): one run per START, a countdown in the result box, and
// the failed memories named by their error codes or status bits.
#pragma once

#include <string>

#include "common/edit_status.h"
#include "platform/ui/dialog.h"
#include "scanner/scanner_status.h"

class CScannerContext;

class CUDlgMemTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 146;

    explicit CUDlgMemTest(ui::Dialog* parent = nullptr);

    void OnBnClickedStart();
    void OnTimerTick(unsigned id);
    // One line per set bit of status bytes 5 and 6.
    void AppendMemoryErrors(const CScannerStatus& status);
    // The line of a board's memory error code; secondWording for the family-B boards.
    void AppendBoardMemoryErrors(const CScannerStatus& status, bool secondWording);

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
