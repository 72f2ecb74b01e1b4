/*
 * After delayMs a one-shot Qt timer, holding its own copy of the path, saves an image of the first
 * visible top-level widget and prints the result, flushing stdout so a reading process sees the
 * line at once.
 */
#include "platform/ui/qt/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace ui::qt {

void ScheduleScreenshotFromEnvironment(int delayMs) {
    const char* shot = std::getenv("OMBRELAY_SCREENSHOT");
    // An unset and an empty variable both leave nothing scheduled.
    if (!shot || !*shot)
        return;
    QString path = QString::fromLocal8Bit(shot);
    QTimer::singleShot(delayMs, [path] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            bool saved = widget->grab().save(path);
            std::printf("%s\n", saved ? path.toLocal8Bit().constData() : "screenshot failed");
            std::fflush(stdout);
            break;
        }
    });
}

}  // namespace ui::qt
