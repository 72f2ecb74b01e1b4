// Shading layouts against a plain copy of the same area, and the running medians against a
// sliding box sum of the same width over the same data. Each contender prints its time as
// a ratio to the baseline registered before it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/dust_detector.h"
#include "imaging/median_filter.h"
#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "scanner/scanner_context.h"

namespace {

// Each plane holds kLinePixels colour triples side by side, so a plane is 3 * 5376 = 16128 bytes,
// and the box sum reads one colour with stride 3.
constexpr int kLinePixels = 5376;
constexpr int kGainPixels = 5184;
// The window of both the box sums and the medians: 31 values, 15 on each side of the centre.
constexpr int kWidth = 31;

// Copies N bytes of a constant fill each iteration; DoNotOptimize and ClobberMemory keep the copy
// from being dropped as unused.
template <size_t N>
void CopyArea(benchmark::State& state) {
    std::vector<uint8_t> area(N, 0x5A);
    std::vector<uint8_t> copy(N);
    for (auto _ : state) {
        std::memcpy(copy.data(), area.data(), N);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// A store of the family with every array of random values of the layout's width.
struct Stores {
    // The context is shared by the three stores, so modelCode is set to each store's code just
    // before that store's Init. The fixed seed makes the random contents the same on every run.
    Stores() {
        std::mt19937 random(1);
        context.modelCode = 20;
        base->Init(&context);
        base->AllocArrays();
        context.modelCode = 40;
        r7542c->Init(&context);
        r7542c->AllocBuffers();
        context.modelCode = 42;
        r7572c->Init(&context);
        r7572c->AllocBuffers();
        // The random bytes go in after the allocations, so every array the image spans holds data.
        for (uint8_t& byte : base->Image()) {
            byte = static_cast<uint8_t>(random());
        }
        for (uint8_t& byte : r7542c->Image()) {
            byte = static_cast<uint8_t>(random());
        }
        for (uint8_t& byte : r7572c->Image()) {
            byte = static_cast<uint8_t>(random());
        }
    }
    CScannerContext context;
    std::unique_ptr<CShadingData> base = std::make_unique<CShadingData>();
    std::unique_ptr<CShadingDataR7542C> r7542c = std::make_unique<CShadingDataR7542C>();
    std::unique_ptr<CShadingDataR7572C> r7572c = std::make_unique<CShadingDataR7572C>();
};

// Built once, on the first call, and shared by every layout benchmark after it.
Stores& TheStores() {
    static Stores stores;
    return stores;
}

void BM_CopyArea256KiB_Baseline(benchmark::State& s) {
    // 0x40000 bytes is 256 KiB; the contenders after it, up to the next baseline, are divided by
    // this copy.
    CopyArea<0x40000>(s);
}
void BM_DecodeSegmentLayout(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().base->DecodeSegmentLayout();
    }
}
void BM_EncodeSegmentLayout(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().base->EncodeSegmentLayout();
    }
}
void BM_DecodePixelWordLayout(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().base->DecodePixelWordLayout();
    }
}
void BM_EncodePixelWordLayout(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().base->EncodePixelWordLayout();
    }
}
void BM_DecodeImageR7542C(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().r7542c->DecodeImage();
    }
}
void BM_EncodeImageR7542C(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().r7542c->EncodeImage();
    }
}
void BM_CopyArea768KiB_Baseline(benchmark::State& s) {
    // 0xC0000 bytes is 768 KiB, the baseline for the R7572C image.
    CopyArea<0xC0000>(s);
}
void BM_DecodeImageR7572C(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().r7572c->DecodeImage();
    }
}
void BM_EncodeImageR7572C(benchmark::State& s) {
    for (auto _ : s) {
        TheStores().r7572c->EncodeImage();
    }
}

// Sliding sum of kWidth values, the cheapest running filter of the same shape.
template <class T>
void BoxSum(const std::vector<T>& source, std::vector<uint32_t>& target, size_t stride,
            size_t offset, size_t count) {
    // target[j] is the sum of source indices j-15 through j+15, clipped to the range. At i = j+15
    // the sum holds indices i-30 to i, because index i-31 was taken out once i reached 31. The
    // edges have fewer terms: target[0] sums indices 0 to 15, 16 values. Sums are not divided, and
    // 31 values of at most 65535 stay under 2.1 million, so uint32_t does not overflow.
    uint32_t sum = 0;
    const size_t h = kWidth / 2;
    for (size_t i = 0; i < count + h; ++i) {
        if (i < count) {
            sum += source[i * stride + offset];
        }
        if (i >= static_cast<size_t>(kWidth)) {
            sum -= source[(i - kWidth) * stride + offset];
        }
        if (i >= h) {
            target[i - h] = sum;
        }
    }
}

struct Planes {
    // Values run from 190 to 210 (190 plus 0 to 20), a narrow band near white, from a fixed seed.
    Planes() : front(3 * kLinePixels), back(3 * kLinePixels) {
        std::mt19937 random(2);
        for (auto* plane : {&front, &back}) {
            for (uint8_t& value : *plane) {
                value = static_cast<uint8_t>(190 + random() % 21);
            }
        }
    }
    std::vector<uint8_t> front, back;
};

void BM_DetectorBoxSum_Baseline(benchmark::State& s) {
    Planes planes;
    std::vector<uint32_t> target(kLinePixels);
    for (auto _ : s) {
        // Six sums a pass, one per colour of each face; one target is reused, since only the time
        // counts.
        for (auto* plane : {&planes.front, &planes.back}) {
            for (size_t c = 0; c < 3; ++c) {
                BoxSum(*plane, target, 3, c, kLinePixels);
                benchmark::DoNotOptimize(target.data());
            }
        }
    }
}

void BM_DetectorMedians(benchmark::State& s) {
    Planes planes;
    CShadingDustDetector detector(20);
    detector.medianPixel = kWidth - 1;  // the default window of 31
    // The buffers are allocated for a line's pixels before the averages are set from the planes.
    detector.AllocateBuffers(kLinePixels);
    detector.frontAverage = planes.front;
    detector.backAverage = planes.back;
    // Every iteration recomputes the medians from the same averages.
    for (auto _ : s) {
        detector.ComputeMedians();
        benchmark::DoNotOptimize(detector.frontMedian.data());
    }
}

struct Gains {
    // Three colours of 5184 values from 31000 to 34999; the targets are sized now, so the timed
    // loop only filters.
    Gains() {
        std::mt19937 random(3);
        for (auto& colour : source) {
            colour.resize(kGainPixels);
            for (uint16_t& value : colour) {
                value = static_cast<uint16_t>(31000 + random() % 4000);
            }
        }
        for (auto& colour : target) {
            colour.resize(kGainPixels);
        }
    }
    std::vector<uint16_t> source[3];
    std::vector<uint16_t> target[3];
};

void BM_GainBoxSum_Baseline(benchmark::State& s) {
    Gains gains;
    std::vector<uint32_t> target(kGainPixels);
    for (auto _ : s) {
        for (const auto& colour : gains.source) {
            // Stride 1, because each colour is its own vector here.
            BoxSum(colour, target, 1, 0, kGainPixels);
            benchmark::DoNotOptimize(target.data());
        }
    }
}

void BM_GainMedians(benchmark::State& s) {
    Gains gains;
    for (auto _ : s) {
        // All three colours go through one call, so the baseline sums all three as well.
        MedianFilter3(gains.source[0], gains.source[1], gains.source[2], gains.target[0],
                      gains.target[1], gains.target[2], kGainPixels, kWidth);
        benchmark::DoNotOptimize(gains.target[0].data());
    }
}

// The reporter compares each run with the last baseline that ran before it, so each contender is
// registered after its own baseline. If a baseline is filtered out, its contenders are divided by
// an earlier one, and if none has run they get no ratio.
BENCHMARK(BM_CopyArea256KiB_Baseline);
BENCHMARK(BM_DecodeSegmentLayout);
BENCHMARK(BM_EncodeSegmentLayout);
BENCHMARK(BM_DecodePixelWordLayout);
BENCHMARK(BM_EncodePixelWordLayout);
BENCHMARK(BM_DecodeImageR7542C);
BENCHMARK(BM_EncodeImageR7542C);
BENCHMARK(BM_CopyArea768KiB_Baseline);
BENCHMARK(BM_DecodeImageR7572C);
BENCHMARK(BM_EncodeImageR7572C);
BENCHMARK(BM_DetectorBoxSum_Baseline);
BENCHMARK(BM_DetectorMedians);
BENCHMARK(BM_GainBoxSum_Baseline);
BENCHMARK(BM_GainMedians);

// Prints each run's time as a ratio to the last baseline run before it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The usual console rows come first, then one ratio line for each run that follows a
        // baseline.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const double t = run.GetAdjustedRealTime();
            // A name that ends this way starts a new group. For example, 2 ms after a 0.5 ms
            // BM_CopyArea256KiB_Baseline prints 4 x that name.
            if (name.ends_with("_Baseline")) {
                baseline_ = t;
                baselineName_ = name;
            } else if (baseline_ > 0) {
                GetOutputStream() << "  " << name << ": " << t / baseline_ << " x " << baselineName_
                                  << "\n";
            }
        }
    }

private:
    // Zero until a baseline has run, so runs before any baseline print no ratio.
    double baseline_ = 0;
    std::string baselineName_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
