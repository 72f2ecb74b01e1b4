// The start/stop test dialog through its kinds on an emulated scanner, on virtual time: the
// test-mode and pattern bytes on the wire, the watch, its errors and the buttons.
#include <gtest/gtest.h>

#include "platform/ui/message_box.h"
#include "diagnostics/start_stop_dlg.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

// Button ids every script below clicks and whose enabled state the tests check.
constexpr unsigned kStart = CUDlgStartStop::IDC_START;
constexpr unsigned kStop = CUDlgStartStop::IDC_STOP;
// The command layer's message for a scanner that has gone.

class StartStopTest : public HwTest {
protected:
    // Runs dialog 160 of this kind with the script; returns the dialog's members after it.
    struct After {
        // Copies of the dialog's m_Running and m_StandbyStarted, taken once DoModal has returned,
        // so a test can check what the dialog leaves for its opener.
        int running = 0;
        int standbyStarted = 0;
    };
    // The script is registered for the dialog's IDD before DoModal, which blocks until the script
    // ends the dialog; AllMet then fails the test if any expected dialog or box never appeared.
    After Run(StartStopTestKind kind, std::function<void(DialogDriver&)> script) {
        driver_.ExpectDialog(CUDlgStartStop::IDD, std::move(script));
        CUDlgStartStop dlg;
        dlg.m_pContext = &context_;
        dlg.m_Kind = kind;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        return {dlg.m_Running, dlg.m_StandbyStarted};
    }
    // Asks the emulated scanner's own job state rather than the dialog, so the check holds
    // whatever the dialog shows.
    bool TestModeRunning() {
        return Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.TestModeRunning(); });
    }
};

// Test-mode blocks as (start bit | code, parameter).
std::vector<std::vector<uint8_t>> Blocks(std::initializer_list<std::vector<uint8_t>> b) {
    // Lets a test write expected write blocks inline so they compare directly with Writes(...),
    // for example Blocks({{0x81, 0}, {0x01, 0}}).
    return b;
}

// Each kind's START must write one test-mode block with 0x80 set on the kind's code and its STOP
// the bare code. While the test runs, Close and the system menu are disabled and the status watch
// ticks.
TEST_F(StartStopTest, MotorAndDriveKindsStartWatchAndStopTheirTestMode) {
    struct Case {
        uint8_t model;
        StartStopTestKind kind;
        const char* title;
    };
    const Case cases[] = {
        {21, kKindConveyorMotor, "Conveyor Motor"},     {21, kKindFeedMotor, "Feed Motor"},
        {21, kKindHopperDrive, "Hopper Drive"},         {22, kKindHopperDrive, "Gate Drive"},
        {21, kKindPressureDrive, "DFP Pressure Drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh fixture for each case, so the counts of reads and writes hold only this case's
        // traffic.
        TearDown();
        SetUp();
        // The title depends on the model as well as the kind: on model 22 the hopper kind is
        // titled Gate Drive.
        Emulate(c.model);
        Run(c.kind, [&](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetWindowText(), c.title);
            EXPECT_FALSE(d.Visible(CUDlgStartStop::IDC_SLEEP));
            EXPECT_FALSE(d.Visible(CUDlgStartStop::IDC_STANDBY));
            d.Click(kStart);
            EXPECT_TRUE(TestModeRunning());
            EXPECT_EQ(IsScannerHeld(), 1);
            EXPECT_FALSE(d.Enabled(kStart));
            EXPECT_TRUE(d.Enabled(kStop));
            EXPECT_FALSE(d.Enabled(kClose));
            EXPECT_FALSE(d.dialog().IsSystemMenuCloseEnabled());
            EXPECT_EQ(d.dialog().GetFocus(), kStop);
            // The watch reads the status once a second, so 3000 ms of virtual time must give
            // exactly three reads.
            const int before = Reads(kDataTypeScannerStatus);
            d.AdvanceTime(3000);
            EXPECT_EQ(Reads(kDataTypeScannerStatus) - before, 3);
            // Escape and the system Close cannot end a running test.
            d.Key(0x1B);
            d.Close();
            EXPECT_FALSE(d.dialog().IsEnded());
            d.Click(kStop);
            EXPECT_FALSE(TestModeRunning());
            EXPECT_EQ(IsScannerHeld(), 0);
            EXPECT_TRUE(d.Enabled(kStart));
            EXPECT_FALSE(d.Enabled(kStop));
            EXPECT_TRUE(d.Enabled(kClose));
            EXPECT_EQ(d.dialog().GetFocus(), kStart);
            d.Click(kClose);
        });
        // With a kind code k, START writes (0x80 | k, 0) and STOP writes (k, 0); no other
        // test-mode block may appear.
        EXPECT_EQ(Writes(kDataTypeTestMode), Blocks({{uint8_t(0x80 | c.kind), 0}, {c.kind, 0}}));
    }
}

// When the scanner reports the test's end itself, the dialog must show the box for its bytes, stop
// the watch, release the scanner and re-enable START and Close.
TEST_F(StartStopTest, TheScannerEndingTheTestStopsTheWatchAndReleasesIt) {
    struct Case {
        const char* name;
        uint8_t bytes[4];
        const char* box;
    };
    const Case cases[] = {
        {"error row",
         {0x11, 0, 0, 0},
         "A paper jam has occurred. Open the scanner's door, remove the documents, and close "
         "the door.\r\nPlace the documents back in the document feed tray."},
        {"operator stop", {0x0A, 0, 0, 0}, "User canceled operation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(21);
        emu::TestEnding ending;
        // The ending comes with the second status read of the watch.
        ending.statusReads = 2;
        std::copy(c.bytes, c.bytes + 4, ending.bytes);
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.jobs.SetTestEnding(ending);
            return 0;
        });
        // Set before Run so the box that opens during the script is answered with OK.
        driver_.ExpectBox(c.box, ui::IDOK);
        Run(kKindConveyorMotor, [&](DialogDriver& d) {
            d.Click(kStart);
            // 5000 ms would be five ticks, but the status reads stop at the tick that saw the
            // ending.
            d.AdvanceTime(5000);
            EXPECT_TRUE(d.Enabled(kStart));
            EXPECT_TRUE(d.Enabled(kClose));
            EXPECT_EQ(IsScannerHeld(), 0);
            d.Click(kClose);
        });
        EXPECT_EQ(Reads(kDataTypeScannerStatus), 3);  // START's check, then two ticks
        // The stop goes out although the scanner has ended the test itself.
        EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x80, 0x00}));
    }
}

// A vanished scanner must end the watch with one box and release the scanner instead of leaving
// the dialog waiting on it.
TEST_F(StartStopTest, AScannerThatVanishesEndsTheWatchWithoutAHang) {
    Emulate(21);
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    Run(kKindFeedMotor, [&](DialogDriver& d) {
        d.Click(kStart);
        d.AdvanceTime(1000);
        // From here every request fails as if the device were gone; the next tick sees it.
        Scanner().SetPresent(false);
        d.AdvanceTime(1000);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(d.Enabled(kStart));
        d.AdvanceTime(5000);  // no tick is left
        d.Click(kClose);
    });
}

TEST_F(StartStopTest, AScannerHeldByAnotherProgramStartsNothing) {
    Emulate(21);
    // The status read now reports the scanner held by another program, so START must only show the
    // box and never write a test mode.
    SetStatusByte0(2);
    driver_.ExpectBox(
        "The scanner is being used by another program.\r\nPlease close the other application "
        "before proceeding.",
        ui::IDOK);
    Run(kKindConveyorMotor, [&](DialogDriver& d) {
        d.Click(kStart);
        EXPECT_TRUE(d.Enabled(kStart));
        d.Click(kClose);
    });
    EXPECT_TRUE(Writes(kDataTypeTestMode).empty());
}

// Eight STARTs step the LCD pattern 1 to 7 and wrap to 1. STOP sends 0, the next START begins
// again at 1 and Close sends 0 once more, giving the eleven bytes checked below.
TEST_F(StartStopTest, LcdPatternsStepWithEachStartAndGoOffOnStopAndClose) {
    Emulate(23);
    Run(kKindLcd, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "LCD Test");
        for (int i = 0; i < 8; ++i)
            d.Click(kStart);
        EXPECT_TRUE(d.Enabled(kStart));
        EXPECT_TRUE(d.Enabled(kStop));
        d.Click(kStop);
        d.Click(kStart);
        d.Click(kClose);
    });
    EXPECT_EQ(FirstBytes(kDataTypeLcdTestPattern),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 0, 1, 0}));
    // No test mode: only the wake-ups that go before each pattern.
    for (int first : FirstBytes(kDataTypeTestMode))
        EXPECT_EQ(first, 0x05);
}

// START sends the model's first pattern, each 500 ms tick sends the next one, and STOP sends that
// model's off pattern, 0x80 or 0. For the second case: 1, then four ticks give 2, 3, 1, 2, then
// 0x80.
TEST_F(StartStopTest, LedPatternsStepByModelAndStopWithTheModelsOffPattern) {
    struct Case {
        const char* vendor;
        const char* product;
        int ticks;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"VORDANIX",
         "QT-R9562CW",
         9,
         {0x7F, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x7F, 0x80}},
        {"VORDANIX", "QT-R2522C", 4, {1, 2, 3, 1, 2, 0x80}},
        {"Dapne", "Lumifold 2992", 6, {1, 2, 3, 4, 5, 6, 1, 0}},
        {"VORDANIX", "QT-R1512C", 4, {1, 0, 2, 3, 1, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        TearDown();
        SetUp();
        EmulateProduct(c.vendor, c.product);
        Run(kKindLed, [&](DialogDriver& d) {
            d.Click(kStart);
            // One LED step for every 500 ms, so c.ticks steps go out before STOP.
            d.AdvanceTime(500 * c.ticks);
            d.Click(kStop);
            d.Click(kClose);
        });
        EXPECT_EQ(FirstBytes(kDataTypeLedTestPattern), c.sent);
    }
}

// A pattern write that fails must stop the stepping and release the scanner, leaving START and
// Close enabled, and show its box just once, whether it fails at START or at a later step.
TEST_F(StartStopTest, AFailedLedPatternStopsTheTestReleasesTheScannerAndSaysSoOnce) {
    enum class Fault { Refused, Busy, Gone };
    struct Case {
        const char* name;
        Fault fault;
        bool first;  // the first pattern, else the first step
        const char* box;
    };
    constexpr const char* kRefusedBox =
        "Scanner detected invalid field in command descriptor block.";
    constexpr const char* kBusyBox =
        "The scanner is being used by another program.\r\nPlease close the other application "
        "before proceeding.";
    const Case cases[] = {
        {"refused first", Fault::Refused, true, kRefusedBox},
        {"refused at a step", Fault::Refused, false, kRefusedBox},
        {"busy first", Fault::Busy, true, kBusyBox},
        {"busy at a step", Fault::Busy, false, kBusyBox},
        {"gone first", Fault::Gone, true, kVanishedBox},
        {"gone at a step", Fault::Gone, false, kVanishedBox},
    };
    // Requests before the pattern's write: START's status read (TEST UNIT READY and the
    // read), and for each pattern the wake-up (TEST UNIT READY and its write) and TEST UNIT
    // READY.
    constexpr uint32_t kStatusReadRequests = 2;
    // Requests that pass before the pattern's write; with the START status read added, a refusal
    // on the first pattern lets 2 + 3 = 5 requests through, and one at a step lets 3 through.
    constexpr uint32_t kRequestsBeforeThePattern = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Still-image attached: another program can take the scanner between two requests.
        Emulate(21, emu::EmulatedInterface::StiUsb);
        // Strikes the next pattern write; the requests before it pass.
        auto strike = [&] {
            switch (c.fault) {
                case Fault::Refused: {
                    emu::Fault fault;
                    fault.opcode = 0xE1;
                    // Limiting the fault to the LED pattern data type lets the wake-up and status
                    // requests before it succeed.
                    fault.dataType = kDataTypeLedTestPattern;
                    fault.sense = emu::kSenseInvalidField;
                    Scanner().AddFault(fault);
                    break;
                }
                case Fault::Busy:
                    Service().RefuseLocks(
                        DeviceName(),
                        (c.first ? kStatusReadRequests : 0) + kRequestsBeforeThePattern, 1);
                    break;
                case Fault::Gone:
                    Scanner().VanishAt(1, 0xE1, kDataTypeLedTestPattern);
                    break;
            }
        };
        driver_.ExpectBox(c.box, ui::IDOK);
        // The one expected box on top of any already seen; checked again after Close so a second
        // telling of the same failure fails the test.
        const size_t boxes = driver_.Boxes().size() + 1;
        Run(kKindLed, [&](DialogDriver& d) {
            if (c.first)
                strike();
            d.Click(kStart);
            if (!c.first) {
                EXPECT_FALSE(d.Enabled(kStart));
                strike();
                d.AdvanceTime(500);
            }
            EXPECT_EQ(driver_.Boxes().size(), boxes);
            // Struck at the pattern: START's status read and the wake-ups went out.
            EXPECT_EQ(Reads(kDataTypeScannerStatus), 1);
            // One wake-up went out for the first pattern; a failure at a step adds that step's own
            // wake-up.
            EXPECT_EQ(Writes(kDataTypeTestMode).size(), c.first ? 1u : 2u);
            EXPECT_TRUE(d.Enabled(kStart));
            EXPECT_FALSE(d.Enabled(kStop));
            EXPECT_TRUE(d.Enabled(kClose));
            EXPECT_EQ(IsScannerHeld(), 0);
            // Nothing steps on.
            const size_t sent = Writes(kDataTypeLedTestPattern).size();
            // Four ticks' worth of time; any pattern written now would show the stepping was still
            // running.
            d.AdvanceTime(2000);
            EXPECT_EQ(Writes(kDataTypeLedTestPattern).size(), sent);
            d.Click(kClose);
        });
        EXPECT_EQ(driver_.Boxes().size(), boxes);
    }
}

// The cycle's times come from the ini's Debug section. Under virtual time the scanner is asleep
// after START, awake after 4000 ms and asleep again after another 4000 ms; the count of cycles is
// told in a box at STOP.
TEST_F(StartStopTest, TheSleepCycleWakesAndSleepsOnItsTimesAndCountsTheCycles) {
    Emulate(21);
    WriteIni("[Debug]\nsleepOnOffTime=3\nsleepOffOnTime=0\n");
    driver_.ExpectBox("On/Off Count = 1\n", ui::IDOK);
    Run(kKindSleep, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Sleep Mode");
        d.Click(kStart);
        EXPECT_TRUE(Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.Sleeping(); }));
        d.AdvanceTime(4000);
        EXPECT_FALSE(Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.Sleeping(); }));
        d.AdvanceTime(4000);
        EXPECT_TRUE(Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.Sleeping(); }));
        EXPECT_TRUE(d.Enabled(kClose));
        d.Click(kStop);
        d.Click(kClose);
    });
    // Sleep, wake, sleep, then STOP's wake.
    EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x85, 0x05, 0x85, 0x05}));
}

TEST_F(StartStopTest, StandbyDisablesStopAndTellsTheOpener) {
    Emulate(21);
    // With the standby capability set the sleep and standby choices show, unlike the motor kinds,
    // where both stay hidden.
    context_.standbyTimerCapability = 1;
    const After after = Run(kKindSleep, [&](DialogDriver& d) {
        EXPECT_TRUE(d.Visible(CUDlgStartStop::IDC_SLEEP));
        d.Click(CUDlgStartStop::IDC_STANDBY);
        EXPECT_FALSE(d.Enabled(kStop));
        d.Click(kStart);
        EXPECT_FALSE(d.Enabled(kStop));
        d.Click(kClose);
    });
    // Standby sends one 0x90 block and no wake or sleep blocks; STOP stays disabled throughout,
    // and the opener learns of it through m_StandbyStarted.
    EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x90}));
    EXPECT_EQ(after.standbyStarted, 1);
}

}  // namespace
}  // namespace hwtest
