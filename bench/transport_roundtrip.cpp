// One TEST UNIT READY round trip through each way to a scanner, against the emulated
// scanner's own Execute called directly in the same run. Prints each path's time as a
// ratio to that baseline.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio_reporter.h"
#include "emulator/emulated_scanner.h"
#include "emulator/models.h"
#include "platform/aspi/emulated_provider.h"
#include "platform/sti/emulated_service.h"
#include "transport/transport.h"

namespace {

constexpr uint8_t kTestUnitReady[6] = {};
// The scanner journals every command; clear it now and then so memory stays flat.
constexpr int64_t kJournalClearInterval = 4096;

std::shared_ptr<emu::EmulatedScanner> MakeScanner() {
    emu::ModelProfile profile;
    if (!emu::FindModel("VORDANIX", "QT-R7542C", &profile)) {
        return nullptr;
    }
    return std::make_shared<emu::EmulatedScanner>(profile);
}

// Submits like the request layer: event notification, wait while pending.
uint8_t SubmitTestUnitReady() {
    aspi::CompletionEvent event;
    aspi::SRB_ExecSCSICmd srb{};
    srb.flags = aspi::kFlagEventNotify;
    srb.postEvent = &event;
    srb.cdbLength = sizeof(kTestUnitReady);
    srb.senseLength = 14;
    SendSrb(&srb);
    if (aspi::RequestStatus(srb) == aspi::kStatusPending) {
        event.Wait();
    }
    return aspi::RequestStatus(srb);
}

// Opens one path, selects its only scanner and times round trips through SendSrb.
void RunThroughTransport(benchmark::State& state, emu::EmulatedScanner& scanner, int path) {
    int mask = 0;
    InitTransport(&mask, path);
    DeviceRecord records[kMaxListedDevices];
    int count = 0;
    EnumerateScannerDevices(&count, records);
    if ((mask & path) == 0 || count != 1 || SelectCurrentDevice(&records[0]) != 0) {
        state.SkipWithError("the emulated scanner could not be selected");
        TermTransport();
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        if (SubmitTestUnitReady() != aspi::kStatusCompleted) {
            state.SkipWithError("TEST UNIT READY failed");
            break;
        }
        if (++n % kJournalClearInterval == 0) {
            scanner.ClearJournal();
        }
    }
    TermTransport();
}

void BM_DirectExecute(benchmark::State& state) {
    auto scanner = MakeScanner();
    if (!scanner) {
        state.SkipWithError("no emulated model");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        emu::ScsiReply reply = scanner->Execute(kTestUnitReady, emu::DataDirection::None, {});
        benchmark::DoNotOptimize(reply);
        if (++n % kJournalClearInterval == 0) {
            scanner->ClearJournal();
        }
    }
}
BENCHMARK(BM_DirectExecute);

void BM_ScsiManager(benchmark::State& state) {
    auto scanner = MakeScanner();
    if (!scanner) {
        state.SkipWithError("no emulated model");
        return;
    }
    auto provider = std::make_shared<aspi::EmulatedProvider>();
    provider->Attach(scanner, 0, 0);
    aspi::ScopedProvider scoped(provider);
    RunThroughTransport(state, *scanner, kTransportAspi);
}
BENCHMARK(BM_ScsiManager);

void BM_StillImageWorker(benchmark::State& state) {
    auto scanner = MakeScanner();
    if (!scanner) {
        state.SkipWithError("no emulated model");
        return;
    }
    auto service = std::make_shared<sti::EmulatedService>();
    sti::EmulatedDeviceConfig config;
    config.internalName = u"bench0";
    config.vendorDescription = u"Tarvelion";
    config.deviceDescription = u"QT-R7542C";
    service->AddDevice(scanner, config);
    sti::ScopedService scoped(service);
    RunThroughTransport(state, *scanner, kTransportSti);
}
BENCHMARK(BM_StillImageWorker);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter(
        "TEST UNIT READY round trip, ratio to a direct Execute of the emulator:",
        {{"BM_ScsiManager", "BM_DirectExecute"}, {"BM_StillImageWorker", "BM_DirectExecute"}}, "x");
    return bench::RunWithRatios(argc, argv, reporter);
}
