// The pump that long transfers call once per byte, and one timer round trip, each as a
// ratio to a plain function call measured in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "platform/os/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter(
        "Processor time, ratio to a plain function call:",
        {{"BM_EmptyPump", "BM_PlainCall"}, {"BM_TimerRoundTrip", "BM_PlainCall"}}, "x",
        bench::Measure::CpuTime);
    return bench::RunWithRatios(argc, argv, reporter);
}
