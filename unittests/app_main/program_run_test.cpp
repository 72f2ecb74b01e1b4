// The Test and Adjust commands of each edition's own products as a program run meets them: the
// scanners of OMBRELAY_EMULATE, with their operator reading every prompt as it shows (as the
// program's start-up wires it), and a user who answers every box with OK. Each run must
// reach its end text without asking for the same thing twice.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/auto_adjust_dlg.h"
#include "app/user_shading_dlg.h"
#include "diagnostics/aging_dlg.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/app_main/test_adjust_rows.h"

namespace apptest {
namespace {

constexpr unsigned kShadingButton = 1057;
constexpr unsigned kUserShadingButton = 1070;
constexpr unsigned kFeedButton = 1029;
constexpr unsigned kResolutionsDialog = 194;
// Ticks of the runner before it must have ended.
constexpr int kRunnerTicks = 400;
// More boxes than any run shows: a prompt that comes back for ever is cancelled here.
constexpr size_t kMaxBoxes = 20;

// Every box answered with OK after the operator has read it; the runner ticked to its end.
class OperatedScript : public AppScript {
public:
    explicit OperatedScript(const emu::EmulatedScanners& emulated) : emulated_(emulated) {}
    int OnMessageBox(std::string_view text, unsigned type, std::string_view) override {
        boxes.push_back({std::string(text), type});
        if (boxes.size() > kMaxBoxes)
            return ui::headless::CancelAnswer(type);
        emu::FollowPrompt(emulated_, text);
        return (type & ui::MB_TYPEMASK) == ui::MB_YESNO ? ui::IDYES : ui::IDOK;
    }
    void OnModal(ui::Dialog& dialog) override {
        opened.push_back(dialog.TemplateId());
        ui::headless::DialogDriver d(dialog);
        switch (dialog.TemplateId()) {
            case CUDlgUserShading::IDD:
                d.Click(CUDlgUserShading::kStart);
                d.Click(ui::IDCANCEL);
                return;
            case kResolutionsDialog:
                d.Click(ui::IDOK);
                return;
            case CUDlgAging::IDD:
                // The Feed test started, and run until the scanner says how it ended.
                onFeedTest(d);
                for (int tick = 0; tick < kRunnerTicks && boxes.empty(); ++tick)
                    d.AdvanceTime(500);
                d.Close();
                return;
            case CUDlgAutoAdjust::IDD:
                for (int tick = 0; tick < kRunnerTicks && !dialog.IsEnded(); ++tick) {
                    d.AdvanceTime(500);
                    endText = d.Text(CUDlgAutoAdjust::kStatusText);
                    if (endText == "Finished Adjusting." || endText == "Failed to adjust!")
                        break;
                }
                if (!dialog.IsEnded())
                    d.Click(ui::IDOK);
                return;
        }
        if (!sweeping) {
            ADD_FAILURE() << "unexpected dialog " << dialog.TemplateId();
            dialog.EndDialog(ui::IDCANCEL);
            return;
        }
        RunAndStop(d);
    }
    std::string endText;
    // Any other dialog is a test started and stopped as its user would.
    bool sweeping = false;
    std::vector<unsigned> opened;
    std::function<void(ui::headless::DialogDriver&)> onFeedTest;

private:
    // START where the dialog has one, the test run a while, STOP where it is still enabled,
    // then the dialog left by OK or Close.
    void RunAndStop(ui::headless::DialogDriver& d) {
        const auto press = [&](std::string_view caption) {
            for (const ui::Control& c : d.dialog().Controls()) {
                if (IsButton(c) && c.text.rfind(caption, 0) == 0 && d.Enabled(c.id)) {
                    d.Click(c.id);
                    return true;
                }
            }
            return false;
        };
        const std::vector<ui::Control> before = d.dialog().Controls();
        // Each automatic adjustment the dialog offers, run to its end.
        std::vector<unsigned> adjusts;
        for (const ui::Control& c : before) {
            if (IsButton(c) &&
                (c.text.rfind("&Adjust", 0) == 0 || c.text.rfind("Adjust Automatically", 0) == 0))
                adjusts.push_back(c.id);
        }
        for (unsigned id : adjusts) {
            if (d.dialog().IsEnded() || !d.Enabled(id))
                continue;
            const size_t shown = boxes.size();
            const std::string ended = endText;
            d.Click(id);
            // A runner ends inside the click; the others say how they ended in a box.
            for (int tick = 0; tick < kStartStopTicks && !d.dialog().IsEnded() &&
                               boxes.size() == shown && endText == ended;
                 ++tick)
                d.AdvanceTime(500);
        }
        const bool started = press("START");
        if (started) {
            for (int tick = 0; tick < kStartStopTicks && !d.dialog().IsEnded(); ++tick)
                d.AdvanceTime(500);
            if (!d.dialog().IsEnded() && press("STOP"))
                d.AdvanceTime(500);
        }
        // What the run left in the dialog: every text it changed, and whether the test
        // stands stopped (its START enabled again).
        const std::vector<ui::Control>& after = d.dialog().Controls();
        for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
            if (after[i].text != before[i].text)
                endText += "<" + after[i].text + ">";
        }
        for (const ui::Control& c : after) {
            if (started && IsButton(c) && c.text.rfind("START", 0) == 0)
                endText += d.Enabled(c.id) ? " stopped" : " running";
        }
        if (!d.dialog().IsEnded())
            EndAsUser(d.dialog(), true);
    }
    static bool IsButton(const ui::Control& c) {
        return c.kind == ui::ControlKind::PushButton || c.kind == ui::ControlKind::DefPushButton;
    }
    static constexpr int kStartStopTicks = 10;
    const emu::EmulatedScanners& emulated_;
};

// The scanner a program run finds for OMBRELAY_EMULATE="aspi:Dapne/<product>", behind the
// transports, with the operator script as the presenter.
class ProgramRun : public MainWindowTest {
protected:
    void AttachAsProgram(const char* product) {
        setenv("OMBRELAY_EMULATE", (std::string("aspi:Dapne/") + product).c_str(), 1);
        std::string error;
        const bool attached = emu::AttachFromEnvironment(&emulated_, &error);
        unsetenv("OMBRELAY_EMULATE");
        ASSERT_TRUE(attached) << error;
        int availability = 0;
        OpenTransports(&availability);
        backend_.SetScript(&operated_);
    }
    void TearDown() override {
        backend_.SetScript(&script_);
        MainWindowTest::TearDown();
    }
    OperatedScript operated_{emulated_};
};

// The prompts of the runs, as the user reads them.
constexpr const char* kCleanPlates =
    "Please open the door of the scanner.\r\nAnd clean the Conveyor, Rollers, and the surfaces "
    "of Image Sensor and Reference Plate portions (Front and Back).";
constexpr const char* kTestPaper =
    "Please set the Shading Adjustment test paper in the ADF in the Landscape orientation.";
constexpr const char* kSwitchToBlack =
    "Please switch the Reference Plate.\r\n\r\nFront :  Black  Back : Black  ";
constexpr const char* kReverseToBlack =
    "Please reverse the Reference Plate.\r\n\r\nFront :  Black  Back : Black  ";
constexpr const char* kCleanGlass =
    "Please open the scanner's door and carefully clean the scanner's conveyor, rollers, and "
    "scanning glass section.";
constexpr const char* kWhitePaper =
    "Please set three clean sheets of white paper in the feed tray.";

struct ShadingRun {
    const char* product;
    int serviceFlag;
    unsigned button;
    std::vector<std::string> prompts;  // each asked once, in this order
};

void PrintTo(const ShadingRun& run, std::ostream* out) {
    *out << run.product << (run.serviceFlag ? ", service edition" : ", user edition");
}

class ProgramShadingRun : public ProgramRun, public ::testing::WithParamInterface<ShadingRun> {};

TEST_P(ProgramShadingRun, ReachesItsEndWithTheOperatorTurningThePlates) {
    const ShadingRun& run = GetParam();
    AttachAsProgram(run.product);
    CCalverinDlg& dlg = Open(run.serviceFlag);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    ASSERT_TRUE(dlg.IsItemVisible(run.button) && dlg.IsItemEnabled(run.button));
    dlg.InputClick(run.button);

    EXPECT_EQ(operated_.endText, "Finished Adjusting.");
    std::vector<std::string> prompts;
    for (const testsupport::Box& box : operated_.boxes)
        prompts.push_back(box.text);
    EXPECT_EQ(prompts, run.prompts);
}

// The feeder is loaded when the program starts: the first Feed test runs through its
// sheets and finishes, and so does the next one, after the operator has loaded it again.
TEST_F(ProgramRun, TheFeedTestFindsTheFeederLoaded) {
    AttachAsProgram("Lumifold 2992");
    CCalverinDlg& dlg = Open(1);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    operated_.onFeedTest = [](ui::headless::DialogDriver& d) { d.Click(CUDlgAging::IDC_START); };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        operated_.boxes.clear();
        dlg.InputClick(kFeedButton);
        ASSERT_EQ(operated_.boxes.size(), 1u);
        EXPECT_EQ(operated_.boxes[0].text, "Feed Test Finished.");
    }
}

// The plate models ask for the plates once: the operator has turned them by the next look.
// The two sheets of white paper of 2992 and 2945 are one for each pass of the reduction.
INSTANTIATE_TEST_SUITE_P(
    EditionThree, ProgramShadingRun,
    ::testing::Values(
        ShadingRun{
            "Lumifold 142", 0, kUserShadingButton, {kCleanPlates, kTestPaper, kReverseToBlack}},
        ShadingRun{
            "Lumifold 9100", 0, kUserShadingButton, {kCleanPlates, kTestPaper, kSwitchToBlack}},
        ShadingRun{
            "Lumifold 9105", 0, kUserShadingButton, {kCleanPlates, kTestPaper, kReverseToBlack}},
        ShadingRun{"Lumifold 2992", 0, kUserShadingButton, {kCleanGlass, kWhitePaper, kWhitePaper}},
        ShadingRun{"Lumifold 2945", 0, kUserShadingButton, {kCleanGlass, kWhitePaper, kWhitePaper}},
        ShadingRun{"Lumifold 142", 1, kShadingButton, {kCleanPlates, kTestPaper, kReverseToBlack}},
        ShadingRun{"Lumifold 9100", 1, kShadingButton, {kCleanPlates, kTestPaper, kSwitchToBlack}},
        ShadingRun{"Lumifold 9105", 1, kShadingButton, {kCleanPlates, kTestPaper, kReverseToBlack}},
        ShadingRun{"Lumifold 2992", 1, kShadingButton, {kCleanGlass}},
        ShadingRun{"Lumifold 2945", 1, kShadingButton, {kCleanGlass}}));

struct ProductEdition {
    const char* product;
    int serviceFlag;
};

void PrintTo(const ProductEdition& run, std::ostream* out) {
    *out << run.product << (run.serviceFlag ? ", service edition" : ", user edition");
}

// How each dialog of a Test or Adjust command ends: the text the run reaches, in the last
// box or among the texts the run left in the dialog (" stopped": the test stands stopped,
// its START enabled again). An empty text: a dialog of values, read and closed.
struct SweepEnd {
    unsigned dialog;
    const char* text;
    bool inBox = false;
    bool prompted = false;  // asks the operator for plates or paper on the way
};

constexpr SweepEnd kSweepEnds[] = {
    {160, " stopped"},                          // start/stop tests
    {147, "Feed Test Finished.", true},         // Feed
    {133, "Finished Adjusting.", false, true},  // Shading, All Position
    {148, "Finished Adjusting.", false, true},  // User Shading
    {132, "Finished Adjusting.", false, true},  // Individual Position's automatic adjustments
    {180, "Finished Adjusting.", false, true},  // Double Feed levels, adjusted automatically
    {176, "Finished Adjusting.", true},         // Bent Paper Sensor, adjusted automatically
    {136, " stopped"},                          // CIS Level
    {171, " stopped"},                          // CIS Level, colour
    {IDD_CIS_FOCUS, " stopped"},                // CIS Focus, Image Sensor Output
    {177, " stopped"},                          // Double Feed test
    {146, "<Complete> stopped"},                // Memory
    {193, "<Complete> stopped"},                // ionizer
    {140, ""},                                  // Key/Sensor
    {185, ""},                                  // Key/Sensor, the key panel of code 32
    {195, ""},                                  // Key/Sensor, five keys
    {143, ""},                                  // Sensor Sensitive Level, read once
    {182, ""},                                  // Slip Detect Sensor
    {181, ""},                                  // Roller Pressure Sensor Level
};

const SweepEnd* FindSweepEnd(unsigned dialog) {
    for (const SweepEnd& end : kSweepEnds) {
        if (end.dialog == dialog)
            return &end;
    }
    return nullptr;
}

class ProgramCommandSweep : public ProgramRun,
                            public ::testing::WithParamInterface<ProductEdition> {};

// Every Test and Adjust command the window offers, each run to its end by the operator and
// a user who starts the test, lets it run and stops it.
TEST_P(ProgramCommandSweep, EveryCommandReachesItsEnd) {
    const ProductEdition& run = GetParam();
    AttachAsProgram(run.product);
    CCalverinDlg& dlg = Open(run.serviceFlag);
    ASSERT_EQ(dlg.m_Context.connected, 1);
    operated_.sweeping = true;
    operated_.onFeedTest = [](ui::headless::DialogDriver& d) { d.Click(CUDlgAging::IDC_START); };
    for (const TestAdjustRow& row : TestAdjustRows()) {
        if (!dlg.IsItemVisible(row.button) || !dlg.IsItemEnabled(row.button))
            continue;
        SCOPED_TRACE(row.name);
        operated_.boxes.clear();
        operated_.endText.clear();
        operated_.opened.clear();
        dlg.InputClick(row.button);
        ASSERT_FALSE(operated_.opened.empty());
        const unsigned first =
            operated_.opened[0] == kResolutionsDialog && operated_.opened.size() > 1
                ? operated_.opened[1]
                : operated_.opened[0];
        const SweepEnd* end = FindSweepEnd(first);
        ASSERT_NE(end, nullptr) << "no end known for dialog " << first;
        const std::string lastBox = operated_.boxes.empty() ? "" : operated_.boxes.back().text;
        const std::string& reached = end->inBox ? lastBox : operated_.endText;
        EXPECT_TRUE(reached.find(end->text) != std::string::npos)
            << "dialog " << first << ": " << operated_.endText << " / " << lastBox;
        if (!end->inBox && !end->prompted) {
            EXPECT_TRUE(operated_.boxes.empty()) << lastBox;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EditionThree, ProgramCommandSweep,
    ::testing::Values(ProductEdition{"Lumifold 142", 0}, ProductEdition{"Lumifold 142", 1},
                      ProductEdition{"Lumifold 9100", 0}, ProductEdition{"Lumifold 9100", 1},
                      ProductEdition{"Lumifold 9105", 0}, ProductEdition{"Lumifold 9105", 1},
                      ProductEdition{"Lumifold 2992", 0}, ProductEdition{"Lumifold 2992", 1},
                      ProductEdition{"Lumifold 2945", 0}, ProductEdition{"Lumifold 2945", 1}));

}  // namespace
}  // namespace apptest
