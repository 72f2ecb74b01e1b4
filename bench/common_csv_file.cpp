// A 65536-row CSV file of three 16-bit columns written by the column writer, as a ratio to
// writing the same bytes to the same file in one call, in the same run (goal: 2 x or less).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/csv_file.h"
#include "platform/os/file.h"

namespace {

constexpr int kRows = 65536;

struct Table {
    Table() : a(kRows), b(kRows), c(kRows) {
        for (int i = 0; i < kRows; ++i) {
            a[i] = static_cast<uint16_t>(i);
            b[i] = static_cast<uint16_t>(i * 7);
            c[i] = static_cast<uint16_t>(65535 - i);
        }
        char pattern[] = "/tmp/bench-csv-XXXXXX";
        if (mkdtemp(pattern)) {
            folder = pattern;
            path = folder + "/table.csv";
        }
    }
    ~Table() {
        if (!folder.empty()) {
            std::remove(path.c_str());
            rmdir(folder.c_str());
        }
    }
    std::vector<uint16_t> a, b, c;
    std::string folder, path;
    std::string bytes;  // the column writer's bytes, for the baseline
};

Table& TheTable() {
    static Table table;
    return table;
}

// One whole file through the column writer, as the shading store's export writes it.
bool WriteWithColumns(Table& t) {
    os::DiskFile file;
    CCsvFile csv;
    return file.Open(t.path, os::DiskFile::Mode::CreateWrite) && csv.BeginLine(file) &&
           csv.WriteShortColumns3(t.a.data(), t.b.data(), t.c.data(), kRows) &&
           csv.FlushLine(file) == 0;
}

void BM_WriteShortColumns3_65536Rows(benchmark::State& state) {
    Table& t = TheTable();
    for (auto _ : state) {
        if (t.path.empty() || !WriteWithColumns(t)) {
            state.SkipWithError("the CSV file was not written");
            return;
        }
    }
}

void BM_WriteSameBytesInOneCall_Baseline(benchmark::State& state) {
    Table& t = TheTable();
    if (t.bytes.empty()) {
        os::MemoryFile memory;
        CCsvFile csv;
        if (t.path.empty() || !csv.BeginLine(memory) ||
            !csv.WriteShortColumns3(t.a.data(), t.b.data(), t.c.data(), kRows)) {
            state.SkipWithError("no CSV bytes to write");
            return;
        }
        t.bytes = memory.Bytes();
    }
    for (auto _ : state) {
        os::DiskFile file;
        if (!file.Open(t.path, os::DiskFile::Mode::CreateWrite) ||
            !file.Write(t.bytes.data(), t.bytes.size())) {
            state.SkipWithError("the file was not written");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(t.bytes.size());
}

BENCHMARK(BM_WriteSameBytesInOneCall_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteShortColumns3_65536Rows)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter(
        "A 65536-row CSV file, ratio to writing its bytes in one call (goal: 2 x or less):",
        {{"BM_WriteShortColumns3_65536Rows", "BM_WriteSameBytesInOneCall_Baseline"}}, "x");
    return bench::RunWithRatios(argc, argv, reporter);
}
