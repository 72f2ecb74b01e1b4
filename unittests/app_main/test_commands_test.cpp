// The main window's hardware-test buttons: each runs its dialog with the poll stopped and
// the status cleared, and the poll is back 10 ms after the dialog, whichever way it ended.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/event_loop.h"
#include "diagnostics/start_stop_dlg.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

// Runs each modal dialog through the test's function.
class DialogScript : public testsupport::BoxScript {
public:
    // Records the dialog's template, runs the test's function while the dialog is still modal so
    // its checks see the main window as it is during the dialog, then ends the dialog with
    // IDCANCEL so the click that opened it returns.
    void OnModal(ui::Dialog& dialog) override {
        opened.push_back(dialog.TemplateId());
        if (onModal)
            onModal(dialog);
        dialog.EndDialog(ui::IDCANCEL);
    }
    // Left empty, the dialog is only recorded and cancelled.
    std::function<void(ui::Dialog&)> onModal;
    std::vector<unsigned> opened;
};

class TestCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        backend_.SetScript(&dialogs_);
    }
    // True while the main window's poll timer is set.
    bool Polling() { return ui::EventLoop::Get().HasTimer(dlg_.get(), kPollTimerId); }
    // Counts the commands in the scanner's journal whose CDB is 0xE0 with 0x01 in byte 2, the
    // reads this test counts as status reads; callers clear the journal first so only the commands
    // since then count.
    size_t StatusReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += e.cdb[0] == 0xE0 && e.cdb[2] == 0x01;
        return n;
    }
    DialogScript dialogs_;
};

TEST_F(TestCommandsTest, TestButtonsRunTheirDialogWithThePollStopped) {
    struct Case {
        unsigned button;
        unsigned dialog;
        const char* title;
    };
    const Case cases[] = {
        {1030, 160, "LED"},
        {1038, 160, "Feed Motor"},
        {1037, 160, "Conveyor Motor"},
        {1064, 160, "DFP Pressure Drive"},
        {1043, 160, "Hopper Drive"},
        {1026, 160, "Sleep Mode"},
        {1039, 146, "Memory"},
    };
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"}});
    CCalverinDlg& dlg = Open(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Cleared per case so the comparison below sees only this click's dialogs.
        dialogs_.opened.clear();
        // Captures `c` and `dlg` by reference; it is only called during the click below, while
        // both are alive.
        dialogs_.onModal = [&](ui::Dialog& d) {
            EXPECT_EQ(d.GetWindowText(), c.title);
            EXPECT_FALSE(Polling());
            EXPECT_EQ(dlg.m_StatusText, " ");
        };
        dlg.InputClick(c.button);
        EXPECT_EQ(dialogs_.opened, std::vector<unsigned>{c.dialog});
        EXPECT_TRUE(Polling());
        // The journal is cleared after the dialog has closed, so the single status read within the
        // next 10 ms shows the poll restarting 10 ms after the dialog rather than on its full
        // period.
        Scanner().ClearJournal();
        Advance(10);
        EXPECT_EQ(StatusReads(), 1u);
        Advance(kPollPeriodMs);  // back on the five-second poll
    }
}

TEST_F(TestCommandsTest, DmaOpensTheByteTestOnByteAddressedModelsAndTheBlockTestElsewhere) {
    struct Case {
        const char* vendor;
        const char* product;
        unsigned dialog;
    };
    // The same button opens template 183 on the first model and 162 on the second.
    for (const Case& c : {Case{"Dapne", "Lumifold 9100", 183}, {"Dapne", "Lumifold 142", 162}}) {
        SCOPED_TRACE(c.product);
        // A fresh fixture per case: a new emulated scanner and main window, and SetUp registers
        // the dialog script again.
        TearDown();
        SetUp();
        Attach({{emu::EmulatedInterface::Aspi, c.vendor, c.product}});
        CCalverinDlg& dlg = Open(1, 1);  // the factory switch shows DMA
        dialogs_.opened.clear();
        dialogs_.onModal = [&](ui::Dialog& d) {
            EXPECT_EQ(d.GetWindowText(), "DMA Test");
            EXPECT_FALSE(Polling());
        };
        dlg.InputClick(1054);
        EXPECT_EQ(dialogs_.opened, std::vector<unsigned>{c.dialog});
        EXPECT_TRUE(Polling());
    }
}

TEST_F(TestCommandsTest, TheModelDecidesWhatTheSlipAndRollerButtonsOpen) {
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9105"}});  // model code 23
    CCalverinDlg& dlg = Open(1);
    // No checks inside the dialogs; the two clicks must open 160 and then 193, in click order.
    dialogs_.onModal = [](ui::Dialog&) {};
    dlg.InputClick(1072);
    dlg.InputClick(1289);
    EXPECT_EQ(dialogs_.opened, (std::vector<unsigned>{160, 193}));
}

TEST_F(TestCommandsTest, KeySensorHoldsTheScannerAndOpensTheModelsDialog) {
    struct Case {
        const char* product;
        std::vector<unsigned> opened;  // by those of 1025, 1009, 1289, 1072 the layout shows
    };
    const Case cases[] = {
        {"Lumifold 9100", {140, 143, 181, 182}},
        {"Lumifold 142", {185, 143, 160}},
        {"Lumifold 2945", {195}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        TearDown();
        SetUp();
        Attach({{emu::EmulatedInterface::Aspi, "Dapne", c.product}});
        CCalverinDlg& dlg = Open(1);
        dialogs_.opened.clear();
        // Stays -1 if no key-sensor dialog (140, 185 or 195) opened, which fails the check below.
        int heldInKeyTest = -1;
        dialogs_.onModal = [&](ui::Dialog& d) {
            if (d.TemplateId() == 140 || d.TemplateId() == 185 || d.TemplateId() == 195)
                heldInKeyTest = IsScannerHeld();
        };
        for (unsigned button : {1025u, 1009u, 1289u, 1072u})
            dlg.InputClick(button);
        EXPECT_EQ(dialogs_.opened, c.opened);
        // Held while the key-sensor dialog was open, released once it closed.
        EXPECT_EQ(heldInKeyTest, 1);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(Polling());
    }
}

TEST_F(TestCommandsTest, CisLevelWritesTheLevelDataBackHoweverTheDialogEnded) {
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"}});
    CCalverinDlg& dlg = Open(1);
    dialogs_.onModal = [](ui::Dialog&) {};
    // Cleared before the click so only this click's level-data writes are counted.
    Scanner().ClearJournal();
    dlg.InputClick(1048);
    EXPECT_EQ(dialogs_.opened, std::vector<unsigned>{136});
    size_t writes = 0;
    // Commands with 0xE1 and 0x44 in byte 2; exactly one is expected although the script cancels
    // the dialog.
    for (const emu::JournalEntry& e : Scanner().Journal())
        writes += e.cdb[0] == 0xE1 && e.cdb[2] == 0x44;
    EXPECT_EQ(writes, 1u);
    EXPECT_TRUE(Polling());
}

TEST_F(TestCommandsTest, AStartedStandbyReopensTheTransports) {
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"}});
    CCalverinDlg& dlg = Open(1);
    // Set on the context before the click that opens the start/stop dialog.
    dlg.m_Context.standbyTimerCapability = 1;
    dialogs_.onModal = [](ui::Dialog& d) {
        // Standby and then Start are clicked inside the dialog before the script cancels it.
        d.InputClick(CUDlgStartStop::IDC_STANDBY);
        d.InputClick(CUDlgStartStop::IDC_START);
    };
    // Zeroed so the check below counts only the rescan caused by the started standby.
    dlg.m_RescanCounter = 0;
    dlg.InputClick(1026);
    EXPECT_EQ(dlg.m_RescanCounter, 1);
    EXPECT_EQ(dlg.m_Context.connected, 1);
    EXPECT_TRUE(Polling());
}

TEST_F(TestCommandsTest, ShadingCheckRunsTheCheckerOnTheContextThenPollsAt10Ms) {
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open(1, 1);  // the factory switch shows Shading Check
    // Stops the test if the factory layout hides the button, instead of clicking a hidden control.
    ASSERT_TRUE(dlg.IsItemVisible(1288));
    dialogs_.onModal = [&](ui::Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Shading Checker");
        EXPECT_FALSE(Polling());
        // The checker read the shading area of the program's scanner when it opened.
        EXPECT_EQ(d.GetDlgItemText(1187), "2592");
    };
    dlg.InputClick(1288);
    EXPECT_EQ(dialogs_.opened, std::vector<unsigned>{175});
    EXPECT_TRUE(Polling());
    // As in the first test, exactly one status read within 10 ms of the dialog closing.
    Scanner().ClearJournal();
    Advance(10);
    EXPECT_EQ(StatusReads(), 1u);
}

}  // namespace
}  // namespace apptest
