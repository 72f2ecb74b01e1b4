/*
 * Ionizer self test built on the common self-test dialog. It supplies a 40-second countdown and
 * judges the returned status: a first status byte of 0x61 sets the error flag and appends an error
 * line, and any other value shows the completion text.
 */
#include "diagnostics/ionizer_test_dlg.h"

#include <cstdio>

#include "platform/ui/resources.h"
#include "scsi/be_bytes.h"
#include "scsi/test_commands.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr uint8_t kIonizerError = 0x61;
constexpr unsigned kStringIonizerError = 5156;
constexpr int kIonizerCountdown = 40;

}  // namespace

CUDlgIonizerTest::CUDlgIonizerTest(ui::Dialog* parent)
    : testdlg::SelfTestDialog(IDD, parent, kTestIonizer) {}

int CUDlgIonizerTest::CountdownSeconds() const {
    return kIonizerCountdown;
}

void CUDlgIonizerTest::Evaluate(const CScannerStatus& status) {
    if (status.statusBytes[0] == kIonizerError) {
        m_ResultEdit.m_errorFlag = 1;
        AppendErrorCode(status);
    } else {
        m_ResultEdit.m_errorFlag = 0;
        testdlg::SetResultText(m_ResultText, testdlg::kStringComplete, true);
    }
}

// The code is the first four status bytes read big-endian, so bytes 61 00 00 05 give Code:
// 0x61000005. The line starts with its own break after the appended one, which leaves an empty
// line above it.
void CUDlgIonizerTest::AppendErrorCode(const CScannerStatus& status) {
    char line[160];
    std::snprintf(line, sizeof line, "\r\nF81  %s Code: 0x%08x",
                  ui::LoadString(kStringIonizerError).c_str(),
                  static_cast<unsigned>(scsi::GetBe32(status.statusBytes)));
    m_ResultText += "\r\n";
    m_ResultText += line;
}
