// Flash reads through the request layer on both paths, as ratios to a plain copy of the
// same bytes out of the emulator's flash and to the same reads as direct calls of the
// emulator; and the processor share of a pumping wait for a request that takes a second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/sti/emulated_service.h"
#include "scsi/scsi_request.h"
#include "unittests/support/emulated_device.h"

namespace {

// A model that takes flash reads of any length (40 and 41 take only 256-byte pieces).
constexpr uint8_t kModel = 38;
constexpr uint32_t kFlashBytes = 256 * 1024;
constexpr uint32_t kSmallBytes = 256;
constexpr int kSmallReads = 1024;

// One emulated scanner on the chosen path, made the current device.
struct Attached {
    explicit Attached(emu::EmulatedInterface interface) {
        emu::ModelProfile profile;
        emu::FindModelByCode(kModel, &profile);
        scanners = testsupport::OpenEmulated({emu::EmulateEntry{interface, profile}});
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ok = selection.count == 1 && selection.selected == 0;
        if (ok) {
            haId = selection.record.haId;
            targetId = selection.record.targetId;
            char16_t name[kInternalNameChars];
            std::memcpy(name, selection.record.internalName, sizeof name);
            internalName.assign(name, std::char_traits<char16_t>::length(name));
        }
    }
    ~Attached() { testsupport::CloseEmulated(); }
    emu::EmulatedScanners scanners;
    bool ok = false;
    uint8_t haId = 0;
    uint8_t targetId = 0;
    std::u16string internalName;  // still-image devices
};

// The scanner journals every command: a fresh journal for each pass keeps memory flat.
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
        attached.scanners.scanners[0]->ClearJournal();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlashBytes);
}

// The baseline: the emulator's own copy of the same bytes.
void BM_EmulatorCopy(benchmark::State& state) {
    emu::ModelProfile profile;
    emu::FindModelByCode(kModel, &profile);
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

// The baseline of the small reads: the same 1024 flash reads as direct calls of the
// emulator.
void BM_Emulator1024x256(benchmark::State& state) {
    emu::ModelProfile profile;
    emu::FindModelByCode(kModel, &profile);
    emu::EmulatedScanner scanner(profile);
    std::vector<uint8_t> buffer(kFlashBytes);
    for (auto _ : state) {
        for (int i = 0; i < kSmallReads; ++i) {
            const uint32_t address = i * kSmallBytes;
            const uint8_t cdb[10] = {0xE0,
                                     0,
                                     0x96,
                                     static_cast<uint8_t>(address >> 16),
                                     static_cast<uint8_t>(address >> 8),
                                     static_cast<uint8_t>(address),
                                     0,
                                     static_cast<uint8_t>(kSmallBytes >> 8),
                                     static_cast<uint8_t>(kSmallBytes),
                                     0};
            emu::ScsiReply reply =
                scanner.Execute(cdb, emu::DataDirection::In,
                                std::span<uint8_t>(buffer.data() + address, kSmallBytes));
            benchmark::DoNotOptimize(reply);
        }
        benchmark::DoNotOptimize(buffer.data());
        scanner.ClearJournal();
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

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A firmware block to a scanner that another program holds: the request ends after the
// lock wait of a second, and meanwhile the window is pumped. The counter is the share of
// one core the whole program used during that second.
void BM_PumpingWaitOneSecond(benchmark::State& state) {
    Attached attached(emu::EmulatedInterface::StiUsb);
    if (!attached.ok) {
        state.SkipWithError("no emulated scanner");
        return;
    }
    attached.scanners.service->SetForeignLock(attached.internalName, true);
    SetStiLockTimeout(1000);
    std::vector<uint8_t> block(4096);
    double cpu = 0;
    double real = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto realStart = std::chrono::steady_clock::now();
        if (ScsiWriteBufferDownload(attached.haId, attached.targetId, block.data(), 0, 3,
                                    static_cast<uint32_t>(block.size())) != kScsiResultBusy) {
            state.SkipWithError("the held scanner was not reported busy");
            return;
        }
        real += std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["core_percent"] = real > 0 ? 100 * cpu / real : 0;
}

BENCHMARK(BM_EmulatorCopy);
BENCHMARK(BM_Emulator1024x256);
BENCHMARK(BM_Flash256KiB_Aspi);
BENCHMARK(BM_Flash256KiB_Sti);
BENCHMARK(BM_Flash1024x256_Aspi);
BENCHMARK(BM_Flash1024x256_Sti);
BENCHMARK(BM_PumpingWaitOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter(
        "Flash reads through the request layer, ratio to the emulator itself:",
        {{"BM_Flash256KiB_Aspi", "BM_EmulatorCopy"},
         {"BM_Flash256KiB_Sti", "BM_EmulatorCopy"},
         {"BM_Flash1024x256_Aspi", "BM_Emulator1024x256"},
         {"BM_Flash1024x256_Sti", "BM_Emulator1024x256"}},
        "x");
    return bench::RunWithRatios(argc, argv, reporter);
}
