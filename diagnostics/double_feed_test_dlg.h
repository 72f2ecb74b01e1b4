// The live double-feed test (dialog 177, test code 9): while it runs, changed send levels
// and frequency go to the scanner at once and the three response levels show every 500 ms.
#pragma once

#include <cstdint>

#include "diagnostics/double_feed_levels.h"

class CDoubleFeedSettings;

class CUDlgDoubleFeedTest2 : public CDoubleFeedLevelsDlg {
public:
    static constexpr unsigned IDD = 177;
    static constexpr unsigned IDC_START = 1042;
    static constexpr unsigned IDC_STOP = 1043;
    static constexpr unsigned IDC_LEFT_RESPONSE = 1292;
    static constexpr unsigned IDC_CENTRE_RESPONSE = 1096;
    static constexpr unsigned IDC_RIGHT_RESPONSE = 1097;
    static constexpr unsigned kTimerId = 1;
    static constexpr uint32_t kPeriodMs = 500;

    explicit CUDlgDoubleFeedTest2(ui::Dialog* parent = nullptr);

    // The opener's levels, frequency code and record (which it owns).
    void SetInitialLevels(int left, int centre, int right, int frequencyCode,
                          CDoubleFeedSettings* settings);
    // toScanner: the dialog's levels written to the scanner (1 when written); else the
    // record read and shown.
    int Apply(int toScanner);
    void UpdateButtons();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnTimerTick(unsigned id);

    // Members, in the system's order (after the shared ones).
    int m_Running = 0;
    unsigned m_TimerId = 0;
    CDoubleFeedSettings* m_pSettings = nullptr;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    CScannerContext* Context() const override;

private:
    intptr_t OnSpin(int& level, int delta);
    void OnFrequencyChanged();
    // Sends the levels with the frequency code while the test runs; a failed write stops it.
    bool WriteWhileRunning();
};
