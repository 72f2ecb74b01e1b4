// Whether a real Qt widget shows the letter its text marks with '&' underlined, as the style
// draws a mnemonic, read from the pixels it paints.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace testsupport {

// Whether `marked` has a line of ink at least `length` pixels long in a row where `plain`
// has none: the text laid out with its marker shifts letters by a fraction of a pixel at
// most, which moves no line onto ground that was bare.
inline bool HasLineBeyond(const QImage& marked, const QImage& plain, int length) {
    auto dark = [](const QImage& image, int x, int y) {
        return QColor(image.pixel(x, y)).lightness() < 100;
    };
    for (int y = 0; y < marked.height() && y < plain.height(); ++y) {
        int run = 0;
        for (int x = 0; x < marked.width() && x < plain.width(); ++x) {
            run = dark(marked, x, y) && !dark(plain, x, y) ? run + 1 : 0;
            if (run >= length)
                return true;
        }
    }
    return false;
}

// The text a label, a group box or a button shows.
inline QString ShownText(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return {};
}

inline void SetShownText(QWidget* w, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    }
    QApplication::processEvents();
}

// The widget has a line under a letter that it lacks when it shows `unmarked`, its text
// without the marker, and none of its own that the unmarked text adds. It shows its own
// text again afterwards.
inline bool ShowsMarkedLetterUnderlined(QWidget* w, const QString& unmarked) {
    const QString own = ShownText(w);
    const QImage marked = w->grab().toImage();
    SetShownText(w, unmarked);
    const QImage plain = w->grab().toImage();
    SetShownText(w, own);
    constexpr int kShortestLine = 3;  // under a narrow letter, an "i" or a "t"
    return marked.size() == plain.size() && HasLineBeyond(marked, plain, kShortestLine) &&
           !HasLineBeyond(plain, marked, kShortestLine);
}

}  // namespace testsupport
