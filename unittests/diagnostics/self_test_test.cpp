// The ionizer and memory self tests on an emulated scanner, on virtual time: the countdown,
// the results by model and error code, a failed read and the time-out.
#include <gtest/gtest.h>

#include <array>

#include "platform/ui/message_box.h"
#include "diagnostics/ionizer_test_dlg.h"
#include "diagnostics/mem_test_dlg.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

// Control ids of START and of the result field, shared by the memory and ionizer dialogs.
constexpr unsigned kSelfTestStart = 1074;
constexpr unsigned kSelfTestResult = 1076;
// A message of our own inside the pump's range: the probe that looks at the dialog while
// the test's loop runs.
constexpr unsigned kSelfTestProbe = 0x0370;

// What one run ends with: the result text, 1 when that text is drawn red, and every text the probe
// saw while the test ran.
struct Outcome {
    std::string text;
    int errorFlag = 0;
    std::vector<std::string> shown;  // result texts seen during the run, one per pump
};

class SelfTestTest : public HwTest {
protected:
    void EndTestWith(uint32_t milliseconds, std::array<uint8_t, 4> bytes) {
        // Sets how many milliseconds after the start the emulated scanner reports the end, and the
        // four result bytes it then reports. 3600000 is far past the dialogs' time-out.
        emu::TestEnding ending;
        ending.milliseconds = milliseconds;
        std::copy(bytes.begin(), bytes.end(), ending.bytes);
        // Inspect returns the lambda's value, so 0 is returned only to meet that.
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.jobs.SetTestEnding(ending);
            return 0;
        });
    }

    // Runs the dialog, presses START and lets the one-shot timer run the test; the probe
    // also presses Escape, the system Close and START while the test runs.
    template <typename Dlg>
    Outcome Run() {
        // The driver runs this script once the dialog with Dlg::IDD opens. The probe handler posts
        // itself again, so it runs on every turn of the pump for as long as the dialog lives.
        Outcome out;
        driver_.ExpectDialog(Dlg::IDD, [&](DialogDriver& d) {
            d.dialog().OnMessage(kSelfTestProbe, [&](uintptr_t, intptr_t) {
                // Only while the test's loop runs: START is off then.
                if (!d.Enabled(kSelfTestStart)) {
                    // START is off only while the test's loop runs, so shown holds the countdown
                    // texts alone. Escape, Close and START sent then must all be ignored: IsEnded
                    // is still false afterwards.
                    out.shown.push_back(d.Text(kSelfTestResult));
                    d.Key(0x1B);
                    d.Close();
                    d.Click(kSelfTestStart);
                }
                d.dialog().PostMessage(kSelfTestProbe);
                return intptr_t{0};
            });
            d.Click(kSelfTestStart);
            // The first probe is posted before the virtual time moves on, so it is waiting when
            // the test's loop starts pumping.
            d.dialog().PostMessage(kSelfTestProbe);
            // The 100 ms let the one-shot timer fire; the whole test, countdown included, runs
            // inside that call on virtual time.
            d.AdvanceTime(100);
            EXPECT_FALSE(d.dialog().IsEnded());
            EXPECT_TRUE(d.Enabled(kSelfTestStart));
            EXPECT_TRUE(d.Enabled(kClose));
            EXPECT_TRUE(d.dialog().IsSystemMenuCloseEnabled());
            out.text = d.Text(kSelfTestResult);
            // Red is (255, 0, 0) and is compared exactly; any other colour counts as 0.
            out.errorFlag =
                d.dialog().GetDlgItem(kSelfTestResult)->EffectiveTextColor() == ui::RGB(255, 0, 0);
            d.Click(kClose);
        });
        Dlg dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        // Whatever the outcome, the dialog must have released the scanner once the run is over.
        EXPECT_EQ(IsScannerHeld(), 0);
        return out;
    }
};

TEST_F(SelfTestTest, TheMemoryCountdownRunsDownToOneAndStaysThereUntilTheScannerIsDone) {
    Emulate(9);
    // The scanner ends after 400 s, later than the 300 s countdown, so the display must sit at 1
    // sec for the rest of the wait.
    EndTestWith(400000, {0, 0, 0, 0});
    const Outcome out = Run<CUDlgMemTest>();
    EXPECT_EQ(out.text, "Complete");
    EXPECT_EQ(out.errorFlag, 0);
    ASSERT_GT(out.shown.size(), 300u);
    // shown[0] is the text seen before the first countdown step; from there, one entry is one
    // second, so entry 300 reaches 1 sec.
    EXPECT_EQ(out.shown[1], "Now Checking\r\nPlease Wait...\r\n 300 sec");
    EXPECT_EQ(out.shown[300], "Now Checking\r\nPlease Wait...\r\n 1 sec");
    EXPECT_EQ(out.shown.back(), "Now Checking\r\nPlease Wait...\r\n 1 sec");
    // The memory test starts with test mode 0x87 and, after a normal end, writes no other test
    // mode.
    EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x87}));
}

TEST_F(SelfTestTest, ResultsByModelAndErrorCode) {
    struct Case {
        bool ionizer;
        uint8_t model;
        std::array<uint8_t, 4> bytes;
        std::string text;
        int errorFlag;
    };
    const std::string countdown = "Now Checking\r\nPlease Wait...\r\n 38 sec";
    // The same bytes are read by model: {0x8A, 0, 0xFF, 0} is Complete on model 21, while 0x8A on
    // model 33 gives errors. An ionizer error is appended to the countdown text that was showing.
    const Case cases[] = {
        {false, 33, {0x89, 0, 0, 0}, "Complete", 0},
        {false,
         33,
         {0x8A, 0, 0x21, 0},
         "Internal RAM error occurred in Scanner.\r\n\r\nF20 SRAM error in G/A 1\r\nF25 SRAM "
         "error in G/A 2",
         1},
        {false,
         12,
         {0x87, 1, 2, 3},
         "Internal RAM error occurred in Scanner.\r\n\r\nF17 GA-IMG SD-RAM error\r\nStatus, 87  1 "
         " 2  3",
         1},
        {false,
         21,
         {0x9C, 0, 0, 0},
         "Internal RAM error occurred in Scanner.\r\n\r\nF38 Back GA error\r\nStatus, 9c  0  0  0",
         1},
        {false, 21, {0x8A, 0, 0xFF, 0}, "Complete", 0},
        {true, 22, {0x61, 0, 0, 5}, countdown + "\r\n\r\nF81  Ionizer error. Code: 0x61000005", 1},
        {true, 22, {0x62, 0, 0, 5}, "Complete", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case restarts the fixture, so the journal that FirstBytes reads holds this case's
        // writes alone.
        TearDown();
        SetUp();
        Emulate(c.model);
        EndTestWith(1500, c.bytes);
        const Outcome out = c.ionizer ? Run<CUDlgIonizerTest>() : Run<CUDlgMemTest>();
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.errorFlag, c.errorFlag);
        // The ionizer test starts with 0x8F and the memory test with 0x87.
        EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{c.ionizer ? 0x8F : 0x87}));
    }
}

TEST_F(SelfTestTest, AScannerThatNeverFinishesIsGivenUpAfterTheCountdownAndTenMinutes) {
    Emulate(22);
    // The scanner never ends, so the dialog must give up by itself.
    EndTestWith(3600000, {0, 0, 0, 0});
    const uint32_t start = os::GetTickCount();
    const Outcome out = Run<CUDlgIonizerTest>();
    EXPECT_EQ(out.text, "The scanner did not finish the test in time.");
    EXPECT_EQ(out.errorFlag, 1);
    // The virtual time spent lies between 640 s and 650 s: ten minutes on top of the countdown.
    EXPECT_GE(os::GetTickCount() - start, 640000u);
    EXPECT_LT(os::GetTickCount() - start, 650000u);
    // Giving up adds the write 0x0F, which is 0x8F with the top bit cleared; the double-feed
    // test's start and stop, 0x89 and 0x09, pair the same way.
    EXPECT_EQ(FirstBytes(kDataTypeTestMode), (std::vector<int>{0x8F, 0x0F}));
}

TEST_F(SelfTestTest, AFailedStatusReadEndsTheWaitRed) {
    Emulate(21);
    EndTestWith(3600000, {0, 0, 0, 0});
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    bool gone = false;
    driver_.ExpectDialog(CUDlgMemTest::IDD, [&](DialogDriver& d) {
        d.dialog().OnMessage(kSelfTestProbe, [&](uintptr_t, intptr_t) {
            // The probe takes the scanner away once, after 5 s of virtual time; gone keeps it from
            // doing so again.
            if (!gone && os::GetTickCount() > 5000) {
                Scanner().SetPresent(false);
                gone = true;
            }
            d.dialog().PostMessage(kSelfTestProbe);
            return intptr_t{0};
        });
        d.Click(kSelfTestStart);
        d.dialog().PostMessage(kSelfTestProbe);
        d.AdvanceTime(100);
        // After the failed read, the result field holds a single space, which the dialog's
        // m_errorFlag shows in red.
        EXPECT_EQ(d.Text(kSelfTestResult), " ");
        EXPECT_TRUE(d.Enabled(kClose));
        d.Click(kClose);
    });
    CUDlgMemTest dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
    EXPECT_EQ(dlg.m_ResultEdit.m_errorFlag, 1);
    EXPECT_EQ(IsScannerHeld(), 0);
}

TEST_F(SelfTestTest, AScannerHeldByAnotherProgramIsReleasedAndNotTested) {
    Emulate(21);
    // Status byte 0 set to 1 is what the dialog reads as a scanner held by another program.
    SetStatusByte0(1);
    driver_.ExpectBox(
        "The scanner is being used by another program.\r\nPlease close the other application "
        "before proceeding.",
        ui::IDOK);
    driver_.ExpectDialog(CUDlgMemTest::IDD, [&](DialogDriver& d) {
        d.Click(kSelfTestStart);
        d.AdvanceTime(1000);
        EXPECT_EQ(IsScannerHeld(), 0);
        d.Click(kClose);
    });
    CUDlgMemTest dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
    // The test never started: no test-mode write went out, and the scanner was released (checked
    // inside the script).
    EXPECT_TRUE(Writes(kDataTypeTestMode).empty());
}

}  // namespace
}  // namespace hwtest
