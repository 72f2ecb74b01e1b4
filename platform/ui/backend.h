// The seam between the dialog model and what shows it. One backend is active: the Qt one
// in the programs, the headless one in tests (and whenever nothing else was installed).
// Message boxes and common dialogs go through it too, so there is one presenter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

namespace ui {

class Dialog;

enum class Cursor { Arrow, Wait };

struct FileDialogRequest {
    bool open = true;  // false: a save dialog
    std::string title;
    // Filter pairs separated by '|', ended by "||": "Text Files (*.txt)|*.txt|All Files
    // (*.*)|*.*||"
    std::string filter;
    std::string defaultExtension;  // without the dot, added to a name that has none
    std::string fileName;          // proposed name
    std::string folder;            // start folder
    bool overwritePrompt = true;   // save dialogs ask before replacing a file
    bool fileMustExist = true;     // open dialogs accept only a file that exists
};

// The non-client parts of a window with a caption, in pixels: the border on each side and
// the caption bar above the client area.
struct FrameMetrics {
    int border = 3;
    int caption = 23;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The frame the windows of this backend get; the model's own metrics by default.
    virtual FrameMetrics WindowFrame() const { return {}; }
    // The part of the screen that windows are placed in, without the desktop's panels: of
    // the screen that shows the middle of `near`, of the main screen for an empty `near`.
    virtual Rect WorkArea(const Rect& near) const;

    // The dialog's window now exists (model complete) or is about to go.
    virtual void Created(Dialog& dialog) = 0;
    virtual void Destroyed(Dialog& dialog) = 0;
    // The model changed: one control, or the window itself (0).
    virtual void Changed(Dialog& dialog, unsigned controlId) = 0;
    // The display list of a surface changed.
    virtual void Repaint(Dialog& dialog) = 0;
    virtual void Flash(Dialog& dialog, unsigned count) = 0;
    virtual void BringToFront(Dialog& dialog) = 0;
    // The window in front, which takes the user's input.
    virtual bool IsForeground(const Dialog& dialog) const = 0;
    virtual void SetCursor(Cursor cursor) = 0;

    // Runs the dialog's modal loop until it is ended.
    virtual void RunModal(Dialog& dialog) = 0;
    // Takes in the backend's waiting input without blocking.
    virtual void PollInput() = 0;
    // Waits for backend input at most `milliseconds` (the modal loop when idle).
    virtual void WaitInput(uint32_t milliseconds) = 0;

    virtual int MessageBox(std::string_view text, unsigned type, std::string_view caption) = 0;
    virtual bool FileDialog(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool BrowseForFolder(std::string_view title, std::string_view startFolder,
                                 std::string& path) = 0;
    // The dialog asked for a control id its resource does not define. Logged once per
    // dialog and id; the headless backend lets the test's script fail the test.
    virtual void UnknownControl(Dialog& dialog, unsigned controlId);
};

// Writes "dialog <template> has no control <id>" to stderr, once per pair.
void LogUnknownControlOnce(unsigned templateId, unsigned controlId);

Backend& GetBackend();
// Installs `backend`; null restores the default headless backend without a script.
void SetBackend(Backend* backend);

void SetCursor(Cursor cursor);
Cursor GetCursor();

}  // namespace ui
