/*
 * Checks the scanner's front memory by writing 256 bytes of random data to a block, reading them
 * back and comparing, stepping through the blocks at the interval chosen in the dialog. The
 * interval edit and spin keep that interval a multiple of 16 from kMinInterval to kMaxInterval.
 * START checks that the scanner is free, acquires it and runs RunBlocks, which pumps messages
 * between blocks, then reports either completion or the block reached with its error string.
 * m_ResultText holds the result box's text: the helpers change it, and UpdateData(false) shows it.
 */
#include "diagnostics/dma_test_dlg.h"

#include <cstdio>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/scanner_lock.h"
#include "scsi/sensor_commands.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr uint32_t kBlockBytes = 256;
constexpr long kBlocksPerMegabyte = 4096;
constexpr unsigned kStringCompareError = 5064;
constexpr unsigned kStringReadError = 5065;
constexpr unsigned kStringWriteError = 5066;

}  // namespace

// Each draw supplies two bytes, its low byte first: a draw of 0x1234ABCD gives CD AB. With an odd
// length, the last draw gives only its low byte.
void FillRandomPairs(std::minstd_rand& random, uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; i += 2) {
        const uint32_t draw = random();
        data[i] = static_cast<uint8_t>(draw);
        if (i + 1 < length)
            data[i + 1] = static_cast<uint8_t>(draw >> 8);
    }
}

CUDlgDmaTest::CUDlgDmaTest(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnCommand(IDC_INTERVAL, ui::EN_KILLFOCUS, [this] { OnIntervalKillFocus(); });
    OnDeltaPos(IDC_SPIN, [this](ui::NMUPDOWN& n) { return OnSpin(n); });
}

void CUDlgDmaTest::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(dx, IDC_RESULT, m_ResultEdit);
    ui::DDX_Text(dx, IDC_RESULT, m_ResultText);
    ui::DDX_Text(dx, IDC_INTERVAL, m_BlockInterval);
    // The spin is moved only when members are loaded into the controls, so the spin and the edit
    // agree after UpdateData(false).
    if (!dx.SaveAndValidate())
        SetPos(IDC_SPIN, m_BlockInterval);
}

bool CUDlgDmaTest::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetRange(IDC_SPIN, kMinInterval, kMaxInterval);
    m_BlockInterval = 160;
    // memorySize counts megabytes here, so 32 gives 32 × 4096 = 131072 blocks.
    m_TotalBlocks = static_cast<long>(m_pContext->memorySize) * kBlocksPerMegabyte;
    char text[128];
    std::snprintf(text, sizeof text, "%s %ld", GetDlgItemText(IDC_TOTAL).c_str(), m_TotalBlocks);
    SetDlgItemText(IDC_TOTAL, text);
    UpdateData(false);
    return true;
}

void CUDlgDmaTest::OnIntervalKillFocus() {
    UpdateData(true);
    if (m_BlockInterval < kMinInterval)
        m_BlockInterval = kMinInterval;
    // The value is raised to the minimum first, then rounded down to a multiple of 16: 170 becomes
    // 160, and 5 becomes 16.
    m_BlockInterval -= m_BlockInterval % 16;
    UpdateData(false);
}

intptr_t CUDlgDmaTest::OnSpin(const ui::NMUPDOWN& n) {
    UpdateData(true);
    // A step past either end of the range is refused and the interval is left as it is.
    if ((n.iPos >= kMaxInterval && n.iDelta > 0) || (n.iPos <= kMinInterval && n.iDelta < 0))
        return 0;
    // Positions are taken in units of 16: position 160 with a delta of +1 gives (10 + 1) × 16 =
    // 176.
    m_BlockInterval = (n.iPos / 16 + n.iDelta) * 16;
    if (m_BlockInterval > kMaxInterval)
        m_BlockInterval = kMaxInterval;
    if (m_BlockInterval < kMinInterval)
        m_BlockInterval = kMinInterval;
    // For 176 and a delta of +1 the spin is set to 175, which its own step then brings to 176.
    UpdateData(false);
    // The spin adds its step itself.
    SetPos(IDC_SPIN, m_BlockInterval - n.iDelta);
    return 0;
}

void CUDlgDmaTest::SetResultText(unsigned stringId, bool replace) {
    SetResultString(ui::LoadString(stringId), replace);
}

void CUDlgDmaTest::SetResultString(const std::string& text, bool replace) {
    if (replace) {
        m_ResultText = text;
    } else {
        m_ResultText += "\r\n\r\n" + text;
    }
}

// With replace, everything after the last line feed is swapped for text, or the whole text when
// there is no line feed. Without replace, text is appended after a blank line.
void CUDlgDmaTest::ReplaceLastLine(const std::string& text, bool replace) {
    if (!replace) {
        m_ResultText += "\r\n\r\n" + text;
        return;
    }
    const size_t lf = m_ResultText.rfind('\n');
    m_ResultText =
        (lf == std::string::npos ? std::string() : m_ResultText.substr(0, lf + 1)) + text;
}

// Returns 0 when every visited block matched, otherwise the string ID of the write, read or
// compare failure. *failedBlock is set before each block, so it names the block that failed.
unsigned CUDlgDmaTest::RunBlocks(long* failedBlock) {
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    // One seed per run: a seed per block taken from the clock repeats within a second.
    std::minstd_rand random(os::GetTickCount() / 1000);
    uint8_t data[kBlockBytes];
    uint8_t readBack[kBlockBytes] = {};
    // Visits blocks 0, interval, 2 × interval and so on, and passes the block number itself as the
    // memory address.
    for (long block = 0; block < m_TotalBlocks; block += m_BlockInterval) {
        ui::PumpMessages();
        FillRandomPairs(random, data, kBlockBytes);
        *failedBlock = block;
        m_pContext->WakeUp();
        const uint32_t address = static_cast<uint32_t>(block);
        if (!WriteScannerMemory(ha, target, address, data, kBlockBytes, 0))
            return kStringWriteError;
        if (!ReadScannerMemory(ha, target, address, readBack, kBlockBytes, 0))
            return kStringReadError;
        if (std::memcmp(data, readBack, kBlockBytes) != 0)
            return kStringCompareError;
        char line[48];
        std::snprintf(line, sizeof line, "block %ld  OK", block);
        // Block 0 adds its line after the checking text; each later block overwrites that line, so
        // only the latest block is shown.
        ReplaceLastLine(line, block != 0);
        UpdateData(false);
        Invalidate();
        os::Sleep(10);
    }
    return 0;
}

void CUDlgDmaTest::OnBnClickedStart() {
    CScannerStatus status;
    status.context = m_pContext;
    if (testdlg::CheckStatusAtStart(status) != testdlg::StartCheck::Free)
        return;
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    // The memory is written under this program's hold on the scanner.
    if (!ReportAcquireError(ha, target, AcquireScanner(ha, target, 5, 1000), 1))
        return;
    m_Running = true;
    testdlg::SetRunningButtons(*this, true, IDC_START, 0);
    m_pContext->WakeUp();
    m_ResultEdit.m_errorFlag = 0;
    SetResultText(testdlg::kStringNowChecking, true);
    UpdateData(false);
    long failedBlock = 0;
    // With no blocks, RunBlocks is never called and the no-memory text is shown instead.
    const unsigned error = m_TotalBlocks > 0 ? RunBlocks(&failedBlock) : 0;
    if (m_TotalBlocks <= 0) {
        // Nothing was tested: that is no success.
        m_ResultEdit.m_errorFlag = 1;
        SetResultText(kStringNoMemory, true);
    } else if (error != 0) {
        m_ResultEdit.m_errorFlag = 1;
        char text[48];
        std::snprintf(text, sizeof text, "memory block = %ld ", failedBlock);
        // The failing block's number comes before the error string, for example "memory block =
        // 4480 " followed by the read error text.
        SetResultString(text + ui::LoadString(error), true);
    } else {
        SetResultText(testdlg::kStringComplete, true);
    }
    // The buttons stay disabled for a second after the result appears; ReleaseScanner then ends
    // the hold acquired above.
    os::Sleep(1000);
    testdlg::SetRunningButtons(*this, false, IDC_START, 0);
    m_Running = false;
    UpdateData(false);
    ReleaseScanner();
}

void CUDlgDmaTest::OnOK() {
    // Enter ends the dialog, but not in the middle of a run.
    if (!m_Running)
        ui::Dialog::OnOK();
}

void CUDlgDmaTest::OnCancel() {
    if (testdlg::CloseAllowed(*this))
        ui::Dialog::OnCancel();
}
