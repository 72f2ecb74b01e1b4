// The pump that long transfers call once per byte, and one timer round trip, each as a
// ratio to a plain function call measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/os/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"

namespace {

double g_baseline = 0;

__attribute__((noinline)) void PlainCall(int* counter) {
    ++*counter;
    benchmark::DoNotOptimize(counter);
}

void BM_PlainCall(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state)
        PlainCall(&counter);
}

void BM_EmptyPump(benchmark::State& state) {
    for (auto _ : state)
        ui::PumpMessages();
}

// A dialog that re-arms a timer from its own handler, on virtual time: one round trip is
// arming, the clock reaching it, the pump finding and dispatching it.
void BM_TimerRoundTrip(benchmark::State& state) {
    std::string error;
    ui::UseScriptForTest("1 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n", error);
    os::ScopedVirtualClock clock;
    ui::Dialog dlg(1);
    dlg.Create();
    int fired = 0;
    dlg.OnTimer([&](unsigned) { ++fired; });
    for (auto _ : state) {
        dlg.SetTimer(1, 1);
        clock->Advance(1);
        ui::PumpMessages();
    }
    benchmark::DoNotOptimize(fired);
    dlg.DestroyWindow();
    ui::UseScriptForTest({}, error);
}

BENCHMARK(BM_PlainCall);
BENCHMARK(BM_EmptyPump);
BENCHMARK(BM_TimerRoundTrip);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            double t = run.GetAdjustedCPUTime();
            if (run.benchmark_name() == "BM_PlainCall") {
                g_baseline = t;
            } else if (g_baseline > 0) {
                std::printf("%-24s %.1f x a plain function call\n", run.benchmark_name().c_str(),
                            t / g_baseline);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
