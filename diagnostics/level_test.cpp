/*
 * Runs the behaviour the level dialogs share, through the callbacks each dialog's LevelMember
 * supplies. Bind stores the member and registers the start, stop, timer, spin and edit handlers.
 * Init then sets the spin ranges and loads the values from the record through Apply(false). Start
 * checks the scanner, writes the values and starts the test with parameter 1, after which a
 * one-shot timer polls the peaks. A stop, a failed peak read or a refused value sends the test
 * back to parameter 0 and releases the scanner. While the test runs, each spin step and each edit
 * the user leaves writes the values at once.
 */
#include "diagnostics/level_test.h"

#include <algorithm>

#include "diagnostics/test_dialog.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/scanner_lock.h"

namespace testdlg {

void LevelDialog::OnCancel() {
    if (CloseAllowed(*this))
        ui::Dialog::OnCancel();
}

LevelTest::LevelTest(ui::Dialog& dialog, int& running, CScannerContext*& context)
    : dialog_(dialog), running_(running), context_(context) {}

void LevelTest::Bind(LevelMember member) {
    member_ = std::move(member);
    dialog_.OnClicked(kLevelStartId, [this] { OnStart(); });
    dialog_.OnClicked(kLevelStopId, [this] { OnStop(); });
    dialog_.OnTimer([this](unsigned id) { OnTick(id); });
    for (const LevelField& f : member_.fields) {
        dialog_.OnDeltaPos(f.spin, [this](ui::NMUPDOWN& n) { return OnSpin(n); });
        dialog_.OnCommand(f.edit, ui::EN_KILLFOCUS,
                          [this, edit = f.edit] { OnEditKillFocus(edit); });
    }
}

void LevelTest::Exchange(ui::DataExchange& dx) {
    for (const LevelField& f : member_.fields) {
        ui::DDX_Text(dx, f.edit, *f.value);
        ui::DDV_MinMaxInt(dx, *f.value, 0, 255);
    }
    // The spins step from what their edits show.
    if (!dx.SaveAndValidate() && dx.Active()) {
        for (const LevelField& f : member_.fields)
            dialog_.SetPos(f.spin, *f.value);
    }
}

bool LevelTest::TwoSided() const {
    return context_->numberOfSides == 2;
}

void LevelTest::Init(std::span<const unsigned> peakTexts) {
    for (const LevelField& f : member_.fields) {
        dialog_.SetRange(f.spin, 0, 255);
        dialog_.SetBuddy(f.spin, f.edit);
    }
    // Init leaves the test stopped, whatever running held before.
    running_ = 0;
    for (unsigned id : peakTexts)
        dialog_.SetDlgItemText(id, "");
    Apply(false);
}

void LevelTest::UpdateButtons() {
    SetRunningButtons(dialog_, running_ != 0, kLevelStartId, kLevelStopId);
    for (unsigned id : member_.backControls)
        dialog_.EnableItem(id, TwoSided());
}

int LevelTest::Apply(bool toScanner) {
    if (toScanner)
        return ApplyToScanner() == Applied::Written ? 1 : 0;
    member_.readRecord();
    member_.fromRecord();
    // Apply(false) returns the result of UpdateData(false); the result of readRecord is not
    // checked.
    const int result = dialog_.UpdateData(false) ? 1 : 0;
    UpdateButtons();
    return result;
}

LevelTest::Applied LevelTest::ApplyToScanner() {
    if (!dialog_.UpdateData(true))
        return Applied::Refused;
    // A null argument tells beforeWrite that the whole set of values is going out.
    if (member_.beforeWrite)
        member_.beforeWrite(nullptr);
    member_.toRecord();
    const int written = member_.writeRecord();
    UpdateButtons();
    return written ? Applied::Written : Applied::WriteFailed;
}

void LevelTest::OnStart() {
    CScannerStatus status;
    status.context = context_;
    if (CheckStatusAtStart(status) != StartCheck::Free)
        return;
    // Set before the write so that the buttons drawn during it show a running test; it is reset
    // when the write or the start fails.
    running_ = 1;
    if (Apply(true) && member_.levelTest(1)) {
        FocusIfNone(dialog_, kLevelStopId);
        dialog_.SetTimer(kLevelTimerId, kLevelPeriodMs);
        return;
    }
    running_ = 0;
    UpdateButtons();
}

void LevelTest::OnStop() {
    // The timer is killed first so that no peak read follows the stop; the result of levelTest(0)
    // is not checked.
    dialog_.KillTimer(kLevelTimerId);
    running_ = 0;
    member_.levelTest(0);
    UpdateButtons();
    FocusIfNone(dialog_, kLevelStartId);
    ReleaseScanner();
}

void LevelTest::OnTick(unsigned id) {
    if (id != kLevelTimerId)
        return;
    // The timer is one-shot: it is re-armed only after the read and only while running_, so each
    // poll starts a full period after the previous read ended.
    dialog_.KillTimer(kLevelTimerId);
    if (!member_.readPeaks()) {
        OnStop();
        return;
    }
    if (running_)
        dialog_.SetTimer(kLevelTimerId, kLevelPeriodMs);
}

void LevelTest::WriteNow(LevelField* changed) {
    if (member_.beforeWrite)
        member_.beforeWrite(changed);
    member_.toRecord();
    if (!member_.writeRecord() && member_.stopOnFailure)
        OnStop();
}

intptr_t LevelTest::OnSpin(const ui::NMUPDOWN& n) {
    // A value out of range has no next value: the framework's box has put the focus on it,
    // the step is not taken, and a running test stops.
    if (!dialog_.UpdateData(true)) {
        if (running_)
            OnStop();
        return 1;
    }
    for (LevelField& f : member_.fields) {
        if (f.spin != n.idFrom)
            continue;
        dialog_.SetPos(f.spin, *f.value);
        // For example, a value of 255 with a step of +1 gives 255, and 0 with -1 gives 0.
        const int next = std::clamp(*f.value + n.iDelta, 0, 255);
        if (running_ == 1) {
            // The record gets every value, the new one in its place.
            const int old = *f.value;
            *f.value = next;
            WriteNow(&f);
            *f.value = old;
        }
    }
    // Zero lets the spin take its step; while the test is stopped, nothing is written.
    return 0;
}

void LevelTest::OnEditKillFocus(unsigned edit) {
    // While the test is stopped, leaving an edit writes nothing; the value is checked at the next
    // apply.
    if (!running_)
        return;
    switch (ApplyToScanner()) {
        case Applied::Refused:
            // The framework's box has put the focus back on the field, its text selected.
            OnStop();
            break;
        case Applied::WriteFailed:
            if (member_.stopOnFailure) {
                OnStop();
            } else {
                dialog_.ReturnFocus(edit);
            }
            break;
        case Applied::Written:
            break;
    }
}

}  // namespace testdlg
