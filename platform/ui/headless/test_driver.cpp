/*
 * Implements the test driver. TestDriver is its own Script, so the HeadlessBackend it owns calls
 * back into it for every box, modal dialog, file dialog and folder browser. Each call takes the
 * next matching expectation from its queue (boxes in one queue, dialogs in one queue per resource
 * id) and answers with it. A mismatch is a non-fatal gtest failure, and the cancelling answer is
 * used instead. The constructor installs the backend and the destructor uninstalls it, so every
 * expectation must be met while the driver lives.
 */
#include "platform/ui/headless/test_driver.h"

#include <gtest/gtest.h>

#include "platform/ui/event_loop.h"
#include "platform/ui/message_box.h"

namespace ui::headless {

void DialogDriver::Pump() {
    // The full range with no dropping dispatches every queued message and due timer; the clock
    // does not move.
    EventLoop::Get().ProcessPending(0, UINT32_MAX, false);
}

void DialogDriver::AdvanceTime(uint32_t milliseconds) {
    TestDriver::AdvanceTime(milliseconds);
}

void TestDriver::AdvanceTime(uint32_t milliseconds) {
    // Only a virtual clock can be moved; with any other clock the test fails and no timer fires.
    auto* clock = dynamic_cast<os::VirtualClock*>(&os::GetClock());
    if (!clock) {
        ADD_FAILURE() << "AdvanceTime needs an os::ScopedVirtualClock";
        return;
    }
    EventLoop::Get().AdvanceVirtualTime(*clock, milliseconds);
}

TestDriver::TestDriver() : backend_(this) {
    SetBackend(&backend_);
}

TestDriver::~TestDriver() {
    // Uninstalled first, because backend_ is destroyed right after this body and must not stay
    // installed.
    SetBackend(nullptr);
    for (const BoxExpectation& b : boxes_) {
        ADD_FAILURE() << "expected message box never shown: \"" << b.text << "\"";
    }
    for (const auto& [id, scripts] : dialogs_) {
        if (!scripts.empty())
            ADD_FAILURE() << "expected dialog " << id << " never opened";
    }
    if (!files_.empty())
        ADD_FAILURE() << "expected file dialog never opened";
    if (!folders_.empty())
        ADD_FAILURE() << "expected folder browser never opened";
}

TestDriver& TestDriver::ExpectBox(std::string text, int answer) {
    boxes_.push_back({std::move(text), std::nullopt, answer, {}});
    return *this;
}

TestDriver& TestDriver::ExpectBox(std::string text, unsigned type, int answer) {
    boxes_.push_back({std::move(text), type, answer, {}});
    return *this;
}

TestDriver& TestDriver::ExpectBoxThen(std::string text, int answer, std::function<void()> then) {
    boxes_.push_back({std::move(text), std::nullopt, answer, std::move(then)});
    return *this;
}

TestDriver& TestDriver::ExpectDialog(unsigned dialogId, DialogScript script) {
    dialogs_[dialogId].push_back(std::move(script));
    return *this;
}

TestDriver& TestDriver::ExpectFileDialog(FileScript script) {
    files_.push_back(std::move(script));
    return *this;
}

TestDriver& TestDriver::ExpectFolderBrowser(FolderScript script) {
    folders_.push_back(std::move(script));
    return *this;
}

bool TestDriver::AllMet() const {
    if (!boxes_.empty() || !files_.empty() || !folders_.empty())
        return false;
    for (const auto& [id, scripts] : dialogs_) {
        if (!scripts.empty())
            return false;
    }
    return true;
}

int TestDriver::OnMessageBox(std::string_view text, unsigned type, std::string_view caption) {
    // Starts with the cancelling answer, which an unexpected or mismatched box keeps.
    ShownBox shown{std::string(text), type, std::string(caption), CancelAnswer(type)};
    if (boxes_.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << text << "\"";
    } else if (boxes_.front().text != text) {
        ADD_FAILURE() << "message box \"" << text << "\" shown where \"" << boxes_.front().text
                      << "\" was expected";
        // A mismatched box still uses up the front expectation, so the next box is compared with
        // the next one.
        boxes_.pop_front();
    } else {
        // Copied, not referenced, since pop_front destroys the front element; popping before
        // then() runs means a box shown inside then() meets the following expectation.
        BoxExpectation e = boxes_.front();
        boxes_.pop_front();
        // The type is checked only when the three-argument ExpectBox gave one.
        if (e.type && *e.type != type) {
            ADD_FAILURE() << "message box \"" << text << "\" has type 0x" << std::hex << type
                          << ", expected 0x" << *e.type;
        }
        shown.answer = e.answer;
        if (e.then) {
            // This runs before the answer returns to HeadlessBackend::MessageBox, so a close
            // request made here turns the answer into the cancelling one there.
            e.then();
        }
    }
    // Every box is recorded for Boxes(), expected or not.
    shown_.push_back(shown);
    return shown.answer;
}

void TestDriver::OnModal(Dialog& dialog) {
    auto it = dialogs_.find(dialog.TemplateId());
    // An emptied queue also fails: a dialog expected once but opened twice fails the second time.
    if (it == dialogs_.end() || it->second.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dialog.TemplateId() << " \""
                      << dialog.GetWindowText() << "\"";
        dialog.EndDialog(IDCANCEL);
        return;
    }
    // Moved out and popped before it runs, so the same dialog id opened from inside the script
    // gets the next script.
    DialogScript script = std::move(it->second.front());
    it->second.pop_front();
    DialogDriver driver(dialog);
    script(driver);
    if (!dialog.IsEnded()) {
        ADD_FAILURE() << "dialog " << dialog.TemplateId() << " \"" << dialog.GetWindowText()
                      << "\" still open when its script ended";
        // The dialog ends here so RunModal still returns.
        dialog.EndDialog(IDCANCEL);
    }
}

bool TestDriver::OnFileDialog(const FileDialogRequest& request, std::string& path) {
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file dialog \"" << request.title << "\"";
        return false;
    }
    FileScript script = std::move(files_.front());
    files_.pop_front();
    // The script's return value is the backend's answer, and it fills `path` itself.
    return script(request, path);
}

bool TestDriver::OnBrowseForFolder(std::string_view title, std::string_view startFolder,
                                   std::string& path) {
    if (folders_.empty()) {
        ADD_FAILURE() << "unexpected folder browser \"" << title << "\"";
        return false;
    }
    FolderScript script = std::move(folders_.front());
    folders_.pop_front();
    // The folder script receives only the start folder, not the title.
    return script(startFolder, path);
}

void TestDriver::OnUnknownControl(Dialog& dialog, unsigned controlId) {
    ADD_FAILURE() << "dialog " << dialog.TemplateId() << " asked for control " << controlId
                  << ", which its resource does not define";
}

}  // namespace ui::headless
