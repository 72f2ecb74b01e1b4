/*
 * Implements the self-test run shared by the self-test dialogs. StartSelfTest takes the scanner,
 * checks that it is free and arms a 100 ms timer. The first tick enters RunSelfTest, which kills
 * the timer so it fires only once, sets the test mode, and then loops once a second, reading
 * status and pumping messages. Every exit goes through Finish, which gives the scanner back,
 * redisplays the result and resets the buttons. The derived dialog supplies the countdown and the
 * evaluation.
 */
#include "diagnostics/self_test.h"

#include <cstdio>

#include "platform/os/clock.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "scsi/test_commands.h"
#include "diagnostics/test_dialog.h"

namespace testdlg {
namespace {

constexpr unsigned kStringBlank = 5114;

// Pushes the result string into the edit and repaints, so each countdown step shows while the loop
// still holds the handler.
void Show(const SelfTest& t) {
    t.dialog.UpdateData(false);
    t.dialog.Invalidate();
}

// The end of every way through the timer: the scanner given back, START and Close usable.
void Finish(const SelfTest& t) {
    ReleaseScanner();
    Show(t);
    SetRunningButtons(t.dialog, false, kSelfTestStartId, 0);
}

}  // namespace

SelfTestDialog::SelfTestDialog(unsigned idd, ui::Dialog* parent, uint8_t testCode)
    : ui::Dialog(idd, parent), testCode_(testCode) {
    OnClicked(kSelfTestStartId, [this] { OnBnClickedStart(); });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

void SelfTestDialog::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(dx, kSelfTestResultId, m_ResultEdit);
    ui::DDX_Text(dx, kSelfTestResultId, m_ResultText);
}

void SelfTestDialog::OnBnClickedStart() {
    StartSelfTest(
        {*this, m_pContext, m_ResultEdit, m_ResultText, testCode_, CountdownSeconds(), nullptr});
}

void SelfTestDialog::OnTimerTick(unsigned id) {
    if (id != kSelfTestTimerId)
        return;
    RunSelfTest({*this, m_pContext, m_ResultEdit, m_ResultText, testCode_, CountdownSeconds(),
                 [this](const CScannerStatus& status) { Evaluate(status); }});
}

void SelfTestDialog::OnCancel() {
    if (CloseAllowed(*this))
        ui::Dialog::OnCancel();
}

void SetResultText(std::string& text, unsigned id, bool replace) {
    if (replace) {
        text = ui::LoadString(id);
    } else {
        text += "\r\n" + ui::LoadString(id);
    }
}

void StartSelfTest(const SelfTest& t) {
    const uint8_t ha = t.context->hostAdapterId, target = t.context->targetId;
    // A failed acquire is reported by the call and nothing is armed.
    if (!ReportAcquireError(ha, target, AcquireScanner(ha, target, 5, 1000), 0))
        return;
    CScannerStatus status;
    status.context = t.context;
    // Any answer other than Free hands the scanner back at once, because no timer will run to
    // release it.
    if (CheckStatusAtStart(status) != StartCheck::Free) {
        ReleaseScanner();
        return;
    }
    t.edit.m_errorFlag = 0;
    SetResultText(t.text, kStringNowChecking, true);
    t.dialog.UpdateData(false);
    t.dialog.SetTimer(kSelfTestTimerId, 100);
}

void RunSelfTest(const SelfTest& t) {
    WaitCursor wait;
    t.dialog.KillTimer(kSelfTestTimerId);
    SetRunningButtons(t.dialog, true, kSelfTestStartId, 0);
    const uint8_t ha = t.context->hostAdapterId, target = t.context->targetId;
    if (!SetTestMode(ha, target, t.code, 1, 0, 0, 0)) {
        t.text.clear();
        Finish(t);
        return;
    }
    const uint32_t startSeconds = os::GetTickCount() / 1000;
    for (;;) {
        ui::PumpMessages();
        CScannerStatus status;
        status.context = t.context;
        if (!status.Read(0)) {
            t.edit.m_errorFlag = 1;
            t.text = ui::LoadString(kStringBlank);
            Finish(t);
            return;
        }
        // A zero status byte 0 ends the wait, and the status is handed to the dialog's evaluation.
        if (status.statusByte0 == 0) {
            ReleaseScanner();
            t.evaluate(status);
            Finish(t);
            return;
        }
        os::Sleep(1000);
        // Elapsed time is counted in whole seconds. With a countdown of 40 the test is given up
        // once 640 seconds have passed, after the test mode is switched off with 0.
        const int elapsed = static_cast<int>(os::GetTickCount() / 1000 - startSeconds);
        // A scanner that never reports the end must not hold the window for ever.
        if (elapsed >= t.countdownSeconds + kSelfTestGrace) {
            SetTestMode(ha, target, t.code, 0, 0, 0, 0);
            t.edit.m_errorFlag = 1;
            SetResultText(t.text, kStringSelfTestTimedOut, true);
            Finish(t);
            return;
        }
        SetResultText(t.text, kStringNowChecking, true);
        // Past the countdown the text keeps showing 1: a countdown of 40 with 45 seconds elapsed
        // reads 1, not -5.
        const int remaining = t.countdownSeconds - elapsed > 0 ? t.countdownSeconds - elapsed : 1;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, ui::LoadString(kStringSecondsLeft).c_str(),
                      remaining);
        t.text += "\r\n";
        t.text += seconds;
        Show(t);
    }
}

}  // namespace testdlg
