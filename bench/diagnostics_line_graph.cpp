// The line graph view and one tick of the sensor-line tool, each as a ratio to a baseline
// in the same run:
// - the draw of three series of 10000 points into a display list against building the
//   same points into vectors (goal: at most 2), and the Qt replay of that list into an
//   image of the frame's size against the same baseline (reported);
// - one tick on code 42 in colour at 600 dpi (six 16-bit lines through the SCSI-manager
//   path to the emulator, the copy and the draw) against copying the 120 000 bytes and one
//   draw (reported).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "diagnostics/cis_focus_dlg.h"
#include "diagnostics/line_files.h"
#include "diagnostics/line_graph_view.h"
#include "unittests/support/emulated_device.h"

namespace {

using line_graph::LineGraphSettings;

constexpr int kPoints = 10000;

// Private folders for the tool's ini file, removed at exit.
struct Folders {
    Folders() {
        char pattern[] = "/tmp/ombrelay-bench-XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/program");
        setenv("OMBRELAY_PROGRAM_FOLDER", (root + "/program").c_str(), 1);
        setenv("OMBRELAY_REGISTRY_ROOT", root.c_str(), 1);
        setenv("XDG_STATE_HOME", root.c_str(), 1);
    }
    ~Folders() { std::filesystem::remove_all(root); }
    std::string root;
};

// The tool running on an emulated code-42 scanner, colour, 600 dpi, 16-bit lines.
struct Tool {
    Tool() {
        emu::EmulateEntry entry;
        entry.interface = emu::EmulatedInterface::Aspi;
        ok = emu::FindModelByCode(42, &entry.profile);
        scanners = testsupport::OpenEmulated({entry});
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ok = ok && selection.count == 1 && ctx.Attach(&selection.record, 0) == 1;
        if (!ok)
            return;
        focus.SetScannerContext(&ctx);
        reader.SetScannerContext(&ctx);
        dlg = std::make_unique<CDlgCisFocus>(&ctx);
        dlg->m_pFocusTest = &focus;
        dlg->m_pReferenceReader = &reader;
        dlg->m_FocusMode = 0;
        ok = dlg->Create();
        if (!ok)
            return;
        dlg->Start();
        ok = dlg->m_Running == 1 && dlg->PixelCount() == 5184;
        for (int i = 0; i < 6; ++i)
            emulatorLines[i].assign(kCisLineSamples, 0x7000);
    }
    ~Tool() {
        if (dlg && dlg->IsCreated()) {
            dlg->Stop();
            dlg->DestroyWindow();
        }
        dlg.reset();
        ReleaseScanner();
        testsupport::CloseEmulated();
    }
    Folders folders;
    os::ScopedVirtualClock clock;
    emu::EmulatedScanners scanners;
    CScannerContext ctx;
    CFocusTest focus;
    CReferenceReader reader;
    std::unique_ptr<CDlgCisFocus> dlg;
    std::vector<uint16_t> emulatorLines[6];
    bool ok = false;
};

Tool& TheTool() {
    static Tool tool;
    return tool;
}

// The graph's frame in dialog 149 as laid out from its resource.
ui::Rect Frame() {
    Tool& tool = TheTool();
    return tool.ok ? tool.dlg->GetItemClientRect(line_graph::kFrame) : ui::Rect{0, 0, 600, 250};
}

struct Series {
    Series() {
        for (int c = 0; c < 3; ++c) {
            values[c].resize(kPoints);
            for (int i = 0; i < kPoints; ++i)
                values[c][static_cast<size_t>(i)] = static_cast<uint16_t>((i * 7 + c * 50) % 256);
        }
        settings.pixelCount = kPoints;
        settings.end = kPoints;
        const ui::Color colors[3] = {ui::RGB(255, 0, 0), ui::RGB(0, 255, 0), ui::RGB(0, 0, 255)};
        for (int c = 0; c < 3; ++c) {
            settings.series[c].shorts = values[c].data();
            settings.series[c].length = kPoints;
            settings.series[c].color = colors[c];
            settings.series[c].drawn = true;
        }
        settings.guides = {{ui::RGB(0, 255, 0), 60}, {ui::RGB(255, 0, 0), 10}};
    }
    std::vector<uint16_t> values[3];
    LineGraphSettings settings;
};

Series& TheSeries() {
    static Series series;
    return series;
}

// The points the draw makes of the three series, built into vectors and nothing more: the
// same scaling by the settings' line length and divisor, as the draw knows them only at
// run time.
void BM_BuildPoints_Baseline(benchmark::State& state) {
    const Series& s = TheSeries();
    const int64_t width = Frame().Width(), height = Frame().Height();
    const int64_t n = s.settings.pixelCount, divisor = s.settings.divisor;
    for (auto _ : state) {
        std::vector<std::vector<ui::Point>> lines(3);
        for (int c = 0; c < 3; ++c) {
            std::vector<ui::Point>& points = lines[static_cast<size_t>(c)];
            points.resize(kPoints);
            for (int k = 0; k < kPoints; ++k) {
                const int64_t v = s.values[c][static_cast<size_t>(k)];
                points[static_cast<size_t>(k)] = {static_cast<int>(k * width / n),
                                                  static_cast<int>(height - v * height / divisor)};
            }
        }
        benchmark::DoNotOptimize(lines.data());
        benchmark::ClobberMemory();
    }
}

void BM_DrawThreeSeries(benchmark::State& state) {
    const Series& s = TheSeries();
    const int width = Frame().Width(), height = Frame().Height();
    for (auto _ : state) {
        ui::DisplayList list;
        ui::Painter painter(list);
        line_graph::DrawLineGraph(painter, width, height, s.settings);
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}

void BM_QtReplayIntoFrameImage(benchmark::State& state) {
    const Series& s = TheSeries();
    const int width = Frame().Width(), height = Frame().Height();
    ui::DisplayList list;
    ui::Painter painter(list);
    line_graph::DrawLineGraph(painter, width, height, s.settings);
    QImage image(width, height, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter qp(&image);
        ui::qt::ReplayDisplayList(qp, list);
        qp.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// What the tick cannot do without: the 120 000 bytes of six 16-bit lines copied once, and
// one draw of the graph.
void BM_CopyLinesAndDraw_Baseline(benchmark::State& state) {
    Tool& tool = TheTool();
    if (!tool.ok) {
        state.SkipWithError("no tool");
        return;
    }
    std::vector<uint8_t> wire(120000);
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i)
            std::memcpy(wire.data() + size_t{20000} * static_cast<size_t>(i),
                        tool.emulatorLines[i].data(), 20000);
        benchmark::DoNotOptimize(wire.data());
        for (int i = 0; i < 6; ++i)
            std::memcpy(tool.dlg->m_Lines->samples[i], wire.data() + 20000 * size_t(i), 20000);
        tool.dlg->m_View.Draw();
        benchmark::ClobberMemory();
    }
}

void BM_TickCode42Colour600(benchmark::State& state) {
    Tool& tool = TheTool();
    if (!tool.ok) {
        state.SkipWithError("no tool");
        return;
    }
    for (auto _ : state) {
        tool.dlg->Tick();
        if (tool.dlg->m_Running != 1) {
            state.SkipWithError("the tick stopped the test");
            return;
        }
    }
}

BENCHMARK(BM_BuildPoints_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawThreeSeries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtReplayIntoFrameImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyLinesAndDraw_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickCode42Colour600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The replay paints into an image: no display needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    bench::RatioReporter reporter("Ratios (draw goal: at most 2):",
                                  {{"BM_DrawThreeSeries", "BM_BuildPoints_Baseline"},
                                   {"BM_QtReplayIntoFrameImage", "BM_BuildPoints_Baseline"},
                                   {"BM_TickCode42Colour600", "BM_CopyLinesAndDraw_Baseline"}},
                                  "x its baseline");
    return bench::RunWithRatios(argc, argv, reporter);
}
