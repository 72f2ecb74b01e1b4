// The feed test dialog on an emulated scanner, on virtual time: the record mapping, the
// scanner held from START to the test's end, the endings the scanner reports, the flatbed
// scan-count limit and the aging cycle.
#include <gtest/gtest.h>

#include <array>

#include "diagnostics/aging_dlg.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/feed_test_settings.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

constexpr unsigned kAgingStart = CUDlgAging::IDC_START;
constexpr unsigned kAgingStop = CUDlgAging::IDC_STOP;

// Fixture for the feed test dialog: Run opens it on the emulated scanner with a script, and the
// helpers set up the scanner or check the state that START and STOP leave.
class AgingTest : public HwTest {
protected:
    // Runs dialog 147; returns the record's paper size after it.
    int Run(int aging, int limit, std::function<void(DialogDriver&)> script) {
        // Settings bound to the fixture's context are handed to the dialog before DoModal; the
        // script queued with ExpectDialog drives the modal dialog, and AllMet then fails the test
        // if the script or a queued box went unused.
        CFeedTestSettings settings(&context_);
        driver_.ExpectDialog(CUDlgAging::IDD, std::move(script));
        CUDlgAging dlg;
        dlg.m_pSettings = &settings;
        dlg.m_Aging = aging;
        dlg.m_ScanLimit = limit;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        return settings.paperSize;
    }
    void SetSheets(uint32_t sheets) {
        // Inspect hands its lambda the emulated scanner state and returns the lambda's result,
        // hence the return of 0 in these setters.
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.feeder.SetSheets(sheets);
            return 0;
        });
    }
    // The emulated jobs end the feed test at status read `statusReads` with these four bytes; in
    // the cases below, ending at read 3 leaves a count of 2 and ending at read 4 leaves 3.
    void EndTestWith(uint32_t statusReads, std::array<uint8_t, 4> bytes) {
        emu::TestEnding ending;
        ending.statusReads = statusReads;
        std::copy(bytes.begin(), bytes.end(), ending.bytes);
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.jobs.SetTestEnding(ending);
            return 0;
        });
    }
    bool FeedTestRunning() {
        return Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.FeedTestRunning(); });
    }
    // Presses START and checks the running state it leaves.
    static void StartRunning(DialogDriver& d) {
        d.Click(kAgingStart);
        EXPECT_EQ(IsScannerHeld(), 1);
        EXPECT_FALSE(d.Enabled(kAgingStart));
        EXPECT_TRUE(d.Enabled(kAgingStop));
        EXPECT_FALSE(d.Enabled(kClose));
        EXPECT_FALSE(d.Enabled(CUDlgAging::IDC_PAPER));
    }
    // The state after the test ends: scanner released, START and Close back, STOP disabled.
    static void ExpectStopped(DialogDriver& d) {
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(d.Enabled(kAgingStart));
        EXPECT_FALSE(d.Enabled(kAgingStop));
        EXPECT_TRUE(d.Enabled(kClose));
    }
};

TEST_F(AgingTest, PaperAndResolutionMapBothWays) {
    struct Case {
        uint8_t model;
        int paperIndex;
        int recordValue;
        const char* paper;
    };
    // The nine-size list's positions skip A3 and B4 in the record written.
    const Case cases[] = {{37, 2, 3, "A4"}, {17, 5, 7, "B5"}, {14, 1, 1, "Legal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        // Each case rebuilds the fixture so one model's scanner and written record do not carry
        // into the next.
        TearDown();
        SetUp();
        Emulate(c.model);
        const int written = Run(1, -1, [&](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetCount(CUDlgAging::IDC_PAPER), 9);
            d.Select(CUDlgAging::IDC_PAPER, c.paperIndex);
            // 305 is not kept: S&et leaves 300 in the field.
            d.SetText(CUDlgAging::IDC_RESOLUTION, "305");
            d.Click(CUDlgAging::IDC_SET);
            EXPECT_EQ(d.Text(CUDlgAging::IDC_RESOLUTION), "300");
            d.Click(kClose);
        });
        // Worked from the cases: position 1 writes 1, position 2 writes 3 and position 5 writes 7.
        EXPECT_EQ(written, c.recordValue);
        // Exactly one settings write reached the scanner over the whole run.
        EXPECT_EQ(Writes(kDataTypeTestModeSettingsWrite).size(), 1u);
        CFeedTestSettings read(&context_);
        ASSERT_TRUE(read.Read());
        EXPECT_EQ(read.resolution, 300);
        // Reopened, the dialog shows what was chosen.
        Run(1, -1, [&](DialogDriver& d) {
            const int sel = d.dialog().GetCurSel(CUDlgAging::IDC_PAPER);
            EXPECT_EQ(d.dialog().GetItemString(CUDlgAging::IDC_PAPER, sel), c.paper);
            EXPECT_EQ(d.Text(CUDlgAging::IDC_RESOLUTION), "300");
            d.Click(kClose);
        });
    }
}

TEST_F(AgingTest, ElevenSizeModelsListA3AndB4) {
    Emulate(12);
    Run(0, -1, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetCount(CUDlgAging::IDC_PAPER), 11);
        EXPECT_EQ(d.dialog().GetItemString(CUDlgAging::IDC_PAPER, 2), "A3");
        // Without the aging flag: Feed and Flatbed, and no START/STOP mode.
        EXPECT_EQ(d.dialog().GetCount(CUDlgAging::IDC_TEST_MODE), 2);
        EXPECT_FALSE(d.Visible(CUDlgAging::IDC_START_STOP_MODE));
        EXPECT_FALSE(d.Visible(CUDlgAging::IDC_SET));
        d.Click(kClose);
    });
}

TEST_F(AgingTest, TheScannerEndsTheTestAndTheScannerIsReleased) {
    const uint8_t jam[4] = {17, 0, 0, 0};
    struct Case {
        const char* name;
        uint32_t sheets;
        uint32_t endAtRead;  // 0: the feeder runs dry
        std::array<uint8_t, 4> bytes;
        std::string box;
        const char* count;
    };
    // Each case gives the sheets loaded, the status read that ends the test, the four ending
    // bytes, the box expected and the count left shown.
    const Case cases[] = {
        {"no sheet", 0, 0, {}, "No Paper! Please set the paper.", "Feed Count: 0"},
        {"ten sheets", 10, 0, {}, "Feed Test Finished.", "Feed Count: 10"},
        {"operator", 50, 3, {0x0A, 0, 0, 0}, "User canceled operation.", "Feed Count: 2"},
        {"jam",
         50,
         4,
         {jam[0], 0, 0, 0},
         "U11-11000000\n\n" + ui::LoadString(5120) + "\n\n" + ui::LoadString(5121),
         "Feed Count: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(21);
        SetSheets(c.sheets);
        // Without an ending, the empty feeder ends the test: no sheets gives No Paper!, ten sheets
        // give Feed Test Finished with a count of 10.
        if (c.endAtRead != 0)
            EndTestWith(c.endAtRead, c.bytes);
        // Queued before Run because the box comes up during the script's ticks.
        driver_.ExpectBox(c.box, ui::IDOK);
        Run(1, -1, [&](DialogDriver& d) {
            d.Select(CUDlgAging::IDC_TEST_MODE, 1);
            StartRunning(d);
            EXPECT_TRUE(FeedTestRunning());
            // At most 30 half-second ticks, 15 seconds of virtual time, leaving as soon as STOP
            // turns disabled.
            for (int i = 0; i < 30 && d.Enabled(kAgingStop); ++i)
                d.AdvanceTime(500);
            ExpectStopped(d);
            EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), c.count);
            d.Click(kClose);
        });
    }
}

TEST_F(AgingTest, AVanishingScannerEndsTheTest) {
    Emulate(21);
    SetSheets(50);
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 1);
        StartRunning(d);
        // After the scanner vanishes, one tick is enough for the test to stop, the queued box to
        // be answered and the scanner to be released.
        Scanner().VanishAt(1);
        d.AdvanceTime(500);
        ExpectStopped(d);
        d.Click(kClose);
    });
}

TEST_F(AgingTest, StopEndsTheFeedAndTheNextTickReleasesTheScanner) {
    Emulate(21);
    SetSheets(50);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 1);
        StartRunning(d);
        d.AdvanceTime(1000);
        // STOP ends the feed at once and gives START back; the release of the scanner is checked
        // only after the next 500 ms tick.
        d.Click(kAgingStop);
        EXPECT_FALSE(FeedTestRunning());
        EXPECT_TRUE(d.Enabled(kAgingStart));
        d.AdvanceTime(500);
        EXPECT_EQ(IsScannerHeld(), 0);
        d.Click(kClose);
    });
    // Two test-mode commands in order, with first bytes 0x84 and 0x04; the aging test below sends
    // the same pair twice.
    EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x84, 0x04}));
}

TEST_F(AgingTest, FlatbedStopsByItselfAtTheScanLimit) {
    Emulate(12);
    Run(0, 50, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 1);
        StartRunning(d);
        // Up to 200 ticks, 100 seconds; the loop leaves once the count reaches the limit and STOP
        // turns disabled, and one more tick precedes the stopped check.
        for (int i = 0; i < 200 && d.Enabled(kAgingStop); ++i)
            d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), "Scan Count: 50");
        d.AdvanceTime(500);
        ExpectStopped(d);
        d.Click(kClose);
    });
    // STOP wrote the settings once more with no test mode.
    const std::vector<std::vector<uint8_t>> writes = Writes(kDataTypeTestModeSettingsWrite);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0][1], 5);
    EXPECT_EQ(writes[1][1], 0);
}

TEST_F(AgingTest, AgingAlternatesFeedingAndPausing) {
    WriteIni("[Debug]\nAgingIntervalTimeMove=60\nAgingIntervalTimeSleep=30\n");
    Emulate(21);
    SetSheets(100000);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 3);
        StartRunning(d);
        // With 60 seconds of feeding and 30 of pause set above: at 59.5 s it still feeds, at 60.5
        // s it pauses with STOP still enabled, and at 90.5 s it feeds again.
        d.AdvanceTime(59500);
        EXPECT_TRUE(FeedTestRunning());
        d.AdvanceTime(1000);
        EXPECT_FALSE(FeedTestRunning());
        EXPECT_TRUE(d.Enabled(kAgingStop));
        d.AdvanceTime(30000);
        EXPECT_TRUE(FeedTestRunning());
        d.Click(kAgingStop);
        d.AdvanceTime(500);
        ExpectStopped(d);
        d.Click(kClose);
    });
    // Two cycles' worth: the first bytes of a plain START and STOP run, sent twice.
    EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x84, 0x04, 0x84, 0x04}));
}

TEST_F(AgingTest, AFailedCycleCommandEndsTheTest) {
    WriteIni("[Debug]\nAgingIntervalTimeMove=60\nAgingIntervalTimeSleep=30\n");
    Emulate(21);
    SetSheets(100000);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 3);
        StartRunning(d);
        // With g_bSuppressScsiErrors set and no box queued, the failed command is expected to end
        // the test without a message box.
        g_bSuppressScsiErrors = 1;
        Scanner().VanishAt(1, 0xE1);
        // The cycle command at the 60-second mark fails, so half a second later the dialog is back
        // in its stopped state; another minute then passes before Close.
        d.AdvanceTime(60500);
        ExpectStopped(d);
        d.AdvanceTime(60000);
        d.Click(kClose);
    });
}

TEST_F(AgingTest, TheFeedCountFollowsTheScannersPaceNotTheWatch) {
    Emulate(21);
    SetSheets(10);
    Scanner().Inspect([](emu::ScannerState& s) {
        s.jobs.SetFeedPace(2000);  // 30 sheets a minute; the watch reads every half second
        return 0;
    });
    driver_.ExpectBox("Feed Test Finished.", ui::IDOK);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 1);
        StartRunning(d);
        // Traced at one sheet every 2 seconds: 1.5 s shows 0, 2 s shows 1, 10 s shows 5 and 20 s
        // shows 10, the count following the scanner rather than the ticks.
        d.AdvanceTime(1500);
        EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), "Feed Count: 0");
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), "Feed Count: 1");
        d.AdvanceTime(8000);
        EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), "Feed Count: 5");
        d.AdvanceTime(10000);
        EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), "Feed Count: 10");
        EXPECT_TRUE(d.Enabled(kAgingStop)) << "the eleventh sheet is not due yet";
        // At 22 s the eleventh sheet is due, the feeder is empty and the test ends with the count
        // left at 10.
        d.AdvanceTime(2000);
        ExpectStopped(d);
        EXPECT_EQ(d.Text(CUDlgAging::IDC_FEED_COUNT), "Feed Count: 10");
        d.Click(kClose);
    });
    // All ten sheets were fed.
    EXPECT_EQ(Scanner().Inspect([](emu::ScannerState& s) { return s.feeder.Sheets(); }), 0u);
}

TEST_F(AgingTest, StartStopModeEnablesItsSettingsAndABadOneIsClampedWhenLeft) {
    // The controls that only start/stop mode enables.
    constexpr unsigned kIntervalIds[] = {1054, 1049, 1050, 1056, 1014, 1051, 1052, 1055};
    Emulate(21);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 1);
        // The mode may start either way, so it is switched off first.
        if (d.Checked(CUDlgAging::IDC_START_STOP_MODE))
            d.Click(CUDlgAging::IDC_START_STOP_MODE);
        for (unsigned id : kIntervalIds)
            EXPECT_FALSE(d.Enabled(id)) << id;
        d.Click(CUDlgAging::IDC_START_STOP_MODE);
        for (unsigned id : kIntervalIds)
            EXPECT_TRUE(d.Enabled(id)) << id;
        // A bad interval, then the mode switched off: said once, clamped, and disabled.
        d.SetText(CUDlgAging::IDC_INTERVAL, "5");
        driver_.ExpectBox("Please enter an integer between 10 and 100.", ui::IDOK);
        d.Click(CUDlgAging::IDC_START_STOP_MODE);
        // DialogDriver gives the base dialog; the cast reaches CUDlgAging's members to see the
        // clamped values.
        auto& dlg = static_cast<CUDlgAging&>(d.dialog());
        EXPECT_EQ(dlg.m_StartStopMode, 0);
        EXPECT_EQ(dlg.m_Interval, 10);
        for (unsigned id : kIntervalIds)
            EXPECT_FALSE(d.Enabled(id)) << id;
        d.SetText(CUDlgAging::IDC_INTERVAL, "20");
        d.Click(kClose);
    });
}

// A value that START, Return (START is the default button), S&et or a setting's change
// refused is selected whole in its field, which has the focus: the digits typed replace it.
TEST_F(AgingTest, ARefusedValueIsSelectedWholeWhicheverStepRefusedIt) {
    struct Case {
        const char* how;
        unsigned field;
        const char* refused;
        const char* message;
        std::function<void(DialogDriver&)> act;
    };
    const char* const kResolution = "Please enter an integer between 100 and 600.";
    const char* const kInterval = "Please enter an integer between 10 and 100.";
    // Each case types a refused value into a field, queues its message and takes one step that
    // must refuse it.
    const Case cases[] = {
        {"START", CUDlgAging::IDC_RESOLUTION, "700", kResolution,
         [](DialogDriver& d) { d.Click(kAgingStart); }},
        {"Return", CUDlgAging::IDC_RESOLUTION, "700", kResolution,
         [](DialogDriver& d) { d.Key(ui::VK_RETURN); }},
        {"S&et", CUDlgAging::IDC_INTERVAL, "5", kInterval,
         [](DialogDriver& d) { d.Click(CUDlgAging::IDC_SET); }},
        {"a setting's change", CUDlgAging::IDC_RESOLUTION, "99", kResolution,
         [](DialogDriver& d) { d.Click(CUDlgAging::IDC_DOUBLE_FEED); }},
    };
    Emulate(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // No rebuild between cases: each Run reopens the dialog on the same scanner.
        Run(1, -1, [&](DialogDriver& d) {
            d.Select(CUDlgAging::IDC_TEST_MODE, 1);
            // Start/stop mode is switched on whatever it was, so its settings are enabled.
            if (!d.Checked(CUDlgAging::IDC_START_STOP_MODE))
                d.Click(CUDlgAging::IDC_START_STOP_MODE);
            d.SetText(c.field, c.refused);
            driver_.ExpectBox(c.message, ui::IDOK);
            c.act(d);
            // The box queued just before the step must have been shown by that step.
            EXPECT_TRUE(driver_.AllMet());
            EXPECT_TRUE(d.Enabled(kAgingStart));
            EXPECT_EQ(d.dialog().GetFocus(), c.field);
            // Typing replaces the whole selection: the field reads 30, not the refused digits
            // followed by 30.
            d.Type("30");
            EXPECT_EQ(d.Text(c.field), "30");
            d.Click(kClose);
        });
        // The refusal started nothing: after Close the scanner is free and no feed test runs.
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_FALSE(FeedTestRunning());
    }
}

TEST_F(AgingTest, SpinsStepByTensWithinTheirRanges) {
    struct Case {
        unsigned edit, spin;
        const char* typed;
        bool up;
        const char* shown;
    };
    // Ranges by the cases: resolution 100 to 600, waiting 0 to 10000. 305 up gives 310 and 995 up
    // gives 1000, so from a value off the tens a step lands on the next ten, not ten further; at
    // either bound it stays.
    const Case cases[] = {
        {CUDlgAging::IDC_RESOLUTION, CUDlgAging::IDC_RESOLUTION_SPIN, "305", true, "310"},
        {CUDlgAging::IDC_RESOLUTION, CUDlgAging::IDC_RESOLUTION_SPIN, "300", false, "290"},
        {CUDlgAging::IDC_RESOLUTION, CUDlgAging::IDC_RESOLUTION_SPIN, "600", true, "600"},
        {CUDlgAging::IDC_RESOLUTION, CUDlgAging::IDC_RESOLUTION_SPIN, "100", false, "100"},
        {CUDlgAging::IDC_WAITING, CUDlgAging::IDC_WAITING_SPIN, "995", true, "1000"},
        {CUDlgAging::IDC_WAITING, CUDlgAging::IDC_WAITING_SPIN, "0", false, "0"},
        {CUDlgAging::IDC_WAITING, CUDlgAging::IDC_WAITING_SPIN, "10000", true, "10000"},
    };
    Emulate(21);
    Run(1, -1, [&](DialogDriver& d) {
        d.Select(CUDlgAging::IDC_TEST_MODE, 1);
        if (!d.Checked(CUDlgAging::IDC_START_STOP_MODE))
            d.Click(CUDlgAging::IDC_START_STOP_MODE);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (c.up ? " up" : " down"));
            // The cases run in order on one dialog, each setting its own text first.
            d.SetText(c.edit, c.typed);
            if (c.up)
                d.SpinUp(c.spin);
            else
                d.SpinDown(c.spin);
            EXPECT_EQ(d.Text(c.edit), c.shown);
        }
        d.Click(kClose);
    });
}

TEST_F(AgingTest, TheModelDecidesWhichSettingsShowAndWork) {
    struct Case {
        uint8_t model;
        bool imprinterPositions;  // Pre-/Post-Imprinter shown
        bool imprinter;           // the Imprinter check shown
        bool stapled;             // stapled detection shown
        bool buzzerStop;          // Buzzer/Stop shown
        bool lamp;                // lamp colour enabled with a black-and-white image
        bool speed;               // feeding speed enabled
        const char* lampGroup;
    };
    // clang-format off
    const Case cases[] = {
        {1,  false, false, false, false, true,  true,  "Lamp Color"},
        {12, false, true,  false, false, false, true,  "Lamp Color"},
        {13, false, true,  false, true,  false, true,  "Lamp Color"},
        {14, true,  true,  false, false, false, true,  "Lamp Color"},
        {22, false, true,  true,  true,  false, true,  "Lamp Color"},
        {37, false, false, false, false, false, false, "Lamp"},
        {42, false, false, false, false, true,  false, "Lamp"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        TearDown();
        SetUp();
        Emulate(c.model);
        Run(1, -1, [&](DialogDriver& d) {
            d.Select(CUDlgAging::IDC_TEST_MODE, 1);
            // Image type 0 is selected before the checks, since whether the lamp is enabled
            // depends on the image type.
            d.Select(CUDlgAging::IDC_IMAGE_TYPE, 0);
            EXPECT_EQ(d.Visible(CUDlgAging::IDC_PRE_IMPRINTER), c.imprinterPositions);
            EXPECT_EQ(d.Visible(CUDlgAging::IDC_POST_IMPRINTER), c.imprinterPositions);
            EXPECT_EQ(d.Visible(CUDlgAging::IDC_IMPRINTER), c.imprinter);
            EXPECT_EQ(d.Visible(CUDlgAging::IDC_STAPLED), c.stapled);
            EXPECT_EQ(d.Visible(CUDlgAging::IDC_BUZZER), c.buzzerStop);
            EXPECT_EQ(d.Enabled(CUDlgAging::IDC_LAMP), c.lamp);
            EXPECT_EQ(d.Enabled(CUDlgAging::IDC_SPEED), c.speed);
            EXPECT_EQ(d.Text(CUDlgAging::IDC_LAMP_GROUP), c.lampGroup);
            // Duplex follows the side count that the fixture's context holds for the emulated
            // model.
            EXPECT_EQ(d.Enabled(CUDlgAging::IDC_DUPLEX), context_.numberOfSides == 2);
            // Flatbed-free models list None, Feed, Imitation Feed and Aging; "None"
            // disables START and every feed setting.
            d.Select(CUDlgAging::IDC_TEST_MODE, 0);
            EXPECT_FALSE(d.Enabled(kAgingStart));
            EXPECT_FALSE(d.Enabled(CUDlgAging::IDC_LENGTH_CONTROL));
            EXPECT_FALSE(d.Visible(CUDlgAging::IDC_FEED_COUNT));
            d.Click(kClose);
        });
    }
}

}  // namespace
}  // namespace hwtest
