// Loading a 2 MB firmware image from S3 records (about 5 MB of text), as a ratio to srec_cat
// converting the same file to binary in the same run, and to one pass over the same bytes
// in memory. Wall-clock time, since srec_cat runs as a process of its own.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/firmware_downloader.h"

extern char** environ;

namespace {

std::string g_folder;
std::string g_text;  // the S-record file's bytes
double g_loadTime = 0;

std::string File(const char* name) {
    return g_folder + "/" + name;
}

bool Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A random 2 MB image that identifies as an imprinter unit (no checksum to insert), as
// srec_cat writes it in S3 records with CR LF line ends.
bool MakeFiles() {
    char pattern[] = "/tmp/bench-firmware-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_folder = pattern;
    setenv("OMBRELAY_WINDOWS_FOLDER", g_folder.c_str(), 1);
    std::string image(kFirmwareImageSize, '\0');
    std::mt19937 random(7);
    for (char& c : image)
        c = static_cast<char>(random());
    image.replace(0, 8, "QT-RR052");
    image.replace(16, 16, "UNIT = IMPRINTER");
    std::ofstream(File("image.bin"), std::ios::binary) << image;
    if (!Run({"srec_cat", File("image.bin"), "-binary", "-o", File("image.sum"),
              "-address-length=4", "-line-termination=crlf", "-disable=data-count",
              "-execution-start-address=0"})) {
        return false;
    }
    std::ifstream in(File("image.sum"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    g_text = text.str();
    return !g_text.empty();
}

void BM_LoadFile(benchmark::State& state) {
    CFirmwareDownloader loader;
    const std::string path = File("image.sum");
    // The engine keeps its image memory between loads, as the dialog's does: time the loads
    // after the first.
    loader.LoadFile(path.c_str());
    for (auto _ : state) {
        if (loader.LoadFile(path.c_str()) != 1)
            state.SkipWithError("the image did not load");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_text.size()));
}

void BM_SrecCatToBinary(benchmark::State& state) {
    for (auto _ : state) {
        if (!Run({"srec_cat", File("image.sum"), "-o", File("out.bin"), "-binary"}))
            state.SkipWithError("srec_cat failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_text.size()));
}

void BM_MemoryPass(benchmark::State& state) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (char c : g_text)
            sum += static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_text.size()));
}

BENCHMARK(BM_LoadFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrecCatToBinary)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPass)->UseRealTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double t = run.GetAdjustedRealTime();
            const std::string name = run.benchmark_name();
            if (name.starts_with("BM_LoadFile")) {
                g_loadTime = t;
            } else if (g_loadTime > 0 && name.starts_with("BM_SrecCatToBinary")) {
                std::printf("srec_cat to binary takes %.1f x the load (goal: 10 x or more)\n",
                            t / g_loadTime);
            } else if (g_loadTime > 0 && name.starts_with("BM_MemoryPass")) {
                std::printf("the load takes %.1f x one pass over its bytes in memory\n",
                            g_loadTime / t);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!MakeFiles()) {
        std::fprintf(stderr, "bench_firmware: cannot make the test files (srec_cat missing?)\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
