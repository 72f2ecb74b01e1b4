// The Qt windows, handing each modal dialog to the test once Qt shows it; a dialog the test
// leaves open fails the test and is ended.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/qt_backend.h"

namespace testsupport {

class ModalBackend : public ui::qt::QtBackend {
public:
    void RunModal(ui::Dialog& dialog) override {
        ++opened;
        QTimer::singleShot(0, [this, &dialog] {
            if (onShown)
                onShown(dialog);
            if (!dialog.IsEnded()) {
                ADD_FAILURE() << "dialog " << dialog.TemplateId() << " left open";
                dialog.EndDialog(ui::IDCANCEL);
            }
        });
        QtBackend::RunModal(dialog);
    }
    std::function<void(ui::Dialog&)> onShown;
    int opened = 0;
};

}  // namespace testsupport
