/*
 * Runs the memory self test through the shared self-test dialog and turns the finished test's
 * status into a result text. The countdown length depends on the model. Evaluate picks one of two
 * report forms by model. Boards in the two board sets fail when the first status byte matches a
 * row of the error-code table; the other models fail when that byte is at or above the first error
 * code. On a failure the error flag is set, the text is replaced by the internal RAM error string,
 * and either the board line with the status bytes or one line per set bit is appended.
 */
#include "diagnostics/mem_test_dlg.h"

#include <cstdio>

#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/test_commands.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr unsigned kStringInternalRamError = 5049;
// The slow self tests of the older models.
constexpr ModelSet kLongMemoryTest = Range(3, 6) | Codes({9, 10});
// Boards that report one memory error code (the first wording), and the family-B boards
// (the second); the others report failed memories as bits.
constexpr ModelSet kBoardMemoryFirst = kFamilyA | kFamilyD;
constexpr ModelSet kBoardMemorySecond = kFamilyB;
// From this code on the bit-reporting boards have failed.
constexpr uint8_t kFirstMemoryError = 0x8A;

struct BoardErrorRow {
    uint8_t code;
    const char* first;
    const char* second;
};
constexpr BoardErrorRow kBoardErrors[] = {
    {0x87, "\r\nF17 GA-IMG SD-RAM error\r\n", "\r\nF17 SD-RAM error\r\n"},
    {0x88, "\r\nF18 GA-IMG Extension SD-RAM error\r\n", "\r\nF18 Extension SD-RAM error\r\n"},
    {0x9A, "\r\nF36 Front GA-SEN SD-RAM error\r\n", "\r\nF36 Front GA error\r\n"},
    {0x9C, "\r\nF38 Back GA-SEN SD-RAM error\r\n", "\r\nF38 Back GA error\r\n"},
};

struct MemoryBitRow {
    int byte;  // status byte 5 or 6
    int bit;
    const char* line;
};
constexpr MemoryBitRow kMemoryBits[] = {
    {6, 0, "\r\nF20 SRAM error in G/A 1"},
    {6, 1, "\r\nF21 Shading Memory1 error for G/A 1"},
    {6, 2, "\r\nF22 Shading Memory2 error for G/A 1"},
    {6, 3, "\r\nF23 Line Memory error for G/A 1"},
    {6, 4, "\r\nF24 DRAM error for G/A 1"},
    {5, 4, "\r\nF24 wrong SDRAM error for G/A 1"},
    {6, 5, "\r\nF25 SRAM error in G/A 2"},
    {6, 6, "\r\nF26 Shading Memory1 error for G/A 2"},
    {6, 7, "\r\nF27 Shading Memory2 error for G/A 2"},
    {5, 0, "\r\nF28 Line Memory error for G/A 2"},
    {5, 1, "\r\nF29 DRAM error for G/A 2"},
    {5, 5, "\r\nF29 wrong SDRAM error for G/A 2"},
};

const BoardErrorRow* FindBoardError(uint8_t code) {
    for (const BoardErrorRow& row : kBoardErrors) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

}  // namespace

CUDlgMemTest::CUDlgMemTest(ui::Dialog* parent)
    : testdlg::SelfTestDialog(IDD, parent, kTestMemory) {}

// Models in the long-test set count down from 301 seconds and all others from 40. The run waits
// the grace period beyond this before giving up.
int CUDlgMemTest::CountdownSeconds() const {
    return InSet(kLongMemoryTest, m_pContext->modelCode) ? 301 : 40;
}

void CUDlgMemTest::Evaluate(const CScannerStatus& status) {
    const uint8_t model = m_pContext->modelCode;
    const uint8_t code = status.statusBytes[0];
    const bool boardForm = InSet(kBoardMemoryFirst, model) || InSet(kBoardMemorySecond, model);
    // Board-form models fail only on the four listed codes. A code of 0x90 therefore passes on a
    // board-form model but fails on a bit-reporting one, since 0x90 >= 0x8A.
    const bool failed = boardForm ? FindBoardError(code) != nullptr : code >= kFirstMemoryError;
    if (!failed) {
        m_ResultEdit.m_errorFlag = 0;
        testdlg::SetResultText(m_ResultText, testdlg::kStringComplete, true);
        return;
    }
    m_ResultEdit.m_errorFlag = 1;
    testdlg::SetResultText(m_ResultText, kStringInternalRamError, true);
    if (boardForm) {
        // A model in the second set gets the second wording, even if it is also in the first.
        AppendBoardMemoryErrors(status, InSet(kBoardMemorySecond, model));
    } else {
        AppendMemoryErrors(status);
    }
}

void CUDlgMemTest::AppendBoardMemoryErrors(const CScannerStatus& status, bool secondWording) {
    m_ResultText += "\r\n";
    if (const BoardErrorRow* row = FindBoardError(status.statusBytes[0]))
        m_ResultText += secondWording ? row->second : row->first;
    m_ResultText += "Status, " + testdlg::StatusBytesText(status.statusBytes);
}

void CUDlgMemTest::AppendMemoryErrors(const CScannerStatus& status) {
    m_ResultText += "\r\n";
    // Lines come out in table order, not bit order. For example, status byte 6 = 0x01 with byte 5
    // = 0x01 gives the F20 line followed by the F28 line.
    for (const MemoryBitRow& row : kMemoryBits) {
        // Status bytes 4 to 7 are statusBytes[0] to [3].
        if (status.statusBytes[row.byte - 4] & (1u << row.bit))
            m_ResultText += row.line;
    }
}
