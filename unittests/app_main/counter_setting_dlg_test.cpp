// The Counter Setting dialog against emulated scanners on the headless backend: from Get
// to Write, its bounds, its hidden rows, and the USB ID letter of a counter write.
#include "app/counter_setting_dlg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "emulator/codes.h"
#include "emulator/sense.h"
#include "scanner/counter_backup.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;
using CounterDlg = CUDlgCounterSetting;

// Model 40 is the one whose flatbed and paper-feed rows stay hidden (see
// AFailedReadKeepsTheBackupAndWriteOff).
const Emulated kModel12{EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"};
const Emulated kModel40{EmulatedInterface::Aspi, "Dapne", "Lumifold 2945"};

// The edition text is checked first and must match whole. "MARSHWOODS" with code 3 falls back to
// code 3's "V", while "MARSHWOOD" with code 3 gives "Y".
TEST(CounterSettingPrefix, EditionTextThenEditionCode) {
    const struct {
        const char* text;
        int code;
        const char* letter;
    } cases[] = {
        {"", 3, "V"}, {"MARSHWOOD", 3, "Y"}, {"ERIM", 2, "X"}, {"MARSHWOODS", 3, "V"},
        {"", 2, "W"}, {"", 5, "U"},          {"", 6, "M"},     {"marshwood", 7, "Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterSettingUsbIdPrefix(c.text, c.code), c.letter) << c.text << c.code;
}

class CounterSettingDialog : public MainWindowTest {
protected:
    // Attaches one emulated scanner, opens the main window and requires a connection. Clearing the
    // journal leaves only the dialog's own commands in it.
    void Connect(const Emulated& model) {
        Attach({model});
        Open(1);
        AttachPastFilters();
        ASSERT_EQ(dlg_->m_Context.connected, 1);
        Scanner().ClearJournal();
    }
    // Reads fresh counters into a separate CRollerCounters bound to the window's context, so
    // m_Counters stays as it was. Index 0 to 3 is system, flatbed, clean, replace.
    uint32_t ScannerCounter(size_t i) {
        CRollerCounters counters;
        counters.context = &dlg_->m_Context;
        EXPECT_TRUE(counters.Read(0));
        const uint32_t values[] = {counters.systemCounter, counters.flatbedCounter,
                                   counters.afterCleanRoller, counters.afterReplaceRoller};
        return values[i];
    }
    std::vector<testsupport::Box>& Boxes() { return script_.boxes; }
};

TEST_F(CounterSettingDialog, FromGetToWrite) {
    Connect(kModel12);
    CounterDlg dlg(&dlg_->m_Counters, "");
    ASSERT_TRUE(dlg.Create());
    // The scanner's values; the backup is empty, so the values to write are 0.
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM), "12345");
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_FLATBED), "678");
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_CLEAN), "1200");
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM_EDIT), "0");
    EXPECT_FALSE(dlg.IsItemVisible(CounterDlg::IDC_FEED_EDIT));
    EXPECT_EQ(dlg.GetDlgItemText(1156), "After Replace Roller Counter:");
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_USB_ID), "0123456789ABCDEF");
    EXPECT_TRUE(dlg.IsItemEnabled(CounterDlg::IDC_WRITE));

    // Get copies the scanner's values into the edits and also saves them as the registry backup,
    // which is checked below.
    dlg.InputClick(CounterDlg::IDC_GET);
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM_EDIT), "12345");
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_REPLACE_EDIT), "34000");
    EXPECT_FALSE(dlg.IsItemEnabled(CounterDlg::IDC_WRITE));  // every edit as the scanner has it
    uint32_t saved[5] = {};
    ASSERT_EQ(LoadCountersFromRegistry(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]), 1);
    EXPECT_EQ(saved[0], 12345u);
    EXPECT_EQ(saved[1], 678u);

    // Write is enabled only while some edit differs from the scanner's value. Putting back 12345
    // disables it again.
    dlg.InputText(CounterDlg::IDC_SYSTEM_EDIT, "500000");
    EXPECT_TRUE(dlg.IsItemEnabled(CounterDlg::IDC_WRITE));
    dlg.InputText(CounterDlg::IDC_SYSTEM_EDIT, "12345");
    EXPECT_FALSE(dlg.IsItemEnabled(CounterDlg::IDC_WRITE));

    // Out of bounds: the framework's message, nothing written.
    dlg.InputText(CounterDlg::IDC_SYSTEM_EDIT, "15000000");
    script_.answers.push_back(ui::IDOK);
    // 15000000 is one above the bound 14999999. The OK answers the range box, and no vendor write
    // is sent.
    dlg.InputClick(CounterDlg::IDC_WRITE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Please enter an integer between 0 and 14999999.");
    EXPECT_EQ(Scanner().CountOpcode(emu::op::kVendorWrite), 0u);

    // Cancel at the question writes nothing; OK writes and marks the scanner.
    dlg.InputText(CounterDlg::IDC_SYSTEM_EDIT, "500000");
    script_.answers.push_back(ui::IDCANCEL);
    dlg.InputClick(CounterDlg::IDC_WRITE);
    EXPECT_EQ(Scanner().CountOpcode(emu::op::kVendorWrite), 0u);
    script_.answers.push_back(ui::IDOK);
    dlg.InputClick(CounterDlg::IDC_WRITE);
    // Three boxes by now: the range box, the cancelled question and the answered question.
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[2].text.substr(0, 30), "This operation can not be undo");
    EXPECT_EQ(ScannerCounter(0), 500000u);
    // The flatbed counter keeps 678, because its edit still holds the value Get filled in.
    EXPECT_EQ(ScannerCounter(1), 678u);
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM), "500000");
    // A successful counter write gives the scanner a new USB ID, led by the letter for edition
    // text "".
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_USB_ID), "V20260105090000");
    // After the write every edit again equals the scanner's value, so Write goes off.
    EXPECT_FALSE(dlg.IsItemEnabled(CounterDlg::IDC_WRITE));
    dlg.DestroyWindow();
}

TEST_F(CounterSettingDialog, ABackupThatCannotBeSavedIsShown) {
    Connect(kModel12);
    CounterDlg dlg(&dlg_->m_Counters, "");
    ASSERT_TRUE(dlg.Create());
    // Every write to a file fails: a full disk, also for a test that runs as root.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    script_.answers.push_back(ui::IDOK);
    dlg.InputClick(CounterDlg::IDC_GET);
    // The limit and the signal are restored before any assertion, so a failing check cannot leave
    // them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    ASSERT_EQ(Boxes().size(), 1u);
    const std::string intro = "The counter values were not able to be saved in the registry:\n";
    EXPECT_EQ(Boxes()[0].text.substr(0, intro.size()), intro);
    EXPECT_GT(Boxes()[0].text.size(), intro.size());  // and why
    // Get still fills the edits from the scanner even though the backup failed.
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM_EDIT), "12345");
    uint32_t backup[5] = {};
    // 0: nothing was saved.
    EXPECT_EQ(LoadCountersFromRegistry(&backup[0], &backup[1], &backup[2], &backup[3], &backup[4]),
              0);
    dlg.DestroyWindow();
}

TEST_F(CounterSettingDialog, AFailedReadKeepsTheBackupAndWriteOff) {
    Connect(kModel40);
    // A backup of earlier values, which stale counters must not replace.
    CRollerCounters earlier;
    earlier.context = &dlg_->m_Context;
    earlier.systemCounter = 777;
    ASSERT_EQ(SaveCountersToRegistry(&earlier), 1);
    // The window's first vendor read fails. The OK answers its error box.
    Scanner().FailOpcode(emu::op::kVendorRead, 1, emu::kSenseInvalidField);
    script_.answers.push_back(ui::IDOK);
    CounterDlg dlg(&dlg_->m_Counters, "MARSHWOOD");
    ASSERT_TRUE(dlg.Create());
    // With the read failed, the scanner-value labels stay empty and the edits come from the
    // backup.
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM), "");
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM_EDIT), "777");
    // Model 40 counts no flatbed scans and has no paper-feed row.
    EXPECT_FALSE(dlg.IsItemVisible(CounterDlg::IDC_FLATBED_EDIT));
    EXPECT_FALSE(dlg.IsItemVisible(CounterDlg::IDC_FEED_EDIT));
    // With no scanner values to compare against, Write stays off.
    EXPECT_FALSE(dlg.IsItemEnabled(CounterDlg::IDC_WRITE));
    dlg.InputClick(CounterDlg::IDC_GET);
    uint32_t saved[5] = {};
    LoadCountersFromRegistry(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]);
    // Get after the failed read leaves the backup and the edit at 777.
    EXPECT_EQ(saved[0], 777u);
    EXPECT_EQ(dlg.GetDlgItemText(CounterDlg::IDC_SYSTEM_EDIT), "777");
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace apptest
