// The main window's setting commands against emulated scanners: one command run through
// the command routine with a script for the dialog it opens, and the blocks and writes it
// left in the scanner.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "emulator/codes.h"
#include "platform/ui/event_loop.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {

class SettingCommandTest : public MainWindowTest {
protected:
    using DialogScript = std::function<void(ui::headless::DialogDriver&)>;

    // Attaches one scanner, opens the main window on it and forgets the start's commands.
    // A model this edition does not list is attached past the edition's filters.
    void OpenOn(const Emulated& scanner, int serviceFlag = 0, int factory = 0) {
        Attach({scanner});
        Open(serviceFlag, factory);
        if (!dlg_->m_Context.connected) {
            InquiryPattern pattern;
            std::snprintf(pattern.vendor, sizeof pattern.vendor, "%s", scanner.vendor.c_str());
            std::snprintf(pattern.product, sizeof pattern.product, "%s", scanner.product.c_str());
            ASSERT_EQ(SetInquiryFilters(1, &pattern), 0);
            DeviceRecord list[kMaxListedDevices];
            int count = 0;
            ASSERT_EQ(EnumerateScannerDevices(&count, list), 0);
            ASSERT_EQ(count, 1);
            ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
            ASSERT_EQ(dlg_->m_Context.Attach(&list[0], 0), 1);
            dlg_->FillScannerInformation();
            script_.boxes.clear();
        }
        dlg_->m_Context.serviceFlag = serviceFlag;
        ASSERT_EQ(dlg_->m_Context.connected, 1);
        Scanner().ClearJournal();
    }
    void Reopen() {
        dlg_->DestroyWindow();
        dlg_.reset();
        ReleaseScanner();
        testsupport::CloseEmulated();
    }

    // Runs a command; `script` acts on the dialog it opens, none: no dialog may open.
    // Returns the resource id of the dialog that opened, 0 for none.
    unsigned Run(CCalverinDlg::CommandHandler handler, const DialogScript& script = {}) {
        unsigned opened = 0;
        script_.onModal = [&](ui::Dialog& dialog) {
            opened = dialog.TemplateId();
            if (!script) {
                ADD_FAILURE() << "unexpected dialog " << dialog.TemplateId();
            } else {
                ui::headless::DialogDriver driver(dialog);
                script(driver);
            }
            if (!dialog.IsEnded()) {
                ADD_FAILURE() << "dialog " << dialog.TemplateId() << " left open";
                dialog.EndDialog(ui::IDCANCEL);
            }
        };
        dlg_->RunCommand(handler);
        script_.onModal = nullptr;
        return opened;
    }

    uint32_t TimerDelay() const { return ui::EventLoop::Get().NextTimerDelay(); }
    std::vector<uint8_t> Block(uint8_t dataType) {
        return Scanner().Inspect([&](auto& s) { return s.blocks.Block(dataType); });
    }
    void SetBlock(uint8_t dataType, std::vector<uint8_t> bytes) {
        Scanner().Inspect([&](auto& s) {
            s.blocks.SetBlock(dataType, 0, bytes);
            return 0;
        });
    }
    // Writes of one data type (WRITE(10) 0xE1 with byte 2 of the CDB) since the journal
    // was cleared.
    size_t Writes(uint8_t dataType) {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == emu::op::kVendorWrite && e.cdb[2] == dataType)
                ++n;
        }
        return n;
    }
    // Writes of settings: every vendor write but the wake-up's test-mode command.
    size_t AllWrites() {
        return Scanner().CountOpcode(emu::op::kVendorWrite) - Writes(emu::type::kTestMode);
    }
    // Fails the next write of one data type.
    void FailWrite(uint8_t dataType) {
        emu::Fault fault;
        fault.opcode = emu::op::kVendorWrite;
        fault.dataType = dataType;
        fault.sense = emu::kSenseInvalidField;
        Scanner().AddFault(fault);
    }
    // Fails the next read of one data type.
    void FailRead(uint8_t dataType) {
        emu::Fault fault;
        fault.opcode = emu::op::kVendorRead;
        fault.dataType = dataType;
        fault.sense = emu::kSenseInvalidField;
        Scanner().AddFault(fault);
    }
};

}  // namespace apptest
