// The shading checker on emulated scanners of the three shading families: dust planted in
// the factory shading found at its pixels, the deviation rules on chosen tables, the
// radios, the range and the drawing, Save with its file names, CSV and report, Info with
// the viewer's call recorded, the median width's limits and a read failing at each of its
// commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "diagnostics/shading_checker_dlg.h"
#include "emulator/shading_area.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/ui/headless/test_driver.h"
#include "scanner/scanner_context.h"
#include "unittests/scanner_ctx/scanner_fixture.h"
#include "unittests/support/fake_opener.h"

namespace {

using scannertest::ScannerTest;
using testsupport::ReadFile;

// Control IDs the headless driver clicks, checks or reads; kRgb holds the three colour controls
// that the Gray radio disables and the 300 dpi radio enables again.
constexpr unsigned IDC_GET_DATA = 1267;
constexpr unsigned IDC_SAVE = 1008;
constexpr unsigned IDC_INFO = 1009;
constexpr unsigned IDC_DUST_VIEW = 1202;
constexpr unsigned IDC_300DPI = 1203;
constexpr unsigned IDC_600DPI = 1204;
constexpr unsigned IDC_COLOR = 1205;
constexpr unsigned IDC_GRAY = 1023;
constexpr unsigned kRgb[] = {1211, 1212, 1213};
// Key code sent through Driver().Key; in CloseKeepsTheRangeAndEnterDoesNot pressing it ends the
// dialog without storing the range.
constexpr unsigned kReturn = 0x0D;

// Pen colours that traces and guides are compared against: red, green and blue for the three
// colour series, gray for the single gray series, green and red for the lower and upper guides.
constexpr ui::Color kRed = ui::RGB(255, 0, 0);
constexpr ui::Color kGreen = ui::RGB(0, 255, 0);
constexpr ui::Color kBlue = ui::RGB(0, 0, 255);
constexpr ui::Color kGray = ui::RGB(128, 128, 128);

// Every box recorded and answered OK; the save dialog answered by the test.
class CheckerScript : public scannertest::Script {
public:
    // Every message box is kept with its text and type and answered OK, so a test can count how
    // often a failure is told, e.g. once at Save and once at Close.
    int OnMessageBox(std::string_view text, unsigned type, std::string_view) override {
        boxes.push_back({std::string(text), type});
        return ui::IDOK;
    }
    // Each request is recorded before it is answered; with no chooseFile set the dialog returns
    // false and no path, otherwise the path built by chooseFile comes back as the user's choice.
    bool OnFileDialog(const ui::FileDialogRequest& request, std::string& path) override {
        requests.push_back(request);
        if (!chooseFile)
            return false;
        path = chooseFile(request);
        return true;
    }
    // Set by each test; r.folder + r.fileName accepts the proposed name in the proposed folder,
    // while a lambda returning a fixed path saves elsewhere.
    std::function<std::string(const ui::FileDialogRequest&)> chooseFile;
    std::vector<ui::FileDialogRequest> requests;
};

// Fixture holding one checker dialog on one attached emulated scanner, with helpers that count
// flash reads in the scanner's journal and collect the traces drawn into the graph frame.
class ShadingChecker : public ScannerTest {
protected:
    // The headless backend is installed first, then the four resource scripts are joined into one,
    // so every dialog and box the checker opens has its resources.
    void SetUp() override {
        ScannerTest::SetUp();
        ui::SetBackend(&checkerBackend);
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(
            ReadFile(OMBRELAY_SCSI_RC) + "\n" + ReadFile(OMBRELAY_SCANNER_RC) + "\n" +
                ReadFile(OMBRELAY_REPORTS_RC) + "\n" + ReadFile(OMBRELAY_SHADING_CHECKER_RC),
            error))
            << error;
        // The state folder must exist before XDG_STATE_HOME points at it; the checker's work
        // folder then lies under it, as StateScanLog spells out.
        std::filesystem::create_directories(root_ + "/state");
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    }
    // The dialog holds a pointer to ctx, so it is destroyed here, before the base TearDown runs.
    void TearDown() override {
        if (dlg && dlg->IsCreated())
            dlg->DestroyWindow();
        dlg.reset();
        ScannerTest::TearDown();
    }
    // Connects the model with the dust on its factory shading; nothing opens yet.
    void Connect(const char* vendor, const char* product,
                 const std::vector<emu::ShadingDust>& dust = {}) {
        // Attach must report 1 for the single emulated device.
        const DeviceRecord record = EmulateOne(vendor, product);
        ASSERT_EQ(ctx.Attach(&record, 0), 1);
        // The dust goes into the factory shading before the checker is created, because Create
        // already reads the shading: the dust counts are filled straight after Create.
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.flash.PlantShadingDust(dust);
            return 0;
        });
    }
    void OpenChecker() {
        dlg = std::make_unique<CDlgShadingChecker>();
        dlg->SetScannerContext(&ctx);
        ASSERT_TRUE(dlg->Create());
    }
    // The journal is cleared after the checker's first read, so FlashReads and Journal only see
    // commands that later clicks send.
    void Open(const char* vendor, const char* product,
              const std::vector<emu::ShadingDust>& dust = {}) {
        Connect(vendor, product, dust);
        OpenChecker();
        Scanner().ClearJournal();
    }
    // Counts journal entries whose CDB has 0xE0 in byte 0 and 0x96 in byte 2; the size check keeps
    // byte 2 in range for short CDBs.
    size_t FlashReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            if (e.cdb.size() > 2 && e.cdb[0] == 0xE0 && e.cdb[2] == 0x96)
                ++n;
        return n;
    }
    // Only polylines are kept: each series is drawn as one polyline, while the guides are separate
    // lines.
    std::vector<const ui::PaintOp*> Traces() {
        std::vector<const ui::PaintOp*> out;
        for (const ui::PaintOp& op : dlg->Surface(line_graph::kFrame))
            if (op.kind == ui::PaintOp::Kind::Polyline)
                out.push_back(&op);
        return out;
    }
    ui::headless::DialogDriver Driver() { return ui::headless::DialogDriver(*dlg); }
    // Ends with a slash so a file name can be appended directly, e.g. StateScanLog() +
    // "SC0000.csv".
    std::string StateScanLog() const { return root_ + "/state/ombrelay/ScanLog/"; }

    // checkerBackend is built from &checker, so checker has to be declared before it; dlg is
    // declared after ctx, so member destruction also removes the dialog before the context it
    // points at.
    CheckerScript checker;
    ui::headless::HeadlessBackend checkerBackend{&checker};
    CScannerContext ctx;
    std::unique_ptr<CDlgShadingChecker> dlg;
};

// Fills the default family's tables flat (gain = median = 500) for a chosen computation.
void FlatTables(CShadingData& store) {
    // AllocArrays must succeed before the arrays are filled; with gain equal to median at every
    // pixel, each deviation is zero until a test changes single pixels.
    ASSERT_TRUE(store.AllocArrays());
    for (ShadingTriple* t :
         {&store.gainFront, &store.gainBack, &store.filteredFront, &store.filteredBack})
        for (ShadingArray& a : t->colour)
            std::fill(a.begin(), a.end(), 500);
}

}  // namespace

TEST_F(ShadingChecker, PlantedDustIsFoundAtItsPixelsInEachFamily) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* section;
        int resolution;  // clicked before checking: -1 none, 0 300 dpi, 1 600 dpi
        int gray;
        emu::ShadingDust dust;
        int line;  // the dialog's line the dust shows in
        int pixels;
    };
    // clang-format off
    const Case cases[] = {
        {"Dapne", "Lumifold 9100", "ShadingCheck", -1, 0, {0, 0, 1234, -45}, 0, 5400},
        {"VORDANIX", "QT-R7532C", "ShadingCheck", -1, 0, {1, 2, 5399, -45}, 5, 5400},
        {"Dapne", "Lumifold 2992", "ShadingCheckR7542C", -1, 0, {1, 1, 2000, -45}, 3, 2592},
        {"VORDANIX", "QT-R7542C", "ShadingCheckR7542C", 1, 0, {0, 2, 5000, -45}, 4, 5184},
        {"VORDANIX", "QT-R7534C", "ShadingCheckR7572C", -1, 0, {0, 0, 100, -45}, 0, 2592},
        {"VORDANIX", "QT-R7572C", "ShadingCheckR7572C", 1, 1, {1, 1, 4321, -45}, 1, 5184},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        // The threshold is written into the section the model reads; at 30 a planted -45 counts as
        // dust.
        WriteKpTrem(os::Format("[%s]\nThreshold=30\n", c.section));
        Open(c.vendor, c.product, {c.dust});
        // Only resolution 1 leads to a click; the fourth and sixth cases reach 5184 pixels through
        // it, and the sixth switches to gray afterwards.
        if (c.resolution == 1)
            Driver().Click(IDC_600DPI);
        if (c.gray)
            Driver().Click(IDC_GRAY);
        EXPECT_EQ(dlg->PixelCount(), c.pixels);
        // Only the planted pixel departs by the threshold, and only in its line.
        const int face = c.line % 2, colour = c.line / 2;
        // The planted statistic must count exactly 1 and the five others 0.
        const int stat = CDlgShadingChecker::StatIndex(face, colour);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(dlg->m_DustCount[k], k == stat ? 1 : 0) << k;
        }
        ASSERT_EQ(dlg->m_DustPixels[stat].size(), 1u);
        EXPECT_EQ(dlg->m_DustPixels[stat][0], static_cast<int>(c.dust.pixel));
        EXPECT_LE(dlg->m_DustDeviations[stat][0], -30);
        // m_MaxDustPixel is one-based: dust planted at pixel 1234 shows as 1235.
        EXPECT_EQ(dlg->m_MaxDustPixel[stat], static_cast<int>(c.dust.pixel) + 1);
        EXPECT_EQ(dlg->m_MaxDust[stat], dlg->m_DustDeviations[stat][0]);
        // Open cleared the journal after the first read, so a zero count means the radio clicks
        // computed from data already in memory.
        EXPECT_EQ(FlashReads(), 0u) << "the radios compute from the data already read";
        // The side's statistics show in the texts.
        if (face == 1)
            Driver().Click(line_graph::kBack);
        // One count text for each colour index, 0 to 2.
        const unsigned numText[] = {1294, 1296, 1298};
        EXPECT_EQ(Driver().Text(numText[colour]), "0001");
        EXPECT_EQ(Driver().Text(1232), "30 %");
        // Each case closes its own emulation, so attached_ is reset by hand before the next case
        // connects again.
        dlg->DestroyWindow();
        dlg.reset();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

// FlatTables makes every other deviation zero; set changes one pixel, with deviation = (gain -
// median) * 100 / median, e.g. 420 against 300 gives +40. No threshold is written here, so the
// report header shows 50.
TEST_F(ShadingChecker, DeviationsListsAndLargestFollowTheRules) {
    Open("Dapne", "Lumifold 9100");
    FlatTables(dlg->m_Shading);
    auto set = [&](int face, int colour, int i, int gain, int median) {
        ShadingTriple& g = face ? dlg->m_Shading.gainBack : dlg->m_Shading.gainFront;
        ShadingTriple& m = face ? dlg->m_Shading.filteredBack : dlg->m_Shading.filteredFront;
        g.colour[colour][static_cast<size_t>(i)] = static_cast<uint16_t>(gain);
        m.colour[colour][static_cast<size_t>(i)] = static_cast<uint16_t>(median);
    };
    set(0, 0, 39, 420, 300);    // +40
    set(0, 0, 49, 300, 600);    // -50 replaces the +40: absolute values compare
    set(0, 1, 9, 5, 0);         // no median: no dust
    set(0, 1, 19, 600, 400);    // +50: dust at threshold 50
    set(0, 1, 29, 399, 400);    // truncated toward zero: 0
    set(0, 2, 4, 600, 400);     // +50 first ...
    set(0, 2, 6, 200, 400);     // ... then -50: the tie keeps the first
    set(1, 2, 5399, 100, 400);  // the last pixel is checked too
    // Compute works from m_Shading as changed above, without reading the scanner.
    dlg->Compute();

    const int fr = CDlgShadingChecker::StatIndex(0, 0), fg = CDlgShadingChecker::StatIndex(0, 1),
              fb = CDlgShadingChecker::StatIndex(0, 2), bb = CDlgShadingChecker::StatIndex(1, 2);
    // The +40 at index 39 stays under the threshold of 50 and is no dust; the -50 is dust and the
    // largest, shown one-based as pixel 50.
    EXPECT_EQ(dlg->m_MaxDust[fr], -50);
    EXPECT_EQ(dlg->m_MaxDustPixel[fr], 50);
    EXPECT_EQ(dlg->m_DustPixels[fr], (std::vector<int32_t>{49}));
    // The plot stores 50 + deviation / 2, whether or not the pixel is dust: -50 plots at 25 and
    // +40 at 70.
    EXPECT_EQ(dlg->m_DustPlot[CDlgShadingChecker::LineIndex(0, 0)][49], 25);
    EXPECT_EQ(dlg->m_DustPlot[CDlgShadingChecker::LineIndex(0, 0)][39], 70);
    // +50 equals the threshold and is still dust, so the check includes equality; 399 against 400
    // truncates to 0 and the zero median gives nothing.
    EXPECT_EQ(dlg->m_DustPixels[fg], (std::vector<int32_t>{19}));
    EXPECT_EQ(dlg->m_DustDeviations[fg], (std::vector<int32_t>{50}));
    // Blue holds +50 at index 4 and -50 at index 6: both are dust, but with equal absolute values
    // the first stays the largest.
    EXPECT_EQ(dlg->m_MaxDust[fb], 50);
    EXPECT_EQ(dlg->m_MaxDustPixel[fb], 5);
    EXPECT_EQ(dlg->m_DustCount[fb], 2);
    // 100 against 400 gives -75 at the very last index, 5399.
    EXPECT_EQ(dlg->m_DustPixels[bb], (std::vector<int32_t>{5399}));
    EXPECT_EQ(dlg->m_DustDeviations[bb], (std::vector<int32_t>{-75}));

    // The report lists the colours in their order, each in pixel order.
    const std::string report = root_ + "/report.txt";
    // WriteDustReport returns 1 on success; the lines run front then back, red, green, blue, each
    // in pixel order, with one-based pixels, the gain as White Coff and the median.
    ASSERT_EQ(dlg->WriteDustReport(report), 1);
    EXPECT_EQ(ReadFile(report),
              "median width = 15\r\nthreshold = 50 %\r\n"
              "[Front:Red   Pix:0050 Dust:-050 White Coff:0300 Median:0600]\r\n"
              "[Front:Green Pix:0020 Dust:0050 White Coff:0600 Median:0400]\r\n"
              "[Front:Blue  Pix:0005 Dust:0050 White Coff:0600 Median:0400]\r\n"
              "[Front:Blue  Pix:0007 Dust:-050 White Coff:0200 Median:0400]\r\n"
              "[Back :Blue  Pix:5400 Dust:-075 White Coff:0100 Median:0400]\r\n");

    // Shown for the front: the largest deviation with its pixel, the counts.
    Driver().Click(line_graph::kFront);
    // 1287 shows the front's largest deviation with its one-based pixel; 1296 and 1298 count green
    // and blue dust; 1230 shows the median width.
    EXPECT_EQ(Driver().Text(1287), "-050 [P:0050]");
    EXPECT_EQ(Driver().Text(1296), "0001");
    EXPECT_EQ(Driver().Text(1298), "0002");
    EXPECT_EQ(Driver().Text(1230), "15");

    // The full display draws pixels 1 .. 5399: the last is checked but not drawn.
    dlg->m_GraphView.Draw();
    const auto traces = Traces();
    ASSERT_EQ(traces.size(), 3u);
    for (const ui::PaintOp* t : traces)
        EXPECT_EQ(t->points.size(), 5399u);
}

// With no dust the report is just the median width and threshold lines.
TEST_F(ShadingChecker, ANoDustReportHoldsItsTwoHeaderLines) {
    Open("Dapne", "Lumifold 9100");
    ASSERT_EQ(dlg->m_DustCount[0] + dlg->m_DustCount[3], 0);
    const std::string report = root_ + "/clean.txt";
    ASSERT_EQ(dlg->WriteDustReport(report), 1);
    EXPECT_EQ(ReadFile(report), "median width = 15\r\nthreshold = 50 %\r\n");
}

// This model opens at 300 dpi, with Color forced and both colour radios disabled; only 600 dpi
// allows Gray.
TEST_F(ShadingChecker, Code42GrayTo300DpiSelectsColourWithoutAFlashRead) {
    Open("VORDANIX", "QT-R7534C");
    // At 300 dpi from the start: Color checked but disabled, Gray disabled.
    EXPECT_EQ(Driver().Checked(IDC_COLOR), 1);
    EXPECT_FALSE(Driver().Enabled(IDC_COLOR));
    EXPECT_FALSE(Driver().Enabled(IDC_GRAY));
    Driver().Click(IDC_600DPI);
    EXPECT_TRUE(Driver().Enabled(IDC_GRAY));
    Driver().Click(IDC_GRAY);
    for (unsigned id : kRgb)
        EXPECT_FALSE(Driver().Enabled(id));
    // Gray draws one series of 5184 - 1 points, and the top label 1188 shows 65535 for this model.
    dlg->m_GraphView.Draw();
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 1u) << "one grey series";
    EXPECT_EQ(traces[0]->pen.color, kGray);
    EXPECT_EQ(traces[0]->points.size(), 5183u);
    EXPECT_EQ(Driver().Text(1188), "65535");

    // Going back to 300 dpi brings back Color (m_Colour 0), disables both radios again, enables
    // the colour controls, and sets the pixel count and range end to 2592, all without another
    // flash read.
    Driver().Click(IDC_300DPI);
    EXPECT_EQ(dlg->m_Colour, 0);
    EXPECT_EQ(Driver().Checked(IDC_COLOR), 1);
    EXPECT_EQ(Driver().Checked(IDC_GRAY), 0);
    EXPECT_FALSE(Driver().Enabled(IDC_COLOR));
    EXPECT_FALSE(Driver().Enabled(IDC_GRAY));
    for (unsigned id : kRgb)
        EXPECT_TRUE(Driver().Enabled(id));
    EXPECT_EQ(dlg->PixelCount(), 2592);
    EXPECT_EQ(Driver().Text(line_graph::kRangeEndEdit), "2592");
    dlg->m_GraphView.Draw();
    traces = Traces();
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0]->pen.color, kRed);
    EXPECT_EQ(traces[1]->pen.color, kGreen);
    EXPECT_EQ(traces[2]->pen.color, kBlue);
    EXPECT_EQ(FlashReads(), 0u);
}

// The dust view labels the axis from +100% to -100%; graph height 200 maps a value p to y = 200 -
// 2p, so -30% (p = 35) lies at y 130 in green and +30% (p = 65) at y 70 in red.
TEST_F(ShadingChecker, DustViewGuidesMarkTheThresholdBothWays) {
    WriteKpTrem("[ShadingCheck]\nThreshold=30\n");
    Open("Dapne", "Lumifold 9100");
    Driver().Click(IDC_DUST_VIEW);
    EXPECT_EQ(Driver().Text(1188), "100%");
    EXPECT_EQ(Driver().Text(1189), "0");
    EXPECT_EQ(Driver().Text(1190), "-100%");
    line_graph::LineGraphSettings s = dlg->GraphSettings(0);
    s.pixelCount = dlg->PixelCount();
    s.end = s.pixelCount;
    ui::DisplayList list;
    ui::Painter painter(list);
    line_graph::DrawLineGraph(painter, 400, 200, s);
    std::vector<std::pair<int, ui::Color>> guides;
    for (const ui::PaintOp& op : list)
        if (op.kind == ui::PaintOp::Kind::Line && op.pen.style == ui::PenStyle::Solid)
            guides.emplace_back(op.points[0].y, op.pen.color);
    EXPECT_EQ(guides, (std::vector<std::pair<int, ui::Color>>{{130, kGreen}, {70, kRed}}));
    EXPECT_EQ(s.divisor, 100);
    EXPECT_TRUE(s.markers.empty());
}

// The remembered file decides the proposal: SC0007 gives SC0008 in the same folder, SC9999 gives
// SC0000, and an empty entry or a folder that no longer exists gives SC0000 in the work folder.
// The report is named after the chosen CSV.
TEST_F(ShadingChecker, SaveProposesTheNextNameAndWritesFromTheReadItMakes) {
    struct Case {
        std::string remembered;  // [Setup] ShadingGraphDataFile; "<f>" stands for the folder
        std::string proposed;
        bool inWorkFolder;
        std::string chosenName;  // empty: the proposal
        std::string report;
    };
    const std::string folder = root_ + "/data/";
    std::filesystem::create_directories(folder);
    const Case cases[] = {
        {folder + "SC0007.csv", "SC0008.csv", false, "", "SC0008-DustInfo.txt"},
        {"", "SC0000.csv", true, "", "SC0000-DustInfo.txt"},
        {root_ + "/gone/SC0004.csv", "SC0000.csv", true, "", "SC0000-DustInfo.txt"},
        {folder + "SC9999.csv", "SC0000.csv", false, "", "SC0000-DustInfo.txt"},
        {folder + "SC0002.csv", "SC0003.csv", false, "mine.csv", "mine-DustInfo.txt"},
    };
    WriteKpTrem("[ShadingCheck]\nThreshold=30\n");
    // Dust at front green pixel 777 appears in every report as Pix:0778.
    Connect("Dapne", "Lumifold 9100", {{0, 1, 777, -45}});
    OpenChecker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered + " " + c.chosenName);
        WriteKpTrem("[ShadingCheck]\nThreshold=30\n[Setup]\nShadingGraphDataFile=" + c.remembered +
                    "\n");
        std::string chosenFolder;
        checker.chooseFile = [&](const ui::FileDialogRequest& r) {
            chosenFolder = r.folder;
            return r.folder + (c.chosenName.empty() ? r.fileName : c.chosenName);
        };
        checker.requests.clear();
        // The dust found at Save is that of the read it makes, not of the last Get Data.
        dlg->m_DustPixels[CDlgShadingChecker::StatIndex(0, 1)].clear();
        Driver().Click(IDC_SAVE);
        ASSERT_EQ(checker.requests.size(), 1u);
        const ui::FileDialogRequest& r = checker.requests[0];
        EXPECT_EQ(r.fileName, c.proposed);
        EXPECT_EQ(r.filter, "Csv file (*.csv)|*.csv||");
        EXPECT_EQ(r.defaultExtension, "csv");
        EXPECT_TRUE(r.overwritePrompt);
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.folder, c.inWorkFolder ? StateScanLog() : folder);
        const std::string csv = chosenFolder + (c.chosenName.empty() ? c.proposed : c.chosenName);
        EXPECT_TRUE(std::filesystem::exists(csv));
        const std::string report = ReadFile(chosenFolder + c.report);
        EXPECT_NE(report.find("[Front:Green Pix:0778 Dust:"), std::string::npos) << report;
        // The ini remembers the CSV path actually written, which is the chosen name when one is
        // given.
        EXPECT_EQ(os::GetPrivateProfileString("Setup", "ShadingGraphDataFile", "",
                                              ProgramFile("kpTrem.ini").c_str()),
                  csv);
        // A successful Save shows no box.
        EXPECT_TRUE(checker.boxes.empty());
    }
}

// When kpTrem.ini cannot be written (a folder stands at its name), Save writes its files and
// says once that the path is not kept, and Close once for the whole range.
TEST_F(ShadingChecker, SaveAndCloseTellOnceWhenTheIniCannotTakeTheirValues) {
    // A directory named kpTrem.ini makes every ini write fail; the Save still writes both files
    // into the work folder.
    Open("Dapne", "Lumifold 9100");
    std::filesystem::create_directory(ProgramFile("kpTrem.ini"));
    const std::string told = "The settings file " + ProgramFile("kpTrem.ini") +
                             " cannot be written; these settings are not kept.\r\n"
                             "Reason: it cannot be read: Is a directory";
    checker.chooseFile = [&](const ui::FileDialogRequest& r) { return r.folder + r.fileName; };
    Driver().Click(IDC_SAVE);
    EXPECT_TRUE(std::filesystem::exists(StateScanLog() + "SC0000.csv"));
    EXPECT_TRUE(std::filesystem::exists(StateScanLog() + "SC0000-DustInfo.txt"));
    ASSERT_EQ(checker.boxes.size(), 1u);
    EXPECT_EQ(checker.boxes[0].text, told);
    // Cancel stores the graph range and mode, yet the failure is told once more, not once per
    // value.
    Driver().Click(ui::IDCANCEL);
    EXPECT_TRUE(dlg->IsEnded());
    ASSERT_EQ(checker.boxes.size(), 2u);
    EXPECT_EQ(checker.boxes[1].text, told);
}

// Each saved CSV goes to a Python script with the expected row count and the limits string passed
// unchanged; exit status 0 from std::system means the script accepted the file.
TEST_F(ShadingChecker, SavedCsvReadsWithPythonsCsvModule) {
    struct Case {
        const char* vendor;
        const char* product;
        int rows;
        const char* limits;
    };
    const Case cases[] = {
        {"Dapne", "Lumifold 9100", 16384, "24x1023,4x255"},
        {"Dapne", "Lumifold 2992", 7168, "32x1023,8x255"},
        {"VORDANIX", "QT-R7534C", 7168, "40x65535,12x255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        Open(c.vendor, c.product);
        const std::string csv = root_ + "/" + c.product + ".csv";
        checker.chooseFile = [&](const ui::FileDialogRequest&) { return csv; };
        Driver().Click(IDC_SAVE);
        const std::string cmd =
            os::Format("'%s' '%s' '%s' %d %s", OMBRELAY_PYTHON, OMBRELAY_SHADING_CSV_CHECK,
                       csv.c_str(), c.rows, c.limits);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        dlg->DestroyWindow();
        dlg.reset();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

// After Save this model's 7542 data is empty, so the 600 dpi click must read again and then finds
// the dust at pixel 3000.
TEST_F(ShadingChecker, SaveOn41ThenAResolutionChangeReadsTheDataAgain) {
    WriteKpTrem("[ShadingCheckR7542C]\nThreshold=30\n");
    Open("Dapne", "Lumifold 2992", {{0, 0, 3000, -45}});
    checker.chooseFile = [&](const ui::FileDialogRequest& r) { return r.folder + r.fileName; };
    Driver().Click(IDC_SAVE);
    EXPECT_TRUE(dlg->m_Shading7542.Image().empty()) << "Save lets the data go";
    Scanner().ClearJournal();
    Driver().Click(IDC_600DPI);
    EXPECT_GT(FlashReads(), 0u);
    EXPECT_EQ(dlg->PixelCount(), 5184);
    const int fr = CDlgShadingChecker::StatIndex(0, 0);
    EXPECT_EQ(dlg->m_DustPixels[fr], (std::vector<int32_t>{3000}));
    // Back to 300 dpi from the data just read: no further read.
    Scanner().ClearJournal();
    // Back at 300 dpi there are only 2592 pixels, so dust at 3000 lies outside the line and the
    // list empties without a new read.
    Driver().Click(IDC_300DPI);
    EXPECT_EQ(FlashReads(), 0u);
    EXPECT_EQ(dlg->PixelCount(), 2592);
    EXPECT_TRUE(dlg->m_DustPixels[fr].empty());
}

// Info writes ShadingDustInf.txt beside the remembered CSV and hands its path to the opener, which
// records its arguments with a newline; with no remembered file the work folder is used.
TEST_F(ShadingChecker, InfoWritesTheReportBesideTheLastFileAndHandsItToTheViewer) {
    testsupport::FakeXdgOpen opener(root_ + "/bin");
    const std::string folder = root_ + "/data/";
    std::filesystem::create_directories(folder);
    WriteKpTrem("[Setup]\nShadingGraphDataFile=" + folder + "SC0007.csv\n");
    Open("Dapne", "Lumifold 9100");
    Driver().Click(IDC_INFO);
    EXPECT_EQ(opener.Args(), folder + "ShadingDustInf.txt\n");
    EXPECT_EQ(ReadFile(folder + "ShadingDustInf.txt"), "median width = 15\r\nthreshold = 50 %\r\n");

    WriteKpTrem("");
    Driver().Click(IDC_INFO);
    EXPECT_EQ(opener.Args(), StateScanLog() + "ShadingDustInf.txt\n");
    EXPECT_TRUE(checker.boxes.empty());
}

// The first command with opcode 0xE0 fails while the checker is created, so it starts without data
// and shows the read's error.
TEST_F(ShadingChecker, WithNoDataReadSaveAndInfoSaySo) {
    testsupport::FakeXdgOpen opener(root_ + "/bin");
    Connect("Dapne", "Lumifold 9100");
    Scanner().FailOpcode(0xE0, 1, emu::Sense{0x05, 0x24, 0x00}, 0);
    OpenChecker();
    EXPECT_FALSE(dlg->m_HaveData);
    ASSERT_FALSE(checker.boxes.empty()) << "the read's error is shown";
    checker.boxes.clear();

    // Info without data only tells so: the opener is never called.
    Driver().Click(IDC_INFO);
    ASSERT_EQ(checker.boxes.size(), 1u);
    EXPECT_EQ(checker.boxes[0].text, "No shading data has been read. Press Get Data first.");
    EXPECT_EQ(opener.Args(), "");

    checker.boxes.clear();
    checker.chooseFile = [&](const ui::FileDialogRequest& r) { return r.folder + r.fileName; };
    // Save tries its own read, which still fails: nothing is written and the ini entry stays
    // empty.
    Driver().Click(IDC_SAVE);
    ASSERT_FALSE(checker.boxes.empty());
    EXPECT_EQ(checker.boxes.back().text,
              "The shading data could not be read from the scanner. Nothing was saved.");
    EXPECT_FALSE(std::filesystem::exists(StateScanLog() + "SC0000.csv"));
    EXPECT_FALSE(std::filesystem::exists(StateScanLog() + "SC0000-DustInfo.txt"));
    EXPECT_EQ(os::GetPrivateProfileString("Setup", "ShadingGraphDataFile", "",
                                          ProgramFile("kpTrem.ini").c_str()),
              "");
}

// MedianWidth is clamped to 1 .. pixel count: 0, -7 and -1 give 1, 2147483647 gives 5400 and
// 100000 gives 2592, while 31 is kept.
TEST_F(ShadingChecker, MedianWidthIsLimitedToTheLine) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* section;
        int width, used;
    };
    const Case cases[] = {
        {"Dapne", "Lumifold 9100", "ShadingCheck", 0, 1},
        {"Dapne", "Lumifold 9100", "ShadingCheck", -7, 1},
        {"Dapne", "Lumifold 9100", "ShadingCheck", 2147483647, 5400},
        {"Dapne", "Lumifold 9100", "ShadingCheck", 31, 31},
        {"Dapne", "Lumifold 2992", "ShadingCheckR7542C", 100000, 2592},
        {"VORDANIX", "QT-R7534C", "ShadingCheckR7572C", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::Format("%s %d", c.product, c.width));
        WriteKpTrem(os::Format("[%s]\nMedianWidth=%d\n", c.section, c.width));
        Open(c.vendor, c.product);
        EXPECT_EQ(dlg->m_MedianWidth, c.used);
        EXPECT_EQ(Driver().Text(1230), std::to_string(c.used));
        dlg->DestroyWindow();
        dlg.reset();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

// For each model the commands of one Get Data are counted, then the 1st, 2nd, 3rd, middle and last
// command is made to fail in turn.
TEST_F(ShadingChecker, GetDataFailingAtEachCommandKeepsTheLastResults) {
    const struct {
        const char* vendor;
        const char* product;
    } cases[] = {{"Dapne", "Lumifold 9100"}, {"Dapne", "Lumifold 2992"}, {"VORDANIX", "QT-R7534C"}};
    const emu::ShadingDust first{0, 0, 200, -45}, moved{0, 0, 300, -45};
    const int fr = CDlgShadingChecker::StatIndex(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        WriteKpTrem(
            "[ShadingCheck]\nThreshold=30\n[ShadingCheckR7542C]\nThreshold=30\n"
            "[ShadingCheckR7572C]\nThreshold=30\n");
        Open(c.vendor, c.product, {first});
        ASSERT_EQ(dlg->m_DustPixels[fr], (std::vector<int32_t>{200}));
        Driver().Click(IDC_GET_DATA);
        // Open cleared the journal, so its size after one Get Data is the number of commands in
        // one read.
        const size_t commands = Scanner().Journal().size();
        ASSERT_GT(commands, 0u);
        // The pieces of a read are alike: its first commands, one in the middle and its last.
        for (size_t k : {size_t{1}, size_t{2}, size_t{3}, commands / 2, commands}) {
            SCOPED_TRACE(k);
            // Before each failure the dust is set back to 200 and read without fault, so the last
            // good result is known to be 200.
            Scanner().Inspect([&](emu::ScannerState& s) {
                s.flash.PlantShadingDust({&first, 1});
                return 0;
            });
            Driver().Click(IDC_GET_DATA);
            ASSERT_EQ(dlg->m_DustPixels[fr], (std::vector<int32_t>{200}));
            // The dust moves; a read that fails anywhere leaves the old result.
            Scanner().Inspect([&](emu::ScannerState& s) {
                s.flash.PlantShadingDust({&moved, 1});
                return 0;
            });
            Scanner().ClearJournal();
            // The dust moves to 300 before the failing read: a result of 300 would show that the
            // failed read still replaced the data.
            Scanner().FailNthCommand(static_cast<uint32_t>(k), emu::Sense{0x04, 0x44, 0x00});
            checker.boxes.clear();
            Driver().Click(IDC_GET_DATA);
            // Faults are cleared right after the click so the next round reads normally.
            Scanner().ClearFaults();
            const std::vector<emu::JournalEntry> journal = Scanner().Journal();
            ASSERT_GE(journal.size(), k);
            // k counts from 1, so the failed command is entry k - 1.
            const emu::JournalEntry& failed = journal[k - 1];
            if (failed.cdb[0] == 0xE0 && failed.cdb[2] == 0x96) {
                EXPECT_EQ(dlg->m_DustPixels[fr], (std::vector<int32_t>{200}));
                EXPECT_FALSE(checker.boxes.empty()) << "the failed read is shown";
                EXPECT_EQ(journal.size(), k) << "nothing is read after the failure";
            } else {
                // The wake-up's result is not judged: the read goes on.
                EXPECT_EQ(dlg->m_DustPixels[fr], (std::vector<int32_t>{300}));
            }
        }
        dlg->DestroyWindow();
        dlg.reset();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

// The stored end of 9000 is beyond the 5400-pixel line and becomes 5400, while the start of 5000
// is kept.
TEST_F(ShadingChecker, CloseKeepsTheRangeAndEnterDoesNot) {
    WriteKpTrem("[Setup]\nShadingGraphStart=5000\nShadingGraphEnd=9000\nShadingGraphDispMode=1\n");
    Open("Dapne", "Lumifold 9100");
    // The end beyond the line becomes N; the start stays.
    EXPECT_EQ(dlg->m_GraphView.m_Start, 5000);
    EXPECT_EQ(dlg->m_GraphView.m_End, 5400);
    EXPECT_TRUE(Driver().Enabled(line_graph::kRangeStartEdit));
    Driver().SetText(line_graph::kRangeStartEdit, "100");
    Driver().SetText(line_graph::kRangeEndEdit, "300");
    // Enter ends the dialog but stores nothing, so the stored start is still 5000 when the checker
    // opens again.
    Driver().Key(kReturn);
    EXPECT_TRUE(dlg->IsEnded());
    const std::string ini = ProgramFile("kpTrem.ini");
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "ShadingGraphStart", 0, ini.c_str()), 5000);
    dlg->DestroyWindow();
    dlg.reset();
    OpenChecker();
    EXPECT_EQ(dlg->m_GraphView.m_Start, 5000);
    Driver().SetText(line_graph::kRangeStartEdit, "100");
    Driver().SetText(line_graph::kRangeEndEdit, "300");
    // Cancel stores the edited range and the display mode read at open.
    Driver().Click(ui::IDCANCEL);
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "ShadingGraphStart", 0, ini.c_str()), 100);
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "ShadingGraphEnd", 0, ini.c_str()), 300);
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "ShadingGraphDispMode", 0, ini.c_str()), 1);
}
