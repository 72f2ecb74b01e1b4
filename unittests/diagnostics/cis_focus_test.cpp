// The sensor-line tool on emulated scanners, on virtual time: the layouts by model, START,
// the ticks and STOP with the bytes on the wire, the resolution and range rules, the
// failures, closing, and the level bytes given back.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/cis_focus_dlg.h"
#include "platform/ui/headless/test_driver.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/diagnostics/allocation_limit.h"
#include "unittests/diagnostics/line_file_text.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

using scannertest::ScannerTest;
using scannertest::WriteFile;
using testsupport::ReadFile;

// Answers each save-as dialog with the next queued path; boxes and modal dialogs go on to
// the test's script. Installed for its lifetime.
class SaveAnswers : public ui::headless::Script {
public:
    SaveAnswers(ui::headless::HeadlessBackend& backend, ui::headless::Script& script)
        : backend_(backend), script_(script) {
        backend_.SetScript(this);
    }
    ~SaveAnswers() override {
        backend_.SetScript(&script_);
        EXPECT_TRUE(paths.empty()) << paths.size() << " save(s) not asked for";
    }
    int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) override {
        return script_.OnMessageBox(text, type, caption);
    }
    void OnModal(ui::Dialog& dialog) override { script_.OnModal(dialog); }
    bool OnFileDialog(const ui::FileDialogRequest&, std::string& path) override {
        if (paths.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return false;
        }
        path = paths.front();
        paths.pop_front();
        return true;
    }
    bool OnBrowseForFolder(std::string_view title, std::string_view start,
                           std::string& path) override {
        return script_.OnBrowseForFolder(title, start, path);
    }
    void OnUnknownControl(ui::Dialog& dialog, unsigned id) override {
        script_.OnUnknownControl(dialog, id);
    }

    std::deque<std::string> paths;

private:
    ui::headless::HeadlessBackend& backend_;
    ui::headless::Script& script_;
};

// The lines of a file, without their line ends.
std::vector<std::string> LinesOf(const std::string& path) {
    const std::string whole = ReadFile(path);
    std::vector<std::string> out;
    for (size_t from = 0, end; (end = whole.find("\r\n", from)) != std::string::npos;
         from = end + 2)
        out.push_back(whole.substr(from, end - from));
    return out;
}

struct Write {
    int type;
    std::vector<uint8_t> data;  // the data bytes, or the CDB's parameter bytes 3-5
};

class CisFocus : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(ReadFile(OMBRELAY_SCSI_RC) + "\n" +
                                             ReadFile(OMBRELAY_SCANNER_RC) + "\n" +
                                             ReadFile(OMBRELAY_CIS_FOCUS_RC),
                                         error))
            << error;
    }
    void TearDown() override {
        if (dlg && dlg->IsCreated())
            dlg->DestroyWindow();
        dlg.reset();
        ScannerTest::TearDown();
    }
    // Connects the model and opens the tool in the given mode.
    void Open(const char* vendor, const char* product, int focus, int service = 0,
              emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi) {
        Connect(vendor, product, interface);
        OpenTool(focus, service);
    }
    void Connect(const char* vendor, const char* product,
                 emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi) {
        const DeviceRecord record = EmulateOne(vendor, product, interface);
        ASSERT_EQ(ctx.Attach(&record, 0), 1);
    }
    void OpenTool(int focus, int service = 0) {
        focusTest = std::make_unique<CFocusTest>();
        reader = std::make_unique<CReferenceReader>();
        focusTest->SetScannerContext(&ctx);
        reader->SetScannerContext(&ctx);
        dlg = std::make_unique<CDlgCisFocus>(&ctx);
        dlg->m_pFocusTest = focusTest.get();
        dlg->m_pReferenceReader = reader.get();
        dlg->m_FocusMode = focus;
        dlg->m_ServiceFlag = service;
        ASSERT_TRUE(dlg->Create());
        Scanner().ClearJournal();
    }
    // Destroys the tool and lets its scanner go, before a test opens another.
    void CloseTool() {
        dlg->DestroyWindow();
        testsupport::CloseEmulated();
        attached_ = false;
    }
    // START refused because another program holds the scanner: the box, no test mode, the
    // sleep timers left alone, the scanner released.
    void ExpectStartRefused() {
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].text,
                  "The scanner is being used by another program.\r\nPlease close the other "
                  "application before proceeding.");
        EXPECT_EQ(dlg->m_Running, 0);
        EXPECT_TRUE(TestModes().empty());
        EXPECT_TRUE(WritesOf(0x9F).empty());
        EXPECT_EQ(IsScannerHeld(), 0);
    }
    // Vendor writes (0xE1) since the journal was cleared.
    std::vector<Write> Writes() {
        std::vector<Write> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() < 6 || e.cdb[0] != 0xE1)
                continue;
            if (e.dataOut.empty())
                out.push_back({e.cdb[2], {e.cdb[3], e.cdb[4], e.cdb[5]}});
            else
                out.push_back({e.cdb[2], e.dataOut});
        }
        return out;
    }
    std::vector<std::vector<uint8_t>> WritesOf(int type) {
        std::vector<std::vector<uint8_t>> out;
        for (const Write& w : Writes())
            if (w.type == type)
                out.push_back(w.data);
        return out;
    }
    // The test-mode blocks written (mode byte and parameter), without the wake-ups (code 5).
    std::vector<std::vector<uint8_t>> TestModes() {
        std::vector<std::vector<uint8_t>> out;
        for (auto& block : WritesOf(0x45))
            if ((block[0] & 0x3F) != 5)
                out.push_back(block);
        return out;
    }
    // The data types of the vendor writes, without the wake-ups (test code 5).
    std::vector<int> WrittenTypes() {
        std::vector<int> out;
        for (const Write& w : Writes())
            if (w.type != 0x45 || (w.data[0] & 0x3F) != 5)
                out.push_back(w.type);
        return out;
    }
    size_t LineReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            if (e.cdb.size() > 2 && e.cdb[0] == 0xE0 && (e.cdb[2] == 0xA5 || e.cdb[2] == 0xA6))
                ++n;
        return n;
    }
    const ui::PaintOp* Trace(ui::Color color) {
        for (const ui::PaintOp& op : dlg->Surface(line_graph::kFrame))
            if (op.kind == ui::PaintOp::Kind::Polyline && op.pen.color == color)
                return &op;
        return nullptr;
    }
    ui::headless::DialogDriver Driver() { return ui::headless::DialogDriver(*dlg); }
    // Shows and enables a control that every layout hides; its handler stays wired.
    void Reveal(unsigned id) {
        dlg->ShowItem(id, true);
        dlg->EnableItem(id, true);
    }

    CScannerContext ctx;
    std::unique_ptr<CFocusTest> focusTest;
    std::unique_ptr<CReferenceReader> reader;
    std::unique_ptr<CDlgCisFocus> dlg;
};

// Commands whose result the tool does not judge, so that their failure shows no box: TEST
// UNIT READY, the wake-ups (test code 5) and the stop of the reference-line test (11).
bool Unjudged(const emu::JournalEntry& e) {
    if (e.cdb[0] == 0)
        return true;
    if (e.cdb[0] != 0xE1 || e.cdb[2] != 0x45 || e.dataOut.empty())
        return false;
    const int code = e.dataOut[0] & 0x1F;
    return code == 5 || (code == 11 && (e.dataOut[0] & 0x80) == 0);
}

constexpr ui::Color kBlue = ui::RGB(0, 0, 255);
constexpr ui::Color kRed = ui::RGB(255, 0, 0);
constexpr ui::Color kGreen = ui::RGB(0, 255, 0);
constexpr ui::Color kDarkGray = ui::RGB(50, 50, 50);

}  // namespace

TEST_F(CisFocus, LayoutsStartTicksAndStopByModel) {
    struct Case {
        const char* vendor;
        const char* product;
        int focus;
        int pixels;
        const char* title;
        bool gain;
        // The test-mode byte at START (code, start bit, options) and at STOP.
        uint8_t startMode, stopMode;
        std::vector<ui::Color> traces;
        // The data types written at START and at STOP, in order: sleep timers 0x9F,
        // shading correction 0xB1, test mode 0x45, levels 0x44 (wake-ups left out).
        std::vector<int> startWrites, stopWrites;
    };
    // clang-format off
    const Case cases[] = {
        {"VORDANIX", "QT-R8542CL", 1, 5360, "CIS Focus", false, 0x8B, 0x0B, {kBlue},
         {0x9F, 0x45}, {0x45, 0x9F}},
        {"VORDANIX", "QT-R8542CL", 0, 5360, "Image Sensor Output", false, 0x8B, 0x0B, {kBlue},
         {0x9F, 0x45}, {0x45, 0x9F}},
        {"VORDANIX", "QT-R9562CL", 1, 5262, "CIS Focus", false, 0x8B, 0x0B, {kBlue},
         {0x9F, 0xB1, 0x45}, {0x45, 0x9F}},
        {"VORDANIX", "QT-R9562CL", 0, 5616, "Image Sensor Output", true, 0x8B, 0x0B,
         {kRed, kGreen}, {0x9F, 0xB1, 0x45, 0x44}, {0xB1, 0x45, 0x9F}},
        {"VORDANIX", "QT-R2522C", 1, 7301, "Focus", false, 0x8B, 0x0B, {kBlue},
         {0x9F, 0xB1, 0x45}, {0x45, 0x9F}},
        {"VORDANIX", "QT-R2522C", 0, 7488, "Image Sensor Output", true, 0x8B, 0x0B,
         {kRed, kGreen}, {0x9F, 0xB1, 0x44, 0x45}, {0xB1, 0x45, 0x9F}},
        {"VORDANIX", "QT-R8752C", 1, 5000, "Focus", true, 0x8B, 0x0B, {kRed, kGreen},
         {0x45, 0x44}, {0x45}},
        {"VORDANIX", "QT-R8752C", 0, 5000, "Image Sensor Output", true, 0x8B, 0x0B,
         {kRed, kGreen}, {0x45, 0x44}, {0x45}},
        {"VORDANIX", "QT-R7532C", 1, 5400, "Focus", true, 0x8B, 0x0B, {kRed, kGreen},
         {0x9F, 0xB1, 0x45, 0x44}, {0xB1, 0x45, 0x9F}},
        {"VORDANIX", "QT-R7532C", 0, 5400, "Image Sensor Output", true, 0x8B, 0x0B,
         {kRed, kGreen}, {0x9F, 0xB1, 0x45, 0x44}, {0xB1, 0x45, 0x9F}},
        {"VORDANIX", "QT-R7542C", 1, 5184, "Focus", true, 0xCB, 0x4B, {kRed, kGreen},
         {0xB1, 0x45, 0x44}, {0xB1, 0x45}},
        {"VORDANIX", "QT-R7542C", 0, 5184, "Focus", true, 0xCB, 0x4B, {kRed, kGreen},
         {0xB1, 0x45, 0x44}, {0xB1, 0x45}},
        {"VORDANIX", "QT-R7534C", 1, 5184, "Focus", true, 0xCB, 0x4B, {kRed, kGreen},
         {0xB1, 0x45, 0x44}, {0xB1, 0x45}},
        {"VORDANIX", "QT-R7534C", 0, 5184, "Focus", true, 0xCB, 0x4B, {kRed, kGreen},
         {0xB1, 0x45, 0x44}, {0xB1, 0x45}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + (c.focus ? " focus" : " output"));
        Open(c.vendor, c.product, c.focus);
        auto d = Driver();
        EXPECT_EQ(dlg->PixelCount(), c.pixels);
        EXPECT_EQ(dlg->GetWindowText(), c.title);
        EXPECT_EQ(d.Visible(1180), c.gain);
        EXPECT_FALSE(d.Enabled(1043));
        for (unsigned hidden : {1004u, 1005u, 1221u, 1266u, 1224u, 1279u, 1182u, 1336u})
            EXPECT_FALSE(d.Visible(hidden)) << hidden;

        d.Click(1042);
        EXPECT_EQ(dlg->m_Running, 1);
        EXPECT_EQ(WrittenTypes(), c.startWrites);
        EXPECT_TRUE(d.Enabled(1043));
        EXPECT_FALSE(d.Enabled(1042));
        EXPECT_FALSE(d.Enabled(2));
        EXPECT_FALSE(dlg->IsSystemMenuCloseEnabled());
        auto modes = TestModes();
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.back()[0], c.startMode);
        EXPECT_EQ(IsScannerHeld(), 1);

        d.AdvanceTime(100);
        d.AdvanceTime(100);
        EXPECT_GE(LineReads(), 2u);
        for (ui::Color color : c.traces) {
            const ui::PaintOp* trace = Trace(color);
            ASSERT_NE(trace, nullptr) << color;
            EXPECT_EQ(trace->points.size(), static_cast<size_t>(c.pixels));
        }
        EXPECT_EQ(Trace(kBlue) != nullptr,
                  std::find(c.traces.begin(), c.traces.end(), kBlue) != c.traces.end());

        Scanner().ClearJournal();
        d.Click(1043);
        EXPECT_EQ(dlg->m_Running, 0);
        EXPECT_EQ(WrittenTypes(), c.stopWrites);
        modes = TestModes();
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.back()[0], c.stopMode);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(d.Enabled(1042));
        EXPECT_TRUE(d.Enabled(2));
        size_t reads = LineReads();
        d.AdvanceTime(500);
        EXPECT_EQ(LineReads(), reads) << "no tick after STOP";
        CloseTool();
    }
}

TEST_F(CisFocus, SleepTimersAreSwitchedOffAndRestoredAroundTheTest) {
    Open("VORDANIX", "QT-R9562CL", 1);
    auto d = Driver();
    d.Click(1042);
    auto sleeps = WritesOf(0x9F);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0][0] & 0x80, 0) << "sleep off during the test";
    Scanner().ClearJournal();
    d.Click(1043);
    sleeps = WritesOf(0x9F);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_NE(sleeps[0], std::vector<uint8_t>{}) << "the kept values written back";
}

TEST_F(CisFocus, GainLevelsAndShadingOnTheWire) {
    Open("VORDANIX", "QT-R7542C", 0);
    auto d = Driver();
    d.SetText(1180, "77");
    d.Click(1042);
    auto levels = WritesOf(0x44);
    ASSERT_EQ(levels.size(), 1u);
    std::vector<uint8_t> expected(12, 0);
    expected[0] = expected[4] = 77;
    EXPECT_EQ(levels[0], expected);
    auto shading = WritesOf(0xB1);
    ASSERT_FALSE(shading.empty());
    EXPECT_FALSE(d.Enabled(1214));
    EXPECT_FALSE(d.Enabled(1200));
    Scanner().ClearJournal();
    d.Click(1043);
    shading = WritesOf(0xB1);
    ASSERT_EQ(shading.size(), 1u);
    EXPECT_EQ(shading[0], (std::vector<uint8_t>{0, 0, 0})) << "shading off after the test";
}

TEST_F(CisFocus, EachSideShowsAndWritesItsOwnGain) {
    Connect("VORDANIX", "QT-R7532C");
    // Front gains in the even bytes (smallest 80), back gains in the odd ones (smallest 71).
    std::vector<uint8_t> levels(12, 0);
    const uint8_t six[6] = {90, 75, 80, 71, 85, 72};
    std::copy(six, six + 6, levels.begin());
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x43, 0, levels); });
    OpenTool(1);
    auto d = Driver();
    EXPECT_EQ(d.Text(1180), "80");
    d.Click(line_graph::kBack);
    EXPECT_EQ(d.Text(1180), "71");
    d.Click(line_graph::kFront);
    EXPECT_EQ(d.Text(1180), "80");
    d.Click(line_graph::kBack);
    EXPECT_EQ(d.Text(1180), "71");
    d.Click(1042);
    auto written = WritesOf(0x44);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (std::vector<uint8_t>{71, 71, 71, 71, 71, 71, 0, 0, 0, 0, 0, 0}));
    d.Click(1043);
    // A gain the user types is both sides' gain.
    d.SetText(1180, "60");
    d.Click(line_graph::kFront);
    EXPECT_EQ(d.Text(1180), "60");
}

TEST_F(CisFocus, ResolutionSwitchOnModel40) {
    Open("Dapne", "Lumifold 2945", 0);
    auto d = Driver();
    EXPECT_EQ(dlg->PixelCount(), 5184);
    EXPECT_EQ(dlg->m_View.m_End, 5184);
    d.Click(1200);
    EXPECT_EQ(dlg->PixelCount(), 2592);
    EXPECT_EQ(dlg->m_View.m_Start, 1);
    EXPECT_EQ(dlg->m_View.m_End, 2592);
    EXPECT_EQ(d.Text(1187), "2592");
    d.Click(1201);
    EXPECT_EQ(dlg->PixelCount(), 5184);
    EXPECT_EQ(dlg->m_View.m_End, 2592) << "the range stays";
    d.Click(1042);
    EXPECT_EQ(TestModes().back()[0], 0xCB) << "option A at 600 dpi";
    d.Click(1043);
    d.Click(1200);
    Scanner().ClearJournal();
    d.Click(1042);
    EXPECT_EQ(TestModes().back()[0], 0x8B) << "no option A at 300 dpi";
    d.Click(1043);
}

TEST_F(CisFocus, Model42ReadsWideSamplesWithTheOffsetOrGrayChannelZero) {
    Open("VORDANIX", "QT-R7534C", 0);
    auto d = Driver();
    EXPECT_TRUE(d.Visible(1346));
    d.SetText(1346, "1000");
    d.Click(1042);
    d.AdvanceTime(100);
    size_t wide = 0;
    for (const emu::JournalEntry& e : Scanner().Journal())
        if (e.cdb.size() > 8 && e.cdb[0] == 0xE0 && e.cdb[2] == 0xA5 &&
            (e.cdb[6] << 16 | e.cdb[7] << 8 | e.cdb[8]) == 20000)
            ++wide;
    EXPECT_EQ(wide, 3u) << "three 16-bit front lines per tick";
    const ui::PaintOp* red = Trace(kRed);
    ASSERT_NE(red, nullptr);
    // The emulator's front channel 0 reads 0x7000 in the middle of the line.
    const int h = dlg->GetItemClientRect(line_graph::kFrame).Height();
    EXPECT_EQ(red->points[2592].y, h - (0x7000 - 1000) * h / 65535);
    d.Click(1043);

    d.Click(1023);  // Gray
    Scanner().ClearJournal();
    d.Click(1042);
    d.AdvanceTime(100);
    EXPECT_EQ(LineReads(), 2u) << "channel 0 of each face only";
    EXPECT_NE(Trace(kDarkGray), nullptr);
    EXPECT_EQ(Trace(kGreen), nullptr);
    EXPECT_EQ(TestModes().front()[0], 0xEB) << "option B for Gray";
    d.Click(1043);
}

TEST_F(CisFocus, WidthSettingAndRangeLimitsFromTheIniFile) {
    WriteKpTrem(
        "[Debug]\r\nCISFocusWidth=1000\r\n[Setup]\r\nCISFocusStart=0\r\nCISFocusEnd=5000\r\n"
        "CISFocusDispMode=1\r\n");
    Open("VORDANIX", "QT-R9542CW", 1);
    EXPECT_EQ(dlg->PixelCount(), 1000);
    EXPECT_EQ(dlg->m_View.m_Start, 1);
    EXPECT_EQ(dlg->m_View.m_End, 1000);
    CloseTool();

    WriteKpTrem("[Setup]\r\nCISFocusStart=300\r\nCISFocusEnd=200\r\nCISFocusDispMode=1\r\n");
    Open("VORDANIX", "QT-R9542CW", 1);
    EXPECT_EQ(dlg->m_View.m_Start, 1);
    EXPECT_EQ(dlg->m_View.m_End, 7134);
}

TEST_F(CisFocus, StartRefusedWhileAnotherProgramHoldsTheScanner) {
    Open("VORDANIX", "QT-R9562CL", 1, 0, emu::EmulatedInterface::StiUsb);
    auto d = Driver();
    emulated_.service->SetForeignLock(std::u16string(ctx.deviceRecord.internalName), true);
    script.answers.push_back(ui::IDOK);
    d.Click(1042);
    ExpectStartRefused();
}

TEST_F(CisFocus, AFailedTickReadStopsAndKeepsTheLastLines) {
    Open("VORDANIX", "QT-R9562CL", 1);
    auto d = Driver();
    d.Click(1042);
    d.AdvanceTime(100);
    const ui::PaintOp* before = Trace(kBlue);
    ASSERT_NE(before, nullptr);
    std::vector<ui::Point> shown = before->points;
    g_bSuppressScsiErrors = 1;  // the command layer's own box is not under test here
    Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField);
    d.AdvanceTime(100);
    g_bSuppressScsiErrors = 0;
    EXPECT_EQ(dlg->m_Running, 0);
    EXPECT_EQ(IsScannerHeld(), 0);
    EXPECT_TRUE(d.Enabled(1042));
    dlg->Invalidate();
    d.Pump();
    const ui::PaintOp* after = Trace(kBlue);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->points, shown);
}

TEST_F(CisFocus, AFailedLevelWriteAtStartStops) {
    Open("VORDANIX", "QT-R8752C", 1);
    EXPECT_EQ(dlg->PixelCount(), 5000);
    emu::Fault refused;
    refused.opcode = 0xE1;
    refused.dataType = 0x44;
    refused.sense = emu::kSenseInvalidField;
    Scanner().AddFault(refused);
    script.answers.push_back(ui::IDOK);
    Driver().Click(1042);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(dlg->m_Running, 0);
    EXPECT_EQ(IsScannerHeld(), 0);
    auto modes = TestModes();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0][0], 0x8B);
    EXPECT_EQ(modes[1][0], 0x0B) << "test mode off again";
    EXPECT_TRUE(Driver().Enabled(1042));
}

TEST_F(CisFocus, TheScannerVanishingWhileRunningStopsTheTest) {
    Open("VORDANIX", "QT-R7532C", 1);
    auto d = Driver();
    d.Click(1042);
    d.AdvanceTime(100);
    g_bSuppressScsiErrors = 1;
    Scanner().SetPresent(false);
    d.AdvanceTime(100);
    g_bSuppressScsiErrors = 0;
    EXPECT_EQ(dlg->m_Running, 0);
    EXPECT_EQ(IsScannerHeld(), 0);
    Scanner().SetPresent(true);
}

TEST_F(CisFocus, EscapeAndCloseDoNothingWhileRunningAndCloseWritesTheRange) {
    Open("VORDANIX", "QT-R9562CL", 1);
    auto d = Driver();
    d.Click(1042);
    d.Key(0x1B);
    d.Close();
    d.Key(0x0D);
    EXPECT_FALSE(dlg->IsEnded());
    d.Click(1043);
    d.Click(1185);  // Partial Display
    d.SetText(1178, "100");
    d.SetText(1179, "300");
    d.Key(0x0D);
    EXPECT_FALSE(dlg->IsEnded()) << "Enter does not close";
    d.Click(2);
    EXPECT_TRUE(dlg->IsEnded());
    std::string ini = ReadFile(ProgramFile("kpTrem.ini"));
    EXPECT_NE(ini.find("CISFocusStart=100"), std::string::npos) << ini;
    EXPECT_NE(ini.find("CISFocusEnd=300"), std::string::npos) << ini;
    EXPECT_NE(ini.find("CISFocusDispMode=1"), std::string::npos) << ini;
}

// Close saves the range as one group; when kpTrem.ini cannot be written (a folder stands at
// its name) the tool says so once, for the three values, and still closes.
TEST_F(CisFocus, CloseTellsOnceWhenTheIniCannotTakeTheRange) {
    Open("VORDANIX", "QT-R9562CL", 1);
    std::filesystem::create_directory(ProgramFile("kpTrem.ini"));
    script.answers.push_back(ui::IDOK);
    Driver().Click(2);
    EXPECT_TRUE(dlg->IsEnded());
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, "The settings file " + ProgramFile("kpTrem.ini") +
                                        " cannot be written; these settings are not kept.\r\n"
                                        "Reason: it cannot be read: Is a directory");
    EXPECT_EQ(script.boxes[0].type, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

// A remembered data file of the MTF line mode averages the white references as the tool
// opens. A reference file that runs the memory out is left out of the average with the
// memory error shown: no average file is written from part of it.
TEST_F(CisFocus, AReferenceFileThatRunsTheMemoryOutIsShownAndLeftOut) {
    const std::string revise = ProgramFile("revise/");
    std::filesystem::create_directories(revise);
    WriteFile(ProgramFile("F0000.csv"),
              "MODEL:QT-R_TEST_MODEL_MTF\r\nFRONT_DATA\r\n1,2,3\r\nBACK_DATA\r\n4,5,6\r\n");
    constexpr size_t kLimit = 4 << 20;
    WriteFile(revise + "R0000.csv",
              "MODEL:QT-R_TEST_MODEL_WHITE\r\nFRONT_DATA\r\n10,20,30\r\n40,50,60" +
                  std::string(2 * kLimit, ' ') + "\r\n");
    WriteKpTrem("[Setup]\r\nCISFocusDataFile=" + ProgramFile("F0000.csv") +
                "\r\nCISReviceDataPath=" + revise + "\r\n");
    Connect("VORDANIX", "QT-R9542CW");
    script.answers.push_back(ui::IDOK);
    {
        testsupport::ScopedAllocationLimit limit(kLimit);
        OpenTool(1);
        EXPECT_GT(limit.Refused(), 0u);
    }
    EXPECT_EQ(dlg->m_Files.lineMode, kLineModeMtf);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, revise + "R0000.csv, line 4: メモリ確保エラー");
    EXPECT_EQ(dlg->m_Lines->white[0][0], 0);
    EXPECT_FALSE(std::filesystem::exists(revise + "_REVICE_AVE.csv"));
    EXPECT_EQ(dlg->m_Lines->samples[0][0], 1) << "the data file itself is read";
}

TEST_F(CisFocus, LevelBytesOfTheColourModelsAreGivenBackOnDestroy) {
    Open("VORDANIX", "QT-R2522C", 0);
    ASSERT_TRUE(dlg->m_HaveSavedLevels);
    std::vector<uint8_t> before(12, 0);
    for (size_t i = 0; i < 6; ++i)
        before[i] = static_cast<uint8_t>(dlg->m_SavedLevels[i]);
    auto d = Driver();
    d.SetText(1180, "9");
    d.Click(1042);
    auto levels = WritesOf(0x44);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0}));
    d.Click(1043);
    Scanner().ClearJournal();
    dlg->DestroyWindow();
    levels = WritesOf(0x44);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], before);
}

TEST_F(CisFocus, StartRefusedWhenTheStatusNamesAnotherProgram) {
    Open("VORDANIX", "QT-R9562CL", 1);
    Scanner().Inspect([](emu::ScannerState& s) { s.blocks.Stored(0x01)[0] = 1; });
    script.answers.push_back(ui::IDOK);
    Driver().Click(1042);
    ExpectStartRefused();
}

// START sends up to a dozen commands; each one failing in turn leaves the scanner as it
// was once the tool is stopped again: no test mode, the sleep timers as before, shading
// correction off, the scanner released, and every failure shown.
TEST_F(CisFocus, EveryCommandOfStartFailingInTurn) {
    for (const char* product : {"QT-R9562CL", "QT-R7534C", "QT-R7532C"}) {
        Open("VORDANIX", product, 0);
        Driver().Click(1042);
        const size_t commands = Scanner().Journal().size();
        ASSERT_GT(commands, 4u);
        CloseTool();
        for (size_t k = 1; k <= commands; ++k) {
            SCOPED_TRACE(testing::Message() << product << " command " << k << " of " << commands);
            Open("VORDANIX", product, 0);
            const auto sleep =
                Scanner().Inspect([](emu::ScannerState& s) { return s.blocks.Block(0x9E); });
            Scanner().FailNthCommand(static_cast<uint32_t>(k), emu::kSenseInvalidField);
            script.answers.assign(4, ui::IDOK);
            script.boxes.clear();
            Driver().Click(1042);
            const auto failed = Scanner().Journal();
            ASSERT_GE(failed.size(), k);
            EXPECT_EQ(failed[k - 1].status, 2) << "the chosen command failed";
            const size_t shown = 4 - script.answers.size();
            script.answers.clear();
            if (dlg->m_Running)
                Driver().Click(1043);
            EXPECT_EQ(shown >= 1, !Unjudged(failed[k - 1])) << "a judged failure is shown";
            EXPECT_EQ(dlg->m_Running, 0);
            EXPECT_EQ(IsScannerHeld(), 0);
            EXPECT_TRUE(Driver().Enabled(1042));
            Scanner().Inspect([&](emu::ScannerState& s) {
                EXPECT_EQ(s.jobs.RunningTestMode(), 0);
                EXPECT_FALSE(s.scan.ShadingCorrection());
                EXPECT_EQ(s.blocks.Block(0x9E), sleep);
            });
            CloseTool();
        }
    }
}

// A tick of model 42 in colour reads six 16-bit lines; whichever fails, the test stops, the
// failure is shown and the graph keeps the lines of the last good tick.
TEST_F(CisFocus, EveryLineReadOfATickFailingInTurn) {
    for (uint32_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(testing::Message() << "line read " << k);
        Open("VORDANIX", "QT-R7534C", 0);
        auto d = Driver();
        d.Click(1042);
        d.AdvanceTime(100);
        ASSERT_EQ(LineReads(), 6u);
        const ui::PaintOp* before = Trace(kRed);
        ASSERT_NE(before, nullptr);
        const std::vector<ui::Point> shown = before->points;
        Scanner().ClearJournal();
        Scanner().FailOpcode(0xE0, k, emu::kSenseInvalidField);
        script.answers.push_back(ui::IDOK);
        d.AdvanceTime(100);
        EXPECT_EQ(script.answers.size(), 0u) << "the failure is shown";
        script.answers.clear();
        EXPECT_EQ(LineReads(), k) << "no read after the failed one";
        EXPECT_EQ(dlg->m_Running, 0);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_EQ(Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.RunningTestMode(); }),
                  0);
        dlg->Invalidate();
        d.Pump();
        const ui::PaintOp* after = Trace(kRed);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->points, shown);
        CloseTool();
    }
}

TEST_F(CisFocus, DarkOutputModeSendsTheLineCycleAndRunsTheFocusTest) {
    Open("VORDANIX", "QT-R9562CL", 0);
    auto d = Driver();
    // The line-mode radios and the line-cycle edit are hidden in every layout; their
    // handlers stay wired.
    for (unsigned id : {1282u, 1182u}) {
        dlg->ShowItem(id, true);
        dlg->EnableItem(id, true);
    }
    d.Click(1282);  // VMDK
    d.SetText(1182, "300");
    d.Click(1042);
    ASSERT_EQ(dlg->m_Running, 1);
    const std::vector<uint8_t> text =
        Scanner().Inspect([](emu::ScannerState& s) { return s.blocks.TextCommands(); });
    EXPECT_EQ(std::string(text.begin(), text.end()), "linecycle 3000\r");
    EXPECT_EQ(TestModes().back(), (std::vector<uint8_t>{0x8C, 0xFF})) << "focus test, dark";
    d.AdvanceTime(100);
    EXPECT_EQ(LineReads(), 6u) << "three channels of each face";
    d.Click(1043);
}

// The emulator's line moves: planted dust shows as a dip in the trace, and the samples
// drift from tick to tick.
TEST_F(CisFocus, DustAndDriftOfTheEmulatedLineReachTheGraph) {
    Open("VORDANIX", "QT-R7534C", 0);
    Scanner().Inspect([](emu::ScannerState& s) { s.lines.PlantDust(0, 1000, 20); });
    auto d = Driver();
    d.Click(1042);
    d.AdvanceTime(100);
    const ui::PaintOp* red = Trace(kRed);
    ASSERT_NE(red, nullptr);
    EXPECT_GT(red->points[1000].y, red->points[900].y + 10) << "the dip is lower on the plot";
    const uint16_t first = dlg->m_Lines->samples[CisLineIndex(0, 0)][900];
    d.AdvanceTime(100);
    const uint16_t second = dlg->m_Lines->samples[CisLineIndex(0, 0)][900];
    EXPECT_GT(second, first) << "the line drifts";
    EXPECT_LT(second - first, 256);
    d.Click(1043);
}

// STOP goes on past a failed command: the failure is shown, the later commands still go
// out (the sleep timers come back unless their own write failed) and the scanner is
// released.
TEST_F(CisFocus, EveryCommandOfStopFailingInTurn) {
    auto run = [&](uint32_t failAt) {
        Open("VORDANIX", "QT-R9562CL", 0);
        const auto sleep =
            Scanner().Inspect([](emu::ScannerState& s) { return s.blocks.Block(0x9E); });
        Driver().Click(1042);
        Scanner().ClearJournal();
        if (failAt)
            Scanner().FailNthCommand(failAt, emu::kSenseInvalidField);
        script.answers.assign(4, ui::IDOK);
        Driver().Click(1043);
        const size_t shown = 4 - script.answers.size();
        script.answers.clear();
        const auto journal = Scanner().Journal();
        EXPECT_EQ(dlg->m_Running, 0);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(Driver().Enabled(1042));
        if (failAt) {
            const emu::JournalEntry& e = journal.at(failAt - 1);
            EXPECT_EQ(shown >= 1, !Unjudged(e)) << "a judged failure is shown";
            const bool sleepWrite = e.cdb[0] == 0xE1 && e.cdb[2] == 0x9F;
            EXPECT_EQ(Scanner().Inspect(
                          [](emu::ScannerState& s) { return s.blocks.Block(0x9E); }) == sleep,
                      !sleepWrite);
        }
        CloseTool();
        return journal.size();
    };
    const size_t commands = run(0);
    ASSERT_GE(commands, 3u);
    for (uint32_t k = 1; k <= commands; ++k) {
        SCOPED_TRACE(testing::Message() << "command " << k << " of " << commands);
        EXPECT_EQ(run(k), commands) << "every command still sent";
    }
}

// Gray reads channel 0 of each face only. After a colour capture the other channels stay
// zero in the lines and in the file saved from them, under the GRAY name.
TEST_F(CisFocus, AGrayCaptureAfterAColourOneHoldsChannelZeroOnly) {
    Open("VORDANIX", "QT-R7534C", 0);
    auto d = Driver();
    const auto& samples = dlg->m_Lines->samples;
    const int n = dlg->PixelCount();
    d.Click(1042);
    d.AdvanceTime(100);
    d.Click(1043);
    ASSERT_NE(samples[CisLineIndex(0, 1)][n / 2], 0) << "the colour capture's green";

    d.Click(1023);  // Gray
    d.Click(1042);
    d.AdvanceTime(100);
    d.Click(1043);
    int wrong = 0;
    for (int face = 0; face < 2; ++face) {
        EXPECT_NE(samples[CisLineIndex(face, 0)][n / 2], 0) << "face " << face;
        for (int channel : {1, 2})
            for (int i = 0; i < kCisLineSamples; ++i)
                if (samples[CisLineIndex(face, channel)][i] != 0 && wrong++ < 3)
                    ADD_FAILURE() << "face " << face << " channel " << channel << " sample " << i;
    }
    EXPECT_EQ(wrong, 0);

    const std::string saved = ProgramFile("I0000_600_GRAY.csv");
    {
        SaveAnswers saves(backend_, script);
        saves.paths.push_back(saved);
        d.Click(1008);
    }
    const std::vector<std::string> rows = LinesOf(saved);
    ASSERT_EQ(rows.size(), 3 + 2 * static_cast<size_t>(n));
    EXPECT_EQ(rows[0], "MODEL:QT-R7534C 600DPI GRAY");
    for (size_t r = 2; r < rows.size(); ++r) {
        if (r == 2 + static_cast<size_t>(n))
            continue;  // BACK_DATA
        const size_t comma = rows[r].find(',');
        if (rows[r].substr(comma) != ",0,0" && wrong++ < 3)
            ADD_FAILURE() << "row " << r << ": " << rows[r];
    }
    EXPECT_EQ(wrong, 0);
}

// References of the other resolution, read by the averaging that a revise radio runs, set
// the resolution and the pixel count, and the dialog shows them before the average file is
// written: its data exchange keeps them, the average file and a later save carry the family
// name of the rows they hold, and the range fits the line.
TEST_F(CisFocus, ReferencesOfTheOtherResolutionAreShownBeforeTheirAverageIsWritten) {
    struct Case {
        unsigned resolutionRadio;  // chosen before the averaging
        unsigned reviseRadio;      // White revise or Black revise
        char letter;
        const char* name;
        int pixels;
        unsigned shownRadio;
        int rangeEnd;
        const char* average;
    };
    const Case cases[] = {
        {1200, 1222, 'R', "QT-R7594C 600DPI", 5184, 1201, 2592, "_REVICE_AVE.csv"},
        {1201, 1223, 'K', "QT-R7594C 300DPI", 2592, 1200, 2592, "_BLACK_REVICE_AVE.csv"},
    };
    const std::string revise = ProgramFile("revise/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(revise);
        std::filesystem::create_directories(revise);
        for (int k = 0; k < 2; ++k)
            WriteFile(revise + c.letter + "000" + std::to_string(k) + ".csv",
                      LineFileText(c.name, c.pixels, [](int, int channel, int i) {
                          return (i + 40 * channel) % 200;
                      }));
        WriteKpTrem("[Setup]\r\nCISReviceDataPath=" + revise + "\r\n");
        Open("VORDANIX", "QT-R7594C", 0);
        auto d = Driver();
        d.Click(c.resolutionRadio);
        for (unsigned id : {1221u, c.reviseRadio})
            Reveal(id);
        d.Click(c.reviseRadio);

        EXPECT_EQ(d.Checked(c.shownRadio), 1);
        EXPECT_EQ(dlg->PixelCount(), c.pixels);
        EXPECT_EQ(dlg->m_View.m_PixelCount, c.pixels);
        EXPECT_EQ(d.Text(line_graph::kLastPixelLabel), std::to_string(c.pixels));
        EXPECT_EQ(dlg->m_View.m_End, c.rangeEnd);
        EXPECT_EQ(d.Text(line_graph::kRangeEndEdit), std::to_string(c.rangeEnd));
        std::vector<std::string> rows = LinesOf(revise + c.average);
        ASSERT_EQ(rows.size(), 3 + 2 * static_cast<size_t>(c.pixels));
        EXPECT_EQ(rows[0], std::string("MODEL:") + c.name);

        d.Click(1221);  // Standard: Save writes a data file
        const std::string saved = ProgramFile("I0000.csv");
        {
            SaveAnswers saves(backend_, script);
            saves.paths.push_back(saved);
            d.Click(1008);
        }
        rows = LinesOf(saved);
        ASSERT_EQ(rows.size(), 3 + 2 * static_cast<size_t>(c.pixels));
        EXPECT_EQ(rows[0], std::string("MODEL:") + c.name);
        EXPECT_TRUE(script.boxes.empty());
        CloseTool();
    }
}

// A remembered data file of the MTF name averages the references as the tool opens; a 600
// dpi reference then makes the line 5184 pixels long, and the samples hold the file's rows
// as far as that, past the narrower debug width the tool had. A refused data file changes
// nothing and averages nothing.
TEST_F(CisFocus, AnMtfDataFileTakesItsRowsUpToThePixelCountTheAveragingLeaves) {
    const auto value = [](int face, int channel, int i) {
        return 1 + (i + 7 * channel + 3 * face) % 250;
    };
    const std::string revise = ProgramFile("revise/"), data = ProgramFile("F0000.csv");
    std::filesystem::create_directories(revise);
    WriteFile(revise + "R0000.csv", LineFileText("QT-R7594C 600DPI", 5184, value));
    WriteKpTrem("[Debug]\r\nCISFocusWidth=3000\r\n[Setup]\r\nCISFocusDataFile=" + data +
                "\r\nCISReviceDataPath=" + revise + "\r\n");
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "read");
        std::string text = LineFileText("QT-R_TEST_MODEL_MTF", 5184, value);
        if (refused) {
            // The back's first row holds a value that no 16-bit sample takes.
            const size_t row = text.find("BACK_DATA\r\n") + 11;
            text.replace(row, text.find("\r\n", row) - row, "70000,1,1");
        }
        WriteFile(data, text);
        std::filesystem::remove(revise + "_REVICE_AVE.csv");
        Open("VORDANIX", "QT-R7594C", 1);
        const int pixels = refused ? 3000 : 5184;
        EXPECT_EQ(dlg->PixelCount(), pixels);
        EXPECT_EQ(dlg->m_View.m_PixelCount, pixels);
        EXPECT_EQ(Driver().Text(line_graph::kLastPixelLabel), std::to_string(pixels));
        EXPECT_EQ(dlg->m_Files.lineMode, refused ? kLineModeWhite : kLineModeMtf);
        EXPECT_EQ(std::filesystem::exists(revise + "_REVICE_AVE.csv"), !refused);
        int wrong = 0;
        for (int face = 0; face < 2; ++face) {
            for (int channel = 0; channel < 3; ++channel) {
                const uint16_t* line = dlg->m_Lines->samples[CisLineIndex(face, channel)];
                for (int i = 0; i < kCisLineSamples; ++i) {
                    const int want = !refused && i < 5184 ? value(face, channel, i) : 0;
                    if (line[i] != want && wrong++ < 3)
                        ADD_FAILURE() << "face " << face << " channel " << channel << " sample "
                                      << i << ": " << line[i] << ", not " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        CloseTool();
    }
}

// A file of a dark-mode name in the revise folder is no reference: the averaging leaves it
// out, uncounted, and the samples, the line mode and the pixel count stay those of the data
// file that ran the averaging.
TEST_F(CisFocus, TheAveragingLeavesDarkModeFilesOut) {
    const auto data = [](int face, int channel, int i) { return 1 + (i + channel + face) % 200; };
    const auto dark = [](int, int, int) { return 9; };
    const auto white = [](int face, int channel, int i) {
        return 100 + (i + 2 * channel + face) % 100;
    };
    const std::string revise = ProgramFile("revise/"), file = ProgramFile("F0000.csv");
    WriteFile(file, LineFileText("QT-R_TEST_MODEL_MTF", 5400, data));
    WriteKpTrem("[Setup]\r\nCISFocusDataFile=" + file + "\r\nCISReviceDataPath=" + revise + "\r\n");
    for (bool withWhite : {false, true}) {
        SCOPED_TRACE(withWhite ? "beside a white reference" : "alone");
        std::filesystem::remove_all(revise);
        std::filesystem::create_directories(revise);
        WriteFile(revise + "R0000.csv", LineFileText("QT-R_TEST_MODEL_VDMA", 5448, dark));
        WriteFile(revise + "K0000.csv", LineFileText("QT-R_TEST_MODEL_MEIKO", 5448, dark));
        if (withWhite)
            WriteFile(revise + "R0001.csv", LineFileText("QT-R7532C", 5400, white));
        Open("VORDANIX", "QT-R7532C", 1);
        EXPECT_EQ(dlg->PixelCount(), 5400);
        EXPECT_EQ(Driver().Text(line_graph::kLastPixelLabel), "5400");
        EXPECT_EQ(dlg->m_Files.lineMode, kLineModeMtf);
        EXPECT_FALSE(std::filesystem::exists(revise + "_BLACK_REVICE_AVE.csv"));
        EXPECT_EQ(std::filesystem::exists(revise + "_REVICE_AVE.csv"), withWhite);
        int wrong = 0;
        for (int l = 0; l < 6; ++l) {
            const int face = l % 2, channel = l / 2;
            for (int i = 0; i < kCisLineSamples; ++i) {
                const int sample = i < 5400 ? data(face, channel, i) : 0;
                const int reference = withWhite && i < 5400 ? white(face, channel, i) : 0;
                if (dlg->m_Lines->samples[l][i] != sample && wrong++ < 3)
                    ADD_FAILURE() << "sample line " << l << " at " << i;
                if (dlg->m_Lines->white[l][i] != reference && wrong++ < 3)
                    ADD_FAILURE() << "white line " << l << " at " << i;
                if (dlg->m_Lines->black[l][i] != 0 && wrong++ < 3)
                    ADD_FAILURE() << "black line " << l << " at " << i;
            }
        }
        EXPECT_EQ(wrong, 0);
        CloseTool();
    }
}
