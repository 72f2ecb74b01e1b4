// Ombrelay: real windows through Qt, the scanners of OMBRELAY_EMULATE when it is set, and
// udev's device events and the power notifications delivered to the main window.
#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "app/calverin_app.h"
#include "emulator/emulate_env.h"
#include "platform/os/clock.h"
#include "platform/os/device_notify.h"
#include "platform/os/end_signals.h"
#include "platform/os/power.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/pump.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/screenshot.h"

// The edition is a build setting: the service edition's program is built with 1.
#ifndef OMBRELAY_SERVICE_EDITION
#define OMBRELAY_SERVICE_EDITION 0
#endif

namespace {

// Just after the first five-second poll.
constexpr int kScreenshotDelayMs = 6000;
// Between two pumps while an emulated scanner writes its flash.
constexpr uint32_t kWritingSliceMs = 50;

// The Qt windows, with the emulated scanners' operator reading each prompt as it shows.
class OperatedBackend : public ui::qt::QtBackend {
public:
    explicit OperatedBackend(const emu::EmulatedScanners& emulated) : emulated_(emulated) {}
    int MessageBox(std::string_view text, unsigned type, std::string_view caption) override {
        emu::FollowPrompt(emulated_, text);
        return QtBackend::MessageBox(text, type, caption);
    }

private:
    const emu::EmulatedScanners& emulated_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // First: an end signal then ends the program whatever it is doing.
    os::CatchEndSignals();
    emu::EmulatedScanners emulated;
    OperatedBackend backend(emulated);
    ui::SetBackend(&backend);

    std::string error;
    if (!emu::AttachFromEnvironment(&emulated, &error)) {
        // The message names the variable itself.
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    // A download's final command holds an emulated scanner while it writes its flash. The
    // SCSI manager's emulated requests run on this thread: the window keeps going (and
    // counts the wait down) meanwhile, as it does while a real scanner holds the command.
    const std::thread::id windowThread = std::this_thread::get_id();
    for (const auto& scanner : emulated.scanners) {
        scanner->Inspect([&](emu::ScannerState& s) {
            s.firmware->SetWritingWait([windowThread](uint32_t ms) {
                for (uint32_t waited = 0; waited < ms; waited += kWritingSliceMs) {
                    os::Sleep(std::min(kWritingSliceMs, ms - waited));
                    if (std::this_thread::get_id() == windowThread)
                        ui::PumpMessages();
                }
            });
        });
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
    return theApp.m_ExitCode;
}
