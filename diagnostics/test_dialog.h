// The pattern every hardware-test dialog follows, as functions the dialogs call: the status
// check before START, the buttons of the running state with the system menu's Close, the
// focus after a start or stop, the box of a scanner error row, and the pump of a long run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"
#include "scanner/scanner_status.h"

class CScannerContext;

namespace testdlg {

// Strings every test dialog shares.
inline constexpr unsigned kStringInUseByOther = 5094;
inline constexpr unsigned kStringUserCanceled = 5095;
inline constexpr unsigned kStringNowChecking = 3075;
inline constexpr unsigned kStringComplete = 3102;

// The scanner's own "operator stopped the test" error code.
inline constexpr uint8_t kErrorUserCanceled = 0x0A;

enum class StartCheck { ReadFailed, InUse, Free };

// START's first step: reads the status (errors shown); when another program holds the
// scanner (status byte 0 of 1 or 2) shows string 5094. Free only when the test may start.
StartCheck CheckStatusAtStart(CScannerStatus& status);

// START, STOP, Close and the system menu's Close by the running state: while running START
// and both Closes are disabled and STOP enabled; stopped, the other way round. A dialog
// without STOP passes 0.
void SetRunningButtons(ui::Dialog& dialog, bool running, unsigned startId, unsigned stopId);

// The focus goes to `id` when no control (or only a disabled one) has it.
void FocusIfNone(ui::Dialog& dialog, unsigned id);

// A test dialog ends through Close only while Close is enabled: Escape and a pumped click
// cannot end a running test.
bool CloseAllowed(const ui::Dialog& dialog);

// How the error-row box is worded.
enum class ErrorBoxForm {
    MessageAndRemedy,  // the row's message and remedy joined by one blank
    LabelAndBytes,     // "%s, %s\n%s\n%s": label, status bytes 4 to 7, message, remedy
};

// Looks at the error code of a status whose byte 0 is 0: 0x0A shows string 5095, a row of
// the error table with a non-empty label shows its box. True when a box was shown (the
// test stops).
bool ShowStatusError(const CScannerStatus& status, ErrorBoxForm form);

// The status bytes 4 to 7 as "%2x %2x %2x %2x".
std::string StatusBytesText(const uint8_t bytes[4]);

// The Lumifold 2992 and 2945 (their product ids' first 13 characters): six LED patterns and
// the five-key panel.
bool IsLumifold2992Family(const CScannerContext& context);

// The wait cursor for the length of a scope.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace testdlg
