// Start-up of the main dialog to its first completed status poll against an emulated
// Lumifold 2992, with real Qt widgets, as a ratio to starting a bare Qt dialog in the
// same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <chrono>
#include <filesystem>

#include "app/calverin_app.h"
#include "app/calverin_dlg.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/qt/qt_backend.h"
#include "transport/transport.h"
#include "unittests/support/emulated_device.h"

namespace {

using Clock = std::chrono::steady_clock;

double BareQtDialogSeconds() {
    auto start = Clock::now();
    {
        QDialog dialog;
        dialog.resize(882, 687);
        QLabel label("Scanner has no error.", &dialog);
        dialog.show();
        QApplication::processEvents();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double MainDialogSeconds() {
    auto start = Clock::now();
    {
        CCalverinDlg dlg;
        dlg.Create();  // connection, first poll, panel and layout
        QApplication::processEvents();
        benchmark::DoNotOptimize(dlg.m_StatusText);
        dlg.DestroyWindow();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StartUpToFirstPoll(benchmark::State& state) {
    double main = 0;
    double bare = 0;
    for (auto _ : state) {
        bare += BareQtDialogSeconds();
        main += MainDialogSeconds();
    }
    state.counters["ratio_to_bare_qt_dialog"] = bare > 0 ? main / bare : 0;
}
BENCHMARK(BM_StartUpToFirstPoll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/ombrelay-bench-XXXXXX";
    std::string root = mkdtemp(pattern);
    for (const char* sub : {"program", "registry", "winreg", "runtime"}) {
        std::filesystem::create_directories(root + "/" + sub);
        std::filesystem::permissions(root + "/" + sub, std::filesystem::perms::owner_all);
    }
    setenv("OMBRELAY_PROGRAM_FOLDER", (root + "/program").c_str(), 1);
    setenv("OMBRELAY_REGISTRY_ROOT", (root + "/registry").c_str(), 1);
    setenv("OMBRELAY_WINDOW_REGISTRY", (root + "/winreg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    os::ScopedVirtualClock clock;
    emu::EmulateEntry entry;
    emu::FindModel("Dapne", "Lumifold 2992", &entry.profile);
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
    std::filesystem::remove_all(root);
    return 0;
}
