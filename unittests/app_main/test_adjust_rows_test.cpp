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
#include "scanner/level_records.h"
#include "diagnostics/level_test.h"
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
    bool optionUnit = false;  // the flatbed unit with its feeder behind it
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
    // 44: the flatbed unit, which this edition never lists, attached past the filters.
    {"VORDANIX", "QT-RR565", emu::EmulatedInterface::Aspi, true},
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
        if (model.optionUnit) {
            dlg.m_Context.optionUnit = 1;
            dlg.FillScannerInformation();
        }
        EXPECT_EQ(dlg.m_Context.connected, 1) << model.product;
        PresetAdjustValues(dlg.m_Context);
        return dlg;
    }

    // Adjust values unlike each other and unlike the defaults, so a dialog handed the wrong
    // one shows it.
    static void PresetAdjustValues(CScannerContext& context) {
        CAdjustValues values(&context);
        if (!values.Read())
            return;
        double* positions[] = {&values.length,
                               &values.paperEndPosition,
                               &values.frontPaperWidth,
                               &values.frontVerticalPosition,
                               &values.frontHorizontalPosition,
                               &values.backPaperWidth,
                               &values.backVerticalPosition,
                               &values.backHorizontalPosition,
                               &values.flatbedLength,
                               &values.flatbedVerticalPosition,
                               &values.flatbedHorizontalPosition};
        double value = -0.1;
        for (double* p : positions) {
            *p = value;
            value -= 0.1;
        }
        values.doubleFeedLeftLevel = 21;
        values.doubleFeedCentreLevel = 22;
        values.doubleFeedRightLevel = 23;
        ASSERT_EQ(values.Write(), 1);
    }

    // A row the window shows now, or one whose button no layout shows (its command runs
    // on every scanner but the flatbed unit).
    bool Clickable(const TestAdjustRow& row) {
        if (row.hiddenInLayouts)
            return dlg_->m_Context.modelCode != kModelFlatbedUnit;
        return dlg_->IsItemVisible(row.button) && dlg_->IsItemEnabled(row.button);
    }

    bool Polling() { return ui::EventLoop::Get().HasTimer(dlg_.get(), kPollTimerId); }

    size_t StatusReads() {
        const Mark& poll =
            dlg_->m_Context.modelCode == kModelFlatbedUnit ? kUnitStatusRead : kStatusRead;
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += poll.Matches(e);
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
                         debug.carriageTest,
                         debug.shipment != 0 || dlg.m_FactorySwitch != 0 ? 1 : 0};
        const testsupport::AfterCommand before = After();
        const std::vector<unsigned> expected = row.dialogs(dlg.m_Context);
        const std::optional<Mark> settingsRead = row.settingsRead.On(dlg.m_Context);
        Scanner().ClearJournal();
        rows_.opened.clear();
        rows_.boxes.clear();
        size_t journalAtOpen = 0;
        std::vector<emu::JournalEntry> beforeDialog;

        const bool opens = exit == Exit::Ok || exit == Exit::Cancel || exit == Exit::Vanish ||
                           exit == Exit::BusyRetry;
        if (exit == Exit::SettingsReadFails) {
            emu::Fault fault;
            fault.opcode = settingsRead->opcode;
            fault.dataType = settingsRead->dataType;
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
                if (row.start)
                    row.start(d);
                rows_.anyBox = true;  // the commands that fail now say so
                Scanner().SetPresent(false);
                // A running test finds the scanner gone at its next tick.
                Advance(1000);
                EndAsUser(d, false);
                return;
            }
            if (exit == Exit::Ok && row.useForOk)
                row.useForOk(d, env);
            EndAsUser(d, exit == Exit::Ok);
        };
        if (row.hiddenInLayouts) {
            dlg.ShowItem(row.button, true);
            dlg.EnableItem(row.button, true);
        }
        dlg.InputClick(row.button);
        if (row.hiddenInLayouts) {
            dlg.ShowItem(row.button, false);
            dlg.EnableItem(row.button, false);
        }
        rows_.onModal = nullptr;

        if (exit == Exit::Ok) {
            EXPECT_EQ(rows_.opened, expected);
        } else if (opens) {
            // Cancelling the first dialog ends the click.
            EXPECT_EQ(rows_.opened, std::vector<unsigned>{expected.front()});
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
            EXPECT_TRUE(InOrder(Scanner().Journal(), {*settingsRead, kStatusRead}));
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
            EXPECT_FALSE(after.stiLocked) << after;
            // Back as after power-on: whatever test the dialog had started is over.
            EXPECT_FALSE(after.scanner.testModeRunning) << after;
            EXPECT_FALSE(after.scanner.feedTest) << after;
            EXPECT_FALSE(after.scanner.sleeping) << after;
            EXPECT_TRUE(after.current) << after;
            EXPECT_TRUE(Polling());
            return;
        }
        if (opens) {
            const std::vector<emu::JournalEntry> journal = Scanner().Journal();
            // A click cut short before its last dialog has tests of its own.
            if (rows_.opened == expected) {
                EXPECT_TRUE(InOrder(beforeDialog, row.before.On(dlg.m_Context)))
                    << "before the dialog";
            }
            for (const Mark& m : row.notBefore.On(dlg.m_Context))
                EXPECT_FALSE(Contains(beforeDialog, m)) << "before the dialog";
            const std::vector<emu::JournalEntry> afterDialog(journal.begin() + journalAtOpen,
                                                             journal.end());
            EXPECT_TRUE(InOrder(afterDialog, row.after.On(dlg.m_Context))) << "after the dialog";
            const std::vector<Mark> afterOk = row.afterOk.On(dlg.m_Context);
            if (exit == Exit::Ok) {
                EXPECT_TRUE(InOrder(afterDialog, afterOk)) << "after the dialog's OK";
            } else {
                for (const Mark& m : afterOk)
                    EXPECT_FALSE(Contains(afterDialog, m)) << "after a dialog not closed by OK";
            }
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
                if (!Clickable(row))
                    continue;
                ++shown;
                for (Exit exit : {Exit::Ok, Exit::Cancel})
                    RunRow(row, exit);
                if (row.settingsRead.On(dlg.m_Context))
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
    // The still-image device holds its lock for the key test: the returned one has none.
    for (const Model& model : {Model{"Dapne", "Lumifold 9100", emu::EmulatedInterface::StiUsb},
                               Model{"Dapne", "Lumifold 2992"}, Model{"VORDANIX", "QT-R7532C"},
                               Model{"VORDANIX", "QT-RR565", emu::EmulatedInterface::Aspi, true}}) {
        SCOPED_TRACE(model.product);
        OpenOn(model, 1);
        for (const TestAdjustRow& row : TestAdjustRows()) {
            if (Clickable(row))
                RunRow(row, Exit::Vanish);
        }
    }
}

// The switches count as the ini file says at the click, not as it said at the start.
TEST_F(TestAdjustRowsTest, DebugSwitchesAreReadAtEachClick) {
    OpenOn({"Dapne", "Lumifold 9100"}, 0);
    const std::vector<TestAdjustRow> rows = TestAdjustRows();
    for (const char* ini : {"[Debug]\r\nAging=1\r\nCarriageTest=3\r\nShipment=1\r\n",
                            "[Debug]\r\nAging=0\r\n"}) {
        SCOPED_TRACE(ini);
        folders_.WriteIni(ini);
        for (const TestAdjustRow& row : rows) {
            if (row.button == 1029 || row.button == 1055 || row.button == 1065 ||
                row.button == 1057 || row.button == 1076) {
                ASSERT_TRUE(Clickable(row));
                RunRow(row, Exit::Cancel);
            }
        }
    }
}

// Cancelling the resolutions on a scanner that builds several shadings ends the click: the
// scanner is told nothing, and the poll comes back as after any dialog.
TEST_F(TestAdjustRowsTest, ShadingResolutionsCancelledStartNoShading) {
    CCalverinDlg& dlg = OpenOn({"Dapne", "Lumifold 2945"}, 0);  // 40
    ASSERT_TRUE(dlg.IsItemVisible(1057));
    Scanner().ClearJournal();
    rows_.opened.clear();
    rows_.onModal = [](ui::Dialog& d) { EndAsUser(d, false); };
    dlg.InputClick(1057);
    rows_.onModal = nullptr;
    EXPECT_EQ(rows_.opened, std::vector<unsigned>{CUDlgShadingResol::IDD});
    for (const emu::JournalEntry& e : Scanner().Journal()) {
        EXPECT_FALSE(kShadingSourceRead.Matches(e)) << "the shading source was read";
        EXPECT_NE(e.cdb[0], kVendorWrite) << "data type " << int(e.cdb[2]);
    }
    ExpectPollAfter(10);
}

// On a scanner that uses its user shading, Shading warns first unless `[Debug] Shipment` is
// set at the click, runs on the factory shading, and puts the user shading back only when
// the runner reports that the run did not finish.
TEST_F(TestAdjustRowsTest, ShadingOverTheUserShading) {
    constexpr const char* kShipment = "[Debug]\r\nShipment=1\r\n";
    constexpr int kNoRun = -1;
    struct Case {
        const char* what;
        unsigned button;
        const char* ini;
        std::optional<int> warning;  // the answer to the warning; none: no warning
        int resultCode;              // what the runner reports; kNoRun: it never opens
        uint8_t sourceAfter;
    } cases[] = {
        {"warned, unfinished", 1057, "", ui::IDOK, adjustresult::kUnfinished, 1},
        {"warned, not started", 1057, "", ui::IDOK, adjustresult::kNotStarted, 1},
        {"warned, finished", 1057, "", ui::IDOK, adjustresult::kShadingFinished, 0},
        {"warning refused", 1057, "", ui::IDCANCEL, kNoRun, 1},
        {"Shipment, unfinished", 1057, kShipment, std::nullopt, adjustresult::kUnfinished, 1},
        {"Shipment, finished", 1057, kShipment, std::nullopt, adjustresult::kShadingFinished, 0},
        {"simple, unfinished", 1058, "", std::nullopt, adjustresult::kUnfinished, 1},
        {"simple, finished", 1058, "", std::nullopt, adjustresult::kShadingFinished, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCalverinDlg& dlg = OpenOn({"Dapne", "Lumifold 9100"}, 1);  // 21: no prompt of its own
        ASSERT_TRUE(dlg.IsItemVisible(c.button));
        const uint8_t ha = dlg.m_Context.hostAdapterId, id = dlg.m_Context.targetId;
        ASSERT_EQ(WriteShadingSource(ha, id, 1), 1);
        folders_.WriteIni(c.ini);  // after the start: read at the click
        rows_.opened.clear();
        rows_.boxes.clear();
        if (c.warning)
            rows_.answers.push_back(*c.warning);
        rows_.onModal = [&](ui::Dialog& d) {
            EXPECT_EQ(rows_.boxes.size(), c.warning ? 1u : 0u) << "the warning comes first";
            uint8_t source = 9;
            EXPECT_EQ(ReadShadingSource(ha, id, &source, 0), 1);
            EXPECT_EQ(source, 0) << "the run is on the factory shading";
            static_cast<CUDlgAutoAdjust&>(d).m_ResultCode = c.resultCode;
            d.EndDialog(ui::IDOK);
        };
        dlg.InputClick(c.button);
        rows_.onModal = nullptr;
        EXPECT_TRUE(rows_.answers.empty());
        if (c.warning) {
            ASSERT_EQ(rows_.boxes.size(), 1u);
            EXPECT_EQ(rows_.boxes[0].text,
                      "The data of \"User Shading\" will be also overwritten.");
            EXPECT_EQ(rows_.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONWARNING);
        } else {
            EXPECT_TRUE(rows_.boxes.empty());
        }
        EXPECT_EQ(rows_.opened,
                  c.resultCode == kNoRun ? std::vector<unsigned>{} : std::vector<unsigned>{133});
        uint8_t source = 9;
        ASSERT_EQ(ReadShadingSource(ha, id, &source, 0), 1);
        EXPECT_EQ(source, c.sourceAfter);
        ExpectPollAfter(10);
    }
}

// The CIS Level dialog changes the level data while its test runs; a gain whose live write
// failed reaches the scanner with the write after the dialog, also when it was cancelled.
TEST_F(TestAdjustRowsTest, CisLevelCancelledStillWritesTheLevelData) {
    CCalverinDlg& dlg = OpenOn({"Dapne", "Lumifold 9100"}, 0);
    ASSERT_TRUE(dlg.IsItemVisible(1048));
    CLevelData levels;
    levels.SetScannerContext(&dlg.m_Context);
    ASSERT_EQ(levels.Read(), 1);
    uint8_t back = 0, front = 0;
    levels.Get(&back, &front);
    emu::Fault liveWrite;
    liveWrite.opcode = kVendorWrite;
    liveWrite.dataType = kDataTypeLevelsWrite;
    liveWrite.sense = {0x05, 0x24, 0x00};
    rows_.opened.clear();
    rows_.onModal = [&](ui::Dialog& d) {
        ASSERT_EQ(d.TemplateId(), CDlgCisLevel::IDD);
        d.InputClick(testdlg::kLevelStartId);
        Scanner().AddFault(liveWrite);
        rows_.answers.push_back(ui::IDOK);  // the failed write's own error
        rows_.actions.push_back(nullptr);
        d.InputSpin(1057, true);  // the front gain one up
        if (d.IsItemEnabled(testdlg::kLevelStopId))
            d.InputClick(testdlg::kLevelStopId);
        d.InputKey(kVkEscape);
        EXPECT_TRUE(d.IsEnded());
    };
    dlg.InputClick(1048);
    rows_.onModal = nullptr;
    EXPECT_TRUE(rows_.answers.empty());
    EXPECT_EQ(rows_.opened, std::vector<unsigned>{CDlgCisLevel::IDD});
    ASSERT_EQ(levels.Read(), 1);
    uint8_t backAfter = 0, frontAfter = 0;
    levels.Get(&backAfter, &frontAfter);
    EXPECT_EQ(frontAfter, front + 1);
    EXPECT_EQ(backAfter, back);
}

}  // namespace
}  // namespace apptest
