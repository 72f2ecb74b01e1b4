// The scanner-selection dialog: list texts, preselection of the record in use, the forced
// mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/select_scanner_dialog.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

using emu::EmulatedInterface;

// Lists the emulated scanners and drives the selection dialog through the script's modal hook.
class SelectDialog : public scannertest::ScannerTest {
protected:
    // Installs one value-initialized inquiry pattern and one name pattern, then returns the number
    // of records the enumeration wrote into records.
    int List(DeviceRecord* records) {
        const InquiryPattern any{};
        SetInquiryFilters(1, &any);
        const StiNamePattern anyName{};
        SetStiNameFilters(1, &anyName);
        int count = 0;
        EnumerateScannerDevices(&count, records);
        return count;
    }
    std::vector<std::string> entries;
    int selected = -2;
    // The hook collects every string in list 1098 and its selection, then clicks OK.
    void Capture() {
        script.onModal = [this](ui::Dialog& dialog) {
            for (int i = 0; i < dialog.GetCount(1098); ++i)
                entries.push_back(dialog.GetItemString(1098, i));
            selected = dialog.GetCurSel(1098);
            dialog.InputClick(ui::IDOK);
        };
    }
};

TEST_F(SelectDialog, EntryTextsWithBlanksSubCodesAndInterface) {
    Emulate({{EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"},
             {EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"},
             {EmulatedInterface::StiScsi, "WT+G", "WTG 8455FDX"}});
    // Gives the ASPI scanner a 0xA2 sub-code block; its entry then shows a different product name
    // from the one emulated.
    Scanner(0).Inspect([&](auto& state) { return state.blocks.SetBlock(0xA2, 0, {17, 0}); });
    DeviceRecord records[kMaxListedDevices];
    const int count = List(records);
    ASSERT_EQ(count, 3);
    Capture();
    CUDlgSelectScanner dialog;
    dialog.m_nDeviceCount = count;
    dialog.m_pDevices = records;
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    // Each name is padded before its interface, and both STI-over-SCSI and ASPI devices show SCSI.
    std::vector<std::string> expected = {"Lumifold 9100    USB", "WTG 8455FDX       SCSI",
                                         "QT-R8542CL       SCSI"};
    EXPECT_EQ(entries, expected);  // still-image devices are listed first
    // Without a record in use, the first entry is selected.
    EXPECT_EQ(dialog.m_nSelected, 0);
}

TEST_F(SelectDialog, PreselectsTheRecordInUseAndCancels) {
    Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"},
             {EmulatedInterface::StiUsb, "Dapne", "Lumifold 2945"}});
    DeviceRecord records[kMaxListedDevices];
    const int count = List(records);
    ASSERT_EQ(count, 2);
    DeviceRecord inUse = records[1];
    script.onModal = [this](ui::Dialog& dialog) {
        selected = dialog.GetCurSel(1098);
        EXPECT_TRUE(dialog.IsItemVisible(ui::IDCANCEL));
        // The Escape key closes the dialog, so DoModal returns IDCANCEL.
        dialog.InputKey(0x1B);
    };
    CUDlgSelectScanner dialog;
    dialog.m_nDeviceCount = count;
    dialog.m_pDevices = records;
    dialog.m_pCurrent = &inUse;
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    // The copy of record 1 matches it byte for byte, so it is preselected.
    EXPECT_EQ(selected, 1);

    // A record that differs in one byte beyond the INQUIRY data is not the one in use.
    inUse.internalName[100] = u'Z';
    script.onModal = [this](ui::Dialog& dialog) {
        selected = dialog.GetCurSel(1098);
        dialog.InputClick(ui::IDOK);
    };
    CUDlgSelectScanner again;
    again.m_nDeviceCount = count;
    again.m_pDevices = records;
    again.m_pCurrent = &inUse;
    EXPECT_EQ(again.DoModal(), ui::IDOK);
    EXPECT_EQ(selected, 0);
}

// Reading a sub-code for the list switches the current device; the one in use comes back.
TEST_F(SelectDialog, SubCodeReadLeavesTheRecordInUseCurrent) {
    Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"},
             {EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"}});
    DeviceRecord records[kMaxListedDevices];
    ASSERT_EQ(List(records), 2);
    // Enumeration order is not fixed, so the test finds the USB record by its kind.
    const size_t lumifold = records[0].kind == kDeviceKindStiUsb ? 0 : 1;
    ASSERT_EQ(SelectCurrentDevice(&records[lumifold]), 0);
    script.onModal = [](ui::Dialog& dialog) { dialog.InputClick(ui::IDOK); };
    CUDlgSelectScanner dialog;
    dialog.m_nDeviceCount = 2;
    dialog.m_pDevices = records;
    dialog.m_pCurrent = &records[lumifold];
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    // Reading the sub-code for the list switches the current device to the second scanner.
    EXPECT_GT(Scanner(1).CountOpcode(0xE0), 0u);  // the QT-R1542C was asked for its sub-code

    Scanner(0).ClearJournal();
    Scanner(1).ClearJournal();
    // A test-unit-ready sent after the dialog reaches only the Lumifold, which shows that the
    // record in use was made current again.
    ScsiTestUnitReady(0, 0);
    EXPECT_EQ(Scanner(0).CountOpcode(0x00), 1u);
    EXPECT_EQ(Scanner(1).CountOpcode(0x00), 0u);
}

TEST_F(SelectDialog, FirstOfIdenticalRecordsIsPreselected) {
    Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"},
             {EmulatedInterface::StiUsb, "Dapne", "Lumifold 2945"}});
    DeviceRecord found[kMaxListedDevices];
    ASSERT_EQ(List(found), 2);
    // Each case lists positions in found, and the last record listed is the one in use. {1,1}
    // selects 0, {0,1,1} selects 1 and {0,0} selects 0, so the first identical record wins.
    struct Case {
        std::vector<int> order;  // positions in `found`
        int selected;
    } cases[] = {{{1, 1}, 0}, {{0, 1, 1}, 1}, {{0, 0}, 0}};
    for (const Case& c : cases) {
        std::vector<DeviceRecord> records;
        for (int at : c.order)
            records.push_back(found[at]);
        const DeviceRecord inUse = records.back();
        script.onModal = [this](ui::Dialog& dialog) {
            selected = dialog.GetCurSel(1098);
            dialog.InputClick(ui::IDOK);
        };
        CUDlgSelectScanner dialog;
        dialog.m_nDeviceCount = static_cast<int>(records.size());
        dialog.m_pDevices = records.data();
        dialog.m_pCurrent = &inUse;
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(dialog.m_nSelected, c.selected);
    }
}

}  // namespace
