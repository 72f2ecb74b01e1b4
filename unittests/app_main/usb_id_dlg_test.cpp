// The USB ID dialog against emulated scanners on the headless backend, and the reminder
// of the service edition's close that opens it.
#include "app/usb_id_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/sense.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;

constexpr uint8_t kVendorRead = 0xE0;
constexpr uint8_t kVendorWrite = 0xE1;

class UsbIdDialog : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Attach({kLumifold2992});
        Open();
        ASSERT_EQ(dlg_->m_Context.connected, 1);
    }
    void SetScannerUsbId(const std::string& id) { SetEmulatedUsbId(Scanner(), id); }
    std::string ScannerUsbId() {
        std::vector<uint8_t> bytes =
            Scanner().Inspect([&](auto& s) { return s.blocks.Block(0x92); });
        std::string text(bytes.begin(), bytes.end());
        return text.substr(0, text.find('\0'));
    }
    size_t Writes() { return Scanner().CountOpcode(kVendorWrite); }
};

TEST_F(UsbIdDialog, SetGivesANewScannerItsUsbId) {
    SetScannerUsbId("0000000000000000");
    // The empty prefix writes "Z"; a given prefix is its own.
    for (const std::string prefix : {"", "K"}) {
        SetScannerUsbId("");
        CUDlgSetSeialNO dlg(&dlg_->m_Context, prefix);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.GetDlgItemText(1004), "");
        EXPECT_TRUE(dlg.GetDlgItem(1074)->enabled);
        dlg.InputClick(1074);
        const std::string expected = (prefix.empty() ? "Z" : prefix) + "20260105090000";
        EXPECT_EQ(ScannerUsbId(), expected);
        EXPECT_EQ(dlg.GetDlgItemText(1004), expected);
        EXPECT_EQ(std::string(dlg_->m_Context.usbId), expected);
        EXPECT_FALSE(dlg.GetDlgItem(1074)->enabled);
        dlg.DestroyWindow();
    }
}

TEST_F(UsbIdDialog, AnExistingUsbIdIsKeptUnlessAPrefixIsGiven) {
    SetScannerUsbId("K20250101120000");
    struct Case {
        std::string prefix;
        bool setEnabled;
    };
    for (const Case& c : {Case{"", false}, Case{"K", true}}) {
        CUDlgSetSeialNO dlg(&dlg_->m_Context, c.prefix);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.GetDlgItemText(1004), "K20250101120000");
        EXPECT_EQ(dlg.GetDlgItem(1074)->enabled, c.setEnabled) << c.prefix;
        dlg.DestroyWindow();
    }
    EXPECT_EQ(Writes(), 0u);
}

// A failed read opens the dialog with Set off: it cannot replace a USB ID it never saw.
TEST_F(UsbIdDialog, FailedReadLeavesNothingToSet) {
    SetScannerUsbId("K20250101120000");
    Scanner().FailOpcode(kVendorRead, 1, emu::Sense{0x04, 0x44, 0x00});
    script_.answers = {ui::IDOK};
    CUDlgSetSeialNO dlg(&dlg_->m_Context, "");
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(dlg.GetDlgItemText(1004), "");
    EXPECT_FALSE(dlg.GetDlgItem(1074)->enabled);
    dlg.InputClick(1074);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(ScannerUsbId(), "K20250101120000");
    dlg.DestroyWindow();
}

// The scanner vanishes at the write: nothing changes, Set stays for another try.
TEST_F(UsbIdDialog, FailedWriteLeavesEverythingAsItWas) {
    SetScannerUsbId("");
    CUDlgSetSeialNO dlg(&dlg_->m_Context, "");
    ASSERT_TRUE(dlg.Create());
    Scanner().FailOpcode(kVendorWrite, 1, emu::Sense{0x04, 0x44, 0x00});
    script_.answers = {ui::IDOK};
    dlg.InputClick(1074);
    EXPECT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(ScannerUsbId(), "");
    EXPECT_EQ(dlg.GetDlgItemText(1004), "");
    EXPECT_TRUE(dlg.GetDlgItem(1074)->enabled);
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// The service edition's close reminds of a missing USB ID and offers the dialog, with the
// factory prefix of kpTrem.ini (none here: "Z").
TEST(ServiceEditionClose, OffersTheUsbIdDialogForAScannerWithoutOne) {
    TempFolders folders;
    os::ScopedVirtualClock clock;
    ui::headless::TestDriver driver;
    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entry.profile));
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    emulated.scanners.at(0)->Inspect([](auto& s) {
        s.blocks.SetBlock(0x92, 0, std::vector<uint8_t>(16, '0'));
        return 0;
    });
    {
        CCalverinDlg dlg;
        dlg.m_ServiceFlag = 1;
        ASSERT_TRUE(dlg.Create());
        ASSERT_EQ(dlg.m_Context.connected, 1);
        driver.ExpectBox("USB ID is NOT set! Please set USB ID.", ui::IDOK);
        driver.ExpectDialog(IDD_SET_SERIAL_NO, [](ui::headless::DialogDriver& d) {
            EXPECT_EQ(d.Text(1004), "");
            EXPECT_TRUE(d.Enabled(1074));
            d.Click(1074);
            EXPECT_EQ(d.Text(1004), "Z20260105090000");
            d.Click(2);
        });
        dlg.InputSysCommand(static_cast<unsigned>(os::SC_CLOSE));
        EXPECT_EQ(std::string(dlg.m_Context.usbId), "Z20260105090000");
        if (dlg.IsCreated())
            dlg.DestroyWindow();
    }
    ReleaseScanner();
    testsupport::CloseEmulated();
}

}  // namespace
}  // namespace apptest
