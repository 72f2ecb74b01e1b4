/*
 * Implements the helpers that every hardware-test dialog calls: a status read that gates START,
 * control enabling by running state, focus repair, the error-row message box and a scoped wait
 * cursor. Each helper keeps no state of its own and works only through the dialog or status object
 * passed in, so the calling dialog decides when each one runs.
 */
#include "diagnostics/test_dialog.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/backend.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"

namespace testdlg {

StartCheck CheckStatusAtStart(CScannerStatus& status) {
    // A failed read returns ReadFailed at once; status byte 0 is looked at only after a successful
    // read.
    if (!status.Read(0))
        return StartCheck::ReadFailed;
    if (status.statusByte0 == 1 || status.statusByte0 == 2) {
        ui::MessageBox(ui::LoadString(kStringInUseByOther), ui::MB_OK);
        return StartCheck::InUse;
    }
    return StartCheck::Free;
}

void SetRunningButtons(ui::Dialog& dialog, bool running, unsigned startId, unsigned stopId) {
    dialog.EnableItem(startId, !running);
    if (stopId != 0)
        dialog.EnableItem(stopId, running);
    // Cancel and the system-menu Close are switched opposite to the running state, so CloseAllowed
    // finds both disabled for as long as a test runs.
    dialog.EnableItem(static_cast<unsigned>(ui::IDCANCEL), !running);
    dialog.EnableSystemMenuClose(!running);
}

void FocusIfNone(ui::Dialog& dialog, unsigned id) {
    const unsigned focus = dialog.GetFocus();
    // A focus id of 0 means no control holds the focus; a disabled holder counts the same, for
    // example START right after it was disabled while focused.
    if (focus == 0 || !dialog.IsItemEnabled(focus))
        dialog.SetFocus(id);
}

bool CloseAllowed(const ui::Dialog& dialog) {
    return dialog.IsItemEnabled(static_cast<unsigned>(ui::IDCANCEL)) &&
           dialog.IsSystemMenuCloseEnabled();
}

std::string StatusBytesText(const uint8_t bytes[4]) {
    char text[32];
    // %2x pads with a blank, not a zero: 0x0A prints as " a", so four bytes give 11 characters,
    // well inside the buffer.
    std::snprintf(text, sizeof text, "%2x %2x %2x %2x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

bool ShowStatusError(const CScannerStatus& status, ErrorBoxForm form) {
    // The user-cancel code is checked before the table lookup, so it gets its own box whatever the
    // table holds.
    if (status.statusBytes[0] == kErrorUserCanceled) {
        ui::MessageBox(ui::LoadString(kStringUserCanceled), ui::MB_OK);
        return true;
    }
    const ErrorTableEntry* row = status.FindErrorEntry();
    // With no row, or a row with an empty label, nothing is shown and false tells the caller no
    // box appeared.
    if (row == nullptr || row->label[0] == '\0')
        return false;
    const std::string message = ui::LoadString(row->messageId);
    const std::string remedy = ui::LoadString(row->remedyId);
    if (form == ErrorBoxForm::MessageAndRemedy) {
        ui::MessageBox(message + " " + remedy, ui::MB_OK);
    } else {
        ui::MessageBox(std::string(row->label) + ", " + StatusBytesText(status.statusBytes) + "\n" +
                           message + "\n" + remedy,
                       ui::MB_OK);
    }
    return true;
}

bool IsLumifold2992Family(const CScannerContext& context) {
    // Only the first 13 characters are compared, so any product id that begins with either name
    // matches, whatever follows.
    return std::strncmp(context.productId, "Lumifold 2992", 13) == 0 ||
           std::strncmp(context.productId, "Lumifold 2945", 13) == 0;
}

// The destructor restores the arrow, so the cursor comes back even on an early return or an
// exception.
WaitCursor::WaitCursor() {
    ui::SetCursor(ui::Cursor::Wait);
}

WaitCursor::~WaitCursor() {
    ui::SetCursor(ui::Cursor::Arrow);
}

}  // namespace testdlg
