// The ionizer self test (dialog 193): one run per START, a countdown in the result box.
#pragma once

#include "diagnostics/self_test.h"

class CUDlgIonizerTest : public testdlg::SelfTestDialog {
public:
    static constexpr unsigned IDD = 193;

    explicit CUDlgIonizerTest(ui::Dialog* parent = nullptr);

    void AppendErrorCode(const CScannerStatus& status);

protected:
    int CountdownSeconds() const override;
    void Evaluate(const CScannerStatus& status) override;
};
