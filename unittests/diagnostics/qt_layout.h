// The checks every test dialog's screenshot passes: a PNG saved, each visible control at its
// resource rectangle, inside the client area and none overlapping another (group boxes and
// the frames that a dialog paints itself hold other controls by design), and every caption
// whole within its control.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_backend.h"

namespace hwtest {

// A caption wider or taller than its control is cut off on the screen: a wrapped text must
// fit its height and each of its words its width; a button's caption needs its frame too.
inline void CheckCaptionsFit(QWidget* window, const std::string& name) {
    constexpr int kButtonFrame = 4;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible())
            continue;
        std::string caption;
        bool fits = true;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            caption = l->text().toStdString();
            fits = (l->wordWrap() ? l->heightForWidth(l->width()) : l->fontMetrics().height()) <=
                   l->height();
            for (const QString& word : l->text().split(QRegularExpression("\\s+")))
                fits = fits && l->fontMetrics().horizontalAdvance(word) <= l->width();
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            caption = qobject_cast<QAbstractButton*>(w)->text().toStdString();
            fits = w->sizeHint().width() <= w->width();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            caption = b->text().toStdString();
            fits =
                b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) + kButtonFrame <=
                b->width();
        }
        EXPECT_TRUE(fits) << name << ": \"" << caption << "\" does not fit its control";
    }
}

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
            const QRect g = w->geometry();
            const bool closedList = c.kind == ui::ControlKind::ComboBox;
            EXPECT_EQ(g, closedList ? QRect(r.topLeft(), QSize(r.width(), g.height())) : r)
                << name << ": control " << c.id << " away from its resource rectangle";
            r = g;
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
    CheckCaptionsFit(window, name);
    const QPixmap shot = window->grab();
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/" + name + ".png")));
}

}  // namespace hwtest
