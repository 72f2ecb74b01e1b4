// Keys typed into a real Qt widget, as the user types them: a press and a release each, and
// the events they cause handled before the test reads the widget.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <string>

namespace testsupport {

inline void TypeDigits(QWidget* widget, const std::string& digits) {
    for (char digit : digits) {
        const QString text(QChar::fromLatin1(digit));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (digit - '0'), Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
    QApplication::processEvents();
}

}  // namespace testsupport
