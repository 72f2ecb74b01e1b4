// Flash reads through the request layer on both paths, as ratios to a plain copy of the
// same bytes out of the emulator's flash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "scsi/scsi_request.h"
#include "unittests/support/emulated_device.h"

namespace {

constexpr uint32_t kFlashBytes = 256 * 1024;
constexpr uint32_t kSmallBytes = 256;
constexpr int kSmallReads = 1024;

// One emulated scanner on the chosen path, made the current device.
struct Attached {
    explicit Attached(emu::EmulatedInterface interface) {
        emu::ModelProfile profile;
        emu::FindModelByCode(41, &profile);
        scanners = testsupport::OpenEmulated({emu::EmulateEntry{interface, profile}});
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ok = selection.count == 1 && selection.selected == 0;
        if (ok) {
            haId = selection.record.haId;
            targetId = selection.record.targetId;
        }
    }
    ~Attached() { testsupport::CloseEmulated(); }
    emu::EmulatedScanners scanners;
    bool ok = false;
    uint8_t haId = 0;
    uint8_t targetId = 0;
};

void ReadThrough(benchmark::State& state, emu::EmulatedInterface interface, bool whole) {
    Attached attached(interface);
    if (!attached.ok) {
        state.SkipWithError("no emulated scanner");
        return;
    }
    std::vector<uint8_t> buffer(kFlashBytes);
    for (auto _ : state) {
        if (whole) {
            if (VendorReadFlashRom(attached.haId, attached.targetId, 0, buffer.data(),
                                   kFlashBytes) != 0) {
                state.SkipWithError("flash read failed");
                return;
            }
        } else {
            for (int i = 0; i < kSmallReads; ++i) {
                VendorReadFlashRom(attached.haId, attached.targetId, i * kSmallBytes,
                                   buffer.data() + i * kSmallBytes, kSmallBytes);
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlashBytes);
}

// The baseline: the emulator's own copy of the same bytes.
void BM_EmulatorCopy(benchmark::State& state) {
    emu::ModelProfile profile;
    emu::FindModelByCode(41, &profile);
    emu::EmulatedScanner scanner(profile);
    const std::vector<uint8_t> flash = scanner.Inspect([](const emu::ScannerState& state) {
        return std::vector<uint8_t>(state.flash.Contents().begin(), state.flash.Contents().end());
    });
    std::vector<uint8_t> buffer(kFlashBytes);
    const size_t bytes = std::min<size_t>(flash.size(), kFlashBytes);
    for (auto _ : state) {
        std::memcpy(buffer.data(), flash.data(), bytes);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlashBytes);
}

void BM_Flash256KiB_Aspi(benchmark::State& s) {
    ReadThrough(s, emu::EmulatedInterface::Aspi, true);
}
void BM_Flash256KiB_Sti(benchmark::State& s) {
    ReadThrough(s, emu::EmulatedInterface::StiUsb, true);
}
void BM_Flash1024x256_Aspi(benchmark::State& s) {
    ReadThrough(s, emu::EmulatedInterface::Aspi, false);
}
void BM_Flash1024x256_Sti(benchmark::State& s) {
    ReadThrough(s, emu::EmulatedInterface::StiUsb, false);
}

BENCHMARK(BM_EmulatorCopy);
BENCHMARK(BM_Flash256KiB_Aspi);
BENCHMARK(BM_Flash256KiB_Sti);
BENCHMARK(BM_Flash1024x256_Aspi);
BENCHMARK(BM_Flash1024x256_Sti);

// Prints each path's time per 256 KiB as a ratio to the baseline copy of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double t = run.GetAdjustedRealTime();
            if (run.benchmark_name() == "BM_EmulatorCopy") {
                baseline_ = t;
            } else if (baseline_ > 0) {
                GetOutputStream() << "  " << run.benchmark_name() << ": " << t / baseline_
                                  << " x the emulator's copy\n";
            }
        }
    }

private:
    double baseline_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
