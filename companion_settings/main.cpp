// Fenwarde: the settings dialog of the status companion in a real window through Qt.
#include <QApplication>

#include "companion_settings/halvoset_app.h"
#include "platform/os/end_signals.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/screenshot.h"

namespace {

// Long enough for the window to be laid out and painted once.
constexpr int kScreenshotDelayMs = 1500;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // First: an end signal then ends the program whatever it is doing.
    os::CatchEndSignals();
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);

    ui::qt::ScheduleScreenshotFromEnvironment(kScreenshotDelayMs);

    theApp.InitInstance();
    theApp.ExitInstance();
    ui::SetBackend(nullptr);
    return theApp.m_ExitCode;
}
