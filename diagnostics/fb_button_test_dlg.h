// The flatbed unit's start-button test (188): the button is polled every half second from
// the opening (and from each Retry) until it is seen pressed or a read fails.
#pragma once

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgFbButtonTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 188;
    static constexpr unsigned IDC_RESULT = 1322;
    static constexpr unsigned kTimerId = 1;

    explicit CUDlgFbButtonTest(ui::Dialog* parent = nullptr);

    void UpdateButtons();
    void OnTimerTick(unsigned id);

    CScannerContext* m_pContext = nullptr;
    int m_Running = 0;
    unsigned m_TimerId = 0;

protected:
    bool OnInitDialog() override;
    // Retry.
    void OnOK() override;
    void OnCancel() override;

private:
    void StartPolling();
};
