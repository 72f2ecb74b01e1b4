// The byte DMA test (dialog 183) over 16 MiB, pumping after every byte, as a ratio to what
// it cannot do without: the same 32 MiB moved through the memory commands, one compare
// pass and as many empty pumps as bytes, in the same run. The goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/pump.h"
#include "scanner/scanner_context.h"
#include "scsi/scsi_request.h"
#include "diagnostics/dma_test_r9562c_dlg.h"
#include "unittests/support/emulated_device.h"

namespace {

constexpr uint32_t kBytes = 16u << 20;
constexpr uint32_t kChunk = CUDlgDmaTestR9562C::kChunk;

// Answers every box with OK; the dialog is driven directly.
class NoScript : public testsupport::DeclinePickers {
public:
    int OnMessageBox(std::string_view, unsigned, std::string_view) override { return 1; }
    void OnModal(ui::Dialog&) override {}
};

struct Attached {
    Attached() {
        ui::SetBackend(&backend);
        emu::ModelProfile profile;
        // Model code 21 over the ASPI interface; ok holds only when exactly one device is found
        // and Attach returns 1.
        emu::FindModelByCode(21, &profile);
        scanners =
            testsupport::OpenEmulated({emu::EmulateEntry{emu::EmulatedInterface::Aspi, profile}});
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ok = selection.count == 1 && context.Attach(&selection.record, 0) == 1;
        // 16u << 20 shifted back by 20 is 16, so both memory sizes are given in MiB and a run
        // covers all kBytes.
        context.memorySize = kBytes >> 20;
        context.backMemorySize = kBytes >> 20;
        // Keeps the emulated scanner's journal to a few entries, so the millions of memory
        // commands in a run do not grow it.
        scanners.scanners[0]->SetJournalLimit(16);
    }
    ~Attached() {
        testsupport::CloseEmulated();
        ui::SetBackend(nullptr);
    }
    NoScript script;
    // script is declared first, so it is built before the backend that holds its address and
    // destroyed after it.
    ui::headless::HeadlessBackend backend{&script};
    emu::EmulatedScanners scanners;
    CScannerContext context;
    bool ok = false;
};

void BM_Dma183_16MiB(benchmark::State& state) {
    Attached attached;
    if (!attached.ok) {
        state.SkipWithError("no emulated scanner");
        return;
    }
    CUDlgDmaTestR9562C dlg;
    dlg.m_pContext = &attached.context;
    dlg.Create();
    for (auto _ : state) {
        dlg.OnBnClickedStart();
        // A run counts only when the result text reports complete:1; break rather than return, so
        // DestroyWindow below still runs.
        if (dlg.m_ResultText.find("complete:1") == std::string::npos) {
            state.SkipWithError("the run did not complete");
            break;
        }
    }
    dlg.DestroyWindow();
}

void BM_CopyCompareAndPumps_16MiB(benchmark::State& state) {
    Attached attached;
    if (!attached.ok) {
        state.SkipWithError("no emulated scanner");
        return;
    }
    const uint8_t ha = attached.context.hostAdapterId, target = attached.context.targetId;
    // Buffers of the dialog's own chunk size, so both sides move memory in commands of the same
    // length.
    std::vector<uint8_t> out(kChunk), in(kChunk);
    // A fixed pattern of i * 7 cut to a byte, written to every chunk and compared against every
    // read.
    for (uint32_t i = 0; i < kChunk; ++i)
        out[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        for (uint32_t at = 0; at < kBytes; at += kChunk)
            VendorWriteMemory(ha, target, at, out.data(), std::min(kChunk, kBytes - at), 0);
        // differ counts mismatching bytes; DoNotOptimize below keeps the compare loop from being
        // dropped.
        size_t differ = 0;
        for (uint32_t at = 0; at < kBytes; at += kChunk) {
            const uint32_t n = std::min(kChunk, kBytes - at);
            VendorReadMemory(ha, target, at, in.data(), n, 0);
            for (uint32_t i = 0; i < n; ++i)
                differ += in[i] != out[i];
        }
        benchmark::DoNotOptimize(differ);
        // One empty pump per byte, 16 777 216 in all, matching the dialog's pumping after every
        // byte.
        for (uint32_t i = 0; i < kBytes; ++i)
            ui::PumpMessages();
    }
}

// Both sides run a fixed two iterations, so the ratio compares runs of equal count.
BENCHMARK(BM_Dma183_16MiB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyCompareAndPumps_16MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // Pairs the dialog with its baseline and reports the first's time as a multiple of the second,
    // marked with x.
    bench::RatioReporter reporter(
        "Dialog 183 over 16 MiB, ratio to the copy, compare and pumps it needs (goal 1.5):",
        {{"BM_Dma183_16MiB", "BM_CopyCompareAndPumps_16MiB"}}, "x");
    return bench::RunWithRatios(argc, argv, reporter);
}
