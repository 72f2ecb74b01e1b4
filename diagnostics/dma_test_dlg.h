// The memory DMA test of most models (dialog 162): 256-byte blocks of random data written
// into the front memory at a chosen block interval and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "common/edit_status.h"
#include "platform/ui/dialog.h"

class CScannerContext;

// What both DMA tests show when the memory for their test data cannot be had.
inline constexpr unsigned kStringNoMemory = 5302;

// Random test data as both DMA tests draw it: two bytes a draw, low byte first.
void FillRandomPairs(std::minstd_rand& random, uint8_t* data, size_t length);

class CUDlgDmaTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 162;
    static constexpr unsigned IDC_START = 1074;
    static constexpr unsigned IDC_RESULT = 1076;
    static constexpr unsigned IDC_INTERVAL = 1168;
    static constexpr unsigned IDC_SPIN = 1170;
    static constexpr unsigned IDC_TOTAL = 1171;
    static constexpr int kMinInterval = 16;
    static constexpr int kMaxInterval = 1008;

    explicit CUDlgDmaTest(ui::Dialog* parent = nullptr);

    void OnBnClickedStart();
    void OnIntervalKillFocus();
    intptr_t OnSpin(const ui::NMUPDOWN& n);
    void SetResultText(unsigned stringId, bool replace);
    void SetResultString(const std::string& text, bool replace);
    void ReplaceLastLine(const std::string& text, bool replace);

    // Members, in the system's order (the spin is control 1170).
    CUEditStatus m_ResultEdit;
    std::string m_ResultText;
    int m_BlockInterval = 160;
    CScannerContext* m_pContext = nullptr;
    long m_TotalBlocks = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    // 0 clean, else the string of the error that ended the run.
    unsigned RunBlocks(long* failedBlock);
    bool m_Running = false;
};
