// The run of the scanner's self tests (ionizer and memory): START checks and arms a one-shot
// timer; the timer starts the test mode and waits, pumping messages, with a countdown in the
// result box, until the scanner reports the test finished, a status read fails or the wait
// runs 600 s past the countdown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/edit_status.h"
#include "platform/ui/dialog.h"
#include "scanner/scanner_status.h"

class CScannerContext;

namespace testdlg {

inline constexpr unsigned kSelfTestResultId = 1076;
inline constexpr unsigned kSelfTestStartId = 1074;
inline constexpr unsigned kSelfTestTimerId = 1;
// Seconds the wait goes on past the countdown before the test is given up.
inline constexpr int kSelfTestGrace = 600;
inline constexpr unsigned kStringSecondsLeft = 3101;
inline constexpr unsigned kStringSelfTestTimedOut = 5300;

struct SelfTest {
    ui::Dialog& dialog;
    CScannerContext* context;
    CUEditStatus& edit;
    std::string& text;
    uint8_t code;          // test-mode code
    int countdownSeconds;  // where the countdown starts
    // Fills text and error flag from the status of the finished test.
    std::function<void(const CScannerStatus&)> evaluate;
};

// The result text: string `id` as the whole text, or after "\r\n".
void SetResultText(std::string& text, unsigned id, bool replace);

void StartSelfTest(const SelfTest& test);
// The one-shot timer's work: holds the handler until the test has ended.
void RunSelfTest(const SelfTest& test);

// What the two self-test dialogs are alike in: START, the one-shot timer, the result box,
// an empty OnOK and a Close that a running test holds back. Each names its test-mode code,
// where its countdown starts and how it reads the finished test's status.
class SelfTestDialog : public ui::Dialog {
public:
    void OnBnClickedStart();
    void OnTimerTick(unsigned id);

    // Members, in the system's order.
    CUEditStatus m_ResultEdit;
    std::string m_ResultText;
    unsigned m_TimerId = 0;
    CScannerContext* m_pContext = nullptr;

protected:
    SelfTestDialog(unsigned idd, ui::Dialog* parent, uint8_t testCode);
    virtual int CountdownSeconds() const = 0;
    // Fills the result text and the error flag from the finished test's status.
    virtual void Evaluate(const CScannerStatus& status) = 0;

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    uint8_t testCode_;
};

}  // namespace testdlg
