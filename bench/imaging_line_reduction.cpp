// One averaging cycle of the line reduction on model code 38: three 600 dpi colour reads of
// a 5376 x 3507 x 3 page a face (the reads served from prerendered faces, so the emulator's
// drawing is not timed), the measurement, the sums, the detection and the revision (its
// flash write left out: that is the emulator's time), as a ratio to three memory passes
// over the same page; and the medians, detection and revision alone as a share of the
// cycle. The floor under the cycle, by the same ratio: the transfer of the three reads'
// blocks alone, each into its place in a page, and the three reads into the images without
// the measurement. And the cycle with its reads served by the emulator through the
// transport the program uses (its white sheet drawn once a scan, each line copied out of
// that).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/prerendered_page.h"
#include "bench/ratio_reporter.h"
#include "emulator/emulate_env.h"
#include "emulator/image_source.h"
#include "imaging/dust_detector.h"
#include "imaging/line_reduction.h"
#include "imaging/scan_read.h"
#include "imaging/shading_data.h"
#include "platform/os/clock.h"
#include "scanner/scanner_context.h"
#include "unittests/support/emulated_device.h"

namespace {

using bench::kFaceBytes;
using bench::PrerenderedReader;

// The page: white sheets with a dark streak on the front, on an emulated 38 whose shading
// the revision works on.
struct Page {
    Page() {
        const bool opened = bench::OpenScanner(38, scanners, context);
        sheet.kind = emu::SheetKind::White;
        sheet.white.columns = {emu::PlantedColumn{1000, 0, {-12, -12, -11}}};
        const emu::ScanWindow window{600, 300, 10752, 14030, 24};
        bench::RenderFaces(sheet, window, faces);
        reader = std::make_unique<PrerenderedReader>(&context, faces);
        reader->subScanDivisor = 2;
        direct.Init(&context, nullptr);
        direct.subScanDivisor = 2;
        shading.Init(&context);
        ok = opened && shading.LoadActiveShading() == 1 && WarmUp(*reader) && WarmUp(direct);
    }
    // One cycle before the timed ones: the reader's image storage, kept from scan to scan,
    // is in place for them as for every scan after a reader's first.
    bool WarmUp(CUScanRead& r) {
        Feed();
        CShadingDustDetector detector(38);
        detector.readCount = 3;
        return AverageWhiteReads(context, r, detector, 600, 0, {}) == 1;
    }
    ~Page() {
        shading.FreeWorkArrays();
        testsupport::CloseEmulated();
    }
    void Feed() {
        scanners.scanners[0]->Inspect([&](emu::ScannerState& s) {
            s.feeder.Load({sheet, sheet, sheet});
            return 0;
        });
    }
    int DetectAndRevise(CShadingDustDetector& detector) {
        detector.ComputeMedians();
        return DetectAndReviseMedians(detector);
    }
    int DetectAndReviseMedians(CShadingDustDetector& detector) {
        detector.DetectStreaks();
        const int streaks = detector.ReportStreaks();
        return shading.ReviseByDifference(detector.frontDeviation, detector.backDeviation,
                                          detector.pixelCount + CShadingDustDetector::kTableMargin,
                                          detector.reviceCoff, 1) +
               streaks;
    }
    os::ScopedVirtualClock clock;
    emu::EmulatedScanners scanners;
    CScannerContext context;
    std::vector<uint8_t> faces[2];
    std::unique_ptr<PrerenderedReader> reader;
    CUScanRead direct;
    emu::Sheet sheet;
    CShadingData shading;
    bool ok = false;
};

Page& ThePage() {
    static Page page;
    return page;
}

void BM_ThreePagePasses(benchmark::State& state) {
    Page& page = ThePage();
    std::vector<uint8_t> out(2 * kFaceBytes);
    for (auto _ : state) {
        for (int read = 0; read < 3; ++read) {
            std::memcpy(out.data(), page.faces[0].data(), kFaceBytes);
            std::memcpy(out.data() + kFaceBytes, page.faces[1].data(), kFaceBytes);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// The reads' blocks as the reader asks for them (4 lines of 16128 bytes), each into its
// place in a page, as the reader has them land in its image rows.
void BM_ThreeTransfers(benchmark::State& state) {
    Page& page = ThePage();
    constexpr uint32_t kBlockBytes = 4 * bench::kBytesPerLine;
    std::vector<uint8_t> out(2 * kFaceBytes + kBlockBytes);
    for (auto _ : state) {
        page.reader->Rewind();
        for (int read = 0; read < 3; ++read) {
            for (const uint8_t side : {uint8_t{0}, uint8_t{0x80}}) {
                uint8_t* at = out.data() + (side == 0 ? 0 : kFaceBytes);
                SenseInfo sense{};
                uint32_t arrived = 0;
                while (!sense.endOfMedium) {
                    page.reader->ReadBlock(kBlockBytes, at, side, &sense, &arrived);
                    at += kBlockBytes;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ThreeReads(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state) {
        for (int read = 0; read < 3; ++read) {
            page.reader->Rewind();
            if (!page.reader->ReadImage(600, 24, 1)) {
                state.SkipWithError("read failed");
                return;
            }
        }
    }
}

// Averaging cycles of a reader, each on three fed sheets and a new detector.
void TimeCycles(benchmark::State& state, CUScanRead& reader) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        page.Feed();
        CShadingDustDetector detector(38);
        detector.readCount = 3;
        state.ResumeTiming();
        if (!AverageWhiteReads(page.context, reader, detector, 600, 0, {})) {
            state.SkipWithError("reads failed");
            return;
        }
        // The cycle's medians are in; the detection and the revision follow.
        benchmark::DoNotOptimize(page.DetectAndReviseMedians(detector));
    }
}

void BM_AveragingCycle(benchmark::State& state) {
    TimeCycles(state, *ThePage().reader);
}

void BM_AveragingCycleThroughTransport(benchmark::State& state) {
    TimeCycles(state, ThePage().direct);
}

void BM_DetectionAndRevision(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    page.Feed();
    CShadingDustDetector detector(38);
    detector.readCount = 3;
    if (!AverageWhiteReads(page.context, *page.reader, detector, 600, 0, {})) {
        state.SkipWithError("reads failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.DetectAndRevise(detector));
    }
}

// Fixed counts, so that a brief run (the test script's) still times more than a cycle or
// two and its ratios say what a long one does.
constexpr int kPageRounds = 10;
BENCHMARK(BM_ThreePagePasses)->Unit(benchmark::kMillisecond)->Iterations(kPageRounds);
BENCHMARK(BM_ThreeTransfers)->Unit(benchmark::kMillisecond)->Iterations(kPageRounds);
BENCHMARK(BM_ThreeReads)->Unit(benchmark::kMillisecond)->Iterations(kPageRounds);
BENCHMARK(BM_AveragingCycle)->Unit(benchmark::kMillisecond)->Iterations(kPageRounds);
BENCHMARK(BM_DetectionAndRevision)->Unit(benchmark::kMillisecond)->Iterations(20 * kPageRounds);
BENCHMARK(BM_AveragingCycleThroughTransport)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPageRounds);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter(
        "Line reduction, one averaging cycle against three passes over the page (goal 2), and "
        "the medians, detection and revision as a share of the cycle (goal 0.05); the "
        "transfer alone and the reads alone against the same passes (the floor); the cycle "
        "through the emulator's transport:",
        {{"BM_AveragingCycle", "BM_ThreePagePasses"},
         {"BM_DetectionAndRevision", "BM_AveragingCycle"},
         {"BM_ThreeTransfers", "BM_ThreePagePasses"},
         {"BM_ThreeReads", "BM_ThreePagePasses"},
         {"BM_AveragingCycleThroughTransport", "BM_ThreePagePasses"}},
        "x");
    return bench::RunWithRatios(argc, argv, reporter);
}
