/*
 * Polls the flatbed start button through ReadFlatbedButton on a one-shot 500 ms timer, using
 * m_pContext's adapter and target ids, so the opener must set m_pContext first. Polling starts
 * when the dialog opens and on each OK (Retry). It ends when a press is seen, a read fails, or the
 * dialog is cancelled. m_Running decides whether OK is enabled and whether it starts a new poll.
 */
#include "diagnostics/fb_button_test_dlg.h"

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scsi/vendor_commands.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr unsigned kStringButtonDetected = 3248;
constexpr uint32_t kPollMs = 500;

}  // namespace

CUDlgFbButtonTest::CUDlgFbButtonTest(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

bool CUDlgFbButtonTest::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    StartPolling();
    return true;
}

void CUDlgFbButtonTest::StartPolling() {
    SetDlgItemText(IDC_RESULT, "");
    m_Running = 1;
    SetTimer(kTimerId, kPollMs);
    m_TimerId = kTimerId;
    UpdateButtons();
}

void CUDlgFbButtonTest::UpdateButtons() {
    // OK stays disabled while polling, and the focus moves to it once polling ends.
    EnableItem(static_cast<unsigned>(ui::IDOK), m_Running == 0);
    if (!m_Running)
        testdlg::FocusIfNone(*this, static_cast<unsigned>(ui::IDOK));
}

void CUDlgFbButtonTest::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    // The timer is set again only when no press was seen, so one read runs at a time.
    KillTimer(kTimerId);
    m_TimerId = 0;
    int pressed = 0;
    if (!ReadFlatbedButton(m_pContext->hostAdapterId, m_pContext->targetId, &pressed)) {
        m_Running = 0;
        UpdateButtons();
        return;
    }
    if (pressed) {
        SetDlgItemText(IDC_RESULT, ui::LoadString(kStringButtonDetected));
        m_Running = 0;
        UpdateButtons();
        return;
    }
    SetTimer(kTimerId, kPollMs);
    m_TimerId = kTimerId;
}

void CUDlgFbButtonTest::OnOK() {
    // Enter while the button is polled must not start a second poll.
    if (m_Running)
        return;
    StartPolling();
}

void CUDlgFbButtonTest::OnCancel() {
    // The timer is killed only while polling, because a finished poll has already killed it.
    if (m_Running) {
        KillTimer(kTimerId);
        m_TimerId = 0;
    }
    ui::Dialog::OnCancel();
}
