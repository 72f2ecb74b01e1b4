// The main window's sensor adjustments: each opens its dialog with the values it read, with
// the poll stopped, and the poll is back 10 ms after the dialog; a read that fails opens
// nothing and the poll restarts at five seconds. OK writes the dialog's values back. The
// double-feed levels' Adjust Automatically runs the adjustment runner over them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/auto_adjust_dlg.h"
#include "emulator/paper_sensors.h"
#include "scanner/adjust_values.h"
#include "scsi/data_types.h"
#include "diagnostics/bent_paper_dlg.h"
#include "diagnostics/double_feed_adjust_dlg.h"
#include "diagnostics/double_feed_length_dlg.h"
#include "diagnostics/double_feed_test_dlg.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/after_command.h"

namespace apptest {
namespace {

const Emulated kModel37{emu::EmulatedInterface::Aspi, "VORDANIX", "QT-R7532C"};

class SensorAdjustCommandTest : public MainWindowTest {
protected:
    CCalverinDlg& Connect(const Emulated& model) {
        Attach({model});
        CCalverinDlg& dlg = Open(1);
        AttachPastFilters();
        EXPECT_EQ(dlg.m_Context.connected, 1);
        return dlg;
    }
    size_t StatusReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += e.cdb[0] == 0xE0 && e.cdb[2] == kDataTypeScannerStatus;
        return n;
    }
    // Runs the command; returns the dialogs it opened. Then checks how the poll restarts:
    // 10 ms after a dialog, else a status poll at once and the next one in five seconds.
    std::vector<unsigned> RunAndCheckPoll(CCalverinDlg::CommandHandler handler, bool dialog) {
        std::vector<unsigned> opened;
        auto inner = script_.onModal;
        script_.onModal = [&](ui::Dialog& d) {
            opened.push_back(d.TemplateId());
            EXPECT_EQ(dlg_->m_PollTimerId, 0u);
            if (inner)
                inner(d);
            else
                d.EndDialog(ui::IDCANCEL);
        };
        Scanner().ClearJournal();
        dlg_->RunCommand(handler);
        script_.onModal = inner;
        EXPECT_EQ(StatusReads(), dialog ? 0u : 1u);
        Advance(10);
        EXPECT_EQ(StatusReads(), 1u);
        Advance(kPollPeriodMs);
        EXPECT_EQ(StatusReads(), 2u);
        return opened;
    }
};

TEST_F(SensorAdjustCommandTest, ButtonsOpenTheirDialogs) {
    struct Case {
        Emulated model;
        CCalverinDlg::CommandHandler handler;
        unsigned dialog;
    };
    const Case cases[] = {
        {kLumifold9100, &CCalverinDlg::OnDoubleFeedTest, CUDlgDoubleFeedTest2::IDD},
        {kLumifold9100, &CCalverinDlg::OnDoubleFeed, CUDlgDoubleFeedAdjust2::IDD},
        {kLumifold9100, &CCalverinDlg::OnBentPaperSensor, CUDlgAdjustBentPaperSensor::IDD},
        // The models with a double-feed roller set the detection length instead.
        {kModel37, &CCalverinDlg::OnDoubleFeed, UDlgDoubleFeedLength::IDD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        TearDown();
        SetUp();
        Connect(c.model);
        EXPECT_EQ(RunAndCheckPoll(c.handler, true), std::vector<unsigned>{c.dialog});
    }
}

TEST_F(SensorAdjustCommandTest, TheButtonsOfTheLumifold9100AreWired) {
    CCalverinDlg& dlg = Connect(kLumifold9100);
    for (unsigned button : {1044u, 1050u, 1071u}) {
        SCOPED_TRACE(button);
        int opened = 0;
        script_.onModal = [&](ui::Dialog& d) {
            ++opened;
            d.EndDialog(ui::IDCANCEL);
        };
        dlg.InputClick(button);
        EXPECT_EQ(opened, 1);
    }
}

TEST_F(SensorAdjustCommandTest, AFailedSettingsReadOpensNothing) {
    struct Case {
        Emulated model;
        CCalverinDlg::CommandHandler handler;
        uint8_t dataType;
    };
    const Case cases[] = {
        {kLumifold9100, &CCalverinDlg::OnDoubleFeedTest, kDataTypeDoubleFeedSettingsRead},
        {kLumifold9100, &CCalverinDlg::OnDoubleFeed, kDataTypeAdjustValuesRead},
        // The length is not taken as 30 when the scanner did not give it.
        {kModel37, &CCalverinDlg::OnDoubleFeed, kDataTypeSpecialFunctions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dataType));
        TearDown();
        SetUp();
        Connect(c.model);
        emu::Fault f;
        f.opcode = 0xE0;
        f.dataType = c.dataType;
        f.sense = emu::kSenseNotReady;
        Scanner().AddFault(f);
        script_.boxes.clear();
        script_.answers = {ui::IDOK};
        EXPECT_TRUE(RunAndCheckPoll(c.handler, false).empty());
        ASSERT_EQ(script_.boxes.size(), 1u);
        EXPECT_EQ(script_.boxes[0].text, "Scanner is not ready.");
    }
}

TEST_F(SensorAdjustCommandTest, OkWritesTheLengthBack) {
    Connect(kModel37);
    Scanner().Inspect([](emu::ScannerState& s) {
        s.blocks.Stored(kDataTypeSpecialFunctions)[0] = 12;
        return 0;
    });
    script_.onModal = [](ui::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(UDlgDoubleFeedLength::IDC_LENGTH), "12");
        d.InputText(UDlgDoubleFeedLength::IDC_LENGTH, "25");
        d.InputClick(ui::IDOK);
    };
    RunAndCheckPoll(&CCalverinDlg::OnDoubleFeed, true);
    EXPECT_EQ(Scanner().Inspect([](emu::ScannerState& s) {
        return s.blocks.Block(kDataTypeSpecialFunctions)[0];
    }),
              25);
}

TEST_F(SensorAdjustCommandTest, OkWritesTheLevelsIntoTheAdjustValues) {
    struct Case {
        Emulated model;
        int frequencyIndex;  // -1: no choice
        uint8_t code;
    };
    const Case cases[] = {
        {kLumifold9100, -1, 0},
        // The QT-R1542C (12) stores its frequency: "230" is 1.
        {{emu::EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.product);
        TearDown();
        SetUp();
        Connect(c.model);
        script_.onModal = [&](ui::Dialog& d) {
            d.InputText(CUDlgDoubleFeedAdjust2::IDC_CENTRE, "77");
            if (c.frequencyIndex >= 0)
                d.InputSelect(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY, c.frequencyIndex);
            d.InputClick(ui::IDOK);
        };
        RunAndCheckPoll(&CCalverinDlg::OnDoubleFeed, true);
        CAdjustValues values(&dlg_->m_Context);
        ASSERT_EQ(values.Read(), 1);
        EXPECT_EQ(values.doubleFeedCentreLevel, 77);
        EXPECT_EQ(values.doubleFeedFrequencyCode, c.code);
    }
}

TEST_F(SensorAdjustCommandTest, DoubleFeedJobsWithTheScannerFailingAtEachCommand) {
    // Each job reads a block, opens its dialog, which changes one byte, and writes the block.
    struct Case {
        Emulated model;
        uint8_t read, write;  // data types
        size_t byte;          // the byte the dialog changes
        unsigned field;
    };
    const Case cases[] = {
        {kModel37, kDataTypeSpecialFunctions, kDataTypeSpecialFunctions, 0,
         UDlgDoubleFeedLength::IDC_LENGTH},
        {kLumifold9100, kDataTypeAdjustValuesRead, kDataTypeAdjustValuesWrite, 10,
         CUDlgDoubleFeedAdjust2::IDC_CENTRE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.product);
        TearDown();
        SetUp();
        Connect(c.model);
        const auto byte = [&] {
            return Scanner().Inspect(
                [&](emu::ScannerState& s) { return s.blocks.Stored(c.read)[c.byte]; });
        };
        const auto setByte = [&](uint8_t v) {
            Scanner().Inspect([&](emu::ScannerState& s) {
                s.blocks.Stored(c.read)[c.byte] = v;
                return 0;
            });
        };
        int opened = 0;
        script_.onModal = [&](ui::Dialog& d) {
            ++opened;
            EXPECT_EQ(d.GetDlgItemText(c.field), "12");
            d.InputText(c.field, "20");
            d.InputClick(ui::IDOK);
        };
        setByte(12);
        Scanner().ClearJournal();
        dlg_->OnDoubleFeed();
        ASSERT_EQ(byte(), 20);
        const std::vector<emu::JournalEntry> clean = Scanner().Journal();
        ASSERT_GE(clean.size(), 2u);
        for (size_t n = 1; n <= clean.size(); ++n) {
            SCOPED_TRACE(n);
            const emu::JournalEntry& struck = clean[n - 1];
            const bool read = struck.cdb[0] == 0xE0 && struck.cdb[2] == c.read;
            const bool write = struck.cdb[0] == 0xE1 && struck.cdb[2] == c.write;
            setByte(12);
            opened = 0;
            script_.boxes.clear();
            script_.answers.assign(read || write ? 1 : 0, ui::IDOK);
            Scanner().ClearJournal();
            Scanner().FailNthCommand(static_cast<uint32_t>(n), emu::kSenseNotReady);
            const CCalverinDlg::CommandEnd end = dlg_->OnDoubleFeed();
            // A failed read opens nothing; a failed write is said and changes nothing.
            EXPECT_EQ(opened, read ? 0 : 1);
            EXPECT_EQ(end,
                      read ? CCalverinDlg::CommandEnd::Poll : CCalverinDlg::CommandEnd::Dialog);
            EXPECT_EQ(script_.boxes.size(), read || write ? 1u : 0u);
            EXPECT_EQ(byte(), read || write ? 12 : 20);
        }
    }
}

// ---- "Adjust Automatically" of the double-feed levels (180): the runner (133) in its
// double-feed sensor mode over 180, on the window's context ----

// How the runner's job goes.
enum class Job { Finishes, Jams, UserCancels, Vanishes };

struct AutoAdjustCase {
    const char* name;
    Emulated model;
    bool testPaperPrompt;  // the models that read the shading test paper ask for it first
    Job job;
    std::vector<std::string> boxes;  // after the prompt, in order
};

class DoubleFeedAutoAdjustTest : public SensorAdjustCommandTest {
protected:
    void Preset(uint8_t centre, uint8_t left, uint8_t right, uint8_t frequency) {
        CAdjustValues values(&dlg_->m_Context);
        ASSERT_EQ(values.Read(), 1);
        values.doubleFeedCentreLevel = centre;
        values.doubleFeedLeftLevel = left;
        values.doubleFeedRightLevel = right;
        values.doubleFeedFrequencyCode = frequency;
        ASSERT_EQ(values.Write(), 1);
    }
    static std::string Shown(ui::Dialog& d, unsigned id) { return d.GetDlgItemText(id); }
};

// The scanner's double-feed adjustment (0x83) started.
bool IsAdjustStart(const emu::JournalEntry& e) {
    return e.cdb[0] == 0xE1 && e.cdb[2] == kDataTypeAdjustment && !e.dataOut.empty() &&
           e.dataOut[0] == 0x83;
}

constexpr const char* kTestPaper =
    "Please set the Shading Adjustment test paper in the ADF in the Portrait orientation.";
// One detector and a frequency to choose, no test paper; listed, so its 1050 shows.

TEST_F(DoubleFeedAutoAdjustTest, RunsTheRunnerOverTheLevelsAndShowsWhatItLeft) {
    const emu::DoubleFeedAdjustment adjusted;  // the levels the scanner's adjustment leaves
    const AutoAdjustCase cases[] = {
        {"finishes", kLumifold9100, true, Job::Finishes, {}},
        {"finishes, no prompt", kLumifold142, false, Job::Finishes, {}},
        {"jams",
         kLumifold9100,
         true,
         Job::Jams,
         {"A paper jam has occurred. Open the scanner's door, remove the documents, and close "
          "the door.\r\nPlace the documents back in the document feed tray."}},
        {"user cancels", kLumifold142, false, Job::UserCancels, {"User canceled operation."}},
        // The runner's status read and 180's read of the adjust values each say so.
        {"vanishes",
         kLumifold9100,
         true,
         Job::Vanishes,
         {"Scanner is not ready.",
          "An unexpected communications error occurred.\r\nPlease check cable and power.\r\nIf "
          "the error continues, reboot and try again.\n\nScanner request failed! \r\nError "
          "code=104"}},
    };
    for (const AutoAdjustCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Connect(c.model);
        const bool frequencyChoice = c.model.product == kLumifold142.product;
        Preset(100, 90, 110, 1);  // code 1: "230"
        if (c.job == Job::Jams || c.job == Job::UserCancels) {
            Scanner().Inspect([&](emu::ScannerState& s) {
                emu::TestEnding ending;
                ending.statusReads = 2;
                ending.bytes[0] = c.job == Job::Jams ? 17 : 10;
                s.jobs.SetTestEnding(ending);
                return 0;
            });
        }
        script_.boxes.clear();
        script_.answers.assign(c.boxes.size() + (c.testPaperPrompt ? 1 : 0), ui::IDOK);
        std::vector<std::string> runnerEnd;
        script_.onModal = [&](ui::Dialog& d) {
            if (d.TemplateId() == CUDlgAutoAdjust::IDD) {
                EXPECT_EQ(d.Parent() ? d.Parent()->TemplateId() : 0u, CUDlgDoubleFeedAdjust2::IDD);
                EXPECT_EQ(d.GetWindowText(), "Sensor Adjust Automatically");
                const auto& runner = static_cast<CUDlgAutoAdjust&>(d);
                EXPECT_EQ(runner.m_pContext, &dlg_->m_Context);
                EXPECT_EQ(runner.m_Mode, adjustmode::kSensorAdjust);
                if (c.job == Job::Vanishes)
                    Scanner().VanishAt(2, 0xE0, kDataTypeScannerStatus);
                Advance(500);
                runnerEnd.push_back(Shown(d, CUDlgAutoAdjust::kStatusText));
                EXPECT_TRUE(d.IsItemEnabled(ui::IDOK));
                d.InputClick(ui::IDOK);
                return;
            }
            ASSERT_EQ(d.TemplateId(), CUDlgDoubleFeedAdjust2::IDD);
            EXPECT_TRUE(d.IsItemEnabled(CUDlgDoubleFeedAdjust2::IDC_ADJUST));
            if (frequencyChoice)
                d.InputSelect(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY, 0);  // "210", unsaved
            d.InputClick(CUDlgDoubleFeedAdjust2::IDC_ADJUST);
            EXPECT_FALSE(d.IsEnded()) << "180 stays open after the runner";
            const bool adjustedNow = c.job == Job::Finishes;
            EXPECT_EQ(Shown(d, CUDlgDoubleFeedAdjust2::IDC_CENTRE),
                      std::to_string(adjustedNow ? adjusted.centre : 100));
            if (!frequencyChoice) {
                EXPECT_EQ(Shown(d, CUDlgDoubleFeedAdjust2::IDC_LEFT),
                          std::to_string(adjustedNow ? adjusted.left : 90));
                EXPECT_EQ(Shown(d, CUDlgDoubleFeedAdjust2::IDC_RIGHT),
                          std::to_string(adjustedNow ? adjusted.right : 110));
            } else if (c.job != Job::Vanishes) {
                // The frequency comes back from the scanner's values.
                EXPECT_EQ(d.GetCurSel(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY), 2);
            }
            // After a failed job the dialog still takes its OK and writes what it shows.
            const bool failed = c.job == Job::Jams || c.job == Job::UserCancels;
            d.InputClick(failed ? ui::IDOK : ui::IDCANCEL);
            EXPECT_TRUE(d.IsEnded());
        };
        Scanner().ClearJournal();
        dlg_->InputClick(1050);
        script_.onModal = nullptr;
        EXPECT_EQ(runnerEnd,
                  std::vector<std::string>{c.job == Job::Finishes ? "Finished Adjusting."
                                                                  : "Failed to adjust!"});
        ASSERT_EQ(script_.boxes.size(), c.boxes.size() + (c.testPaperPrompt ? 1 : 0));
        size_t at = 0;
        if (c.testPaperPrompt) {
            EXPECT_EQ(script_.boxes[at].text, kTestPaper);
            EXPECT_EQ(script_.boxes[at].type, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
            ++at;
        }
        for (const std::string& text : c.boxes)
            EXPECT_EQ(script_.boxes[at++].text, text);
        EXPECT_EQ(std::ranges::count_if(Scanner().Journal(), IsAdjustStart), 1);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_EQ(dlg_->m_PollTimerId, kPollTimerId) << "the poll runs again after 180";
        if (c.job == Job::Vanishes)
            continue;
        Scanner().ClearJournal();
        Advance(10);
        EXPECT_EQ(StatusReads(), 1u);
        const emu::StateSummary after =
            Scanner().Inspect([](const emu::ScannerState& s) { return s.Summary(); });
        EXPECT_FALSE(after.testModeRunning);
        // The scanner holds its adjustment's levels, or the preset the failed job left alone.
        CAdjustValues values(&dlg_->m_Context);
        ASSERT_EQ(values.Read(), 1);
        EXPECT_EQ(values.doubleFeedCentreLevel, c.job == Job::Finishes ? adjusted.centre : 100);
    }
}

TEST_F(DoubleFeedAutoAdjustTest, TheScannerFailingAtEachCommandOfTheAdjustment) {
    const emu::DoubleFeedAdjustment adjusted;
    Connect(kLumifold142);
    // Runs Adjust Automatically in 180 with the `n`th command from the click failing (0: none);
    // returns the journal from the click on, what 133 ended on and what 180 shows after.
    struct Run {
        std::vector<emu::JournalEntry> journal;
        std::string runnerEnd, centre;
    };
    const auto run = [&](uint32_t n) {
        Run out;
        Preset(100, 0, 0, 1);
        script_.onModal = [&](ui::Dialog& d) {
            if (d.TemplateId() == CUDlgAutoAdjust::IDD) {
                Advance(500);
                out.runnerEnd = d.GetDlgItemText(CUDlgAutoAdjust::kStatusText);
                d.InputClick(ui::IDOK);
                return;
            }
            Scanner().ClearJournal();
            if (n != 0)
                Scanner().FailNthCommand(n, emu::kSenseNotReady);
            d.InputClick(CUDlgDoubleFeedAdjust2::IDC_ADJUST);
            out.journal = Scanner().Journal();
            Scanner().ClearFaults();
            out.centre = d.GetDlgItemText(CUDlgDoubleFeedAdjust2::IDC_CENTRE);
            EXPECT_FALSE(d.IsEnded());
            d.InputClick(ui::IDCANCEL);
        };
        dlg_->InputClick(1050);
        script_.onModal = nullptr;
        EXPECT_EQ(IsScannerHeld(), 0);
        // The poll comes back; an adjustment the runner stopped watching runs on in the
        // scanner and ends under the poll's reads.
        Advance(10);
        for (int i = 0; i < 3; ++i)
            Advance(kPollPeriodMs);
        EXPECT_EQ(Scanner().Inspect([](emu::ScannerState& s) {
            return s.blocks.Stored(kDataTypeScannerStatus)[0];
        }),
                  0);
        return out;
    };
    const Run clean = run(0);
    ASSERT_EQ(clean.runnerEnd, "Finished Adjusting.");
    ASSERT_EQ(clean.centre, std::to_string(adjusted.centre));
    ASSERT_GE(clean.journal.size(), 4u);
    const auto isReread = [](const emu::JournalEntry& e) {
        return e.cdb[0] == 0xE0 && e.cdb[2] == kDataTypeAdjustValuesRead;
    };
    for (uint32_t n = 1; n <= clean.journal.size(); ++n) {
        SCOPED_TRACE(n);
        const emu::JournalEntry& struck = clean.journal[n - 1];
        // The wake-up before each command is not looked at: the run goes on as a clean one.
        const bool wake = struck.cdb[0] == 0x00;
        script_.boxes.clear();
        script_.answers.assign(wake ? 0 : 1, ui::IDOK);  // each failure is said once
        const Run tried = run(n);
        EXPECT_EQ(script_.boxes.size(), wake ? 0u : 1u);
        // Only a failed read of what the adjustment left keeps the runner's success; then
        // 180 shows the levels it had.
        EXPECT_EQ(tried.runnerEnd,
                  wake || isReread(struck) ? "Finished Adjusting." : "Failed to adjust!");
        EXPECT_EQ(tried.centre, wake ? clean.centre : "100");
        // The start goes out once unless the check before it failed, and 180 reads the
        // values after every run.
        const bool beforeStart =
            !wake && std::none_of(clean.journal.begin(), clean.journal.begin() + n, IsAdjustStart);
        EXPECT_EQ(std::ranges::count_if(tried.journal, IsAdjustStart), beforeStart ? 0 : 1);
        EXPECT_TRUE(isReread(tried.journal.back()));
    }
}

TEST_F(DoubleFeedAutoAdjustTest, RefusingTheTestPaperRunsNothing) {
    Connect(kLumifold9100);
    script_.answers = {ui::IDCANCEL};
    std::vector<unsigned> opened;
    script_.onModal = [&](ui::Dialog& d) {
        opened.push_back(d.TemplateId());
        if (d.TemplateId() != CUDlgDoubleFeedAdjust2::IDD) {
            d.EndDialog(ui::IDCANCEL);
            return;
        }
        d.InputClick(CUDlgDoubleFeedAdjust2::IDC_ADJUST);
        d.InputClick(ui::IDCANCEL);
    };
    Scanner().ClearJournal();
    dlg_->InputClick(1050);
    script_.onModal = nullptr;
    EXPECT_EQ(opened, std::vector<unsigned>{CUDlgDoubleFeedAdjust2::IDD});
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 0u);
}

}  // namespace
}  // namespace apptest
