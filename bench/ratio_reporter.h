// The console report of a benchmark program followed by the ratios of its benchmarks to
// their baselines, measured in the same run. With repetitions only the mean and median
// rows get a ratio (a ratio of two deviations says nothing), and a run with
// --benchmark_report_aggregates_only keeps its baseline in those rows.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A benchmark and the baseline it is compared with, by function name.
struct Ratio {
    std::string measured;
    std::string baseline;
};

enum class Measure { RealTime, CpuTime };

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // `heading` introduces the ratios; `unit` follows each (for example "x a direct call").
    RatioReporter(std::string heading, std::vector<Ratio> ratios, std::string unit,
                  Measure measure = Measure::RealTime)
        : heading_(std::move(heading)),
          ratios_(std::move(ratios)),
          unit_(std::move(unit)),
          measure_(measure) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            std::string row;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "mean" && run.aggregate_name != "median") {
                    continue;
                }
                row = run.aggregate_name;
            } else if (run.repetitions > 1) {
                continue;  // one repetition of several: its mean and median speak for it
            }
            const double time = measure_ == Measure::RealTime ? run.GetAdjustedRealTime()
                                                              : run.GetAdjustedCPUTime();
            seconds_[{run.run_name.function_name, row}] =
                time / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void Finalize() override {
        bool headed = false;
        for (const char* row : {"", "mean", "median"}) {
            for (const Ratio& ratio : ratios_) {
                const auto measured = seconds_.find({ratio.measured, row});
                const auto baseline = seconds_.find({ratio.baseline, row});
                if (measured == seconds_.end() || baseline == seconds_.end() ||
                    baseline->second <= 0) {
                    continue;
                }
                if (!headed) {
                    std::printf("\n%s\n", heading_.c_str());
                    headed = true;
                }
                const std::string name = *row ? ratio.measured + " (" + row + ")" : ratio.measured;
                std::printf("  %-34s %9.2f %s\n", name.c_str(), measured->second / baseline->second,
                            unit_.c_str());
            }
        }
        if (!headed) {
            std::printf("\nno ratios: run each benchmark with its baseline\n");
        }
        std::fflush(stdout);
        ConsoleReporter::Finalize();
    }

private:
    std::string heading_;
    std::vector<Ratio> ratios_;
    std::string unit_;
    Measure measure_;
    std::map<std::pair<std::string, std::string>, double> seconds_;
};

// Runs the benchmarks named on the command line with the reporter; the exit code of main.
inline int RunWithRatios(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
