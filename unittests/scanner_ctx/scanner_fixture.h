// Emulated scanners reached through the real transport, a headless presenter that answers
// boxes and drives modal dialogs from the test's script, virtual time, and temporary
// folders for the program folder (kpTrem.ini, Lumesign.ini), the registry and the window
// registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/select_scanner_dialog.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/ui/backend.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_list.h"
#include "scsi/scsi_request.h"
#include "transport/transport.h"
#include "unittests/support/box_script.h"
#include "unittests/support/emulated_device.h"

namespace scannertest {

using testsupport::Box;
using testsupport::ReadFile;

// Boxes are answered from the test's queue and dialogs by onModal; anything unexpected
// fails the test.
class Script : public testsupport::BoxScript {
public:
    void OnModal(ui::Dialog& dialog) override {
        ++modals;
        if (onModal) {
            onModal(dialog);
        } else {
            ADD_FAILURE() << "unexpected dialog " << dialog.TemplateId();
            dialog.EndDialog(ui::IDCANCEL);
        }
    }
    std::function<void(ui::Dialog&)> onModal;
    int modals = 0;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Emulated {
    emu::EmulatedInterface interface;
    std::string vendor;
    std::string product;
};

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ombrelay-scanner-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"program", "registry", "windows", "winreg"})
            std::filesystem::create_directories(root_ + "/" + sub);
        std::filesystem::permissions(root_ + "/winreg", std::filesystem::perms::owner_all);
        setenv("OMBRELAY_PROGRAM_FOLDER", (root_ + "/program").c_str(), 1);
        setenv("OMBRELAY_REGISTRY_ROOT", (root_ + "/registry").c_str(), 1);
        setenv("OMBRELAY_WINDOWS_FOLDER", (root_ + "/windows").c_str(), 1);
        setenv("OMBRELAY_WINDOW_REGISTRY", (root_ + "/winreg").c_str(), 1);
        ui::SetBackend(&backend_);
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(
            ReadFile(OMBRELAY_SCSI_RC) + "\n" + ReadFile(OMBRELAY_SCANNER_RC), error))
            << error;
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
        SetScannerChooser(ChooseScannerForced);
    }
    void TearDown() override {
        SetScannerChooser(nullptr);
        ReleaseScanner();
        if (attached_) {
            testsupport::CloseEmulated();
        }
        std::string error;
        ui::UseScriptForTest("", error);
        ui::SetBackend(nullptr);
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
        std::filesystem::remove_all(root_);
    }

    // Attaches the scanners and opens the transports; no filters are set.
    void Emulate(const std::vector<Emulated>& scanners) {
        std::vector<emu::EmulateEntry> entries;
        for (const Emulated& s : scanners) {
            emu::EmulateEntry entry;
            entry.interface = s.interface;
            EXPECT_TRUE(emu::FindModel(s.vendor, s.product, &entry.profile)) << s.product;
            entries.push_back(entry);
        }
        emulated_ = testsupport::OpenEmulated(entries);
        attached_ = true;
    }

    // Emulates one scanner and returns its record, made the current device.
    DeviceRecord EmulateOne(const std::string& vendor, const std::string& product,
                            emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi) {
        Emulate({{interface, vendor, product}});
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        EXPECT_EQ(selection.count, 1);
        EXPECT_EQ(selection.selected, 0);
        Scanner().ClearJournal();
        return selection.record;
    }

    emu::EmulatedScanner& Scanner(size_t i = 0) { return *emulated_.scanners.at(i); }

    // Data-type codes of the vendor reads (0xE0) in the journal, in order.
    std::vector<int> VendorReads(size_t i = 0) {
        std::vector<int> out;
        for (const emu::JournalEntry& e : Scanner(i).Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == 0xE0)
                out.push_back(e.cdb[2]);
        }
        return out;
    }

    // (data type, allocation length) of the vendor reads (0xE0) in the journal, in order.
    std::vector<std::pair<int, int>> VendorReadsWithLength(size_t i = 0) {
        std::vector<std::pair<int, int>> out;
        for (const emu::JournalEntry& e : Scanner(i).Journal()) {
            if (e.cdb.size() > 8 && e.cdb[0] == 0xE0)
                out.emplace_back(e.cdb[2], e.cdb[6] << 16 | e.cdb[7] << 8 | e.cdb[8]);
        }
        return out;
    }

    void WriteKpTrem(const std::string& text) { WriteFile(root_ + "/program/kpTrem.ini", text); }
    std::string ProgramFile(const std::string& name) const { return root_ + "/program/" + name; }
    std::string WindowsFolder() const { return root_ + "/windows"; }

    os::ScopedVirtualClock clock_;
    Script script;
    ui::headless::HeadlessBackend backend_{&script};
    emu::EmulatedScanners emulated_;
    bool attached_ = false;
    std::string root_;
};

}  // namespace scannertest
