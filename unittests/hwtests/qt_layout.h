// The checks every test dialog's screenshot passes: a PNG saved, each visible control inside
// the client area and none overlapping another (group boxes and the frames that a dialog
// paints itself hold other controls by design).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_backend.h"

namespace hwtest {

inline void CheckScreenshot(ui::qt::QtBackend& backend, ui::Dialog& dlg, const std::string& name) {
    QWidget* window = backend.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    std::vector<std::pair<unsigned, QRect>> shown;
    for (const ui::Control& c : dlg.Controls()) {
        if (!c.visible)
            continue;
        // Controls without an id share one; their own rectangles are in the model. A drop-down
        // list's widget is its closed box, smaller than its resource rectangle.
        QRect r(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
        if (c.id != ui::kNoControlId) {
            QWidget* w = backend.ControlWidget(dlg, c.id);
            ASSERT_NE(w, nullptr) << c.id;
            EXPECT_TRUE(w->isVisible()) << name << " control " << c.id;
            r = w->geometry();
        }
        EXPECT_TRUE(window->rect().contains(r)) << name << " control " << c.id;
        if (c.kind != ui::ControlKind::GroupBox && c.kind != ui::ControlKind::Frame)
            shown.emplace_back(c.id, r);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << name << ": " << shown[i].first << " overlaps " << shown[j].first;
        }
    }
    const QPixmap shot = window->grab();
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/" + name + ".png")));
}

}  // namespace hwtest
