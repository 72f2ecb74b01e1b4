/*
 * Runs one automatic adjustment inside a modal dialog, on the user-interface thread. OnInitDialog
 * prepares state for the mode and arms the start timer. The first tick calls RunMode, which waits
 * out a busy scanner and then dispatches to a position run, a check, a shading or sensor start, or
 * a line reduction. Shading and sensor runs are then polled until they end, with the poll helpers
 * turning the scanner status into small codes. running_ blocks OK, Cancel and system commands
 * while a job runs, and m_ResultCode and the two scales carry the outcome back to the caller.
 */
#include "app/auto_adjust_dlg.h"

#include "imaging/auto_adjuster.h"
#include "imaging/dust_detector.h"
#include "imaging/line_reduction.h"
#include "imaging/scan_read.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/ui/backend.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/counter_records.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/scanner_lock.h"
#include "scsi/scsi_request.h"
#include "scsi/test_commands.h"

namespace {

constexpr unsigned kNowAdjusting = 2028;
constexpr unsigned kFinished = 2029;
constexpr unsigned kFailed = 2030;
constexpr unsigned kBecomingReady = 5015;
constexpr unsigned kInUse = 5094;
constexpr unsigned kUserCanceled = 5095;
constexpr unsigned kNoPaper = 5075;
constexpr unsigned kSetPaper = 5010;

// Titles by mode; 0 for the checks, whose texts are built in.
constexpr unsigned kTitles[adjustmode::kEnd] = {2022, 2024, 2023, 2026, 2025, 2027,
                                                2020, 2021, 3134, 3135, 3136, 3115,
                                                3199, 3200, 3205, 3220, 0,    0};

// Models 40 to 43 take the resolution choices; 40 and 41 count their passes, and 42 and 43 use the
// extended shading start.
constexpr ModelSet kShadingResolutionModels = Range(40, 43);
constexpr ModelSet kPassCounterModels = Codes({40, 41});
constexpr ModelSet kShadingExModels = Codes({42, 43});
// These models get a reference-plate check before each shading pass and run shading as two passes,
// kind 1 then kind 2.
constexpr ModelSet kReferencePlateModels = Range(12, 29) | Codes({32});
constexpr ModelSet kReversePlateText = Codes({12, 13, 22, 23, 25, 26, 27, 28, 29, 32});
constexpr ModelSet kCleaningDoorText = Codes({5, 6, 8, 10}) | Range(37, 43);
constexpr ModelSet kFeedTrayPaper = Range(37, 43);
constexpr ModelSet kLandscapePaper = Codes({12, 13}) | Range(15, 29) | Codes({32});
constexpr ModelSet kPortraitSensorPaper = Range(17, 24);
constexpr ModelSet kRetriedBusy = Range(40, 43);
// On these an error code above 0x20 outside 0x50-0x53 still counts as a finished pass.
constexpr ModelSet kLenientShadingErrors = Range(40, 43);

constexpr uint8_t kErrorUserCanceled = 10;
constexpr uint8_t kErrorNoPaper = 16;
// Compared with statusByte0; any other nonzero value means the scanner is in use.
constexpr uint8_t kBusySleeping = 3;

// A wait that never ends is no wait: the polls give up after ten minutes.
constexpr uint32_t kPollLimitMs = 10 * 60 * 1000;
// The pause between two status reads while a job is still running.
constexpr uint32_t kPollPauseMs = 1000;

std::string Text(unsigned id) {
    return ui::LoadString(id);
}

// Returns 1 on OK and 0 otherwise, so callers can return the answer as their own int result.
int Question(const std::string& text) {
    return ui::MessageBox(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) == ui::IDOK ? 1 : 0;
}

std::string NoPaperText() {
    return Text(kNoPaper) + " " + Text(kSetPaper);
}

}  // namespace

void ShowFailedToAdjust() {
    ui::MessageBox(Text(kFailed), ui::MB_OK | ui::MB_ICONSTOP);
}

CUDlgAutoAdjust::CUDlgAutoAdjust(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    // The destroy handler releases the scanner on every close of the window, not only after a job.
    OnTimer([this](unsigned id) { OnTimerTick(id); });
    OnDestroy([this] { OnDestroyWindow(); });
    // Non-client right clicks are dropped while a job runs; Close follows the menu item.
    OnSysCommand([this](unsigned) { return running_; });
}

CUDlgAutoAdjust::~CUDlgAutoAdjust() = default;

void CUDlgAutoAdjust::SetAdjustMode(AdjustMode mode, CScannerContext* context,
                                    int skipCleaningPrompt) {
    m_Mode = mode;
    m_pContext = context;
    m_SkipCleaningPrompt = skipCleaningPrompt;
}

std::string CUDlgAutoAdjust::ModeTitle(AdjustMode mode) {
    if (mode == adjustmode::kFrontCheck) {
        return "Front Check";
    }
    if (mode == adjustmode::kBackCheck) {
        return "Back Check";
    }
    // Modes at or past kEnd give an empty title instead of reading past kTitles.
    return mode < adjustmode::kEnd ? Text(kTitles[mode]) : std::string();
}

bool CUDlgAutoAdjust::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const AdjustMode mode = m_Mode;
    // Modes 18 and above get no title and no timer, and OK stays enabled, so the dialog can simply
    // be closed.
    if (mode >= adjustmode::kEnd) {
        return true;
    }
    SetWindowText(ModeTitle(mode));
    // These modes start at kNotStarted, so a caller sees that value if the job never gets going.
    if (mode == adjustmode::kSimpleShading || mode == adjustmode::kShading ||
        mode == adjustmode::kLineReduction) {
        m_ResultCode = adjustresult::kNotStarted;
    }
    // OK and Close stay disabled until the tick handler ends; OnCancel checks the OK button, so
    // Escape is blocked too.
    EnableItem(ui::IDOK, false);
    EnableSystemMenuClose(false);
    const bool check = mode == adjustmode::kFrontCheck || mode == adjustmode::kBackCheck;
    SetDlgItemText(kStatusText, check ? "Now Checking" : Text(kNowAdjusting));
    const int model = m_pContext->modelCode;
    if (mode == adjustmode::kShading && InSet(kShadingResolutionModels, model)) {
        // For example, 300 and 600 ticked plus 600 gray gives 3 passes on model 42 but 2 on model
        // 40, because only kShadingExModels count gray.
        m_PassCounter = (m_Resolution300 ? 1 : 0) + (m_Resolution600 ? 1 : 0) +
                        (InSet(kShadingExModels, model) && m_Resolution600Gray ? 1 : 0);
        // Option 0 starts with 300 when it is chosen; otherwise the first pass uses option 1.
        m_ShadingOption = m_Resolution300 ? 0 : 1;
    }
    m_TimerId = kStartTimer;
    // The job starts only from this tick, after OnInitDialog has returned; the id is kept so the
    // tick handler kills the same timer.
    SetTimer(kStartTimer, 500);
    if (InSet(kPassCounterModels, model)) {
        // Models 40 and 41 use the R7542C data, 42 and 43 use the R7572C data, and all others use
        // the plain shading data.
        m_ShadingDataR7542C.Init(m_pContext);
    } else if (InSet(kShadingExModels, model)) {
        m_ShadingDataR7572C.Init(m_pContext);
    } else {
        m_ShadingData.Init(m_pContext);
    }
    return true;
}

void CUDlgAutoAdjust::OnOK() {
    if (!running_) {
        ui::Dialog::OnOK();
    }
}

void CUDlgAutoAdjust::OnCancel() {
    // Escape and Close end the dialog only when OK would.
    if (!running_ && IsItemEnabled(ui::IDOK)) {
        ui::Dialog::OnCancel();
    }
}

void CUDlgAutoAdjust::OnDestroyWindow() {
    ReleaseScanner();
}

void CUDlgAutoAdjust::Wait(uint32_t milliseconds) {
    const uint32_t start = os::GetTickCount();
    // The unsigned difference stays correct across a wrap of the 32-bit tick count.
    while (os::GetTickCount() - start < milliseconds) {
        ui::PumpMessages();
        ui::SetCursor(ui::Cursor::Wait);
        // Slices of at most 100 ms keep messages pumping, so the whole wait can overshoot by up to
        // one slice.
        os::Sleep(std::min<uint32_t>(100, milliseconds));
    }
    Invalidate();
    if (Parent() != nullptr) {
        Parent()->Invalidate();
    }
}

void CUDlgAutoAdjust::OnTimerTick(unsigned id) {
    // Wait and PumpMessages can dispatch further ticks while a job runs, and running_ keeps them
    // from starting it again.
    if (id != kStartTimer || running_) {
        return;
    }
    // Killed first so the start timer fires only once.
    KillTimer(m_TimerId);
    running_ = true;
    ui::SetCursor(ui::Cursor::Wait);
    const AdjustMode mode = m_Mode;
    // The kFailed text stays when RunMode fails or when a wait helper ends without finishing.
    unsigned text = kFailed;
    if (!RunMode()) {
        if (mode == adjustmode::kLineReduction) {
            m_ResultCode = adjustresult::kLineReductionFailed;
        }
    } else if (mode == adjustmode::kSimpleShading || mode == adjustmode::kShading) {
        text = WaitForShading();
    } else if (mode == adjustmode::kSensorAdjust) {
        text = WaitForSensorAdjustment();
    } else {
        text = kFinished;
        if (mode == adjustmode::kLineReduction) {
            m_ResultCode = adjustresult::kLineReductionFinished;
        }
    }
    // The scanner is released on every ending, including endings where a poll helper has already
    // released it.
    ReleaseScanner();
    SetDlgItemText(kStatusText, Text(text));
    EnableItem(ui::IDOK, true);
    EnableSystemMenuClose(true);
    running_ = false;
    ui::SetCursor(ui::Cursor::Arrow);
    // The checks close themselves when done; the caller reads m_HorizontalScale and
    // m_VerticalScale afterwards.
    if (mode == adjustmode::kFrontCheck || mode == adjustmode::kBackCheck) {
        PostMessage(os::WM_CLOSE);
    }
}

unsigned CUDlgAutoAdjust::WaitForShading() {
    const int model = m_pContext->modelCode;
    // Each pass has its own ten minutes: the time spent at the boxes that start the next one
    // is the user's, not the scanner's.
    uint32_t start = os::GetTickCount();
    for (;;) {
        ui::PumpMessages();
        ui::SetCursor(ui::Cursor::Wait);
        switch (PollShading()) {
            // Still running: the wait fails kPollLimitMs after the latest pass start, otherwise it
            // pauses and polls again.
            case 0:
                if (os::GetTickCount() - start >= kPollLimitMs) {
                    return kFailed;
                }
                Wait(kPollPauseMs);
                break;
            case 1:
                ReleaseScanner();
                // On reference-plate models, a finished kind-1 pass starts kind 2. When that pass
                // finishes, m_ShadingKind is 2 and the else branch reports the shading finished.
                if (InSet(kReferencePlateModels, model) && m_ShadingKind == 1) {
                    if (!StartShadingPass(2, 0)) {
                        return kFailed;
                    }
                    start = os::GetTickCount();
                } else if (InSet(kPassCounterModels, model) && m_ShadingKind == 1) {
                    // For example, with m_PassCounter 2 the first finished pass leaves 1 and
                    // starts a kind-1 pass with option 1, and the second leaves 0 and finishes.
                    if (--m_PassCounter <= 0) {
                        m_ResultCode = adjustresult::kShadingFinished;
                        return kFinished;
                    }
                    m_ShadingOption = 1;
                    if (!StartShadingPass(1, 0)) {
                        return kFailed;
                    }
                    start = os::GetTickCount();
                } else {
                    m_ResultCode = adjustresult::kShadingFinished;
                    return kFinished;
                }
                break;
            // Code 3 means the user set paper after a no-paper prompt. Kind 1 restarts with the
            // paper prompt skipped; any other kind restarts as kind 2.
            case 3: {
                const int started =
                    m_ShadingKind == 1 ? StartShadingPass(1, 1) : StartShadingPass(2, 0);
                if (!started) {
                    ReleaseScanner();
                    return kFailed;
                }
                start = os::GetTickCount();
                break;
            }
            // Code 2 and any other value end the wait; PollShading has already shown its own box
            // where there is one.
            default:
                return kFailed;
        }
    }
}

unsigned CUDlgAutoAdjust::WaitForSensorAdjustment() {
    // Ten minutes from each start: a run again after the paper prompt has its own.
    uint32_t start = os::GetTickCount();
    for (;;) {
        ui::PumpMessages();
        ui::SetCursor(ui::Cursor::Wait);
        switch (PollSensorAdjustment()) {
            // 5 means finished, 7 means paper was set after the prompt, 4 means still running, and
            // anything else ends in failure.
            case 5:
                return kFinished;
            case 7:
                // The rerun goes through RunMode again, so the scanner status is checked once more
                // before the restart.
                if (!RunMode()) {
                    return kFailed;
                }
                start = os::GetTickCount();
                break;
            case 4:
                // A dummy device never reaches a finished status, so its first busy poll counts as
                // done.
                if (g_bDummyDevice) {
                    return kFinished;
                }
                if (os::GetTickCount() - start >= kPollLimitMs) {
                    return kFailed;
                }
                Wait(kPollPauseMs);
                break;
            default:
                return kFailed;
        }
    }
}

int CUDlgAutoAdjust::RunMode() {
    const int model = m_pContext->modelCode;
    // Models 40 to 43 read the status up to five times, 500 ms apart, before showing the in-use
    // box; other models show it after one busy read.
    int attempts = InSet(kRetriedBusy, model) ? 5 : 1;
    for (;;) {
        CScannerStatus status;
        status.context = m_pContext;
        if (!status.Read(0)) {
            return 0;
        }
        if (status.statusByte0 == 0) {
            break;
        }
        // A sleeping scanner is woken only for shading modes, by switching kTestSleep on and then
        // off; every other mode shows the becoming-ready box and stops.
        if (status.statusByte0 == kBusySleeping) {
            if (m_Mode != adjustmode::kSimpleShading && m_Mode != adjustmode::kShading) {
                ui::MessageBox(Text(kBecomingReady), ui::MB_OK);
                return 0;
            }
            SetTestMode(m_pContext->hostAdapterId, m_pContext->targetId, kTestSleep, 1, 0, 0, 0);
            SetTestMode(m_pContext->hostAdapterId, m_pContext->targetId, kTestSleep, 0, 0, 0, 0);
            break;
        }
        if (--attempts <= 0) {
            ui::MessageBox(Text(kInUse), ui::MB_OK);
            return 0;
        }
        os::Sleep(500);
    }
    switch (m_Mode) {
        // These modes are all position adjustments, handed to CAutoAdjuster::Run with the mode
        // unchanged.
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 8:
        case 9:
        case 10:
        case 12:
        case 13:
        case 15:
            return RunPositionAdjustment();
        case adjustmode::kSimpleShading:
            // Cleared so that PollShading treats status word 1 as an end only after it has seen
            // word 0 during this run.
            m_SeenIdle = 0;
            return StartShadingPass(0, 0);
        case adjustmode::kShading:
            m_SeenIdle = 0;
            m_ShadingKind = 1;
            // Cancel at the cleaning prompt makes RunMode fail before any pass starts.
            return ConfirmCleaning() ? StartShadingPass(1, 0) : 0;
        case adjustmode::kSensorAdjust:
            return StartSensorAdjustment();
        case adjustmode::kFrontCheck:
            return RunFrontCheck();
        case adjustmode::kBackCheck:
            return RunBackCheck();
        case adjustmode::kLineReduction:
            if (InSet(kPassCounterModels, model)) {
                return RunLineReductionR7542C();
            }
            if (InSet(kShadingExModels, model)) {
                return RunLineReductionR7572C();
            }
            // && short-circuits, so Cancel at either prompt stops before any scan. The other two
            // families get these prompts inside the reduction through LineReductionPrompts.
            return ConfirmLineReductionCleaning() && ConfirmWhitePaper() && RunLineReduction();
        default:
            return 0;
    }
}

int CUDlgAutoAdjust::RunLineReduction() {
    if (g_bDummyDevice) {
        // Reports success after a fixed pause; the tick handler then sets kLineReductionFinished.
        m_ResultCode = adjustresult::kUnfinished;
        os::Sleep(10000);
        return 1;
    }
    if (m_pDetector == nullptr) {
        // With no detector the run fails, and the tick handler sets kLineReductionFailed.
        return 0;
    }
    m_ResultCode = adjustresult::kUnfinished;
    m_ShadingData.debugFlag = m_pDetector->debugMode;
    CUScanRead reader(m_pContext, this);
    PrepareLineReductionReader(reader, *m_pDetector);
    ui::SetCursor(ui::Cursor::Wait);
    const int result = ReduceLines(*m_pContext, reader, *m_pDetector, m_ShadingData);
    ui::SetCursor(ui::Cursor::Arrow);
    return result;
}

template <class Shading, class Reduce>
int CUDlgAutoAdjust::RunPassReduction(Shading& shading, const Reduce& reduce) {
    if (m_pDetector == nullptr) {
        return 0;
    }
    m_ResultCode = adjustresult::kUnfinished;
    shading.debugFlag = m_pDetector->debugMode;
    CUScanRead reader(m_pContext, this);
    PrepareLineReductionReader(reader, *m_pDetector);
    // The prompts are passed as callbacks, so the reduction asks them at its own point in the run.
    const LineReductionPrompts prompts{[this] { return ConfirmLineReductionCleaning(); },
                                       [this] { return ConfirmWhitePaper(); }};
    ui::SetCursor(ui::Cursor::Wait);
    const int result = reduce(*m_pContext, reader, *m_pDetector, shading, prompts);
    ui::SetCursor(ui::Cursor::Arrow);
    return result;
}

int CUDlgAutoAdjust::RunLineReductionR7542C() {
    return RunPassReduction(m_ShadingDataR7542C, ReduceLinesR7542C);
}

int CUDlgAutoAdjust::RunLineReductionR7572C() {
    return RunPassReduction(m_ShadingDataR7572C, ReduceLinesR7572C);
}

namespace {

// The reader as the adjuster needs it: its resolution, the chart width as the scan width,
// its duplex-adjust switch.
void SetUpReader(CUScanRead& reader, const CAutoAdjuster& adjuster) {
    reader.resolution = adjuster.adjustResolution;
    // Integer arithmetic; for example, a width of 2100 gives 210 * 12000 / 254 = 9921.
    reader.scanWidth = (adjuster.adjustPaperWidth / 10) * 12000 / 254;
    reader.duplexAdjust = adjuster.doDupAdjust;
}

}  // namespace

int CUDlgAutoAdjust::RunPositionAdjustment() {
    if (g_bDummyDevice) {
        os::Sleep(10000);
        return 1;
    }
    CUScanRead reader(m_pContext, this);
    CAutoAdjuster adjuster(m_pContext, &reader);
    SetUpReader(reader, adjuster);
    return adjuster.Run(m_Mode);
}

int CUDlgAutoAdjust::RunCheck(int back) {
    CUScanRead reader(m_pContext, this);
    CAutoAdjuster adjuster(m_pContext, &reader);
    // These are set before SetUpReader because it copies the adjuster's resolution and duplex
    // switch into the reader.
    adjuster.adjustResolution = 200;
    adjuster.doDupAdjust = 0;
    SetUpReader(reader, adjuster);
    return back ? adjuster.MeasureBackScale(&m_HorizontalScale, &m_VerticalScale)
                : adjuster.MeasureFrontScale(&m_HorizontalScale, &m_VerticalScale);
}

int CUDlgAutoAdjust::RunFrontCheck() {
    return RunCheck(0);
}

int CUDlgAutoAdjust::RunBackCheck() {
    return RunCheck(1);
}

int CUDlgAutoAdjust::ConfirmCleaning() {
    const int model = m_pContext->modelCode;
    // The skip flag overrides both prompts; the two model sets do not overlap.
    if (m_SkipCleaningPrompt) {
        return 1;
    }
    if (InSet(kCleaningDoorText, model)) {
        return Question(Text(3213));
    }
    if (InSet(kReferencePlateModels, model)) {
        return Question(Text(3174));
    }
    return 1;
}

int CUDlgAutoAdjust::ConfirmLineReductionCleaning() {
    return Question(Text(3207));
}

int CUDlgAutoAdjust::ConfirmWhitePaper() {
    return Question(Text(3164));
}

int CUDlgAutoAdjust::StartShadingPass(int kind, int paperConfirmed) {
    // Stored before any check, so the polls see the kind of the latest start, even one that
    // failed.
    m_ShadingKind = kind;
    const int model = m_pContext->modelCode;
    if (InSet(kReferencePlateModels, model) && !CheckReferencePlates(kind, paperConfirmed)) {
        return 0;
    }
    m_ResultCode = adjustresult::kUnfinished;
    const uint8_t ha = m_pContext->hostAdapterId;
    const uint8_t id = m_pContext->targetId;
    // ReportAcquireError handles a failed acquire; its 0 ends the start with nothing sent.
    if (!ReportAcquireError(ha, id, AcquireScanner(ha, id, 5, 1000), 1)) {
        return 0;
    }
    int accepted = 0;
    if (InSet(kShadingExModels, model)) {
        // 42 and 43 take a resolution bit mask instead of the kind: for example, 300 plus 600 gray
        // gives 1 | 4 = 5.
        const uint8_t bits = static_cast<uint8_t>(
            (m_Resolution300 ? 1 : 0) | (m_Resolution600 ? 2 : 0) | (m_Resolution600Gray ? 4 : 0));
        accepted = StartShadingEx(ha, id, bits);
    } else {
        // Kind 0 sends 0, kinds 1 and 2 send 1, along with the current shading option.
        accepted = StartShading(ha, id, kind == 0 ? 0 : 1, m_ShadingOption);
    }
    if (!accepted) {
        ReleaseScanner();
        return 0;
    }
    return 1;
}

int CUDlgAutoAdjust::CheckReferencePlates(int kind, int paperConfirmed) {
    const int model = m_pContext->modelCode;
    // Kinds outside 0 to 2 skip the plate check.
    if (kind < 0 || kind > 2) {
        return 1;
    }
    // Kind 2 wants both plates reading nonzero; kinds 0 and 1 want both reading zero.
    const int wanted = kind == 2 ? 1 : 0;
    for (;;) {
        ui::PumpMessages();
        int front = 0;
        int back = 0;
        if (!ReadReferencePlates(m_pContext->hostAdapterId, m_pContext->targetId, &front, &back)) {
            return 0;
        }
        // Truth values are compared. For example, with wanted 0, front 3 and back 0, only the
        // front is wrong, so text 3172 is used unless the model takes 3157.
        const bool frontWrong = (front != 0) != (wanted != 0);
        const bool backWrong = (back != 0) != (wanted != 0);
        if (frontWrong || backWrong) {
            std::string text = InSet(kReversePlateText, model) ? Text(3157)
                               : frontWrong && backWrong       ? Text(3173)
                                                               : Text(3172);
            const std::string side = Text(kind == 2 ? 3156 : 3155);
            if (frontWrong) {
                text += Text(3153) + side;
            }
            if (backWrong) {
                text += Text(3154) + side;
            }
            if (!Question(text)) {
                return 0;
            }
            // After OK the plates are read again, until they match or the user cancels.
            continue;
        }
        // Only kind 1 asks for paper, and at most once. After the answer, the plates are read
        // again before returning 1.
        if (kind != 1 || paperConfirmed) {
            return 1;
        }
        const unsigned paper = model == 14 ? 3160 : InSet(kFeedTrayPaper, model) ? 3169 : 3159;
        if (!Question(Text(paper))) {
            return 0;
        }
        paperConfirmed = 1;
    }
}

// Returns 0 while the pass is still running, 1 when it finished, 2 when it ended otherwise (any
// box already shown), and 3 when the user set paper and wants a restart.
int CUDlgAutoAdjust::PollShading() {
    CScannerStatus status;
    status.context = m_pContext;
    if (!status.Read(0)) {
        // A failed read ends the wait without a box.
        return 2;
    }
    const int model = m_pContext->modelCode;
    if (status.statusWord == 0) {
        m_SeenIdle = 1;
    }
    // A nonzero first status byte means busy, so polling goes on.
    if (status.statusByte0 != 0) {
        return 0;
    }
    const ErrorTableEntry* entry = status.FindErrorEntry();
    const uint8_t code = status.statusBytes[0];
    if (code == kErrorUserCanceled) {
        ReleaseScanner();
        ui::MessageBox(Text(kUserCanceled), ui::MB_OK);
        return 2;
    }
    // Code 0 or no paper with status word 1 counts as finished only once idle has been seen in
    // this run; simple shading accepts it at once.
    if ((code == 0 || code == kErrorNoPaper) &&
        ((status.statusWord == 1 && m_SeenIdle) || m_Mode == adjustmode::kSimpleShading)) {
        ReleaseScanner();
        return 1;
    }
    if (status.statusWord == 0 && code == 0) {
        ReleaseScanner();
        return 1;
    }
    if (code == kErrorNoPaper) {
        ReleaseScanner();
        const std::string text = model == 14                     ? Text(3160)
                                 : InSet(kLandscapePaper, model) ? Text(3159)
                                 : InSet(kFeedTrayPaper, model)  ? Text(3169)
                                                                 : NoPaperText();
        if (Question(text)) {
            return 3;
        }
        // Cancel at the paper prompt marks the run as not started.
        m_ResultCode = adjustresult::kNotStarted;
        return 2;
    }
    // Codes with no table entry or with an empty label are treated as still running.
    if (entry == nullptr || entry->label[0] == '\0') {
        return 0;
    }
    ReleaseScanner();
    // For example, code 0x30 on model 41 counts as a finished pass, while 0x51 shows the error
    // box.
    if (InSet(kLenientShadingErrors, model) && code > 0x20 && (code < 0x50 || code > 0x53)) {
        return 1;
    }
    ui::MessageBox(Text(entry->messageId) + " " + Text(entry->remedyId), ui::MB_OK);
    return 2;
}

int CUDlgAutoAdjust::StartSensorAdjustment() {
    if (g_bDummyDevice) {
        os::Sleep(10000);
        return 1;
    }
    const uint8_t ha = m_pContext->hostAdapterId;
    const uint8_t id = m_pContext->targetId;
    if (!ReportAcquireError(ha, id, AcquireScanner(ha, id, 5, 1000), 1)) {
        return 0;
    }
    CDoubleFeedSettings settings;
    settings.Init(m_pContext);
    if (!settings.StartAutoAdjust()) {
        ReleaseScanner();
        return 0;
    }
    return 1;
}

// Returns 4 while running, 5 when finished, 6 when ended (any box already shown), and 7 when paper
// was set for a rerun.
int CUDlgAutoAdjust::PollSensorAdjustment() {
    CScannerStatus status;
    status.context = m_pContext;
    if (!status.Read(0)) {
        ReleaseScanner();
        return 6;
    }
    if (status.statusByte0 != 0) {
        return 4;
    }
    const uint8_t code = status.statusBytes[0];
    if (code == kErrorUserCanceled) {
        ReleaseScanner();
        ui::MessageBox(Text(kUserCanceled), ui::MB_OK);
        return 6;
    }
    // Unlike shading, status word 1 counts as finished here without waiting to see idle first.
    if ((code == 0 || code == kErrorNoPaper) && status.statusWord == 1) {
        ReleaseScanner();
        return 5;
    }
    if (code == kErrorNoPaper) {
        ReleaseScanner();
        const int model = m_pContext->modelCode;
        const std::string text = InSet(kPortraitSensorPaper, model) ? Text(3245) : NoPaperText();
        // OK asks the wait loop to run the mode again; Cancel ends it.
        return Question(text) ? 7 : 6;
    }
    const ErrorTableEntry* entry = status.FindErrorEntry();
    // Unknown or unlabelled codes keep the poll going.
    if (entry == nullptr || entry->label[0] == '\0') {
        return 4;
    }
    ReleaseScanner();
    ui::MessageBox(Text(entry->messageId) + " " + Text(entry->remedyId), ui::MB_OK);
    return 6;
}
