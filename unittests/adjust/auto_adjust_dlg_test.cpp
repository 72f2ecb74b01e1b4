// The adjustment runner (dialog 133) on the headless backend against the emulator: the
// opening by mode, the run on the first tick, the pre-check, the position items, the
// checks and the shading passes, each with the boxes a user sees.
#include "app/auto_adjust_dlg.h"

#include <optional>

#include "platform/os/clock.h"
#include "platform/ui/headless/test_driver.h"
#include "unittests/adjust/adjust_fixture.h"

namespace adjusttest {
namespace {

using ui::headless::DialogDriver;

class RunnerTest : public DialogTest {
protected:
    void SetBusy(uint8_t byte0) {
        Scanner().Inspect([&](emu::ScannerState& state) {
            state.blocks.Stored(0x01)[0] = byte0;
            return 0;
        });
    }
    // Runs the dialog in `mode`: `opened` sees it before the first tick, `ended` after the
    // run (before OK closes it, unless it closed itself).
    int Run(CUDlgAutoAdjust& dlg, AdjustMode mode, std::function<void(DialogDriver&)> opened,
            std::function<void(DialogDriver&)> ended) {
        dlg.SetAdjustMode(mode, &context, 0);
        driver_->ExpectDialog(133, [&](DialogDriver& d) {
            if (opened)
                opened(d);
            d.AdvanceTime(500);
            if (ended)
                ended(d);
            if (!d.dialog().IsEnded())
                d.Click(ui::IDOK);
        });
        return static_cast<int>(dlg.DoModal());
    }
    ui::headless::TestDriver& Driver() { return *driver_; }
    // The reference plates as turned: bit 7 the front, bit 6 the back showing black.
    void SetPlates(uint8_t bits) {
        Scanner().Inspect([&](emu::ScannerState& state) {
            std::vector<uint8_t> config = state.blocks.UnitConfiguration();
            config[0] = static_cast<uint8_t>((config[0] & 0x3F) | bits);
            state.blocks.SetUnitConfiguration(config);
            return 0;
        });
    }
    // Full shading on 20 from a black back plate: the boxes of both passes, answered as the
    // user turns the plates; `atSecondPlates` runs while the second pass's plate box is open.
    void ExpectFullShadingBoxesOn20(const std::function<void()>& atSecondPlates) {
        SetPlates(0x40);  // the back plate shows its black side
        Driver()
            .ExpectBox(
                "Please open the door of the scanner.\r\nAnd clean the Conveyor, Rollers, and the "
                "surfaces of Image Sensor and Reference Plate portions (Front and Back).",
                ui::MB_OKCANCEL | ui::MB_ICONQUESTION, ui::IDOK)
            .ExpectBoxThen("Please switch the Reference Plate.\r\n\r\nBack : White  ", ui::IDOK,
                           [this] { SetPlates(0); })
            .ExpectBox(
                "Please set the Shading Adjustment test paper in the ADF in the Landscape "
                "orientation.",
                ui::IDOK)
            .ExpectBoxThen(
                "Please switch the Reference Plate.\r\n\r\nFront :  Black  Back : Black  ",
                ui::IDOK, [this, atSecondPlates] {
                    SetPlates(0xC0);
                    if (atSecondPlates)
                        atSecondPlates();
                });
    }
    // The next job started runs on for twenty minutes.
    void NextJobRunsOn() {
        Scanner().Inspect([](emu::ScannerState& state) {
            emu::TestEnding ending;
            ending.milliseconds = 20 * 60 * 1000;
            state.jobs.SetTestEnding(ending);
            return 0;
        });
    }
    void LoadSheets(uint32_t sheets) {
        Scanner().Inspect([&](emu::ScannerState& state) {
            state.feeder.SetSheets(sheets);
            return 0;
        });
    }
};

constexpr uint32_t kTenMinutes = 10 * 60 * 1000;
constexpr const char* kCleanTheConveyor =
    "Please open the scanner's door and carefully clean the scanner's conveyor, rollers, and "
    "scanning glass section.";

TEST(RunnerTitles, EachModeHasItsTitle) {
    const char* titles[] = {"All Position",
                            "Front Horizontal Position",
                            "Front Vertical Position",
                            "Back Horizontal Position",
                            "Back Vertical Position",
                            "Length",
                            "Simple Shading",
                            "Shading",
                            "Flatbed Horizontal Position",
                            "Flatbed Vertical Position",
                            "Flatbed Length",
                            "Sensor Adjust Automatically",
                            "Width",
                            "Width",
                            "Vertical Line Reduction",
                            "Paper End Position",
                            "Front Check",
                            "Back Check"};
    for (AdjustMode mode = 0; mode < adjustmode::kEnd; ++mode) {
        EXPECT_EQ(CUDlgAutoAdjust::ModeTitle(mode), titles[mode]) << int{mode};
    }
    EXPECT_EQ(CUDlgAutoAdjust::ModeTitle(18), "");
}

TEST_F(RunnerTest, AllPositionRunsOnTheFirstTickAndCancelsTheErrors) {
    UseModel(22);
    WriteIni("[Debug]\nAdjustResolution=200\n");  // coarse, still to the tenth
    emu::MechanicalError e;
    e.frontHorizontal = 9;
    e.backVertical = -7;
    e.length = 6;
    e.frontWidth = -11;
    e.paperEnd = 8;
    SetError(e);
    CUDlgAutoAdjust dlg;
    Run(
        dlg, adjustmode::kAllPosition,
        [](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetWindowText(), "All Position");
            EXPECT_EQ(d.Text(1004), "Now Adjusting.\r\nPlease Wait...");
            EXPECT_FALSE(d.Enabled(ui::IDOK));
            EXPECT_FALSE(d.dialog().IsSystemMenuCloseEnabled());
        },
        [](DialogDriver& d) {
            EXPECT_EQ(d.Text(1004), "Finished Adjusting.");
            EXPECT_TRUE(d.Enabled(ui::IDOK));
            EXPECT_TRUE(d.dialog().IsSystemMenuCloseEnabled());
        });
    const CAdjustValues v = Held();
    EXPECT_NEAR(Tenths(v.frontHorizontalPosition), 9, 1);
    EXPECT_NEAR(Tenths(v.backVerticalPosition), -7, 1);
    EXPECT_NEAR(Tenths(v.length), 6, 1);
    EXPECT_NEAR(Tenths(v.frontPaperWidth), -11, 1);
    EXPECT_NEAR(Tenths(v.paperEndPosition), 8, 1);
    EXPECT_EQ(IsScannerHeld(), 0);
}

// All Position failing at each of its steps: the scanner keeps the values it had, the user
// reads the command's error and one "Failed to adjust!".
TEST_F(RunnerTest, AllPositionFailingAtAStepKeepsTheValuesAndFailsOnce) {
    constexpr emu::Sense kHardwareError{0x04, 0x44, 0x00};
    const std::string error = "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(4,440)";
    struct Case {
        const char* name;
        uint8_t opcode;
        std::optional<uint8_t> type;
        uint32_t skip;  // occurrences passed before the failing one
    };
    const Case cases[] = {
        {"read of the values", 0xE0, kDataTypeAdjustValuesRead, 0},
        {"write of the zeros", 0xE1, kDataTypeAdjustValuesWrite, 0},
        {"front chart scan", 0x1B, std::nullopt, 0},
        {"write after the front", 0xE1, kDataTypeAdjustValuesWrite, 1},
        {"back chart scan", 0x1B, std::nullopt, 1},
        {"last write", 0xE1, kDataTypeAdjustValuesWrite, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseModel(22);
        WriteIni("[Debug]\nAdjustResolution=100\n");  // the failures need no fine chart
        CAdjustValues preset(&context);
        preset.frontHorizontalPosition = 1.5;
        preset.backVerticalPosition = -2.0;
        preset.length = 0.4;
        SetHeld(preset);
        emu::MechanicalError e;
        e.frontHorizontal = 6;
        e.backVertical = 4;
        SetError(e);
        const Bytes before = HeldBlock();
        Scanner().ClearJournal();
        Scanner().AddFault(emu::Fault{c.opcode, c.skip, 1, kHardwareError, c.type});
        Driver().ExpectBox(error, ui::IDOK);
        CUDlgAutoAdjust dlg;
        Run(dlg, adjustmode::kAllPosition, nullptr,
            [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Failed to adjust!"); });
        EXPECT_TRUE(Driver().AllMet());
        for (const auto& box : Driver().Boxes()) {
            EXPECT_NE(box.text, "Failed to adjust!");
        }
        Scanner().ClearFaults();
        EXPECT_EQ(HeldBlock(), before);
        EXPECT_EQ(IsScannerHeld(), 0);
    }
}

TEST_F(RunnerTest, ASleepingScannerStopsAPositionItemAndIsWokenForShading) {
    UseModel(22);
    SetBusy(3);
    Driver().ExpectBox("Scanner is becoming ready.", ui::IDOK);
    CUDlgAutoAdjust item;
    Run(item, 5, nullptr, [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Failed to adjust!"); });
    EXPECT_EQ(Scanner().CountOpcode(0x1B), 0u);

    // Simple shading wakes it (sleep test started and stopped) and runs.
    Scanner().ClearJournal();
    CUDlgAutoAdjust shading;
    Run(shading, adjustmode::kSimpleShading, nullptr,
        [&](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Finished Adjusting."); });
    EXPECT_EQ(shading.m_ResultCode, adjustresult::kShadingFinished);
}

TEST_F(RunnerTest, ABusyScannerIsAskedFiveTimesOn41) {
    UseModel(41);
    SetBusy(1);
    Driver().ExpectBox(
        "The scanner is being used by another program.\r\nPlease close the other application "
        "before proceeding.",
        ui::IDOK);
    CUDlgAutoAdjust dlg;
    const uint32_t start = os::GetTickCount();
    uint32_t ranFor = 0;
    Run(dlg, 1, nullptr, [&](DialogDriver& d) {
        ranFor = os::GetTickCount() - start;
        EXPECT_EQ(d.Text(1004), "Failed to adjust!");
    });
    // 500 ms to the first tick, then four pauses of 500 ms between five reads.
    EXPECT_EQ(ranFor, 2500u);
}

TEST_F(RunnerTest, TheChecksMeasureTheScalesOfTheirFaceAndCloseThemselves) {
    struct Case {
        AdjustMode mode;
        const char* title;
        int32_t frontWidth;  // 0.1 %; negative: a wider image
        int32_t backWidth;
        double horizontal;
    };
    // The chart's lines lie 2 % apart lengthwise; the checked face's width error shows.
    const Case cases[] = {
        {adjustmode::kFrontCheck, "Front Check", -20, 0, 200.0 * 1.02},
        {adjustmode::kBackCheck, "Back Check", 0, -20, 200.0 * 1.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        UseModel(38);
        emu::MechanicalError e;
        e.length = 20;  // 2 %: the image is 1/1.02 long
        e.frontWidth = c.frontWidth;
        e.backWidth = c.backWidth;
        SetError(e);
        CUDlgAutoAdjust dlg;
        Run(
            dlg, c.mode,
            [&](DialogDriver& d) {
                EXPECT_EQ(d.dialog().GetWindowText(), c.title);
                EXPECT_EQ(d.Text(1004), "Now Checking");
            },
            [](DialogDriver& d) {
                d.Pump();
                EXPECT_TRUE(d.dialog().IsEnded()) << "the check closes itself";
            });
        EXPECT_NEAR(dlg.m_HorizontalScale, c.horizontal, 1.0);
        EXPECT_NEAR(dlg.m_VerticalScale, 200.0 / 1.02, 1.0);
    }
}

TEST_F(RunnerTest, FullShadingOn40RunsOnePassPerResolution) {
    UseModel(40);
    Driver().ExpectBox(
        "Please open the scanner's door and carefully clean the scanner's conveyor, rollers, "
        "and scanning glass section.",
        ui::MB_OKCANCEL | ui::MB_ICONQUESTION, ui::IDOK);
    CUDlgAutoAdjust dlg;
    dlg.m_Resolution300 = 1;
    dlg.m_Resolution600 = 1;
    Run(dlg, adjustmode::kShading, nullptr,
        [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Finished Adjusting."); });
    EXPECT_EQ(dlg.m_ResultCode, adjustresult::kShadingFinished);
    // Two starts: option byte 0 (300 dpi chosen), then 1.
    std::vector<uint8_t> options;
    for (const emu::JournalEntry& j : Scanner().Journal()) {
        if (j.cdb[0] == 0xE1 && j.cdb[2] == kDataTypeAdjustment && j.dataOut.size() >= 2)
            options.push_back(j.dataOut[1]);
    }
    EXPECT_EQ(options, (std::vector<uint8_t>{0, 1}));
}

TEST_F(RunnerTest, SimpleShadingOn41IsOnePass) {
    UseModel(41);
    CUDlgAutoAdjust dlg;
    dlg.m_Resolution300 = 1;
    dlg.m_Resolution600 = 1;
    Run(dlg, adjustmode::kSimpleShading, nullptr,
        [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Finished Adjusting."); });
    size_t starts = 0;
    for (const emu::JournalEntry& j : Scanner().Journal())
        starts += j.cdb[0] == 0xE1 && j.cdb[2] == kDataTypeAdjustment ? 1 : 0;
    EXPECT_EQ(starts, 1u);
}

TEST_F(RunnerTest, ACancelledNoPaperPromptDuringShadingFails) {
    UseModel(38);
    Scanner().Inspect([](emu::ScannerState& state) {
        state.feeder.SetSheets(0);
        return 0;
    });
    Driver()
        .ExpectBox(
            "Please open the scanner's door and carefully clean the scanner's conveyor, "
            "rollers, and scanning glass section.",
            ui::IDOK)
        .ExpectBox("Please set the Shading Adjustment test paper to the feed tray.", ui::IDCANCEL);
    CUDlgAutoAdjust dlg;
    Run(dlg, adjustmode::kShading, nullptr,
        [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Failed to adjust!"); });
    EXPECT_EQ(dlg.m_ResultCode, adjustresult::kNotStarted);
    EXPECT_EQ(IsScannerHeld(), 0);
}

TEST_F(RunnerTest, AModeOf18OpensIdle) {
    UseModel(38);
    CUDlgAutoAdjust dlg;
    dlg.SetAdjustMode(18, &context, 0);
    Driver().ExpectDialog(133, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Simple Shading");
        EXPECT_EQ(d.Text(1004), "Now Shading...");
        EXPECT_TRUE(d.Enabled(ui::IDOK));
        d.AdvanceTime(1000);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_TRUE(Scanner().Journal().empty());
}

// The runner has no control 2: Escape ends it idle, as OK would, and is refused while a
// job runs, as Close is.
TEST_F(RunnerTest, EscapeEndsTheRunnerOnlyWhileNoJobRuns) {
    UseModel(40);
    CUDlgAutoAdjust idle;
    idle.SetAdjustMode(adjustmode::kEnd, &context, 0);
    Driver().ExpectDialog(133, [](DialogDriver& d) { d.Key(0x1B); });
    EXPECT_EQ(idle.DoModal(), ui::IDCANCEL);

    CUDlgAutoAdjust dlg;
    bool endedWhileRunning = true;
    Driver().ExpectBoxThen(kCleanTheConveyor, ui::IDOK, [&] {
        dlg.InputKey(0x1B);
        endedWhileRunning = dlg.IsEnded();
    });
    dlg.m_Resolution300 = 1;
    EXPECT_EQ(Run(dlg, adjustmode::kShading, nullptr,
                  [](DialogDriver& d) {
                      EXPECT_EQ(d.Text(1004), "Finished Adjusting.");
                      d.Key(0x1B);
                  }),
              ui::IDCANCEL);
    EXPECT_FALSE(endedWhileRunning);
    EXPECT_EQ(dlg.m_ResultCode, adjustresult::kShadingFinished);
}

TEST_F(RunnerTest, FullShadingOn20TurnsThePlatesToBlackForItsSecondPass) {
    UseModel(20);
    ExpectFullShadingBoxesOn20(nullptr);
    CUDlgAutoAdjust dlg;
    Run(dlg, adjustmode::kShading, nullptr,
        [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Finished Adjusting."); });
    EXPECT_TRUE(Driver().AllMet());
    EXPECT_EQ(dlg.m_ResultCode, adjustresult::kShadingFinished);
    EXPECT_EQ(dlg.m_ShadingKind, 2);
    size_t starts = 0;
    for (const emu::JournalEntry& j : Scanner().Journal())
        starts += j.cdb[0] == 0xE1 && j.cdb[2] == kDataTypeAdjustment ? 1 : 0;
    EXPECT_EQ(starts, 2u);
    EXPECT_EQ(IsScannerHeld(), 0);
}

// The ten minutes of a poll are the scanner's for one pass: each pass started, and each run
// again after the paper prompt, has its own, so a user's time at a box that opens inside the
// wait, or the passes before, do not count; a pass that runs on still ends on the clock.
TEST_F(RunnerTest, EachPassHasTenMinutesOfItsOwn) {
    struct Case {
        const char* name;
        uint8_t model;
        AdjustMode mode;
        std::function<void()> arrange;  // the scanner and the boxes
        bool fails;
        std::optional<int> result;
    };
    uint32_t lastBoxAt = 0;
    const auto atTheBox = [&](const std::function<void()>& then) {
        return [&, then] {
            if (then)
                then();
            clock_->Advance(kTenMinutes);
            lastBoxAt = os::GetTickCount();
        };
    };
    const Case cases[] = {
        {"ten minutes at the plate box of the second pass on 20", 20, adjustmode::kShading,
         [&] { ExpectFullShadingBoxesOn20(atTheBox(nullptr)); }, false,
         adjustresult::kShadingFinished},
        {"a second pass on 20 that runs on", 20, adjustmode::kShading,
         [&] { ExpectFullShadingBoxesOn20(atTheBox([&] { NextJobRunsOn(); })); }, true,
         adjustresult::kUnfinished},
        {"a first pass of almost ten minutes on 40", 40, adjustmode::kShading,
         [&] {
             // The second pass's reads come after the first pass's ten minutes.
             Scanner().Inspect([](emu::ScannerState& state) {
                 emu::TestEnding ending;
                 ending.milliseconds = kTenMinutes - 1000;
                 state.jobs.SetTestEnding(ending);
                 return 0;
             });
             Driver().ExpectBox(kCleanTheConveyor, ui::IDOK);
         },
         false, adjustresult::kShadingFinished},
        {"ten minutes at the no-paper prompt of shading on 38", 38, adjustmode::kShading,
         [&] {
             LoadSheets(0);
             Driver()
                 .ExpectBox(kCleanTheConveyor, ui::IDOK)
                 .ExpectBoxThen("Please set the Shading Adjustment test paper to the feed tray.",
                                ui::IDOK, atTheBox([&] { LoadSheets(1); }));
         },
         false, adjustresult::kShadingFinished},
        {"ten minutes at the no-paper prompt of the sensor adjustment on 22", 22,
         adjustmode::kSensorAdjust,
         [&] {
             // The first run stops for the paper.
             Scanner().Inspect([](emu::ScannerState& state) {
                 emu::TestEnding ending;
                 ending.statusReads = 2;
                 ending.bytes[0] = 0x10;
                 ending.statusWord = 0;
                 state.jobs.SetTestEnding(ending);
                 return 0;
             });
             Driver().ExpectBoxThen(
                 "Please set the Shading Adjustment test paper in the ADF in the Portrait "
                 "orientation.",
                 ui::IDOK, atTheBox(nullptr));
         },
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseModel(c.model);
        lastBoxAt = 0;
        c.arrange();
        CUDlgAutoAdjust dlg;
        dlg.m_Resolution300 = 1;
        dlg.m_Resolution600 = 1;
        uint32_t endedAt = 0;
        Run(dlg, c.mode, nullptr, [&](DialogDriver& d) {
            endedAt = os::GetTickCount();
            EXPECT_EQ(d.Text(1004), c.fails ? "Failed to adjust!" : "Finished Adjusting.");
        });
        EXPECT_TRUE(Driver().AllMet());
        if (c.result) {
            EXPECT_EQ(dlg.m_ResultCode, *c.result);
        }
        if (c.fails) {
            EXPECT_GE(endedAt - lastBoxAt, kTenMinutes);
            EXPECT_LT(endedAt - lastBoxAt, kTenMinutes + 5000);
        }
        EXPECT_EQ(IsScannerHeld(), 0);
    }
}

TEST_F(RunnerTest, ACancelledPlatePromptStartsNothing) {
    UseModel(13);
    Scanner().Inspect([](emu::ScannerState& state) {
        std::vector<uint8_t> config = state.blocks.UnitConfiguration();
        config[0] |= 0x80;
        state.blocks.SetUnitConfiguration(config);
        return 0;
    });
    Driver().ExpectBox("Please reverse the Reference Plate.\r\n\r\nFront :  White  ", ui::IDCANCEL);
    CUDlgAutoAdjust dlg;
    Run(dlg, adjustmode::kSimpleShading, nullptr,
        [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Failed to adjust!"); });
    EXPECT_EQ(dlg.m_ResultCode, adjustresult::kNotStarted);
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 0u);
}

TEST_F(RunnerTest, SensorAdjustmentRunsToItsEnd) {
    UseModel(22);
    CUDlgAutoAdjust dlg;
    Run(dlg, adjustmode::kSensorAdjust, nullptr,
        [](DialogDriver& d) { EXPECT_EQ(d.Text(1004), "Finished Adjusting."); });
    size_t starts = 0;
    for (const emu::JournalEntry& j : Scanner().Journal())
        starts += j.cdb[0] == 0xE1 && j.cdb[2] == kDataTypeAdjustment && !j.dataOut.empty() &&
                  j.dataOut[0] == 0x83;
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(IsScannerHeld(), 0);
}

// A scanner that never ends a job, or never delivers a scan's data, is given up on the
// clock: ten minutes for the shading and sensor polls, a minute for the data.
TEST_F(RunnerTest, WaitsThatNeverEndGiveUp) {
    enum class Stuck {
        Job,           // the job runs on for twenty minutes
        NoData,        // the data buffer stays empty
        PassingCheck,  // the data buffer status answers CHECK CONDITION without an error
    };
    struct Case {
        const char* name;
        AdjustMode mode;
        uint8_t model;
        Stuck stuck;
        uint32_t atLeastMs;
        uint32_t belowMs;
    };
    const Case cases[] = {
        {"shading", adjustmode::kSimpleShading, 38, Stuck::Job, 600000, 605000},
        {"sensor", adjustmode::kSensorAdjust, 22, Stuck::Job, 600000, 605000},
        {"chart scan", 1, 38, Stuck::NoData, 60000, 65000},
        {"chart scan, a status of an incorrect length", 1, 38, Stuck::PassingCheck, 60000, 65000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseModel(c.model);
        CAdjustValues before(&context);
        before.frontHorizontalPosition = 0.7;
        SetHeld(before);
        if (c.stuck == Stuck::Job) {
            NextJobRunsOn();
        } else if (c.stuck == Stuck::NoData) {
            Scanner().Inspect([](emu::ScannerState& state) {
                emu::ScanFaults faults;
                faults.noData = true;
                state.scan.SetFaults(faults);
                return 0;
            });
        } else {
            // An incorrect length, for far longer than the minute (a poll every 10 to 20 ms)
            // and then the data, so that a wait blind to the clock ends too.
            Scanner().FailOpcode(0x34, 1, emu::Sense{0, 0, 0, true}, 10000);
        }
        CUDlgAutoAdjust dlg;
        uint32_t ranFor = 0;
        const uint32_t start = os::GetTickCount();
        Run(dlg, c.mode, nullptr, [&](DialogDriver& d) {
            ranFor = os::GetTickCount() - start;
            EXPECT_EQ(d.Text(1004), "Failed to adjust!");
        });
        EXPECT_GE(ranFor, c.atLeastMs);
        EXPECT_LT(ranFor, c.belowMs);
        EXPECT_EQ(IsScannerHeld(), 0);
        Scanner().ClearFaults();
        EXPECT_DOUBLE_EQ(Held().frontHorizontalPosition, 0.7);
        if (c.mode == adjustmode::kSimpleShading) {
            EXPECT_EQ(dlg.m_ResultCode, adjustresult::kUnfinished);
        }
    }
}

}  // namespace
}  // namespace adjusttest
