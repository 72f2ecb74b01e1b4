// A million requests to one emulated scanner (status reads, flash writes and reads, TEST
// UNIT READY): the peak resident size after the first 100 000 and after all of them. The
// command and flash journals keep only their latest entries, so the two stay level.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/bytes.h"
#include "emulator/emulated_scanner.h"
#include "emulator/models.h"

namespace {

constexpr int kRequests = 1'000'000;
constexpr int kWarmUp = 100'000;
constexpr uint32_t kFlashChunk = 256;
constexpr uint32_t kUserArea = 0x1D0000;  // the erased half of the shading area (model 41)

// Peak resident size in KiB: VmHWM, or the rusage maximum where /proc has none.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<uint8_t> Cdb10(uint8_t opcode, uint8_t type, uint32_t address, uint32_t length) {
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = opcode;
    cdb[2] = type;
    emu::PutBe24(cdb, 3, address);
    emu::PutBe24(cdb, 6, length);
    return cdb;
}

}  // namespace

int main() {
    emu::ModelProfile profile;
    if (!emu::FindModelByCode(41, &profile)) {
        std::fprintf(stderr, "no model 41\n");
        return 1;
    }
    emu::EmulatedScanner scanner(profile);
    const std::vector<uint8_t> testUnitReady(6, 0);
    const std::vector<uint8_t> status = Cdb10(0xE0, 0x01, 0, 12);
    std::vector<uint8_t> buffer(kFlashChunk);
    long warm = 0;
    for (int i = 0; i < kRequests; ++i) {
        const uint32_t address = kUserArea + (static_cast<uint32_t>(i) % 256) * kFlashChunk;
        switch (i % 4) {
            case 0:
                scanner.Execute(testUnitReady, emu::DataDirection::None, {});
                break;
            case 1:
                scanner.Execute(status, emu::DataDirection::In, std::span(buffer).first(12));
                break;
            case 2:
                buffer.assign(kFlashChunk, static_cast<uint8_t>(i));
                scanner.Execute(Cdb10(0xE1, 0xA9, address, kFlashChunk), emu::DataDirection::Out,
                                buffer);
                break;
            default:
                scanner.Execute(Cdb10(0xE0, 0x96, address, kFlashChunk), emu::DataDirection::In,
                                buffer);
                break;
        }
        if (i + 1 == kWarmUp) {
            warm = PeakResidentKiB();
        }
    }
    const long end = PeakResidentKiB();
    const auto [kept, flashKept] = scanner.Inspect([](const emu::ScannerState& state) {
        return std::pair(state.flash.Journal().Size(), state.flash.Journal().Dropped());
    });
    std::printf("requests: %d\n", kRequests);
    std::printf("peak resident after %d requests: %ld KiB\n", kWarmUp, warm);
    std::printf("peak resident after %d requests: %ld KiB\n", kRequests, end);
    std::printf("ratio: %.3f (1.0 is flat)\n", warm > 0 ? static_cast<double>(end) / warm : 0.0);
    std::printf("command journal: %zu kept, %llu let go\n", scanner.Journal().size(),
                static_cast<unsigned long long>(scanner.JournalDropped()));
    std::printf("flash journal: %zu kept, %llu let go\n", kept,
                static_cast<unsigned long long>(flashKept));
#if defined(__SANITIZE_ADDRESS__)
    // Freed blocks wait in the sanitizer's quarantine (256 MB by default) and count as
    // resident; measure with it off.
    std::printf("AddressSanitizer build: run with ASAN_OPTIONS=quarantine_size_mb=0\n");
#endif
    return 0;
}
