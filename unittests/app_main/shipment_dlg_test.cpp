// The Initialize For Shipping dialog against emulated scanners of the families its rows
// and settings tell apart, on the headless backend.
#include "app/shipment_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/usb_id_dlg.h"
#include "emulator/codes.h"
#include "emulator/sense.h"
#include "platform/os/ini.h"
#include "scsi/debug_settings.h"
#include "scsi/vendor_commands.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

using emu::EmulatedInterface;
using D = CUDlgSetShipment;

const Emulated kModel20{EmulatedInterface::Aspi, "VORDANIX", "QT-R9562CW"};
const Emulated kModel32{EmulatedInterface::Aspi, "Dapne", "Lumifold 142"};
const Emulated kModel35{EmulatedInterface::Aspi, "NORELLIA", "HK-3555"};
const Emulated kModel42{EmulatedInterface::Aspi, "VORDANIX", "QT-R7534C"};
constexpr const char* kNow = "20260105090000";
// Boxes a scanner gone at a shipment write gives: the write, and the reads after it.
constexpr int kGoneBoxes = 4;

class ShipmentDialog : public MainWindowTest {
protected:
    void Connect(const Emulated& model) {
        Attach({model});
        Open(1);
        AttachPastFilters();
        ASSERT_EQ(dlg_->m_Context.connected, 1);
    }
    // The dialog as the main window's command opens it.
    std::unique_ptr<CUDlgSetShipment> Create() {
        CSleepTimerSettings timers;
        timers.context = &dlg_->m_Context;
        auto dlg = std::make_unique<CUDlgSetShipment>(&dlg_->m_Context, &dlg_->m_Counters, timers,
                                                      "", dlg_.get());
        EXPECT_TRUE(dlg->Create());
        Scanner().ClearJournal();
        return dlg;
    }
    // The data types of the settings written, in the order sent (waking the scanner up
    // changes nothing).
    std::vector<uint8_t> Writes() {
        std::vector<uint8_t> types;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == emu::op::kVendorWrite && e.status == emu::kStatusGood &&
                e.cdb[2] != emu::type::kTestMode)
                types.push_back(e.cdb[2]);
        }
        return types;
    }
    std::vector<uint8_t> Block(uint8_t type) {
        return Scanner().Inspect([&](auto& s) { return s.blocks.Block(type); });
    }
    std::string ScannerUsbId() {
        const std::vector<uint8_t> bytes = Block(emu::type::kUsbId);
        const std::string text(bytes.begin(), bytes.end());
        return text.substr(0, text.find('\0'));
    }
    template <typename F>
    void Preset(F&& f) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            f(s.blocks);
            return 0;
        });
    }
    std::vector<testsupport::Box>& Boxes() { return script_.boxes; }
    // The next read of this data type fails.
    void FailRead(uint8_t type) {
        emu::Fault fault;
        fault.opcode = emu::op::kVendorRead;
        fault.dataType = type;
        fault.sense = emu::kSenseInvalidField;
        Scanner().AddFault(fault);
    }
};

TEST_F(ShipmentDialog, Model20WritesAGeneratedUsbIdAfterTheShipmentCommand) {
    Connect(kModel20);
    auto dlg = Create();
    // A standby-timer model ships to a destination, and has no paper or compatible mode.
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_PAPER_LABEL), "Destination:");
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_A4), "-U [Europe]");
    EXPECT_EQ(dlg->GetDlgItemText(1213), "Standby:");
    EXPECT_FALSE(dlg->IsItemEnabled(1139));
    EXPECT_FALSE(dlg->IsItemVisible(1091));
    EXPECT_FALSE(dlg->IsItemVisible(1093));
    EXPECT_FALSE(dlg->IsItemVisible(D::IDC_MODEL_R8750));
    EXPECT_EQ(dlg->GetDlgItemText(1092), "ON");
    EXPECT_EQ(dlg->GetDlgItemText(1234), "100");  // the feed speed, at the family's top
    EXPECT_FALSE(dlg->IsItemEnabled(D::IDC_USB_ID));

    dlg->InputClick(D::IDC_USB_ID_CHECK);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_USB_ID), std::string("K") + kNow);
    dlg->InputText(D::IDC_USB_ID, "");  // no text: the prefix and the time of the click
    dlg->InputClick(D::IDC_LETTER);     // "Others"
    dlg->InputClick(D::IDC_INITIALIZE);
    const std::vector<uint8_t> writes = Writes();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], emu::type::kPaperDetectSize);  // the EEPROM command
    EXPECT_EQ(writes[1], emu::type::kWriteUsbId);
    EXPECT_EQ(writes[2], emu::type::kBuzzer);
    EXPECT_EQ(ScannerUsbId(), std::string("K") + kNow);
    EXPECT_EQ(dlg->m_Done, 1);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_RESULT), "Complete");
    EXPECT_FALSE(dlg->IsItemEnabled(D::IDC_INITIALIZE));
    EXPECT_EQ(dlg->GetDlgItemText(1081), std::string("K") + kNow);
    EXPECT_TRUE(Boxes().empty());
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, WithoutADestinationNothingIsSent) {
    Connect(kModel42);  // the power-off timer
    auto dlg = Create();
    EXPECT_EQ(dlg->GetDlgItemText(1213), "Power Off:");
    script_.answers.push_back(ui::IDOK);
    dlg->InputClick(D::IDC_INITIALIZE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Destination is not sected.\nPlease select Destination.");
    EXPECT_EQ(Writes().size(), 0u);
    EXPECT_EQ(dlg->m_Done, 0);

    // Europe switches the power-off timer on with 30 minutes.
    dlg->InputClick(D::IDC_A4);
    dlg->InputClick(D::IDC_INITIALIZE);
    const std::vector<uint8_t> timers = Block(emu::type::kSleepTimers);
    ASSERT_GE(timers.size(), 4u);
    EXPECT_EQ(timers[2], 0);
    EXPECT_EQ(timers[3], 30);
    EXPECT_EQ(dlg->m_Done, 1);
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, Model35ChecksTheFrontImprinterBeforeSendingAnything) {
    Connect(kModel35);
    folders_.WriteIni("[Setup]\nShipmentR8750CNF=1\n");
    Preset([](emu::BlockStore& b) { b.PresetFrontImprinter(true, "B.20"); });
    auto dlg = Create();
    EXPECT_TRUE(dlg->IsItemVisible(D::IDC_MODEL_R8750));
    EXPECT_EQ(dlg->IsDlgButtonChecked(D::IDC_MODEL_R8750), 1);
    EXPECT_FALSE(dlg->IsItemVisible(1093));  // no compatible mode on 35
    EXPECT_FALSE(dlg->IsItemVisible(1078));  // nor sleep
    script_.answers.push_back(ui::IDOK);
    dlg->InputClick(D::IDC_INITIALIZE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text,
              "The front imprinter firmware version is different from \"A.xx\".\n"
              "Failed to shipment!\nPost Imprinter Front Version:B.20");
    EXPECT_EQ(Writes().size(), 0u);

    // A unit configuration that cannot be read stops as a failed check does.
    Scanner().FailOpcode(emu::op::kRead10, 1, emu::kSenseInvalidField);
    Preset([](emu::BlockStore& b) { b.PresetFrontImprinter(true, "A.10"); });
    script_.answers.push_back(ui::IDOK);  // the command's own error
    dlg->InputClick(D::IDC_INITIALIZE);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Writes().size(), 0u);

    // Without the front imprinter the check names it; with it and an "A." firmware the
    // shipment goes ahead.
    Preset([](emu::BlockStore& b) { b.PresetFrontImprinter(false, "A.10"); });
    script_.answers.push_back(ui::IDOK);
    dlg->InputClick(D::IDC_INITIALIZE);
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[2].text, "The front imprinter is not connected !!\nFailed to shipment!");
    Preset([](emu::BlockStore& b) { b.PresetFrontImprinter(true, "A.10"); });
    dlg->InputClick(D::IDC_INITIALIZE);
    EXPECT_EQ(dlg->m_Done, 1);
    // Model 35's shipment command carries 0xFF.
    const std::vector<uint8_t> eeprom = [&] {
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == emu::op::kVendorWrite && e.cdb[2] == emu::type::kPaperDetectSize)
                return e.dataOut;
        }
        return std::vector<uint8_t>{};
    }();
    EXPECT_EQ(eeprom, (std::vector<uint8_t>{0xFF, 0x00}));

    // Close stores the shipment model chosen.
    dlg->InputClick(D::IDC_MODEL_R8752);
    dlg->InputClick(2);
    EXPECT_TRUE(dlg->IsEnded());
    EXPECT_EQ(os::GetPrivateProfileInt("Setup", "ShipmentR8750CNF", 7, GetKpTremIniPath().c_str()),
              0);
    dlg->DestroyWindow();
}

// Close keeps the shipment model chosen in kpTrem.ini; when the ini cannot be written (a
// folder stands at its name) it says so once, and the dialog still closes.
TEST_F(ShipmentDialog, CloseTellsOnceWhenTheIniCannotKeepTheShipmentModel) {
    Connect(kModel35);
    auto dlg = Create();
    const std::string ini = GetKpTremIniPath();
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    dlg->InputClick(D::IDC_MODEL_R8750);
    script_.answers.push_back(ui::IDOK);
    dlg->InputClick(2);
    EXPECT_TRUE(dlg->IsEnded());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "The settings file " + ini +
                                   " cannot be written; these settings are not kept.\r\n"
                                   "Reason: it cannot be read: Is a directory");
    EXPECT_EQ(Boxes()[0].type, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, InspectionModeKeepsTheScannersValues) {
    Connect(kModel32);
    folders_.WriteIni("[Debug]\nInspectionMode=1\n");
    // The scanner holds Letter and poses as another model.
    ASSERT_TRUE(WritePaperDetectSize(dlg_->m_Context.hostAdapterId, dlg_->m_Context.targetId, 0));
    auto dlg = Create();
    EXPECT_EQ(dlg->GetDlgItemText(1091), "Letter");
    for (unsigned id :
         {D::IDC_PAPER_LABEL, D::IDC_A4, D::IDC_LETTER, D::IDC_USB_ID_CHECK, D::IDC_CLEAR})
        EXPECT_FALSE(dlg->IsItemEnabled(id)) << id;

    // A paper size that cannot be read is not written back: nothing is sent.
    FailRead(emu::type::kPaperDetectSize);
    script_.answers.push_back(ui::IDOK);
    dlg->InputClick(D::IDC_INITIALIZE);
    EXPECT_EQ(Writes().size(), 0u);
    EXPECT_EQ(dlg->m_Done, 0);

    dlg->InputClick(D::IDC_INITIALIZE);
    EXPECT_EQ(dlg->m_Done, 1);
    EXPECT_EQ(Block(emu::type::kPaperDetectSize).at(0), 0);  // still Letter
    EXPECT_EQ(Block(emu::type::kBuzzer).at(0), 1);
    EXPECT_EQ(dlg_->m_Context.paperDetectSize, 0);
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, InspectionModeWritesTheTimersBackAsTheyWere) {
    Connect(kModel42);
    folders_.WriteIni("[Debug]\nInspectionMode=1\n");
    CSleepTimerSettings own;
    own.context = &dlg_->m_Context;
    own.sleepOn = 1;
    own.sleepMinutes = 45;
    own.powerOffOn = 1;
    own.powerOffMinutes = 120;
    ASSERT_TRUE(own.Write());
    auto dlg = Create();
    // No destination is asked for: the scanner keeps its own.
    dlg->InputClick(D::IDC_INITIALIZE);
    EXPECT_EQ(dlg->m_Done, 1);
    EXPECT_EQ(Block(emu::type::kSleepTimers), (std::vector<uint8_t>{0, 45, 0, 120}));
    EXPECT_TRUE(Boxes().empty());
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, AFailedReadShowsNoValueAndStoresNothing) {
    Connect(kModel32);
    dlg_->m_Context.SetCompatibleModeBytes(0x12, 0x10);
    // The sleep-timer read fails: the reads it decides are skipped.
    FailRead(emu::type::kSleepTimers);
    script_.answers.push_back(ui::IDOK);
    CSleepTimerSettings timers;
    timers.context = &dlg_->m_Context;
    CUDlgSetShipment dlg(&dlg_->m_Context, &dlg_->m_Counters, timers, "", dlg_.get());
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(dlg.GetDlgItemText(1091), "");  // not "Letter"
    EXPECT_EQ(dlg.GetDlgItemText(1092), "");  // not "OFF"
    EXPECT_EQ(dlg.m_PaperIndex, -1);
    EXPECT_EQ(dlg_->m_Context.compatibleEmulatedCode, 0x12);
    EXPECT_EQ(dlg_->m_Context.compatibleSubCode, 0x10);
    dlg.DestroyWindow();
}

TEST_F(ShipmentDialog, AScannerGoneBetweenTwoWritesKeepsWhatWasWritten) {
    Connect(kModel32);
    auto dlg = Create();
    dlg_->m_Context.SetBuzzer(0);
    dlg->InputClick(D::IDC_LETTER);
    // The paper size is written; the buzzer write finds no scanner.
    Scanner().VanishAt(1, emu::op::kVendorWrite, emu::type::kBuzzer);
    // The failed write and each read of the current values that follows report the
    // missing scanner.
    for (int i = 0; i < kGoneBoxes; ++i)
        script_.answers.push_back(ui::IDOK);
    dlg->InputClick(D::IDC_INITIALIZE);
    EXPECT_EQ(Boxes().size(), size_t{kGoneBoxes});
    EXPECT_EQ(dlg->m_Done, 0);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_RESULT), "");
    EXPECT_EQ(Block(emu::type::kPaperDetectSize).at(0), 0);
    EXPECT_EQ(dlg_->m_Context.paperDetectSize, 0);
    EXPECT_EQ(dlg_->m_Context.buzzer, 0);
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, CloseWithoutAUsbIdOffersTheUsbIdDialog) {
    Connect(kModel32);
    Preset([](emu::BlockStore& b) { b.PresetNoUsbId(); });
    auto dlg = Create();
    script_.answers.push_back(ui::IDOK);
    std::string prefix;
    script_.onModal = [&](ui::Dialog& opened) {
        EXPECT_EQ(opened.TemplateId(), IDD_SET_SERIAL_NO);
        opened.InputClick(1074);
        opened.InputClick(2);
    };
    dlg->InputClick(2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "USB ID is NOT set! Please set USB ID.");
    EXPECT_EQ(ScannerUsbId(), std::string("K") + kNow);
    EXPECT_TRUE(dlg->IsEnded());
    EXPECT_EQ(Writes().size(), 1u);
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, TheUsbIdKeysOfTheIniFile) {
    Connect(kModel32);
    folders_.WriteIni("[Debug]\nUsbIdPreset=1\nUsbIdCheckOffEnable=0\nUsbIdClearEnable=0\n");
    auto dlg = Create();
    // Proposed at once; the box cannot be unchecked; Clear USB ID is not offered.
    EXPECT_EQ(dlg->IsDlgButtonChecked(D::IDC_USB_ID_CHECK), 1);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_USB_ID), std::string("K") + kNow);
    EXPECT_FALSE(dlg->IsItemEnabled(D::IDC_CLEAR));
    dlg->InputClick(D::IDC_USB_ID_CHECK);
    EXPECT_EQ(dlg->IsDlgButtonChecked(D::IDC_USB_ID_CHECK), 1);
    EXPECT_EQ(dlg->GetFocus(), D::IDC_USB_ID);
    dlg->DestroyWindow();

    // By default the box starts unchecked and unchecking it empties the text.
    folders_.WriteIni("");
    dlg = Create();
    EXPECT_EQ(dlg->IsDlgButtonChecked(D::IDC_USB_ID_CHECK), 0);
    dlg->InputClick(D::IDC_USB_ID_CHECK);
    dlg->InputClick(D::IDC_USB_ID_CHECK);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_USB_ID), "");
    EXPECT_FALSE(dlg->IsItemEnabled(D::IDC_USB_ID));
    dlg->DestroyWindow();
}

TEST_F(ShipmentDialog, ClearUsbIdProposesSixteenZerosAndOwnIdProductsTypeTheirs) {
    Connect({EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"});
    auto dlg = Create();
    dlg->InputClick(D::IDC_USB_ID_CHECK);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_USB_ID), "");  // typed by the user on this product
    EXPECT_EQ(dlg->GetFocus(), D::IDC_USB_ID);
    dlg->InputText(D::IDC_USB_ID, "AB%C");
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_USB_ID), "ABXC");
    dlg->InputClick(D::IDC_CLEAR);
    EXPECT_EQ(dlg->GetDlgItemText(D::IDC_USB_ID), "0000000000000000");
    dlg->InputText(D::IDC_USB_ID, "");
    script_.answers.push_back(ui::IDOK);
    dlg->InputClick(D::IDC_CLEAR);  // unchecked again: the user's own text is due
    dlg->InputClick(D::IDC_INITIALIZE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Failed to shipment!\n No USB ID");
    EXPECT_EQ(Writes().size(), 0u);
    dlg->DestroyWindow();
}

}  // namespace
}  // namespace apptest
