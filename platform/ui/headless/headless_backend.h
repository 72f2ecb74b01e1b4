// The backend that needs no display. What a real one would ask the user (modal dialogs,
// boxes, file and folder choices) it hands to a script; tests install one through
// ui::headless::TestDriver. Without a script a box or modal dialog is reported on stderr
// and answered as cancelled.
#pragma once

#include <vector>

#include "platform/ui/backend.h"

namespace ui::headless {

class Script {
public:
    virtual ~Script() = default;
    virtual int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) = 0;
    // Drives the dialog, which is created and initialised, and ends it.
    virtual void OnModal(Dialog& dialog) = 0;
    virtual bool OnFileDialog(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool OnBrowseForFolder(std::string_view title, std::string_view startFolder,
                                   std::string& path) = 0;
    // The dialog asked for a control id its resource lacks; test scripts fail the test.
    virtual void OnUnknownControl(Dialog& dialog, unsigned controlId);
};

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(Script* script = nullptr) : script_(script) {}
    void SetScript(Script* script) { script_ = script; }

    // Dialogs whose window exists, in the order they were created.
    const std::vector<Dialog*>& OpenDialogs() const { return open_; }
    Cursor CurrentCursor() const { return cursor_; }
    // The window in front: the last one created or brought to the front, until a test
    // says otherwise (null: another program's window is in front).
    void SetForeground(const Dialog* dialog) { foreground_ = dialog; }

    void Created(Dialog& dialog) override;
    void Destroyed(Dialog& dialog) override;
    void Changed(Dialog&, unsigned) override {}
    void Repaint(Dialog&) override {}
    void Flash(Dialog&, unsigned) override {}
    void BringToFront(Dialog& dialog) override { foreground_ = &dialog; }
    bool IsForeground(const Dialog& dialog) const override { return foreground_ == &dialog; }
    void SetCursor(Cursor cursor) override { cursor_ = cursor; }
    void RunModal(Dialog& dialog) override;
    void PollInput() override {}
    void WaitInput(uint32_t) override {}
    int MessageBox(std::string_view text, unsigned type, std::string_view caption) override;
    bool FileDialog(const FileDialogRequest& request, std::string& path) override;
    bool BrowseForFolder(std::string_view title, std::string_view startFolder,
                         std::string& path) override;
    void UnknownControl(Dialog& dialog, unsigned controlId) override;

private:
    Script* script_;
    std::vector<Dialog*> open_;
    const Dialog* foreground_ = nullptr;
    Cursor cursor_ = Cursor::Arrow;
};

// The answer a box gets when nobody is there to press a button: its cancelling button.
int CancelAnswer(unsigned type);

}  // namespace ui::headless
