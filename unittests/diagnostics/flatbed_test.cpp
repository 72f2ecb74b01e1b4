// The flatbed unit's tests on a main scanner with the unit beside it, on virtual time: the
// LED steps and its test mode, sleep, the start button and Retry, the carriage drive's saved
// images, aging cycle, save folder and Enter, and the main device current after every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "scanner/counter_backup.h"
#include "scsi/data_types.h"
#include "diagnostics/fb_button_test_dlg.h"
#include "diagnostics/fb_carriage_test_dlg.h"
#include "diagnostics/fb_flatbed_test_dlg.h"
#include "diagnostics/fb_start_stop_dlg.h"
#include "unittests/diagnostics/flatbed_fixture.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;
using Carriage = CUDlgFbCarriageTest;

// Id of the Close button clicked to leave each dialog; several tests check that it is disabled
// while a test runs.
constexpr unsigned kClose = 2;
// The opcode counted in the device journals to tell how many scans a device received, both on the
// unit and on the main scanner.
constexpr uint8_t kOpScan = 0x1B;
constexpr uint8_t kOpRead = 0x28;
// The only box expected when the unit is listed but fails to open.
constexpr const char* kNoTarget = "No Target Device!!";

// The quickest scan: black and white at 150 dpi on the smallest paper.
void ChooseSmallScan(DialogDriver& d) {
    // These are positions in the dialog's lists, not values. Later tests rely on them giving short
    // scans, so that many scans fit into a few seconds of virtual time.
    d.Select(Carriage::IDC_IMAGE_TYPE, 0);
    d.Select(Carriage::IDC_RESOLUTION, 2);
    d.Select(Carriage::IDC_PAPER, 9);
}

// Installs the test driver as the UI backend, so every modal dialog and box runs against the
// scripts queued with ExpectDialog and ExpectBox.
class FlatbedTest : public FlatbedFixture {
protected:
    void SetUp() override {
        FlatbedFixture::SetUp();
        // Set after the fixture's SetUp. Cases that call TearDown and SetUp again reinstall it
        // each time.
        ui::SetBackend(&driver_.Backend());
    }
    void TearDown() override {
        // Cleared first, in the reverse of SetUp's order.
        ui::SetBackend(nullptr);
        FlatbedFixture::TearDown();
    }

    // Queues `script` for the start/stop dialog, then opens the dialog modally with the given kind
    // against the shared context. DoModal returns once the script ends the dialog, and AllMet then
    // checks that the queued expectation was consumed.
    void RunStartStop(int kind, std::function<void(DialogDriver&)> script) {
        driver_.ExpectDialog(CUDlgFbTestStartStop::IDD, std::move(script));
        CUDlgFbTestStartStop dlg(kind);
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
    }
    // Opens the carriage drive from the menu (186) and runs `script` in it.
    void RunCarriage(std::function<void(DialogDriver&)> script) {
        // The menu script clicks the carriage drive button, whose dialog runs with its own script
        // inside that click, and only then clicks Close on the menu.
        driver_.ExpectDialog(CUDlgFbFlatbedTest::IDD, [](DialogDriver& d) {
            d.Click(CUDlgFbFlatbedTest::IDC_CARRIAGE_DRIVE);
            d.Click(kClose);
        });
        // A null script queues no carriage expectation.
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
        // Starts from the current text, so a callback fires only on a change of the count.
        std::string last = d.Text(Carriage::IDC_COUNT);
        // Steps of 100 ms, so a limit of 60000 gives 600 steps. A count that moves twice within
        // one step is reported once, with the later value.
        for (uint32_t t = 0; t < limit; t += 100) {
            d.AdvanceTime(100);
            const std::string now = d.Text(Carriage::IDC_COUNT);
            if (now != last && onScan)
                onScan(std::stoi(now));
            last = now;
        }
    }
    // The folder the carriage tests point the save path at, under the fixture's temporary root.
    std::string ImageFolder() const { return Root() + "/images"; }
    std::vector<std::string> Images() const {
        std::vector<std::string> out;
        std::error_code e;
        // The error_code overload makes a missing folder yield an empty list instead of throwing,
        // which the checks made before any save depend on.
        for (const auto& entry : std::filesystem::directory_iterator(ImageFolder(), e))
            out.push_back(entry.path().filename().string());
        // Sorted, so back() is the name that sorts last.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts scans on the unit only; the main scanner's journal is checked separately through
    // Main().
    size_t UnitScans() { return Unit().CountOpcode(kOpScan); }
    // ImageMagick's reading of a BMP: "width height depth xdpi ydpi colorspace".
    static std::string Identify(const std::string& path) {
        // Joins the stdout and stderr of identify. If popen fails the result is empty, so the
        // comparison fails instead of the test crashing.
        const std::string command =
            "identify -units PixelsPerInch -format '%w %h %z %[fx:round(resolution.x)] "
            "%[fx:round(resolution.y)] %[colorspace]' '" +
            path + "' 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, p))
                out += buffer;
            pclose(p);
        }
        return out;
    }

    // Holds the dialog scripts and box answers for the whole test; its Backend is what SetUp
    // installs.
    ui::headless::TestDriver driver_;
};

// --- sleep and LED ------------------------------------------------------------------

TEST_F(FlatbedTest, LedStepsEveryHalfSecondOrSendsItsTestStateOnce) {
    // Each case pairs an ini text with the first bytes of the LED-state writes expected in 3 s of
    // virtual time.
    struct Case {
        const char* ini;
        std::vector<int> sentIn3s;
    };
    // With an empty ini the LED steps every half second through 2, 1, 0 and round again, six
    // writes in 3 s. With the test mode switch on, a single write of 3 is sent.
    const Case cases[] = {
        {"", {2, 1, 0, 2, 1, 0}},
        {"[Debug]\nRR565LEDTestMode=1\n", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // TearDown then SetUp gives each case fresh folders, a fresh ini and a fresh emulated
        // scanner, so journals do not carry over between cases.
        TearDown();
        SetUp();
        WriteIni(c.ini);
        Emulate(true);
        RunStartStop(CUDlgFbTestStartStop::kKindLed, [&](DialogDriver& d) {
            EXPECT_EQ(d.dialog().GetWindowText(), "LED");
            EXPECT_FALSE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
            d.Click(CUDlgFbTestStartStop::IDC_START);
            // START reads the LED state from the unit exactly once before stepping.
            EXPECT_EQ(UnitReads(Unit(), kUnitDataTypeLedStateRead), 1);
            EXPECT_FALSE(d.Enabled(CUDlgFbTestStartStop::IDC_START));
            EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
            // Both the Close button and the system menu's close are disabled while the test runs.
            EXPECT_FALSE(d.Enabled(kClose));
            EXPECT_FALSE(d.dialog().IsSystemMenuCloseEnabled());
            d.AdvanceTime(3000);
            std::vector<int> sent;
            // Only the first data byte of each write is compared with the expected sequence.
            for (const auto& w : UnitWrites(Unit(), kUnitDataTypeLedStateWrite))
                sent.push_back(w.at(0));
            EXPECT_EQ(sent, c.sentIn3s);
            // Enter does not end the running test.
            EnterOutsideButtons(d);
            EXPECT_FALSE(d.dialog().IsEnded());
            // Clearing the journal isolates the write that STOP sends.
            Unit().ClearJournal();
            d.Click(CUDlgFbTestStartStop::IDC_STOP);
            const auto writes = UnitWrites(Unit(), kUnitDataTypeLedStateWrite);
            ASSERT_EQ(writes.size(), 1u);
            // In both cases STOP sends one 8-byte write whose first byte is 1 and whose other
            // bytes are 0.
            EXPECT_EQ(writes[0], (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
            d.AdvanceTime(2000);
            // No further write comes in the 2 s after STOP, so the stepping timer has stopped.
            EXPECT_EQ(UnitWrites(Unit(), kUnitDataTypeLedStateWrite).size(), 1u);
            EXPECT_TRUE(d.Enabled(kClose));
            EnterOutsideButtons(d);
            // Once the test is stopped, Enter reaches OK and ends the dialog.
            EXPECT_TRUE(d.dialog().IsEnded());
        });
        EXPECT_EQ(CurrentDevice(), 1);  // the LED test talks to the context's own device
    }
}

TEST_F(FlatbedTest, SleepStartsAndStopsTheUnitsTestModeWithTheButtonsLeftAlone) {
    Emulate(true);
    // Reads the unit's emulated job state: the running flatbed test's value, or nullopt when none
    // runs.
    auto running = [&] {
        return Unit().Inspect([](emu::ScannerState& s) { return s.jobs.RunningFlatbedTest(); });
    };
    RunStartStop(CUDlgFbTestStartStop::kKindSleep, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Sleep");
        d.Click(CUDlgFbTestStartStop::IDC_START);
        // START leaves test 0 running on the unit. Unlike the LED test, it keeps START, STOP and
        // Close all enabled.
        EXPECT_EQ(running(), std::optional<uint8_t>(0));
        EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_START));
        EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
        EXPECT_TRUE(d.Enabled(kClose));
        d.Click(CUDlgFbTestStartStop::IDC_STOP);
        EXPECT_EQ(running(), std::nullopt);
        d.Click(kClose);
    });
    const auto writes = UnitWrites(Unit(), kUnitDataTypeTestMode);
    // Exactly two test-mode writes: 0x80 followed by a zero at START, and 0x00 followed by a zero
    // at STOP.
    EXPECT_EQ(writes, (std::vector<std::vector<uint8_t>>{{0x80, 0}, {0x00, 0}}));
    // The scanner lock has been released after the dialog closes.
    EXPECT_EQ(IsScannerHeld(), 0);
}

// --- start button -------------------------------------------------------------------

TEST_F(FlatbedTest, ButtonPressIsShownAndRetryWatchesAgain) {
    Emulate(true);
    auto press = [&] {
        // Presses the unit's button inside the emulator; the 0 is returned only because Inspect
        // needs a result.
        Unit().Inspect([](emu::ScannerState& s) {
            s.blocks.PressUnitButton();
            return 0;
        });
    };
    driver_.ExpectDialog(CUDlgFbButtonTest::IDD, [&](DialogDriver& d) {
        // Retry, which is the OK id, stays disabled while the dialog watches for a press.
        EXPECT_FALSE(d.Enabled(ui::IDOK));
        d.AdvanceTime(2000);
        // Two seconds of watching gives four button reads, one every half second.
        EXPECT_EQ(UnitReads(Unit(), kUnitDataTypeButton), 4);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "");
        EnterOutsideButtons(d);  // Retry is disabled while watching
        press();
        // Within 500 ms the next read sees the press and the result text appears.
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "Button ON was detected.");
        EXPECT_TRUE(d.Enabled(ui::IDOK));
        Unit().ClearJournal();
        d.AdvanceTime(2000);
        EXPECT_EQ(UnitReads(Unit(), kUnitDataTypeButton), 0);  // no more reads after the press
        // Retry clears the result and starts watching again, with Retry disabled.
        d.Click(ui::IDOK);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "");
        EXPECT_FALSE(d.Enabled(ui::IDOK));
        d.AdvanceTime(1000);
        EXPECT_EQ(d.Text(CUDlgFbButtonTest::IDC_RESULT), "");  // the earlier press was taken
        // A second, fresh press is reported, so each press is seen once.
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
    // Each case sets the ini's save interval and scan limit (CarriageTest=) and lists the 0-based
    // scans whose images are expected on disk.
    struct Case {
        const char* name;
        int timing;  // 0 only the first scan, 1 every scan
        int interval;
        int limit;
        std::vector<int> saved;  // scan numbers from 0
    };
    // Worked cases. With limit 12 and interval 5, every-scan timing saves scans 0, 5 and 10 and
    // also the last scan, 11. With interval 0 each of scans 0 to 2 is saved. First-scan timing
    // saves scan 0 only.
    const Case cases[] = {
        {"every scan, interval 5, limit 12", 1, 5, 12, {0, 5, 10, 11}},
        {"every scan, no interval", 1, 0, 3, {0, 1, 2}},
        {"only the first scan", 0, 5, 4, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // 160 bytes hold the fixed text plus two small integers.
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
            // The ini chooses every-scan timing, so the first-scan case switches the timing in the
            // dialog.
            if (c.timing == 0)
                d.Click(Carriage::IDC_FIRST_SCAN);
            d.Select(Carriage::IDC_PAPER, 3);  // A6: the count does not need a large page
            d.SetText(Carriage::IDC_FOLDER, ImageFolder());
            d.Click(Carriage::IDC_START);
            // While the test runs, START, Close and the folder edit are disabled, so the folder
            // cannot change mid-test.
            EXPECT_FALSE(d.Enabled(Carriage::IDC_START));
            EXPECT_FALSE(d.Enabled(kClose));
            EXPECT_FALSE(d.Enabled(Carriage::IDC_FOLDER));
            EXPECT_TRUE(d.Enabled(Carriage::IDC_STOP));
            size_t files = 0;
            // 60 s of virtual time covers every limit here; once the limit is reached the count
            // stops changing.
            RunScans(d, 60000, [&](int count) {
                const size_t now = Images().size();
                // A new file seen when the count reaches `count` means that scan count-1, counted
                // from 0, was saved.
                if (now != files)
                    saved.push_back(count - 1);
                // At most one file may appear per reported count change.
                EXPECT_EQ(now - files, now != files ? 1u : 0u);
                files = now;
                if (now != 0) {
                    // The dialog shows the newest file's name; comparing it with the last sorted
                    // name requires the names to sort in save order.
                    EXPECT_EQ(d.Text(Carriage::IDC_FILE_NAME), Images().back());
                }
            });
            // The test stops by itself at the ini limit, enabling START again and disabling STOP.
            EXPECT_EQ(d.Text(Carriage::IDC_COUNT), std::to_string(c.limit));
            EXPECT_TRUE(d.Enabled(Carriage::IDC_START));
            EXPECT_FALSE(d.Enabled(Carriage::IDC_STOP));
            d.Click(kClose);
        });
        EXPECT_EQ(saved, c.saved);
        // A6 at 150 dpi in 24-bit colour (8 bits a channel), whole bytes of eight pixels a row.
        for (const std::string& name : Images())
            EXPECT_EQ(Identify(ImageFolder() + "/" + name), "616 874 8 150 150 sRGB") << name;
        EXPECT_EQ(UnitScans(), static_cast<size_t>(c.limit));  // on the unit, not the main one
        EXPECT_EQ(Main().CountOpcode(kOpScan), 0u);
        // After the run the main device, 0, is current again.
        EXPECT_EQ(CurrentDevice(), 0);
    }
}

TEST_F(FlatbedTest, AgingScansForTheMoveTimeAndPausesForTheSleepTime) {
    // Aging alternates 6 s of scanning with 4 s of pause until STOP.
    WriteIni("[Debug]\nAgingIntervalTimeMove=6\nAgingIntervalTimeSleep=4\n");
    Emulate(false);
    RunCarriage([&](DialogDriver& d) {
        ChooseSmallScan(d);
        d.Click(Carriage::IDC_START);
        // Carried over between rounds, so each round must add scans to the total.
        size_t before = UnitScans();
        // Two rounds of 6 s scanning and 4 s pausing; the scans go on across them.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            d.AdvanceTime(5000);
            const size_t moved = UnitScans();
            // More than ten scans within 5 s of scanning.
            EXPECT_GT(moved, before + 10);
            d.AdvanceTime(1500);  // into the pause
            const size_t paused = UnitScans();
            d.AdvanceTime(2000);
            EXPECT_EQ(UnitScans(), paused);
            EXPECT_TRUE(d.Enabled(Carriage::IDC_STOP));  // STOP still ends the paused test
            EnterOutsideButtons(d);
            EXPECT_FALSE(d.dialog().IsEnded());
            d.AdvanceTime(2000);  // scanning again
            before = UnitScans();
            EXPECT_GT(before, paused);
        }
        d.Click(Carriage::IDC_STOP);
        const size_t stopped = UnitScans();
        // No scan follows STOP, even across a minute of virtual time.
        d.AdvanceTime(60000);
        EXPECT_EQ(UnitScans(), stopped);
        d.Click(kClose);
    });
}

TEST_F(FlatbedTest, SaveFolderRules) {
    Emulate(false);
    // A plain file, used to check that a folder below a file is refused when it has to be created.
    const std::string file = Root() + "/a-file";
    std::ofstream(file) << "x";
    // `valid` is CheckSaveFolder's result without creating and `created` its result with creating.
    // The folder must exist afterwards exactly when `created` is 1.
    struct Case {
        std::string folder;
        int valid;    // without creating
        int created;  // with creating
    };
    // Empty, relative and drive-letter paths and names containing * ? " < > are refused. The
    // length limit falls between 260 and 261 characters, the leading slash counted. Root() exists
    // and is accepted either way.
    const Case cases[] = {
        {"", 0, 0},
        {"images", 0, 0},  // relative
        {"C:images", 0, 0},
        {"C:\\images", 0, 0},
        {Root() + "/new/images", 1, 1},  // made with its parents
        {Root() + "/a*b", 0, 0},
        {Root() + "/a?b", 0, 0},
        {Root() + "/a\"b", 0, 0},
        {Root() + "/a<b", 0, 0},
        {Root() + "/a>b", 0, 0},
        {"/" + std::string(259, 'd'), 1, 0},  // 260 characters: valid, but no such name here
        {"/" + std::string(260, 'd'), 0, 0},
        {file + "/sub", 1, 0},  // below a file: cannot be made
        {Root(), 1, 1},         // exists
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(Carriage::CheckSaveFolder(c.folder, 0), c.valid);
        EXPECT_EQ(Carriage::CheckSaveFolder(c.folder, 1), c.created);
        std::error_code e;
        // Shows whether the create call actually made the folder. The 260-character path passes
        // the check but is not created.
        EXPECT_EQ(std::filesystem::is_directory(c.folder, e), c.created != 0);
    }
}

// The unit's saved error code (written by the unit's own software).
void SetSavedErrorCode(uint32_t code) {
    // Creates the save key if needed and stores the code as a DWORD value named ErrorCode; the
    // test fails if the key cannot be created.
    os::HKEY key = nullptr;
    ASSERT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, kFlatbedSaveKey, os::KEY_WRITE, &key),
              os::ERROR_SUCCESS);
    os::RegSetValueEx(key, "ErrorCode", os::REG_DWORD, &code, sizeof code);
    os::RegCloseKey(key);
}
uint32_t SavedErrorCode() {
    os::HKEY key = nullptr;
    // 0xFFFF is what the reader returns when the key cannot be opened.
    uint32_t code = 0xFFFF, type = 0, size = sizeof code;
    if (os::RegCreateKeyEx(os::HKEY_CURRENT_USER, kFlatbedSaveKey, os::KEY_READ, &key) !=
        os::ERROR_SUCCESS)
        return code;
    os::RegQueryValueEx(key, "ErrorCode", &type, &code, &size);
    os::RegCloseKey(key);
    return code;
}

TEST_F(FlatbedTest, StartWithABadFolderSaysSoAndStartsNothing) {
    Emulate(false);
    // A file that the folder "a-file/sub" below it cannot be created under.
    std::ofstream(Root() + "/a-file") << "x";
    // The box text is this prefix followed by the folder exactly as typed.
    const std::string kBadFolder = "The folder for the images is not valid or cannot be created:\n";
    const std::string folders[] = {"images", Root() + "/a*b", Root() + "/a-file/sub"};
    // A nonzero saved code that must survive each refused START.
    SetSavedErrorCode(0x21);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // Each refused START shows the box once, answered with OK.
        driver_.ExpectBox(kBadFolder + folder, ui::IDOK);
        RunCarriage([&](DialogDriver& d) {
            // Turns image saving on, so that the folder is checked at START.
            d.Click(Carriage::IDC_SAVE_IMAGE);
            d.SetText(Carriage::IDC_FOLDER, folder);
            d.Click(Carriage::IDC_START);
            // A refused START leaves the dialog idle: START enabled, STOP disabled and no scans in
            // 2 s.
            EXPECT_TRUE(d.Enabled(Carriage::IDC_START));
            EXPECT_FALSE(d.Enabled(Carriage::IDC_STOP));
            d.AdvanceTime(2000);
            EXPECT_EQ(d.Text(Carriage::IDC_COUNT), "0");
            d.Click(kClose);
        });
        EXPECT_EQ(UnitScans(), 0u);
        // The saved error code is untouched because nothing started.
        EXPECT_EQ(SavedErrorCode(), 0x21u);
    }
    // Without saving the folder is not looked at; START clears the saved error code.
    RunCarriage([&](DialogDriver& d) {
        ChooseSmallScan(d);
        d.SetText(Carriage::IDC_FOLDER, "images");
        d.Click(Carriage::IDC_START);
        d.AdvanceTime(1000);
        // At least one scan within 1 s shows that the relative folder did not block START while
        // saving was off.
        EXPECT_NE(d.Text(Carriage::IDC_COUNT), "0");
        d.Click(Carriage::IDC_STOP);
        d.Click(kClose);
    });
    EXPECT_EQ(SavedErrorCode(), 0u);
    // Nothing was saved to the image folder either.
    EXPECT_TRUE(Images().empty());
}

TEST_F(FlatbedTest, FolderThatLosesTheFocusInvalidShowsTheLastValidOneAgain) {
    Emulate(false);
    RunCarriage([&](DialogDriver& d) {
        const std::string start = d.Text(Carriage::IDC_FOLDER);
        EXPECT_EQ(start, Root() + "/state/ombrelay/ScanLog");  // the work folder's ScanLog
        // Turns saving on before the folder is edited.
        d.Click(Carriage::IDC_SAVE_IMAGE);
        d.Focus(Carriage::IDC_FOLDER);
        d.SetText(Carriage::IDC_FOLDER, ImageFolder());
        // Moving the focus away accepts a valid folder, and it becomes the last valid one.
        d.Focus(Carriage::IDC_REFERENCE);
        EXPECT_EQ(d.Text(Carriage::IDC_FOLDER), ImageFolder());
        // A drive-letter path is invalid here, so on losing focus the edit reverts to the last
        // valid folder, not to the starting one.
        d.SetText(Carriage::IDC_FOLDER, "C:\\TEMP");
        d.Focus(Carriage::IDC_SAVE_IMAGE);
        EXPECT_EQ(d.Text(Carriage::IDC_FOLDER), ImageFolder());
        d.Click(kClose);
    });
}

// --- failures, Enter mid-scan, the main device ----------------------------------------

// Records boxes and runs the script on each dialog; on the first wait cursor of a scan in
// progress it runs `midScan` once (the reader pumps the messages it posts).
class MidScanBackend : public ui::headless::HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    // Runs midScan at most once: the callback is moved out and cleared before the call, so a Wait
    // cursor set inside it cannot run it again.
    void SetCursor(ui::Cursor cursor) override {
        HeadlessBackend::SetCursor(cursor);
        // Fires only for a Wait cursor while the carriage dialog is attached and busy, that is,
        // inside a scan.
        if (cursor == ui::Cursor::Wait && carriage && carriage->m_Busy && midScan) {
            auto once = std::move(midScan);
            midScan = nullptr;
            once();
        }
    }
    // Set by FlatbedRunTest::RunCarriage only while the carriage script runs.
    Carriage* carriage = nullptr;
    std::function<void()> midScan;
};

// Uses the recording backend, so boxes are collected and every one is answered OK. Runs whose
// boxes depend on which fault struck are checked afterwards.
class FlatbedRunTest : public FlatbedFixture {
protected:
    void SetUp() override {
        FlatbedFixture::SetUp();
        ui::SetBackend(&backend_);
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        FlatbedFixture::TearDown();
    }
    // The menu's carriage drive with `script` in dialog 189 (the menu is closed after).
    void RunCarriage(const std::function<void(DialogDriver&)>& script) {
        // One script serves both dialogs. The menu is recognised by its template id and gets the
        // carriage button and then Close; any other modal dialog must be the carriage dialog.
        box_.script = [&](DialogDriver& d) {
            if (d.dialog().TemplateId() == CUDlgFbFlatbedTest::IDD) {
                d.Click(CUDlgFbFlatbedTest::IDC_CARRIAGE_DRIVE);
                d.Click(kClose);
                return;
            }
            ASSERT_EQ(d.dialog().TemplateId(), Carriage::IDD);
            // Publishes the dialog to the backend so that SetCursor can tell when a scan is in
            // progress.
            backend_.carriage = static_cast<Carriage*>(&d.dialog());
            script(d);
            backend_.carriage = nullptr;
        };
        CUDlgFbFlatbedTest menu;
        menu.m_pContext = &context_;
        menu.DoModal();
        // Cleared because the lambda holds `script` by reference, and that reference is gone once
        // this call returns.
        box_.script = nullptr;
    }
    // START, scans until the test has stopped by itself; the count reached.
    static int StartUntilStopped(DialogDriver& d) {
        d.Click(Carriage::IDC_START);
        // Gives up after 200 steps of 100 ms, 20 s of virtual time; the checks below then report a
        // test still running.
        for (int i = 0; i < 200 && d.Enabled(Carriage::IDC_STOP); ++i)
            d.AdvanceTime(100);
        EXPECT_FALSE(d.Enabled(Carriage::IDC_STOP));
        EXPECT_TRUE(d.Enabled(Carriage::IDC_START));
        EXPECT_TRUE(d.Enabled(kClose));
        return std::stoi(d.Text(Carriage::IDC_COUNT));
    }
    // Posted rather than sent, so the command waits in the queue until the reader pumps messages
    // during a scan.
    void PostCommand(Carriage& dlg, unsigned id) { dlg.PostMessage(os::WM_COMMAND, id); }

    // Declared before backend_, so it already exists when backend_ is built with its address.
    AnyBox box_;
    MidScanBackend backend_{&box_};
};

TEST_F(FlatbedRunTest, MainDeviceIsCurrentAgainOnEveryPath) {
    // `arm` sets the fault on the unit; a null `arm` marks the case where opening the unit fails.
    struct Case {
        const char* name;
        bool withUnit;
        std::function<void(emu::EmulatedScanner& unit)> arm;
        bool opens;
        int count;   // scans done
        bool boxes;  // the user heard of a failure
    };
    // With CarriageTest=2 a clean run counts 2 and a fault on the second scan stops at 1. In the
    // failed-switch case the carriage dialog never opens.
    const Case cases[] = {
        {"clean run", true, [](emu::EmulatedScanner&) {}, true, 2, false},
        // Listed, but it cannot be opened.
        {"switch fails", true, nullptr, false, 0, true},
        {"scan fails", true,
         [](emu::EmulatedScanner& u) { u.FailOpcode(kOpScan, 2, emu::kSenseNotReady); }, true, 1,
         true},
        {"unit vanishes mid-run", true, [](emu::EmulatedScanner& u) { u.VanishAt(2, kOpScan); },
         true, 1, true},
        {"no unit: the current device", false, [](emu::EmulatedScanner&) {}, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        box_.boxes.clear();
        WriteIni("[Debug]\nCarriageTest=2\n");
        // The open-failure case is built on the StiUsb interface; the others use Aspi.
        const bool failSwitch = c.arm == nullptr;
        Emulate(false, c.withUnit,
                failSwitch ? emu::EmulatedInterface::StiUsb : emu::EmulatedInterface::Aspi);
        if (failSwitch)
            FailUnitOpen();
        else if (c.withUnit)
            c.arm(Unit());
        bool opened = false;
        // Stays at -1 if the carriage dialog never ran.
        int count = -1;
        RunCarriage([&](DialogDriver& d) {
            opened = true;
            ChooseSmallScan(d);
            count = StartUntilStopped(d);
            d.Click(kClose);
        });
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(count, c.count);
        }
        // The boxes are printed on failure to show what the user was told.
        EXPECT_EQ(!box_.boxes.empty(), c.boxes) << ::testing::PrintToString(box_.boxes);
        if (failSwitch) {
            EXPECT_EQ(box_.boxes, std::vector<std::string>{kNoTarget});
        }
        EXPECT_EQ(IsScannerHeld(), 0);
        // Brings back a unit that vanished mid-run.
        if (HasUnit())
            Unit().SetPresent(true);
        // Whatever the path, device 0, the main one, is current at the end.
        EXPECT_EQ(CurrentDevice(), 0);
    }
}

TEST_F(FlatbedRunTest, ScanFailingOrVanishingAtEachCommandEndsTheTestWithTheMainDeviceBack) {
    // One scan per run keeps the journal short, since each of its commands is then struck in turn.
    WriteIni("[Debug]\nCarriageTest=1\n");
    Emulate(false);
    auto run = [&] {
        int count = -1;
        RunCarriage([&](DialogDriver& d) {
            ChooseSmallScan(d);
            count = StartUntilStopped(d);
            d.Click(kClose);
        });
        return count;
    };
    // The clean run must scan once without a box; its journal gives the commands to strike.
    ASSERT_EQ(run(), 1);
    ASSERT_TRUE(box_.boxes.empty());
    const std::vector<emu::JournalEntry> clean = Unit().Journal();
    ASSERT_GT(clean.size(), 5u);
    for (bool vanish : {false, true}) {
        // Faults are numbered from 1, matching the nth command of the clean run, which the faulty
        // run repeats up to that point.
        for (uint32_t n = 1; n <= clean.size(); ++n) {
            // The trace names the struck command's first CDB byte.
            SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "fail") << " at " << n
                                              << " opcode " << int(clean[n - 1].cdb[0]));
            // Each attempt starts from a present unit with no faults and with empty journals and
            // boxes.
            Unit().ClearFaults();
            Unit().SetPresent(true);
            ClearJournals();
            box_.boxes.clear();
            if (vanish)
                Unit().VanishAt(n);
            else
                Unit().FailNthCommand(n, emu::kSenseNotReady);
            const int count = run();
            // Either the scan came through after all or the user heard why it did not. A
            // unit gone at the reader's ready wait ends the scan without a word (the wait is
            // quiet), so that is asked of failing commands only.
            if (!vanish) {
                EXPECT_TRUE(count == 1 || !box_.boxes.empty()) << count;
            }
            // A fault can cost at most the single scan.
            EXPECT_TRUE(count == 0 || count == 1) << count;
            EXPECT_EQ(IsScannerHeld(), 0);
            // Brings a vanished unit back before the current-device check.
            Unit().SetPresent(true);
            EXPECT_EQ(CurrentDevice(), 0);
        }
    }
}

TEST_F(FlatbedRunTest, EnterIsIgnoredWhileScanningAndMidScan) {
    Emulate(false);
    struct Case {
        const char* name;
        std::vector<unsigned> posted;  // commands that arrive while the reader pumps
        bool runningAfter;
    };
    // In the second case the reader pumps three posted commands mid-scan; afterwards the test must
    // have stopped without the dialog ending.
    const Case cases[] = {
        {"Enter while running", {ui::IDOK}, true},
        {"STOP, then Enter and Escape before the scan has ended",
         {1043, ui::IDOK, ui::IDCANCEL},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunCarriage([&](DialogDriver& d) {
            Carriage& dlg = *backend_.carriage;
            // Runs inside the first scan's Wait cursor; `dlg` stays valid because the carriage
            // script is still running.
            backend_.midScan = [&] {
                for (unsigned id : c.posted)
                    PostCommand(dlg, id);
            };
            ChooseSmallScan(d);
            d.Click(Carriage::IDC_START);
            // Enter right after START must not end the dialog.
            EnterOutsideButtons(d);
            EXPECT_FALSE(dlg.IsEnded());
            d.AdvanceTime(100);  // the first scan, with the commands pumped in it
            // The hook has been consumed, so the commands were posted during the scan.
            EXPECT_EQ(backend_.midScan, nullptr);
            EXPECT_FALSE(dlg.IsEnded());
            // The pumped commands do not cut the first scan short.
            EXPECT_EQ(d.Text(Carriage::IDC_COUNT), "1");  // the scan ran to its end
            // Whether the test keeps running after the pumped commands depends on the case.
            EXPECT_EQ(dlg.m_Running != 0, c.runningAfter);
            if (c.runningAfter)
                d.Click(Carriage::IDC_STOP);
            EXPECT_TRUE(d.Enabled(kClose));
            EnterOutsideButtons(d);
            // Once the test is idle, Enter ends the dialog.
            EXPECT_TRUE(dlg.IsEnded());
        });
        // Neither case shows a box.
        EXPECT_TRUE(box_.boxes.empty());
        EXPECT_EQ(IsScannerHeld(), 0);
    }
}

TEST_F(FlatbedRunTest, LedTestStopsWhenTheUnitFailsToReadOrToStep) {
    struct Case {
        const char* name;
        uint8_t opcode;
        uint32_t nth;
        bool vanish;
    };
    // Each case strikes one unit command, chosen by opcode and occurrence, by either failing it or
    // making the unit vanish there.
    const Case cases[] = {
        {"state read at START fails", 0xE8, 1, false},
        {"second step fails", 0xE9, 2, false},
        {"unit vanishes at the first step", 0xE9, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        box_.boxes.clear();
        Emulate(true);
        if (c.vanish)
            Unit().VanishAt(c.nth, c.opcode);
        else
            Unit().FailOpcode(c.opcode, c.nth, emu::kSenseNotReady);
        // Set directly on box_ because this dialog is opened on its own, not from the menu.
        box_.script = [&](DialogDriver& d) {
            d.Click(CUDlgFbTestStartStop::IDC_START);
            d.AdvanceTime(2000);
            // Every fault yields exactly one box within 2 s and leaves the dialog idle, with Close
            // enabled.
            EXPECT_EQ(box_.boxes.size(), 1u);
            EXPECT_TRUE(d.Enabled(CUDlgFbTestStartStop::IDC_START));
            EXPECT_FALSE(d.Enabled(CUDlgFbTestStartStop::IDC_STOP));
            EXPECT_TRUE(d.Enabled(kClose));
            d.Click(kClose);
        };
        CUDlgFbTestStartStop dlg(CUDlgFbTestStartStop::kKindLed);
        dlg.m_pContext = &context_;
        dlg.DoModal();
        // The script's Close ended the dialog.
        EXPECT_TRUE(dlg.IsEnded());
    }
}

}  // namespace
}  // namespace hwtest
