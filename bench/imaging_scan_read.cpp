// The scan reader on a 600 dpi colour page (5376 x 3507 x 3 bytes a face): the read loop
// over prerendered blocks, whole or each short by half a line, and the measurement, each
// as a ratio to one memory pass over the same bytes in the same run (a copy for the read,
// a byte sum for the measurement), and the whole white-sheet scan, whose read sums and
// searches the rows it measures as they come, as a ratio to both passes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "bench/prerendered_page.h"
#include "emulator/emulate_env.h"
#include "emulator/image_source.h"
#include "imaging/scan_read.h"
#include "platform/os/clock.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/support/emulated_device.h"

namespace {

using bench::kFaceBytes;
using bench::PrerenderedReader;

// The page on an emulated scanner whose window announces it (a two-sided model with the
// wide colour window); the reader's images are allocated once, as a scan start does, and
// read once, so that the timed reads find their pages in place as every scan after a
// reader's first does.
struct Page {
    Page() {
        const bool opened = bench::OpenScanner(38, scanners, context);
        emu::Sheet sheet;
        sheet.kind = emu::SheetKind::White;
        emu::ScanWindow window{600, 300, 10752, 14030, 24};
        bench::RenderFaces(sheet, window, faces);
        reader = std::make_unique<PrerenderedReader>(&context, faces);
        int retry = 0;
        ok = opened && reader->SendWindows(600, 300, 10752, 14030, 24, 1, 0) &&
             reader->StartScan(&retry, 24) && reader->ReadImage(600, 24, 1);
        ReleaseScanner();
    }
    ~Page() { testsupport::CloseEmulated(); }
    os::ScopedVirtualClock clock;
    emu::EmulatedScanners scanners;
    CScannerContext context;
    std::vector<uint8_t> faces[2];
    std::unique_ptr<PrerenderedReader> reader;
    bool ok = false;
};

Page& ThePage() {
    static Page page;
    return page;
}

void BM_CopyBaseline(benchmark::State& state) {
    Page& page = ThePage();
    std::vector<uint8_t> out(2 * kFaceBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), page.faces[0].data(), kFaceBytes);
        std::memcpy(out.data() + kFaceBytes, page.faces[1].data(), kFaceBytes);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ReadImage(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state) {
        page.reader->Rewind();
        if (!page.reader->ReadImage(600, 24, 1)) {
            state.SkipWithError("read failed");
            return;
        }
    }
}

// The same read with every READ short by half a line: each block completes the line the
// last one cut.
void BM_ReadImageShortReads(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    page.reader->SetShortBy(bench::kBytesPerLine / 2);
    for (auto _ : state) {
        page.reader->Rewind();
        if (!page.reader->ReadImage(600, 24, 1)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    page.reader->SetShortBy(0);
}

void BM_SumBaseline(benchmark::State& state) {
    Page& page = ThePage();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::vector<uint8_t>& face : page.faces)
            sum = std::accumulate(face.begin(), face.end(), sum);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_MeasureMarginsAndLevels(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    page.reader->Rewind();
    if (!page.reader->ReadImage(600, 24, 1) || !page.reader->AllocateColumnLevels(1)) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        if (!page.reader->MeasureMarginsAndLevels(1, 600, 300, 0)) {
            state.SkipWithError("measurement failed");
            return;
        }
    }
}

// The line reduction's scan of the page: 600 dpi across, 300 along (sub-scan divisor 2).
void BM_ScanColorAndMeasure(benchmark::State& state) {
    Page& page = ThePage();
    if (!page.ok) {
        state.SkipWithError("no page");
        return;
    }
    page.reader->subScanDivisor = 2;
    for (auto _ : state) {
        page.scanners.scanners[0]->Inspect([](auto& scanner) {
            scanner.feeder.SetSheets(1);
            return 0;
        });
        page.reader->Rewind();
        if (!page.reader->ScanColorAndMeasure(600)) {
            state.SkipWithError("scan failed");
            return;
        }
    }
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImageShortReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureMarginsAndLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanColorAndMeasure)->Unit(benchmark::kMillisecond);

// Prints the read as a ratio to the copy, the measurement as one to the sum and the whole
// scan as one to both.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double t = run.GetAdjustedRealTime();
            const std::string name = run.benchmark_name();
            if (name == "BM_CopyBaseline") {
                copy_ = t;
            } else if (name == "BM_SumBaseline") {
                sum_ = t;
            } else if (name == "BM_ReadImage" && copy_ > 0) {
                GetOutputStream() << "  ReadImage: " << t / copy_ << " x one copy (goal 2)\n";
            } else if (name == "BM_ReadImageShortReads" && copy_ > 0) {
                GetOutputStream() << "  ReadImage, READs short by half a line: " << t / copy_
                                  << " x one copy (goal 2)\n";
            } else if (name == "BM_MeasureMarginsAndLevels" && sum_ > 0) {
                GetOutputStream() << "  MeasureMarginsAndLevels: " << t / sum_
                                  << " x one byte sum (goal 2)\n";
            } else if (name == "BM_ScanColorAndMeasure" && copy_ > 0 && sum_ > 0) {
                GetOutputStream() << "  ScanColorAndMeasure: " << t / (copy_ + sum_)
                                  << " x one copy and one byte sum\n";
            }
        }
    }

private:
    double copy_ = 0;
    double sum_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
