// The memory self test (dialog 146): one run per START, a countdown in the result box, and
// the failed memories named by their error codes or status bits.
#pragma once

#include "diagnostics/self_test.h"

class CUDlgMemTest : public testdlg::SelfTestDialog {
public:
    static constexpr unsigned IDD = 146;

    explicit CUDlgMemTest(ui::Dialog* parent = nullptr);

    // One line per set bit of status bytes 5 and 6.
    void AppendMemoryErrors(const CScannerStatus& status);
    // The line of a board's memory error code; secondWording for the family-B boards.
    void AppendBoardMemoryErrors(const CScannerStatus& status, bool secondWording);

protected:
    int CountdownSeconds() const override;
    void Evaluate(const CScannerStatus& status) override;
};
