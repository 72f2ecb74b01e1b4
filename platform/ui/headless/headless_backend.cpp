/*
 * Implements the backend that needs no display. It records which dialogs exist and which one is in
 * front, and hands every question a user would answer (modal dialogs, message boxes, file and
 * folder choices, unknown control ids) to the installed script. Without a script, a modal dialog
 * ends with IDCANCEL and a box gets CancelAnswer after a note on stderr, while file and folder
 * choices return false. After a scripted box, the sources read while a box is open are read, so a
 * close request from another program replaces the script's answer.
 */
#include "platform/ui/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/message_box.h"

namespace ui::headless {

// Only the button set in the low four bits counts, so MB_YESNO | MB_ICONQUESTION (0x24) masks to
// 0x4 and gives IDNO; every set with a Cancel button falls to the default.
int CancelAnswer(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDCANCEL;
    }
}

void HeadlessBackend::Created(Dialog& dialog) {
    // The newest dialog goes to the end of open_, so creation order is also the order Destroyed
    // uses to pick the next window in front.
    open_.push_back(&dialog);
    foreground_ = &dialog;
}

void HeadlessBackend::Destroyed(Dialog& dialog) {
    // Erase-remove drops every entry for the dialog, so a dialog is removed even if it was
    // recorded twice.
    open_.erase(std::remove(open_.begin(), open_.end(), &dialog), open_.end());
    // The window below takes the front, as the owner does when its modal dialog closes.
    if (foreground_ == &dialog)
        foreground_ = open_.empty() ? nullptr : open_.back();
}

void HeadlessBackend::RunModal(Dialog& dialog) {
    if (script_) {
        script_->OnModal(dialog);
        return;
    }
    std::fprintf(stderr, "dialog %u \"%s\" opened with nobody to answer it\n", dialog.TemplateId(),
                 dialog.GetWindowText().c_str());
    // The dialog is ended before RunModal returns, as a script would have ended it.
    dialog.EndDialog(IDCANCEL);
}

int HeadlessBackend::MessageBox(std::string_view text, unsigned type, std::string_view caption) {
    if (!script_) {
        std::fprintf(stderr, "message box with nobody to answer it: \"%.*s\"\n",
                     static_cast<int>(text.size()), text.data());
        return CancelAnswer(type);
    }
    const int answer = script_->OnMessageBox(text, type, caption);
    // What other programs sent while the script had the box open is taken before its
    // answer: a close request ends the box unanswered.
    EventLoop& loop = EventLoop::Get();
    loop.ReadBoxOpenSources();
    return loop.CloseRequested() ? CancelAnswer(type) : answer;
}

bool HeadlessBackend::FileDialog(const FileDialogRequest& request, std::string& path) {
    // The short circuit returns false and leaves `path` untouched when no script is installed.
    return script_ && script_->OnFileDialog(request, path);
}

bool HeadlessBackend::BrowseForFolder(std::string_view title, std::string_view startFolder,
                                      std::string& path) {
    return script_ && script_->OnBrowseForFolder(title, startFolder, path);
}

void Script::OnUnknownControl(Dialog& dialog, unsigned controlId) {
    LogUnknownControlOnce(dialog.TemplateId(), controlId);
}

void HeadlessBackend::UnknownControl(Dialog& dialog, unsigned controlId) {
    // Script's own default logs through LogUnknownControlOnce; a TestDriver overrides it to fail
    // the test.
    if (script_)
        script_->OnUnknownControl(dialog, controlId);
    else
        Backend::UnknownControl(dialog, controlId);
}

}  // namespace ui::headless
