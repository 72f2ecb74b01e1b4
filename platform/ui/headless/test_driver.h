// The test driver of the headless backend, for tests of every area.
//
//   ui::headless::TestDriver driver;          // installs the headless backend
//   driver.ExpectBox("No Target Device!!", ui::IDOK);
//   driver.ExpectDialog(161, [](ui::headless::DialogDriver& d) {
//       d.Select(1098, 1);
//       d.Click(IDOK);                         // ends the dialog through its OnOK
//   });
//   ... code under test that shows the box and runs dialog 161 modally ...
//
// Boxes are expected in order; dialogs by resource id, in order per id. A box or dialog
// that nothing expected fails the test quoting its text and is cancelled; expectations
// still waiting when the driver goes fail the test too. A script that leaves its dialog
// open fails the test and the dialog ends with IDCANCEL. A dialog that asks for a control
// id its resource does not define fails the test.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless_backend.h"

namespace ui::headless {

// Acts on a live dialog as its user would.
class DialogDriver {
public:
    explicit DialogDriver(Dialog& dialog) : dialog_(dialog) {}
    Dialog& dialog() { return dialog_; }

    void SetText(unsigned id, std::string_view text) { dialog_.InputText(id, text); }
    // Keys typed into the focused edit, over its selection.
    void Type(std::string_view chars) { dialog_.InputTyping(chars); }
    void Click(unsigned id) { dialog_.InputClick(id); }
    void Select(unsigned id, int index) { dialog_.InputSelect(id, index); }
    void SpinUp(unsigned id) { dialog_.InputSpin(id, true); }
    void SpinDown(unsigned id) { dialog_.InputSpin(id, false); }
    void Scroll(unsigned id, unsigned code, int pos = 0) { dialog_.InputScroll(id, code, pos); }
    void Focus(unsigned id) { dialog_.InputFocus(id); }
    void Close() { dialog_.InputSysCommand(static_cast<unsigned>(os::SC_CLOSE)); }
    void SysCommand(unsigned id) { dialog_.InputSysCommand(id); }
    void Key(unsigned virtualKey) { dialog_.InputKey(virtualKey); }
    // Alt and a letter.
    void Mnemonic(char letter) { dialog_.InputMnemonic(letter); }
    void Resize(int width, int height) { dialog_.InputResize(width, height); }

    std::string Text(unsigned id) const { return dialog_.GetDlgItemText(id); }
    bool Visible(unsigned id) const { return dialog_.IsItemVisible(id); }
    bool Enabled(unsigned id) const { return dialog_.IsItemEnabled(id); }
    int Checked(unsigned id) const { return dialog_.IsDlgButtonChecked(id); }

    // Dispatches what waits (posted messages, due timers, paints).
    void Pump();
    // Moves the installed virtual clock on, firing every timer in order on the way.
    void AdvanceTime(uint32_t milliseconds);

private:
    Dialog& dialog_;
};

struct ShownBox {
    std::string text;
    unsigned type = 0;
    std::string caption;
    int answer = 0;
};

class TestDriver : private Script {
public:
    using DialogScript = std::function<void(DialogDriver&)>;
    using FileScript = std::function<bool(const FileDialogRequest&, std::string& path)>;
    using FolderScript = std::function<bool(std::string_view startFolder, std::string& path)>;

    TestDriver();
    ~TestDriver() override;
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    TestDriver& ExpectBox(std::string text, int answer);
    // Also checks the box's type (buttons and icon).
    TestDriver& ExpectBox(std::string text, unsigned type, int answer);
    // Also does what the user does while the box is open (before it is answered).
    TestDriver& ExpectBoxThen(std::string text, int answer, std::function<void()> then);
    TestDriver& ExpectDialog(unsigned dialogId, DialogScript script);
    TestDriver& ExpectFileDialog(FileScript script);
    TestDriver& ExpectFolderBrowser(FolderScript script);

    // Every box shown so far, expected or not.
    const std::vector<ShownBox>& Boxes() const { return shown_; }
    HeadlessBackend& Backend() { return backend_; }
    // Puts `dialog` in front (null: a window of another program).
    void SetForeground(const Dialog* dialog) { backend_.SetForeground(dialog); }
    // True while nothing expected is still waiting.
    bool AllMet() const;

    // Moves the installed virtual clock on, firing timers in order (see EventLoop).
    static void AdvanceTime(uint32_t milliseconds);

private:
    struct BoxExpectation {
        std::string text;
        std::optional<unsigned> type;
        int answer;
        std::function<void()> then;
    };
    int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) override;
    void OnModal(Dialog& dialog) override;
    bool OnFileDialog(const FileDialogRequest& request, std::string& path) override;
    bool OnBrowseForFolder(std::string_view title, std::string_view startFolder,
                           std::string& path) override;
    void OnUnknownControl(Dialog& dialog, unsigned controlId) override;

    HeadlessBackend backend_;
    std::deque<BoxExpectation> boxes_;
    std::map<unsigned, std::deque<DialogScript>> dialogs_;
    std::deque<FileScript> files_;
    std::deque<FolderScript> folders_;
    std::vector<ShownBox> shown_;
};

}  // namespace ui::headless
