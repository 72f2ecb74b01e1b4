// Ombrelay: real windows through Qt, the scanners of OMBRELAY_EMULATE when it is set, and
// udev's device events and the power notifications delivered to the main window.
#include <QApplication>
#include <cstdio>

#include "app/calverin_app.h"
#include "emulator/emulate_env.h"
#include "platform/os/device_notify.h"
#include "platform/os/power.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/screenshot.h"

// The edition is a build setting: the service edition's program is built with 1.
#ifndef OMBRELAY_SERVICE_EDITION
#define OMBRELAY_SERVICE_EDITION 0
#endif

namespace {

// Just after the first five-second poll.
constexpr int kScreenshotDelayMs = 6000;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);

    emu::EmulatedScanners emulated;
    std::string error;
    if (!emu::AttachFromEnvironment(&emulated, &error)) {
        std::fprintf(stderr, "OMBRELAY_EMULATE: %s\n", error.c_str());
        return 2;
    }

    os::DeviceChangeSource devices;
    if (devices.Open()) {
        ui::EventLoop::Get().AddInputSource(devices.fd(), [&] { devices.ReadAndDeliver(); });
    }
    os::ResumeDetector resume;
    if (resume.Open()) {
        ui::EventLoop::Get().AddInputSource(resume.fd(), [&] { resume.CheckAndDeliver(); });
    }

    ui::qt::ScheduleScreenshotFromEnvironment(kScreenshotDelayMs);

    theApp.m_ServiceFlag = OMBRELAY_SERVICE_EDITION;
    theApp.InitInstance(argc, argv);
    theApp.ExitInstance();

    if (devices.fd() >= 0)
        ui::EventLoop::Get().RemoveInputSource(devices.fd());
    if (resume.fd() >= 0)
        ui::EventLoop::Get().RemoveInputSource(resume.fd());
    ui::SetBackend(nullptr);
    return 0;
}
