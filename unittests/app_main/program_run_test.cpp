// The shading commands of each edition's own products as a program run meets them: the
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
        ADD_FAILURE() << "unexpected dialog " << dialog.TemplateId();
        dialog.EndDialog(ui::IDCANCEL);
    }
    std::string endText;
    std::function<void(ui::headless::DialogDriver&)> onFeedTest;

private:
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

}  // namespace
}  // namespace apptest
