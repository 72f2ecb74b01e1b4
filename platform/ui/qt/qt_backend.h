// Real windows through Qt 6 Widgets: each dialog becomes a top-level widget with its
// controls at the resources' pixel positions; the model is mirrored into the widgets and
// the user's input is fed back into the model.
#pragma once

#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/painter.h"

class QPainter;
class QWidget;

namespace ui::qt {

// Paints a display list as the dialogs' surfaces are painted (for images drawn off screen).
void ReplayDisplayList(QPainter& painter, const DisplayList& list);

class QtBackend : public Backend {
public:
    // Needs a QApplication to exist.
    QtBackend();
    ~QtBackend() override;

    // The top-level widget of a created dialog, null when it has none.
    QWidget* WindowOf(const Dialog& dialog) const;
    // The widget of a control, null when it has none.
    QWidget* ControlWidget(const Dialog& dialog, unsigned id) const;

    // The frame of a shown window, as the window system drew it; with none shown, the last
    // one drawn; none before any was shown.
    FrameMetrics WindowFrame() const override;
    // The available geometry of the screen.
    Rect WorkArea(const Rect& near) const override;
    void Created(Dialog& dialog) override;
    void Destroyed(Dialog& dialog) override;
    void Changed(Dialog& dialog, unsigned controlId) override;
    void Repaint(Dialog& dialog) override;
    void Flash(Dialog& dialog, unsigned count) override;
    void BringToFront(Dialog& dialog) override;
    bool IsForeground(const Dialog& dialog) const override;
    void SetCursor(Cursor cursor) override;
    void RunModal(Dialog& dialog) override;
    void PollInput() override;
    void WaitInput(uint32_t milliseconds) override;
    int MessageBox(std::string_view text, unsigned type, std::string_view caption) override;
    bool FileDialog(const FileDialogRequest& request, std::string& path) override;
    bool BrowseForFolder(std::string_view title, std::string_view startFolder,
                         std::string& path) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui::qt
