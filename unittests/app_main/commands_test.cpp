// The main window's commands through their common routine: what each outcome leaves in the
// scanner, in the context and in the poll timer.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/warning_dlg.h"
#include "emulator/codes.h"
#include "platform/ui/event_loop.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;
using ui::headless::DialogDriver;

const Emulated kLumifold2945{EmulatedInterface::Aspi, "Dapne", "Lumifold 2945"};
const Emulated kLumifold9100{EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"};

// Boxes from the queue and modal dialogs from a queue of scripts.
class CommandScript : public AppScript {
public:
    void OnModal(ui::Dialog& dialog) override {
        if (dialogs.empty()) {
            AppScript::OnModal(dialog);
            return;
        }
        auto script = std::move(dialogs.front());
        dialogs.pop_front();
        DialogDriver driver(dialog);
        script(driver);
        if (!dialog.IsEnded()) {
            ADD_FAILURE() << "dialog " << dialog.TemplateId() << " left open";
            dialog.EndDialog(ui::IDCANCEL);
        }
    }
    std::deque<std::function<void(DialogDriver&)>> dialogs;
};

class CommandTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ui::SetBackend(&commandBackend_);
    }
    void Run(unsigned id) { dlg_->InputClick(id); }
    uint32_t TimerDelay() const { return ui::EventLoop::Get().NextTimerDelay(); }
    size_t Writes() { return Scanner().CountOpcode(emu::op::kVendorWrite); }

    CommandScript commands_;
    CountingBackend commandBackend_{&commands_};
};

struct CautionCase {
    const char* name;
    int serviceFlag;
    const char* typed;    // into the clean row
    const char* replace;  // into the replace row, when it shows
    bool failWrite;
    bool ok;              // OK, else Cancel
    uint32_t cleanAfter;  // the main window's copy afterwards
    size_t writes;
};

TEST_F(CommandTest, CautionSettingOutcomes) {
    const CautionCase cases[] = {
        {"ok", 0, "3000", nullptr, false, true, 3000, 1},
        {"cancel", 0, "3000", nullptr, false, false, 0, 0},
        {"failed write", 0, "3000", nullptr, true, true, 0, 1},
        {"service", 1, "100000", "60000", false, true, 100000, 1},
    };
    for (const CautionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Attach({kLumifold2945});
        CCalverinDlg& dlg = Open(c.serviceFlag);
        dlg.m_Context.serviceFlag = c.serviceFlag;
        const uint32_t cleanBefore = dlg.m_Counters.cleanCaution;
        Scanner().ClearJournal();
        if (c.failWrite) {
            Scanner().FailOpcode(emu::op::kVendorWrite, 1, emu::kSenseInvalidField);
            commands_.answers.push_back(ui::IDOK);
        }
        commands_.dialogs.push_back([&](DialogDriver& d) {
            EXPECT_EQ(d.Visible(CUDlgWarning::IDC_REPLACE), c.serviceFlag != 0);
            EXPECT_EQ(d.Visible(CUDlgWarning::IDC_RANGE), c.serviceFlag == 0);
            d.SetText(CUDlgWarning::IDC_CLEAN, c.typed);
            if (c.replace)
                d.SetText(CUDlgWarning::IDC_REPLACE, c.replace);
            d.Click(c.ok ? ui::IDOK : ui::IDCANCEL);
        });
        Run(1010);
        EXPECT_EQ(Writes(), c.writes);
        EXPECT_EQ(dlg.m_Counters.cleanCaution, c.cleanAfter ? c.cleanAfter : cleanBefore);
        EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
        EXPECT_EQ(TimerDelay(), 10u);
        EXPECT_TRUE(commands_.answers.empty());
        dlg.DestroyWindow();
        dlg_.reset();
        testsupport::CloseEmulated();
    }
}

TEST_F(CommandTest, CautionSettingChecksOnlyTheRowsShown) {
    Attach({kLumifold9100});  // model code 21, user edition: only the clean row
    CCalverinDlg& dlg = Open();
    // A replace caution only the service edition can set, below the user edition's check.
    dlg.m_Counters.replaceCaution = 4000;
    commands_.answers.push_back(ui::IDOK);  // the out-of-range box of the first OK
    commands_.dialogs.push_back([&](DialogDriver& d) {
        EXPECT_FALSE(d.Visible(CUDlgWarning::IDC_REPLACE));
        EXPECT_EQ(d.Text(CUDlgWarning::IDC_RANGE), "5000 - 20000");
        d.SetText(CUDlgWarning::IDC_CLEAN, "20100");
        d.Click(ui::IDOK);
        EXPECT_FALSE(d.dialog().IsEnded());
        d.SetText(CUDlgWarning::IDC_CLEAN, "19900");
        d.SpinUp(CUDlgWarning::IDC_CLEAN_SPIN);
        EXPECT_EQ(d.Text(CUDlgWarning::IDC_CLEAN), "20000");  // held at the maximum
        d.Click(ui::IDOK);
        EXPECT_TRUE(d.dialog().IsEnded());
    });
    Run(1010);
    ASSERT_EQ(commands_.boxes.size(), 1u);
    EXPECT_EQ(commands_.boxes[0].text, "Please enter an integer between 5000 and 20000.");
    EXPECT_EQ(dlg.m_Counters.cleanCaution, 20000u);
    EXPECT_EQ(dlg.m_Counters.replaceCaution, 4000u);
}

TEST_F(CommandTest, SelectScannerWithoutScannersShowsNoTargetAndPolls) {
    Attach({});
    CCalverinDlg& dlg = Open();
    commands_.answers.push_back(ui::IDOK);
    // With no scanner the button may be disabled; the command itself is what is tried.
    dlg.RunCommand(&CCalverinDlg::OnSelectScanner);
    ASSERT_EQ(commands_.boxes.size(), 1u);
    EXPECT_EQ(commands_.boxes[0].text, "No Target Device!!");
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
    EXPECT_EQ(g_bDummyDevice, 0);
}

TEST_F(CommandTest, SelectScannerCancelledLeavesNoSimulation) {
    Attach({});
    CCalverinDlg& dlg = Open();
    ASSERT_EQ(g_bDummyDevice, 0);
    folders_.WriteIni("[Debug]\nDummyModel=Lumifold 2945\n");
    commands_.dialogs.push_back([](DialogDriver& d) { d.Click(ui::IDCANCEL); });
    dlg.RunCommand(&CCalverinDlg::OnSelectScanner);
    EXPECT_TRUE(commands_.dialogs.empty());  // the simulated record was listed
    EXPECT_EQ(g_bDummyDevice, 0);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

TEST_F(CommandTest, UpdateAllCountersPollsAndRestartsAtFiveSeconds) {
    Attach({kLumifold2945});
    CCalverinDlg& dlg = Open();
    Scanner().ClearJournal();
    Run(1042);
    EXPECT_GT(Scanner().CountOpcode(emu::op::kVendorRead), 0u);
    EXPECT_EQ(dlg.m_PollTimerId, kPollTimerId);
    EXPECT_EQ(TimerDelay(), kPollPeriodMs);
}

}  // namespace
}  // namespace apptest
