// The flatbed unit's tests on a main scanner with the unit beside it, on virtual time: the
// LED steps and its test mode, sleep, the start button and Retry, the carriage drive's saved
// images, aging cycle, save folder and Enter, and the main device current after every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "scanner/counter_backup.h"
#include "scsi/data_types.h"
#include "tests/fb_button_test_dlg.h"
#include "tests/fb_carriage_test_dlg.h"
#include "tests/fb_flatbed_test_dlg.h"
#include "tests/fb_start_stop_dlg.h"
#include "unittests/hwtests/flatbed_fixture.h"
#include "unittests/hwtests/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;
using Carriage = CUDlgFbCarriageTest;

// Id of the close button that the scripts click and whose enabled state they check; it stays
// disabled while a test runs.
constexpr unsigned kClose = 2;
// Key code that the driver's Key sends for Enter; the scripts use it to check when Enter ends a
// dialog and when it does nothing.
constexpr unsigned kEnter = 0x0D;
// First command byte counted as a scan in an emulator's journal; UnitScans counts it on the unit,
// and the carriage test expects none on the main scanner.
constexpr uint8_t kOpScan = 0x1B;
constexpr uint8_t kOpRead = 0x28;
constexpr const char* kNoTarget = "No Target Device!!";

// Routes every dialog and message box through driver_'s headless backend, so each DoModal runs the
// script queued for its IDD instead of waiting for input.
class FlatbedTest : public FlatbedFixture {
protected:
    void SetUp() override {
        FlatbedFixture::SetUp();
        // Installed after the fixture's own setup; cases that call TearDown and SetUp again
        // mid-test get it installed anew each time.
        ui::SetBackend(&driver_.Backend());
    }
    void TearDown() override {
        // Cleared before the fixture tears down, so the global backend no longer points at driver_
        // once the test ends.
        ui::SetBackend(nullptr);
        FlatbedFixture::TearDown();
    }

    // Queues the script for the start/stop dialog, runs the dialog of that kind modally on the
    // fixture's context, then checks that every queued dialog and box was met.
    void RunStartStop(int kind, std::function<void(DialogDriver&)> script) {
        driver_.ExpectDialog(CUDlgFbTestStartStop::IDD, std::move(script));
        CUDlgFbTestStartStop dlg(kind);
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
    }
    // Opens the carriage drive from the menu (186) and runs `script` in it.
    void RunCarriage(std::function<void(DialogDriver&)> script) {
        // The menu's script clicks the carriage drive button, which opens the carriage dialog, and
        // then closes the menu with kClose.
        driver_.ExpectDialog(CUDlgFbFlatbedTest::IDD, [](DialogDriver& d) {
            d.Click(CUDlgFbFlatbedTest::IDC_CARRIAGE_DRIVE);
            d.Click(kClose);
        });
        // A null script queues nothing for the carriage dialog, so AllMet then covers the menu
        // alone.
        if (script)
            driver_.ExpectDialog(Carriage::IDD, std::move(script));
        CUDlgFbFlatbedTest menu;
        menu.m_pContext = &context_;
        menu.DoModal();
        EXPECT_TRUE(driver_.AllMet());
    }
    // Moves time on in scan periods until the count text stops changing or `limit` ms
    // passed; calls `onScan` with the count after each scan.
    static void RunScans(DialogDriver& d, uint32_t limit,
                         const std::function<void(int count)>& onScan = nullptr) {
        std::string last = d.Text(Carriage::IDC_COUNT);
        // Steps of 100 ms over the whole limit, for example 600 steps for 60000 ms; the loop does
        // not stop early when the count settles. onScan fires only on steps where the count text
        // changed, and stoi parses it, so the text must be a number.
        for (uint32_t t = 0; t < limit; t += 100) {
            d.AdvanceTime(100);
            const std::string now = d.Text(Carriage::IDC_COUNT);
            if (now != last && onScan)
                onScan(std::stoi(now));
            last = now;
        }
    }
    std::string ImageFolder() const { return Root() + "/images"; }
    // Bare file names in the image folder, sorted so back() is the last in name order; a missing
    // folder gives an empty list, since the error_code overload reports the error instead of
    // throwing.
    std::vector<std::string> Images() const {
        std::vector<std::string> out;
        std::error_code e;
        for (const auto& entry : std::filesystem::directory_iterator(ImageFolder(), e))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t UnitScans() { return Unit().CountOpcode(kOpScan); }

    ui::headless::TestDriver driver_;
};

// --- sleep and LED ------------------------------------------------------------------

TEST_F(FlatbedTest, LedStepsEveryHalfSecondOrSendsItsTestStateOnce) {
    struct Case {
        const char* ini;
        std::vector<int> sentIn3s;
    };
    // Without the ini switch, the LED state steps 2, 1, 0 every half second, which is six writes
    // in 3000 ms; with RR565LEDTestMode set, the test state 3 is written once.
    const Case cases[] = {
        {"", {2, 1, 0, 2, 1, 0}},
        {"[Debug]\nRR565LEDTestMode=1\n", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // A fresh fixture for each case, so the ini, the journals and the emulated unit do not
        // carry over.
        TearDown();
        SetUp();
        WriteIni(c.ini);
        Emulate(true);
        RunStartStop(CUDlgFbTestStartStop::kKindLed, [&](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetWindowText(), "LED");
            EXPECT_FALSE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
            d.Click(CUDlgFbTestStartStop::IDC_START);
            // Start reads the LED state once before any write.
            EXPECT_EQ(UnitReads(Unit(), kUnitDataTypeLedStateRead), 1);
            EXPECT_FALSE(d.Enabled(CUDlgFbTestStartStop::IDC_START));
            EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
            // While the test runs, both the close button and the system menu's close are disabled.
            EXPECT_FALSE(d.Enabled(kClose));
            EXPECT_FALSE(d.dialog().IsSystemMenuCloseEnabled());
            d.AdvanceTime(3000);
            std::vector<int> sent;
            // Only the first byte of each write is compared.
            for (const auto& w : UnitWrites(Unit(), kUnitDataTypeLedStateWrite))
                sent.push_back(w.at(0));
            EXPECT_EQ(sent, c.sentIn3s);
            // Enter does not end the running test.
            d.Key(kEnter);
            EXPECT_FALSE(d.dialog().IsEnded());
            // Cleared so that the stop's write is counted on its own.
            Unit().ClearJournal();
            d.Click(CUDlgFbTestStartStop::IDC_STOP);
            const auto writes = UnitWrites(Unit(), kUnitDataTypeLedStateWrite);
            ASSERT_EQ(writes.size(), 1u);
            // Stop writes one 8-byte block with first byte 1, and no further write follows in the
            // next 2000 ms.
            EXPECT_EQ(writes[0], (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
            d.AdvanceTime(2000);
            EXPECT_EQ(UnitWrites(Unit(), kUnitDataTypeLedStateWrite).size(), 1u);
            EXPECT_TRUE(d.Enabled(kClose));
            // Once the test has stopped, Enter ends the dialog.
            d.Key(kEnter);
            EXPECT_TRUE(d.dialog().IsEnded());
        });
        EXPECT_EQ(CurrentDevice(), 1);  // the LED test talks to the context's own device
    }
}

TEST_F(FlatbedTest, SleepStartsAndStopsTheUnitsTestModeWithTheButtonsLeftAlone) {
    Emulate(true);
    auto running = [&] {
        return Unit().Inspect([](emu::ScannerState& s) { return s.jobs.RunningFlatbedTest(); });
    };
    RunStartStop(CUDlgFbTestStartStop::kKindSleep, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Sleep");
        // Start leaves the unit running test 0 with every button still enabled, unlike the LED
        // test; Stop leaves no test running.
        d.Click(CUDlgFbTestStartStop::IDC_START);
        EXPECT_EQ(running(), std::optional<uint8_t>(0));
        EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_START));
        EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
        EXPECT_TRUE(d.Enabled(kClose));
        d.Click(CUDlgFbTestStartStop::IDC_STOP);
        EXPECT_EQ(running(), std::nullopt);
        d.Click(kClose);
    });
    const auto writes = UnitWrites(Unit(), kUnitDataTypeTestMode);
    // The start write sets the top bit of its first byte, and the stop write clears it.
    EXPECT_EQ(writes, (std::vector<std::vector<uint8_t>>{{0x80, 0}, {0x00, 0}}));
    // Once the dialog closes, the scanner is no longer held.
    EXPECT_EQ(IsScannerHeld(), 0);
}

// --- start button -------------------------------------------------------------------

TEST_F(FlatbedTest, ButtonPressIsShownAndRetryWatchesAgain) {
    Emulate(true);
    auto press = [&] {
        Unit().Inspect([](emu::ScannerState& s) {
            s.blocks.PressUnitButton();
            return 0;
        });
    };
    driver_.ExpectDialog(CUDlgFbButtonTest::IDD, [&](DialogDriver& d) {
        EXPECT_FALSE(d.Enabled(ui::IDOK));
        // Polls run every 500 ms: 2000 ms give four reads of the button block, and with no press
        // there is no text.
        d.AdvanceTime(2000);
        EXPECT_EQ(UnitReads(Unit(), kUnitDataTypeButton), 4);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "");
        d.Key(kEnter);  // Retry is disabled while watching
        // A press shows within one 500 ms poll and enables Retry.
        press();
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "Button ON was detected.");
        EXPECT_TRUE(d.Enabled(ui::IDOK));
        // Cleared so the next check counts only reads after the press; polling stops once a press
        // is seen.
        Unit().ClearJournal();
        d.AdvanceTime(2000);
        EXPECT_EQ(UnitReads(Unit(), kUnitDataTypeButton), 0);  // no more reads after the press
        // Retry clears the result, disables itself and starts watching again.
        d.Click(ui::IDOK);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "");
        EXPECT_FALSE(d.Enabled(ui::IDOK));
        d.AdvanceTime(1000);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "");  // the earlier press was taken
        press();
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "Button ON was detected.");
        d.Click(kClose);
    });
    CUDlgFbButtonTest dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
    EXPECT_TRUE(driver_.AllMet());
}

// --- carriage drive -----------------------------------------------------------------

TEST_F(FlatbedTest, SavedScansFollowTheTimingTheIntervalAndTheLimit) {
    struct Case {
        const char* name;
        int timing;  // 0 only the first scan, 1 every scan
        int interval;
        int limit;
        std::vector<int> saved;  // scan numbers from 0
    };
    // With interval 5 and limit 12, scans 0, 5 and 10 are saved, and also 11, the last one.
    // Interval 0 saves every scan, and first-scan timing saves scan 0 alone.
    const Case cases[] = {
        {"every scan, interval 5, limit 12", 1, 5, 12, {0, 5, 10, 11}},
        {"every scan, no interval", 1, 0, 3, {0, 1, 2}},
        {"only the first scan", 0, 5, 4, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Room for the fixed text and both numbers.
        char ini[160];
        std::snprintf(ini, sizeof ini,
                      "[Debug]\nRR565SaveImgFile=1\nRR565SaveImgInterval=%d\nCarriageTest=%d\n",
                      c.interval, c.limit);
        WriteIni(ini);
        Emulate(false);
        std::vector<int> saved;
        RunCarriage([&](DialogDriver& d) {
            // The ini's save switch: saving on, every scan, 150 dpi.
            EXPECT_EQ(d.Checked(Carriage::IDC_SAVE_IMAGE), 1);
            EXPECT_EQ(d.Checked(Carriage::IDC_EVERY_SCAN), 1);
            EXPECT_EQ(d.dialog().GetCurSel(Carriage::IDC_RESOLUTION), 2);
            EXPECT_TRUE(d.Enabled(Carriage::IDC_FOLDER));
            // Switches from the ini's every-scan setting to the first scan only.
            if (c.timing == 0)
                d.Click(Carriage::IDC_FIRST_SCAN);
            // Set before Start, since the folder field is disabled while the drive runs.
            d.SetText(Carriage::IDC_FOLDER, ImageFolder());
            d.Click(Carriage::IDC_START);
            EXPECT_FALSE(d.Enabled(Carriage::IDC_START));
            EXPECT_FALSE(d.Enabled(kClose));
            EXPECT_FALSE(d.Enabled(Carriage::IDC_FOLDER));
            EXPECT_TRUE(d.Enabled(Carriage::IDC_STOP));
            size_t files = 0;
            // After each scan at most one new file may appear; the count already includes that
            // scan, so a count of 1 with a new file records scan 0.
            RunScans(d, 60000, [&](int count) {
                const size_t now = Images().size();
                if (now != files)
                    saved.push_back(count - 1);
                EXPECT_EQ(now - files, now != files ? 1u : 0u);
                files = now;
                if (now != 0) {
                    // The shown file name is the newest one, which needs the names to sort in save
                    // order.
                    EXPECT_EQ(d.Text(Carriage::IDC_FILE_NAME), Images().back());
                }
            });
            // The count reaches the limit within 60 s, and the drive stops by itself, enabling
            // Start again.
            EXPECT_EQ(d.Text(Carriage::IDC_COUNT), std::to_string(c.limit));
            EXPECT_TRUE(d.Enabled(Carriage::IDC_START));
            EXPECT_FALSE(d.Enabled(Carriage::IDC_STOP));
            d.Click(kClose);
        });
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(UnitScans(), static_cast<size_t>(c.limit));  // on the unit, not the main one
        EXPECT_EQ(Main().CountOpcode(kOpScan), 0u);
        EXPECT_EQ(CurrentDevice(), 0);
    }
}

}  // namespace
}  // namespace hwtest
