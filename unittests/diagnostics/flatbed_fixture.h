// The flatbed unit's tests against a main scanner with the unit beside it (two emulated
// devices), on virtual time, with the program folder, registry and work folder in a
// temporary place.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/sti/escape.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "scsi/scanner_lock.h"
#include "scsi/scsi_request.h"
#include "transport/transport.h"
#include "unittests/support/emulated_device.h"

namespace hwtest {

class FlatbedFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ombrelay-fb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"program", "registry", "windows", "winreg", "runtime", "state"})
            std::filesystem::create_directories(root_ + "/" + sub);
        for (const char* sub : {"runtime", "winreg"})
            std::filesystem::permissions(root_ + "/" + sub, std::filesystem::perms::owner_all);
        setenv("OMBRELAY_PROGRAM_FOLDER", (root_ + "/program").c_str(), 1);
        setenv("OMBRELAY_REGISTRY_ROOT", (root_ + "/registry").c_str(), 1);
        setenv("OMBRELAY_WINDOWS_FOLDER", (root_ + "/windows").c_str(), 1);
        setenv("OMBRELAY_WINDOW_REGISTRY", (root_ + "/winreg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
    }
    void TearDown() override {
        ReleaseScanner();
        if (attached_)
            testsupport::CloseEmulated();
        attached_ = false;
        std::filesystem::remove_all(root_);
    }

    // A Lumifold 2992 and, unless `withUnit` is false, a flatbed unit beside it; the
    // context on the unit (`onUnit`) or on the main scanner, which is current.
    void Emulate(bool onUnit, bool withUnit = true,
                 emu::EmulatedInterface unitInterface = emu::EmulatedInterface::Aspi) {
        std::vector<emu::EmulateEntry> entries(withUnit ? 2 : 1);
        for (emu::EmulateEntry& e : entries)
            e.interface = emu::EmulatedInterface::Aspi;
        if (withUnit)
            entries[1].interface = unitInterface;
        ASSERT_TRUE(emu::FindModel("Dapne", "Lumifold 2992", &entries[0].profile));
        if (withUnit) {
            ASSERT_TRUE(emu::FindModel("VORDANIX", "QT-RR565", &entries[1].profile));
        }
        emulated_ = testsupport::OpenEmulated(entries);
        attached_ = true;
        const InquiryPattern any{};
        SetInquiryFilters(1, &any);
        const StiNamePattern anyName{};
        SetStiNameFilters(1, &anyName);
        DeviceRecord records[kMaxListedDevices];
        int count = 0;
        ASSERT_EQ(EnumerateScannerDevices(&count, records), 0);
        ASSERT_EQ(count, withUnit ? 2 : 1);
        // The still-image devices come first in the list.
        const bool unitFirst = withUnit && unitInterface != emu::EmulatedInterface::Aspi;
        unitRecord_ = records[unitFirst ? 0 : 1];
        const DeviceRecord& chosen = records[(onUnit && withUnit) != unitFirst ? 1 : 0];
        ASSERT_EQ(SelectCurrentDevice(&chosen), 0);
        ASSERT_EQ(context_.Attach(&chosen, 0), 1);
        ClearJournals();
    }

    emu::EmulatedScanner& Main() { return *emulated_.scanners.at(0); }
    emu::EmulatedScanner& Unit() { return *emulated_.scanners.at(1); }
    bool HasUnit() const { return emulated_.scanners.size() > 1; }
    // A still-image unit stays listed but can no longer be opened.
    void FailUnitOpen() {
        emulated_.service->FailEscape(std::u16string(unitRecord_.internalName),
                                      sti::kEscapeDeviceMode);
    }
    void ClearJournals() {
        for (auto& s : emulated_.scanners)
            s->ClearJournal();
    }

    // Which emulated device the transport sends to: a TEST UNIT READY goes out and the
    // journals tell. 0 the main scanner, 1 the unit, -1 none.
    int CurrentDevice() {
        ClearJournals();
        ScsiTestUnitReady(0, 0);
        int current = -1;
        for (size_t i = 0; i < emulated_.scanners.size(); ++i) {
            if (emulated_.scanners[i]->CountOpcode(0x00) > 0)
                current = static_cast<int>(i);
        }
        ClearJournals();
        return current;
    }

    // The data of every 0xE9 write of this unit block, in order.
    std::vector<std::vector<uint8_t>> UnitWrites(emu::EmulatedScanner& s, uint8_t dataType) {
        std::vector<std::vector<uint8_t>> out;
        for (const emu::JournalEntry& e : s.Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == 0xE9 && e.cdb[2] == dataType)
                out.push_back(e.dataOut);
        }
        return out;
    }
    int UnitReads(emu::EmulatedScanner& s, uint8_t dataType) {
        int n = 0;
        for (const emu::JournalEntry& e : s.Journal())
            n += e.cdb.size() > 2 && e.cdb[0] == 0xE8 && e.cdb[2] == dataType;
        return n;
    }

    void WriteIni(const std::string& text) { std::ofstream(root_ + "/program/kpTrem.ini") << text; }
    std::string Root() const { return root_; }

    os::ScopedVirtualClock clock_;
    CScannerContext context_;

private:
    emu::EmulatedScanners emulated_;
    DeviceRecord unitRecord_{};
    bool attached_ = false;
    std::string root_;
};

}  // namespace hwtest
