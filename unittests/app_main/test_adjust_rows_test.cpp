// Every Test and Adjust row on every family of scanners whose service layout shows it,
// through every way out of it: the dialog the click opens and what it is handed, the
// commands around it, how the poll comes back, and what the scanner is left in.
#include "unittests/app_main/test_adjust_rows.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/ui/event_loop.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/after_command.h"

namespace apptest {
namespace {

enum class Exit { Ok, Cancel, SettingsReadFails, Vanish, BusyRetry, BusyCancel };

const char* ExitName(Exit exit) {
    switch (exit) {
        case Exit::Ok:
            return "OK";
        case Exit::Cancel:
            return "Cancel";
        case Exit::SettingsReadFails:
            return "failed settings read";
        case Exit::Vanish:
            return "scanner vanishes";
        case Exit::BusyRetry:
            return "busy, Retry";
        case Exit::BusyCancel:
            return "busy, Cancel";
    }
    return "?";
}

// Dialogs through the test's function; boxes from a queue of answers, each with an action
// run before it is answered. Boxes may be let through freely while a scanner is away.
class RowScript : public testsupport::BoxScript {
public:
    void OnModal(ui::Dialog& dialog) override {
        opened.push_back(dialog.TemplateId());
        if (onModal)
            onModal(dialog);
        if (!dialog.IsEnded()) {
            ADD_FAILURE() << "dialog " << dialog.TemplateId() << " left open";
            dialog.EndDialog(ui::IDCANCEL);
        }
    }
    int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) override {
        if (anyBox) {
            boxes.push_back({std::string(text), type});
            return ui::headless::CancelAnswer(type);
        }
        if (!actions.empty()) {
            std::function<void()> action = std::move(actions.front());
            actions.pop_front();
            if (action)
                action();
        }
        return BoxScript::OnMessageBox(text, type, caption);
    }
    std::function<void(ui::Dialog&)> onModal;
    std::vector<unsigned> opened;
    std::deque<std::function<void()>> actions;
    bool anyBox = false;
};

struct Model {
    const char* vendor;
    const char* product;
    emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi;
};

// One scanner of each arrangement of the service layout's Test and Adjust groups.
const Model kModels[] = {
    {"Dapne", "Lumifold 9100"},  // 21
    {"Dapne", "Lumifold 9105"},  // 23: LCD test, ionizer
    {"Dapne", "Lumifold 142"},   // 32: its own key panel
    {"Dapne", "Lumifold 2992"},  // 41: the five-key panel
    {"Dapne", "Lumifold 2945"},  // 40
    {"VORDANIX", "QT-R2522C"},   // 22: six gains
    {"VORDANIX", "QT-R1542C"},   // 12
    {"VORDANIX", "QT-R1512C"},   // 13
    {"VORDANIX", "QT-R8752C"},   // 33
    {"VORDANIX", "QT-R7532C"},   // 37
    {"VORDANIX", "QT-R7592C"},   // 39
    {"VORDANIX", "QT-R3596C"},   // 5
    {"Z.U.L.", "QT-R3532"},      // 1
};

class TestAdjustRowsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        backend_.SetScript(&rows_);
    }

    // The service window on the model, connected (past the edition's filters when its
    // products are not this edition's).
    CCalverinDlg& OpenOn(const Model& model, int factory) {
        TearDown();
        SetUp();
        Attach({{model.interface, model.vendor, model.product}});
        CCalverinDlg& dlg = Open(1, factory);
        if (!dlg.m_Context.connected) {
            AttachPastFilters();
            dlg.FillScannerInformation();
        }
        EXPECT_EQ(dlg.m_Context.connected, 1) << model.product;
        return dlg;
    }

    bool Polling() { return ui::EventLoop::Get().HasTimer(dlg_.get(), kPollTimerId); }

    size_t StatusReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += kStatusRead.Matches(e);
        return n;
    }

    // The poll's first tick comes `ms` after the command ended, and not before.
    void ExpectPollAfter(uint32_t ms) {
        Scanner().ClearJournal();
        Advance(ms - 1);
        EXPECT_EQ(StatusReads(), 0u) << "the poll came before " << ms << " ms";
        Advance(1);
        EXPECT_EQ(StatusReads(), 1u) << "the poll did not come at " << ms << " ms";
    }

    testsupport::AfterCommand After() {
        return testsupport::SummarizeAfterCommand(emulated_, Scanner(),
                                                  dlg_->m_Context.deviceRecord);
    }

    // Clicks the row and takes it out by `exit`; checks everything a row must leave behind.
    void RunRow(const TestAdjustRow& row, Exit exit) {
        CCalverinDlg& dlg = *dlg_;
        SCOPED_TRACE(std::string(row.name) + ", " + ExitName(exit));
        CDebugSettings debug;
        debug.Load();
        const RowEnv env{dlg, debug.aging != 0 || dlg.m_FactorySwitch != 0 ? 1 : 0,
                         debug.carriageTest};
        const testsupport::AfterCommand before = After();
        const unsigned expected = row.dialog(dlg.m_Context);
        Scanner().ClearJournal();
        rows_.opened.clear();
        rows_.boxes.clear();
        size_t journalAtOpen = 0;
        std::vector<emu::JournalEntry> beforeDialog;

        const bool opens = exit == Exit::Ok || exit == Exit::Cancel || exit == Exit::Vanish ||
                           exit == Exit::BusyRetry;
        if (exit == Exit::SettingsReadFails) {
            emu::Fault fault;
            fault.opcode = row.settingsRead->opcode;
            fault.dataType = row.settingsRead->dataType;
            fault.sense = {0x05, 0x24, 0x00};
            Scanner().AddFault(fault);
            rows_.answers.push_back(ui::IDOK);  // the command function's own error box
            rows_.actions.push_back(nullptr);
        }
        if (exit == Exit::BusyRetry || exit == Exit::BusyCancel) {
            // Another program holds the still-image device until the user retries.
            const std::u16string name(dlg.m_Context.deviceRecord.internalName);
            emulated_.service->SetForeignLock(name, true);
            rows_.answers.push_back(exit == Exit::BusyRetry ? ui::IDRETRY : ui::IDCANCEL);
            rows_.actions.push_back(
                [this, name] { emulated_.service->SetForeignLock(name, false); });
        }
        rows_.onModal = [&](ui::Dialog& d) {
            EXPECT_FALSE(Polling()) << "the poll runs under the dialog";
            EXPECT_EQ(dlg.m_PollTimerId, 0u);
            EXPECT_EQ(dlg.m_StatusText, " ") << "the status was not cleared";
            beforeDialog = Scanner().Journal();
            journalAtOpen = beforeDialog.size();
            row.inputs(d, env);
            if (row.holds) {
                EXPECT_EQ(IsScannerHeld(), 1);
            }
            if (exit == Exit::Vanish) {
                rows_.anyBox = true;  // the commands that fail now say so
                Scanner().SetPresent(false);
                EndAsUser(d, false);
                return;
            }
            EndAsUser(d, exit == Exit::Ok);
        };
        dlg.InputClick(row.button);
        rows_.onModal = nullptr;

        if (opens) {
            EXPECT_EQ(rows_.opened, std::vector<unsigned>{expected});
        } else {
            EXPECT_TRUE(rows_.opened.empty()) << "a dialog opened: " << rows_.opened.front();
        }
        EXPECT_TRUE(rows_.answers.empty()) << "an expected box did not come";
        if (exit == Exit::BusyRetry || exit == Exit::BusyCancel) {
            ASSERT_EQ(rows_.boxes.size(), 1u);
            EXPECT_EQ(rows_.boxes[0].text.rfind("The scanner is being used by another program.", 0),
                      0u)
                << rows_.boxes[0].text;
        }
        if (exit == Exit::SettingsReadFails) {
            EXPECT_EQ(rows_.boxes.size(), 1u) << "the read's own error, and nothing else";
            // The window asks the scanner how it is before the poll comes back.
            EXPECT_TRUE(InOrder(Scanner().Journal(), {*row.settingsRead, kStatusRead}));
        }
        rows_.answers.clear();
        rows_.actions.clear();
        EXPECT_TRUE(Polling()) << "the poll was not restarted";

        if (exit == Exit::Vanish) {
            rows_.anyBox = true;
            Scanner().SetPresent(true);
            // The poll finds the scanner again.
            Advance(10);
            Advance(kPollPeriodMs);
            Advance(kPollPeriodMs);
            rows_.anyBox = false;
            const testsupport::AfterCommand after = After();
            EXPECT_FALSE(after.held) << after;
            EXPECT_TRUE(after.current) << after;
            EXPECT_TRUE(Polling());
            return;
        }
        if (opens) {
            const std::vector<emu::JournalEntry> journal = Scanner().Journal();
            EXPECT_TRUE(InOrder(beforeDialog, row.before)) << "before the dialog";
            for (const Mark& m : row.notBefore)
                EXPECT_FALSE(Contains(beforeDialog, m)) << "before the dialog";
            const std::vector<emu::JournalEntry> afterDialog(journal.begin() + journalAtOpen,
                                                             journal.end());
            EXPECT_TRUE(InOrder(afterDialog, row.after)) << "after the dialog";
        }
        const testsupport::AfterCommand after = After();
        EXPECT_FALSE(after.held) << after;
        EXPECT_FALSE(after.stiLocked) << after;
        EXPECT_FALSE(after.scanner.testModeRunning) << after;
        EXPECT_FALSE(after.scanner.feedTest) << after;
        EXPECT_FALSE(after.scanner.sleeping) << after;
        EXPECT_EQ(after.scanner.shadingSource, before.scanner.shadingSource) << after;
        EXPECT_EQ(after.scanner.shadingCorrection, before.scanner.shadingCorrection) << after;
        EXPECT_TRUE(after.current) << after;
        ExpectPollAfter(exit == Exit::SettingsReadFails ? kPollPeriodMs : 10);
        Advance(kPollPeriodMs);  // back on the five-second poll
    }

    RowScript rows_;
};

TEST_F(TestAdjustRowsTest, EveryRowOpensItsDialogAndLeavesTheScannerAsFound) {
    const std::vector<TestAdjustRow> rows = TestAdjustRows();
    for (int factory : {0, 1}) {
        for (const Model& model : kModels) {
            SCOPED_TRACE(std::string(model.product) + (factory ? ", factory" : ""));
            CCalverinDlg& dlg = OpenOn(model, factory);
            int shown = 0;
            for (const TestAdjustRow& row : rows) {
                if (!dlg.IsItemVisible(row.button) || !dlg.IsItemEnabled(row.button))
                    continue;
                ++shown;
                for (Exit exit : {Exit::Ok, Exit::Cancel})
                    RunRow(row, exit);
                if (row.settingsRead)
                    RunRow(row, Exit::SettingsReadFails);
            }
            // Family C shows only the focus button of these.
            EXPECT_GE(shown, 1);
        }
    }
}

TEST_F(TestAdjustRowsTest, ARowThatHoldsTheScannerOffersRetryWhileAnotherProgramHasIt) {
    CCalverinDlg& dlg = OpenOn({"Dapne", "Lumifold 9100", emu::EmulatedInterface::StiUsb}, 0);
    for (const TestAdjustRow& row : TestAdjustRows()) {
        if (!row.holds)
            continue;
        ASSERT_TRUE(dlg.IsItemVisible(row.button));
        for (Exit exit : {Exit::BusyRetry, Exit::BusyCancel, Exit::Ok})
            RunRow(row, exit);
    }
}

TEST_F(TestAdjustRowsTest, TheScannerVanishingUnderEachRowsDialog) {
    for (const Model& model : {Model{"Dapne", "Lumifold 9100"}, Model{"Dapne", "Lumifold 2992"}}) {
        SCOPED_TRACE(model.product);
        CCalverinDlg& dlg = OpenOn(model, 1);
        for (const TestAdjustRow& row : TestAdjustRows()) {
            if (dlg.IsItemVisible(row.button) && dlg.IsItemEnabled(row.button))
                RunRow(row, Exit::Vanish);
        }
    }
}

// The switches count as the ini file says at the click, not as it said at the start.
TEST_F(TestAdjustRowsTest, DebugSwitchesAreReadAtEachClick) {
    CCalverinDlg& dlg = OpenOn({"Dapne", "Lumifold 9100"}, 0);
    const std::vector<TestAdjustRow> rows = TestAdjustRows();
    for (const char* ini : {"[Debug]\r\nAging=1\r\nCarriageTest=3\r\n", "[Debug]\r\nAging=0\r\n"}) {
        SCOPED_TRACE(ini);
        folders_.WriteIni(ini);
        for (const TestAdjustRow& row : rows) {
            if (row.button == 1029 || row.button == 1055 || row.button == 1065) {
                ASSERT_TRUE(dlg.IsItemVisible(row.button));
                RunRow(row, Exit::Cancel);
            }
        }
    }
}

}  // namespace
}  // namespace apptest
