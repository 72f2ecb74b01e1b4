// The hardware-test dialogs on the headless backend against one emulated scanner, on virtual
// time, with the program folder (kpTrem.ini) and the registry in a temporary place.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "scanner/scanner_context.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "scsi/scsi_request.h"
#include "unittests/support/emulated_device.h"

namespace hwtest {

inline constexpr unsigned kEnter = 0x0D;

// Return from a control that is no push button, so that it reaches the dialog's OK (a focused
// push button takes Return itself).
inline void EnterOutsideButtons(ui::headless::DialogDriver& d) {
    d.Focus(0);
    d.Key(kEnter);
}

// The Close button of every test dialog, and the box a scanner gone in mid-test shows.
inline constexpr unsigned kClose = 2;
inline constexpr const char* kVanishedBox =
    "An unexpected communications error occurred.\r\nPlease check cable and power.\r\nIf the "
    "error continues, reboot and try again.\n\nScanner request failed! \r\nError code=104";

// Folders, clock and one emulated scanner with the context attached to it.
class EmulatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ombrelay-hw-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"program", "registry", "windows", "winreg", "runtime"})
            std::filesystem::create_directories(root_ + "/" + sub);
        for (const char* sub : {"runtime", "winreg"})
            std::filesystem::permissions(root_ + "/" + sub, std::filesystem::perms::owner_all);
        setenv("OMBRELAY_PROGRAM_FOLDER", (root_ + "/program").c_str(), 1);
        setenv("OMBRELAY_REGISTRY_ROOT", (root_ + "/registry").c_str(), 1);
        setenv("OMBRELAY_WINDOWS_FOLDER", (root_ + "/windows").c_str(), 1);
        setenv("OMBRELAY_WINDOW_REGISTRY", (root_ + "/winreg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
    }
    void TearDown() override {
        ReleaseScanner();
        if (attached_)
            testsupport::CloseEmulated();
        std::filesystem::remove_all(root_);
    }

    // Emulates the first model of the table with this code (or the named product) and
    // attaches the context to it.
    void Emulate(uint8_t modelCode,
                 emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi) {
        emu::EmulateEntry entry;
        entry.interface = interface;
        ASSERT_TRUE(emu::FindModelByCode(modelCode, &entry.profile)) << int(modelCode);
        Attach(entry);
    }
    void EmulateProduct(const std::string& vendor, const std::string& product) {
        emu::EmulateEntry entry;
        entry.interface = emu::EmulatedInterface::Aspi;
        ASSERT_TRUE(emu::FindModel(vendor, product, &entry.profile)) << product;
        Attach(entry);
    }

    emu::EmulatedScanner& Scanner() { return *emulated_.scanners.at(0); }
    // The still-image service and the scanner's name in it (still-image interfaces).
    sti::EmulatedService& Service() { return *emulated_.service; }
    std::u16string DeviceName() {
        std::vector<sti::DeviceInformation> devices;
        Service().GetDeviceList(devices);
        return devices.at(0).internalName;
    }

    // The data bytes of every vendor write (0xE1) of this data type, in order.
    std::vector<std::vector<uint8_t>> Writes(uint8_t dataType) {
        std::vector<std::vector<uint8_t>> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == 0xE1 && e.cdb[2] == dataType)
                out.push_back(e.dataOut);
        }
        return out;
    }
    // The first byte of each such write.
    std::vector<int> FirstBytes(uint8_t dataType) {
        std::vector<int> out;
        for (const std::vector<uint8_t>& w : Writes(dataType))
            out.push_back(w.empty() ? -1 : w[0]);
        return out;
    }
    int Reads(uint8_t dataType) {
        int n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += e.cdb.size() > 2 && e.cdb[0] == 0xE0 && e.cdb[2] == dataType;
        return n;
    }
    // Status byte 0 the scanner answers until a test starts (1 and 2: another program).
    void SetStatusByte0(uint8_t value) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.blocks.Stored(kDataTypeScannerStatus)[0] = value;
            return 0;
        });
    }
    void WriteIni(const std::string& text) { std::ofstream(root_ + "/program/kpTrem.ini") << text; }
    std::string Folder() const { return root_; }

    os::ScopedVirtualClock clock_;
    CScannerContext context_;

private:
    void Attach(const emu::EmulateEntry& entry) {
        emulated_ = testsupport::OpenEmulated({entry});
        attached_ = true;
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ASSERT_EQ(selection.selected, 0);
        ASSERT_EQ(context_.Attach(&selection.record, 0), 1);
        Scanner().ClearJournal();
    }

    emu::EmulatedScanners emulated_;
    bool attached_ = false;
    std::string root_;
};

// The same with the headless backend, driven by the test's script.
class HwTest : public EmulatedTest {
protected:
    ui::headless::TestDriver driver_;
};

// A presenter that answers every box with OK and records it, and runs the test's script on
// each modal dialog: for runs whose boxes depend on which command failed.
class AnyBox : public testsupport::DeclinePickers {
public:
    int OnMessageBox(std::string_view text, unsigned, std::string_view) override {
        boxes.emplace_back(text);
        return ui::IDOK;
    }
    void OnModal(ui::Dialog& dialog) override {
        ui::headless::DialogDriver d(dialog);
        if (script)
            script(d);
    }
    std::vector<std::string> boxes;
    std::function<void(ui::headless::DialogDriver&)> script;
};

// A job run once clean and then with the scanner failing, and then vanishing, at each of
// its commands in turn.
class EveryCommandTest : public EmulatedTest {
protected:
    void SetUp() override {
        EmulatedTest::SetUp();
        ui::SetBackend(&backend_);
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        EmulatedTest::TearDown();
    }
    // `check` sees each faulty attempt with the command the fault struck (as the clean run
    // sent it: the run is the same up to there) and whether the scanner vanished with it.
    // Returns the attempts.
    int EveryCommand(
        const std::function<void()>& job,
        const std::function<void(const emu::JournalEntry& struck, bool vanish)>& check) {
        Scanner().ClearJournal();
        box_.boxes.clear();
        job();
        EXPECT_TRUE(box_.boxes.empty()) << "clean run: " << box_.boxes[0];
        const std::vector<emu::JournalEntry> clean = Scanner().Journal();
        const size_t commands = clean.size();
        EXPECT_GT(commands, 2u);
        int attempts = 0;
        for (bool vanish : {false, true}) {
            for (uint32_t n = 1; n <= commands; ++n) {
                SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "fail") << " at " << n);
                Scanner().ClearFaults();
                Scanner().SetPresent(true);
                Scanner().Inspect([](emu::ScannerState& s) {
                    s.jobs.PowerOn();
                    return 0;
                });
                Scanner().ClearJournal();
                box_.boxes.clear();
                if (vanish) {
                    Scanner().VanishAt(n);
                } else {
                    Scanner().FailNthCommand(n, emu::kSenseNotReady);
                }
                job();
                ++attempts;
                check(clean[n - 1], vanish);
                EXPECT_EQ(IsScannerHeld(), 0);
            }
        }
        Scanner().ClearFaults();
        Scanner().SetPresent(true);
        return attempts;
    }

    AnyBox box_;
    ui::headless::HeadlessBackend backend_{&box_};
};

}  // namespace hwtest
