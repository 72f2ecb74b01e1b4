// Fenwarde: the settings dialog of the status companion in a real window through Qt.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "companion_settings/halvoset_app.h"
#include "platform/ui/qt/qt_backend.h"

namespace {

// Long enough for the window to be laid out and painted once.
constexpr int kScreenshotDelayMs = 1500;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);

    // OMBRELAY_SCREENSHOT=<file.png>: the window is saved there once it shows (scripts/run
    // shows the program on a machine without a display this way).
    if (const char* shot = std::getenv("OMBRELAY_SCREENSHOT"); shot && *shot) {
        QString path = QString::fromLocal8Bit(shot);
        QTimer::singleShot(kScreenshotDelayMs, [path] {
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

    theApp.InitInstance();
    theApp.ExitInstance();
    ui::SetBackend(nullptr);
    return 0;
}
