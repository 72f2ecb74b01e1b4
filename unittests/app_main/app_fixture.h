// The main dialog on the headless backend against emulated scanners, on virtual time, with
// the program folder, registry, runtime and window-registry folders in a temporary place.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calverin_app.h"
#include "app/calverin_dlg.h"
#include "app/usb_id_dlg.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/aspi/aspi.h"
#include "platform/os/clock.h"
#include "platform/os/registry.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/headless/test_driver.h"
#include "scanner/scanner_list.h"
#include "scsi/scsi_request.h"
#include "transport/transport.h"
#include "unittests/support/box_script.h"
#include "unittests/support/emulated_device.h"

namespace apptest {

// Boxes from the queue, no dialog expected: anything else fails the test.
class AppScript : public testsupport::BoxScript {
public:
    void OnModal(ui::Dialog& dialog) override {
        if (onModal) {
            onModal(dialog);
            return;
        }
        ADD_FAILURE() << "unexpected dialog " << dialog.TemplateId();
        dialog.EndDialog(ui::IDCANCEL);
    }
    // Runs the dialogs a test expects; empty: every dialog is unexpected.
    std::function<void(ui::Dialog&)> onModal;
};

// Answers the open and save dialogs with a path (none: Cancel) and every box with OK,
// recording both; for the commands that ask for a file.
class FileScript : public AppScript {
public:
    bool OnFileDialog(const ui::FileDialogRequest& request, std::string& path) override {
        requests.push_back(request);
        if (answerPath.empty())
            return false;
        path = answerPath;
        return true;
    }
    int OnMessageBox(std::string_view text, unsigned type, std::string_view) override {
        boxes.push_back({std::string(text), type});
        return ui::IDOK;
    }
    std::string answerPath;
    std::vector<ui::FileDialogRequest> requests;
};

// Counts what the dialog pushes to each control, so tests see rewrites.
class CountingBackend : public ui::headless::HeadlessBackend {
public:
    explicit CountingBackend(ui::headless::Script* script) : HeadlessBackend(script) {}
    void Changed(ui::Dialog&, unsigned id) override { ++changes[id]; }
    std::map<unsigned, int> changes;
};

class TempFolders {
public:
    TempFolders() {
        char pattern[] = "/tmp/ombrelay-app-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* sub : {"program", "registry", "windows", "winreg", "runtime", "state"}) {
            std::filesystem::create_directories(root_ + "/" + sub);
        }
        for (const char* sub : {"runtime", "winreg"}) {
            std::filesystem::permissions(root_ + "/" + sub, std::filesystem::perms::owner_all);
        }
        setenv("OMBRELAY_PROGRAM_FOLDER", (root_ + "/program").c_str(), 1);
        setenv("OMBRELAY_REGISTRY_ROOT", (root_ + "/registry").c_str(), 1);
        setenv("OMBRELAY_WINDOWS_FOLDER", (root_ + "/windows").c_str(), 1);
        setenv("OMBRELAY_WINDOW_REGISTRY", (root_ + "/winreg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        // Reports and logs go to the work folder below the state folder.
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    }
    ~TempFolders() { std::filesystem::remove_all(root_); }
    std::string Program() const { return root_ + "/program"; }
    void WriteIni(const std::string& text) const {
        std::ofstream(Program() + "/kpTrem.ini") << text;
    }

private:
    std::string root_;
};

struct Emulated {
    emu::EmulatedInterface interface;
    std::string vendor;
    std::string product;
};

// The emulated scanners that the tests of several commands attach (model code after each).
inline const Emulated kLumifold142{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 142"};    // 32
inline const Emulated kLumifold2945{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2945"};  // 40
inline const Emulated kLumifold2992{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"};
inline const Emulated kLumifold9100{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"};  // 21
inline const Emulated kQtR7535C{emu::EmulatedInterface::Aspi, "VORDANIX", "QT-R7535C"};       // 38

// Attaches a context to the first emulated scanner past the edition's filters, which list
// only this edition's own products.
inline void AttachContextPastFilters(CScannerContext& context) {
    const InquiryPattern any{};
    ASSERT_EQ(SetInquiryFilters(1, &any), 0);
    DeviceRecord list[kMaxListedDevices];
    int count = 0;
    ASSERT_EQ(EnumerateScannerDevices(&count, list), 0);
    ASSERT_GE(count, 1);
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    ASSERT_EQ(context.Attach(&list[0], 0), 1);
}

// Gives the emulated scanner `id` as its USB ID, the block's bytes padded with zeros.
inline void SetEmulatedUsbId(emu::EmulatedScanner& scanner, const std::string& id) {
    std::vector<uint8_t> bytes(id.begin(), id.end());
    bytes.resize(kUsbIdLength);
    scanner.Inspect([&](auto& s) {
        s.blocks.SetBlock(0x92, 0, bytes);
        return 0;
    });
}

// Emulates the first model of the table with this code, as the only scanner, selected, and
// attaches `context` to it (callers wrap it in ASSERT_NO_FATAL_FAILURE).
inline void EmulateModel(uint8_t modelCode, emu::EmulatedScanners& scanners,
                         CScannerContext& context) {
    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModelByCode(modelCode, &entry.profile)) << int(modelCode);
    scanners = testsupport::OpenEmulated({entry});
    const testsupport::Selection selection = testsupport::SelectFirstDevice();
    ASSERT_EQ(selection.count, 1);
    ASSERT_EQ(context.Attach(&selection.record, 0), 1);
}

// The display-only window's place in the settings store, as the user left it or a hand
// edited it: both values, or nothing.
inline std::string DisplayOnlyPlaceKey() {
    return std::string(GetProgramRegistryKey()) + "\\Indicator";
}
inline std::optional<ui::Point> StoredDisplayOnlyPlace() {
    os::HKEY key{};
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, DisplayOnlyPlaceKey().c_str(), os::KEY_QUERY_VALUE,
                         &key) != os::ERROR_SUCCESS)
        return std::nullopt;
    uint32_t values[2] = {};
    bool read = true;
    for (int i = 0; i < 2; ++i) {
        uint32_t type = 0;
        uint32_t size = sizeof values[i];
        read = read && os::RegQueryValueEx(key, i == 0 ? "WindowLeft" : "WindowTop", &type,
                                           &values[i], &size) == os::ERROR_SUCCESS;
    }
    os::RegCloseKey(key);
    if (!read)
        return std::nullopt;
    return ui::Point{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1])};
}
inline bool StoreDisplayOnlyPlace(ui::Point place) {
    const uint32_t values[2] = {static_cast<uint32_t>(place.x), static_cast<uint32_t>(place.y)};
    os::RegSession session;
    session.SetValue(DisplayOnlyPlaceKey().c_str(), "WindowLeft", os::REG_DWORD, &values[0],
                     sizeof values[0]);
    session.SetValue(DisplayOnlyPlaceKey().c_str(), "WindowTop", os::REG_DWORD, &values[1],
                     sizeof values[1]);
    return session.Save() == os::ERROR_SUCCESS;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetBackend(&backend_);
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
        theApp.m_IndicatorStart = 0;
    }
    void TearDown() override {
        if (dlg_ && dlg_->IsCreated())
            dlg_->DestroyWindow();
        dlg_.reset();
        ReleaseScanner();
        testsupport::CloseEmulated();
        ui::SetBackend(nullptr);
        theApp.m_IndicatorStart = 0;
    }

    // Attaches the scanners (none: an empty emulated bus) and opens the transports.
    void Attach(const std::vector<Emulated>& list) {
        std::vector<emu::EmulateEntry> entries;
        for (const Emulated& e : list) {
            emu::EmulateEntry entry;
            entry.interface = e.interface;
            ASSERT_TRUE(emu::FindModel(e.vendor, e.product, &entry.profile)) << e.product;
            entries.push_back(entry);
        }
        emulated_ = testsupport::OpenEmulated(entries);
    }

    emu::EmulatedScanner& Scanner(size_t i = 0) { return *emulated_.scanners.at(i); }

    // Builds and creates the main dialog as the application would.
    CCalverinDlg& Open(int serviceFlag = 0, int factory = 0) {
        dlg_ = std::make_unique<CCalverinDlg>();
        dlg_->m_ServiceFlag = serviceFlag;
        dlg_->m_FactorySwitch = factory;
        EXPECT_TRUE(dlg_->Create());
        return *dlg_;
    }

    // The main dialog's context on the first emulated scanner past the edition's filters.
    void AttachPastFilters() { AttachContextPastFilters(dlg_->m_Context); }

    void Advance(uint32_t ms) { ui::EventLoop::Get().AdvanceVirtualTime(*clock_, ms); }

    // The status block (data type 0x01) with an error code in bytes 4-7 and byte 0.
    void SetStatus(uint8_t code, uint8_t byte0 = 0, uint8_t b5 = 0) {
        std::vector<uint8_t> block =
            Scanner().Inspect([&](auto& state) { return state.blocks.Block(0x01); });
        if (block.size() < 12)
            block.resize(12);
        block[0] = byte0;
        block[4] = code;
        block[5] = b5;
        block[6] = 0;
        block[7] = 0;
        Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x01, 0, block); });
    }
    void SetCautions(std::vector<uint8_t> bytes) {
        bytes.resize(12);
        Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x90, 0, bytes); });
    }

    TempFolders folders_;
    os::ScopedVirtualClock clock_;
    AppScript script_;
    CountingBackend backend_{&script_};
    emu::EmulatedScanners emulated_;
    std::unique_ptr<CCalverinDlg> dlg_;
};

}  // namespace apptest
