// The scanner list, selection with the last scanner used and the forced dialog, the
// simulated scanner, and exclusive access.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/select_scanner_dialog.h"
#include "platform/os/registry.h"
#include "platform/os/window_registry.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

using emu::EmulatedInterface;
using scannertest::ScannerTest;

// Takes the 16 bytes that start at offset 16 of the inquiry data as the product id and cuts off
// trailing spaces and NULs. The two-character string is built with an explicit length so that the
// NUL is in the set; a plain " \0" literal would stop at the NUL. For example, "Lumifold 142    "
// ends its text at index 11, so substr(0, 12) gives "Lumifold 142". An id made only of padding
// makes find_last_not_of return npos, and npos + 1 wraps to 0, which gives an empty string.
std::string Product(const DeviceRecord& r) {
    std::string id(reinterpret_cast<const char*>(r.inquiry + 16), 16);
    return id.substr(0, id.find_last_not_of(std::string(" \0", 2)) + 1);
}

// Returns the product ids that GetScannerList reports for one edition and service pair, as a set,
// so the order of the list and any duplicates do not count. count starts at -1, so if the call
// never sets it the loop runs no times. A failing return is recorded by EXPECT_EQ and the function
// still goes on.
std::set<std::string> Listed(int edition, int service) {
    int count = -1;
    DeviceRecord records[kMaxListedScanners];
    EXPECT_EQ(GetScannerList(&count, records, edition, service), 0);
    std::set<std::string> products;
    for (int i = 0; i < count; ++i)
        products.insert(Product(records[i]));
    return products;
}

// Twelve emulated devices over four kinds of interface, two of them from one vendor on ASPI. Their
// order matters: CompatibleModeSubCodeDecides reaches QT-R1542C as Scanner(10), the eleventh
// entry.
class ScannerList : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        Emulate({
            {EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"},
            {EmulatedInterface::StiUsb, "Dapne", "Lumifold 142"},
            {EmulatedInterface::StiScsi, "Dapne", "Lumifold 9100"},
            {EmulatedInterface::StiUsb, "Dapne", "Lumifold 9105"},
            {EmulatedInterface::StiUsb11, "Dapne", "Lumifold 2945"},
            {EmulatedInterface::StiUsb, "VORDANIX", "QT-R7532C"},
            {EmulatedInterface::Aspi, "WT+G", "WTG 8355"},
            {EmulatedInterface::Aspi, "NORELLIA", "HK-3555"},
            {EmulatedInterface::Aspi, "MERRO", "MERRO 8375"},
            {EmulatedInterface::Aspi, "Halbrest", "R6502"},
            {EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"},  // sub-code 16
            {EmulatedInterface::Aspi, "VORDANIX", "QT-R8562"},   // sub-code 19
        });
    }
};

// Each edition admits only its own products. Edition 4 lists nothing without service and HK-3555
// with it. Edition 1 lists every product except QT-R8562, which appears only when service is 1.
TEST_F(ScannerList, EditionsAdmitTheirProducts) {
    const std::set<std::string> lumifold = {"Lumifold 142", "Lumifold 2945", "Lumifold 2992",
                                            "Lumifold 9100", "Lumifold 9105"};
    struct Case {
        int edition;
        int service;
        std::set<std::string> products;
    } cases[] = {
        {0, 0, {"QT-R7532C"}},  {2, 0, {"WTG 8355"}}, {3, 0, lumifold},
        {3, 1, lumifold},       {4, 0, {}},           {4, 1, {"HK-3555"}},
        {5, 0, {"MERRO 8375"}}, {6, 0, {"R6502"}},
    };
    // The streamed edition and service pair labels any case that fails.
    for (const Case& c : cases) {
        EXPECT_EQ(Listed(c.edition, c.service), c.products) << c.edition << "/" << c.service;
    }
    std::set<std::string> all = lumifold;
    all.insert({"QT-R7532C", "WTG 8355", "HK-3555", "MERRO 8375", "R6502", "QT-R1542C"});
    EXPECT_EQ(Listed(1, 0), all);  // QT-R8562 is a service product
    all.insert("QT-R8562");
    EXPECT_EQ(Listed(1, 1), all);
}

TEST_F(ScannerList, CompatibleModeSubCodeDecides) {
    // The list decides from the first byte of the emulated block 0xA2. With 22 there, QT-R1542C
    // drops out even from the edition 1 service listing; with 18 it is listed again.
    Scanner(10).Inspect([&](auto& state) { return state.blocks.SetBlock(0xA2, 0, {22, 0}); });
    EXPECT_EQ(Listed(1, 1).count("QT-R1542C"), 0u);
    Scanner(10).Inspect([&](auto& state) { return state.blocks.SetBlock(0xA2, 0, {18, 0}); });
    EXPECT_EQ(Listed(1, 0).count("QT-R1542C"), 1u);
    EXPECT_EQ(Listed(2, 1).count("QT-R1542C"), 0u);  // edition 2 whatever the sub-code
}

// Every selection test starts from a context with edition 3.
class Selection : public ScannerTest {
protected:
    CScannerContext ctx;
    void SetUp() override {
        ScannerTest::SetUp();
        ctx.edition = 3;
    }
};

// With no device and no simulation set up, selection returns 0, leaves the context unconnected and
// does not turn on the dummy flag.
TEST_F(Selection, NoScannerAndNoSimulation) {
    Emulate({});
    EXPECT_EQ(SelectScanner(&ctx, 1), 0);
    EXPECT_EQ(ctx.connected, 0);
    EXPECT_EQ(g_bDummyDevice, 0);
}

// The [Debug] section written by WriteKpTrem names a model and an interface. With no real device,
// SelectScanner falls back to that simulated scanner and fills in the model code, the ASPI SCSI
// kind, host adapter 1 and target 2.
TEST_F(Selection, NoScannerGivesTheSimulatedOne) {
    Emulate({});
    WriteKpTrem("[Debug]\r\nDummyModel=Lumifold 2992\r\nDummyInterface=3\r\n");
    EXPECT_EQ(SelectScanner(&ctx, 1), 1);
    EXPECT_EQ(g_bDummyDevice, 1);
    EXPECT_EQ(ctx.modelCode, 41);
    EXPECT_EQ(ctx.interfaceKind, kInterfaceAspiScsi);
    EXPECT_EQ(ctx.hostAdapterId, 1);
    EXPECT_EQ(ctx.targetId, 2);
    DeviceRecord saved;
    // The simulated device is also stored as the last scanner used, under its product id.
    ASSERT_EQ(LoadLastScanner(&saved), 1);
    EXPECT_EQ(Product(saved), "Lumifold 2992");

    // Simulated: acquisition is granted at once and release does nothing.
    EXPECT_EQ(AcquireScanner(1, 2, 5, 1000), 0);
    // Acquisition reported success, yet nothing is held, so a simulated scanner never takes the
    // exclusive lock.
    EXPECT_EQ(IsScannerHeld(), 0);
}

// A single listed scanner is attached with no dialog (modals stays 0), and its record is stored as
// the last one used.
TEST_F(Selection, OneScannerIsTakenAndSaved) {
    Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"}});
    EXPECT_EQ(ctx.Reopen(1, 3, 0), 1);
    EXPECT_EQ(ctx.modelCode, 21);
    EXPECT_EQ(ctx.interfaceKind, kInterfaceStiUsb20);
    DeviceRecord saved;
    ASSERT_EQ(LoadLastScanner(&saved), 1);
    // memcmp compares the whole structure, padding included, so the stored record must match the
    // context's record byte for byte.
    EXPECT_EQ(0, std::memcmp(&saved, &ctx.deviceRecord, sizeof saved));
    EXPECT_EQ(script.modals, 0);
}

// A store that cannot be written costs the attachment nothing; the lost preference is told
// on stderr with the reason.
TEST_F(Selection, AStoreThatCannotKeepTheScannerIsTold) {
    Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"}});
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    // A directory at the hive file's path makes the store impossible to write while the attachment
    // itself can still go ahead.
    std::filesystem::create_directories(hive);  // a folder where the store belongs
    // Only what Reopen prints is captured, so the text checked below comes from the attach.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ctx.Reopen(1, 3, 0), 1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ctx.connected, 1);
    EXPECT_EQ(ctx.modelCode, 21);
    EXPECT_NE(told.find("The scanner in use could not be kept as the last one used: "),
              std::string::npos)
        << told;
    // Saving again with a reason string gives 0 and a non-empty reason. That same reason must
    // appear in what Reopen printed, which shows that the printed message carries the store's own
    // cause.
    std::string why;
    EXPECT_EQ(SaveLastScanner(&ctx.deviceRecord, &why), 0);
    EXPECT_FALSE(why.empty());
    EXPECT_NE(told.find(why), std::string::npos) << told;
}

// Two listed scanners, so the selection cannot simply take the only one. A window is registered
// under ZBLumsigWindowClass and given a property of the same name; the tests use it to see whether
// selection sends it a message.
class SeveralScanners : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"},
                 {EmulatedInterface::Aspi, "Dapne", "Lumifold 2945"}});
        companion_ = os::WindowRegistration::Create("ZBLumsigWindowClass");
        ASSERT_TRUE(companion_);
        companion_->SetProp("ZBLumsigWindowClass", 1);
    }
    // Drains the companion window's queue and counts what it held; each message must be 0x501.
    // Because the queue is drained, a later call counts only new messages.
    int CompanionMessages() {
        int n = 0;
        os::WindowMessage m;
        while (companion_->Receive(m)) {
            EXPECT_EQ(m.message, 0x501u);
            ++n;
        }
        return n;
    }
    std::unique_ptr<os::WindowRegistration> companion_;
};

// With no stored scanner the dialog with template 161 is forced. Cancel is hidden and Close is
// disabled, and neither Escape nor SC_CLOSE ends it. The first entry starts selected. Picking
// entry 1 and pressing OK attaches the second device (model code 40), and the companion window
// gets exactly one message.
TEST_F(SeveralScanners, ForcedDialogWithoutSavedScanner) {
    script.onModal = [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.TemplateId(), 161u);
        EXPECT_FALSE(dialog.IsItemVisible(ui::IDCANCEL));
        EXPECT_FALSE(dialog.IsSystemMenuCloseEnabled());
        EXPECT_EQ(dialog.GetCurSel(1098), 0);
        dialog.InputKey(0x1B);  // Escape does nothing
        dialog.InputSysCommand(os::SC_CLOSE);
        EXPECT_FALSE(dialog.IsEnded());
        dialog.InputSelect(1098, 1);
        dialog.InputClick(ui::IDOK);
    };
    EXPECT_EQ(SelectScanner(&ctx, 1), 1);
    EXPECT_EQ(script.modals, 1);
    EXPECT_EQ(ctx.modelCode, 40);
    EXPECT_EQ(CompanionMessages(), 1);
}

// The second listed record is stored first, so selection takes it with no dialog, and the
// companion window receives nothing. A message therefore follows only a choice made in the dialog.
TEST_F(SeveralScanners, SavedScannerStillListedIsTakenWithoutDialog) {
    int count = 0;
    DeviceRecord records[kMaxListedScanners];
    ASSERT_EQ(GetScannerList(&count, records, 3, 0), 0);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(SaveLastScanner(&records[1]), 1);
    EXPECT_EQ(SelectScanner(&ctx, 1), 1);
    EXPECT_EQ(script.modals, 0);
    EXPECT_EQ(ctx.modelCode, 40);
    EXPECT_EQ(CompanionMessages(), 0);
}

TEST_F(SeveralScanners, SavedScannerNoLongerListedLeavesTheChoiceToTheUser) {
    // The record starts zeroed, and its product is padded with spaces to 16 bytes, the same form
    // Product() reads. No listed device has this id.
    DeviceRecord gone{};
    std::memcpy(gone.inquiry + 16, "Lumifold 142    ", 16);
    gone.kind = kDeviceKindAspi;
    ASSERT_EQ(SaveLastScanner(&gone), 1);
    // OK is pressed without changing the selection, so the entry selected at the start, the first
    // one, is attached.
    script.onModal = [](ui::Dialog& dialog) { dialog.InputClick(ui::IDOK); };
    EXPECT_EQ(SelectScanner(&ctx, 1), 1);
    EXPECT_EQ(script.modals, 1);
    EXPECT_EQ(ctx.modelCode, 21);  // the first entry
}

// A dialog that ends with anything but OK chooses nothing: selection returns 0, nothing is
// connected and no message is sent.
TEST_F(SeveralScanners, DialogEndedWithoutOkChoosesNothing) {
    script.onModal = [](ui::Dialog& dialog) { dialog.EndDialog(ui::IDCANCEL); };
    EXPECT_EQ(SelectScanner(&ctx, 0), 0);
    EXPECT_EQ(ctx.connected, 0);
    EXPECT_EQ(CompanionMessages(), 0);
}

// Does not use the fixture; it points the registry root at a fresh temporary directory before
// saving. mkdtemp fills in the X's of the buffer in place. Every field is set to a non-zero value
// so that the round trip shows each one is stored.
TEST(LastScanner, MissingValueFailsTheLoad) {
    char pattern[] = "/tmp/ombrelay-lastscanner-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("OMBRELAY_REGISTRY_ROOT", pattern, 1);
    DeviceRecord record{};
    record.inquiry[16] = 'Q';
    record.kind = 3;
    record.usbSpeed = 1;
    record.internalName[0] = u'X';
    ASSERT_EQ(SaveLastScanner(&record), 1);
    DeviceRecord loaded;
    ASSERT_EQ(LoadLastScanner(&loaded), 1);
    EXPECT_EQ(0, std::memcmp(&loaded, &record, sizeof record));

    os::HKEY key = nullptr;
    ASSERT_EQ(os::RegOpenKeyEx(os::HKEY_CURRENT_USER, GetLastScannerRegistryKey(),
                               os::KEY_ALL_ACCESS, &key),
              os::ERROR_SUCCESS);
    // Removing only the UsbSpeed value makes the whole load fail, so every stored value is
    // required.
    os::RegDeleteValue(key, "UsbSpeed");
    os::RegCloseKey(key);
    EXPECT_EQ(LoadLastScanner(&loaded), 0);
    std::filesystem::remove_all(pattern);
}

// Virtual time whose sleeps free the scanner once enough time has passed.
class FreeingClock : public os::VirtualClock {
public:
    // Advances virtual time first, records the pause, and clears the foreign lock once the tick
    // count has reached freeAt. The scanner is therefore freed during a pause, and the attempt
    // after that pause succeeds. With freeAt left at 0xFFFFFFFF the lock is in practice never
    // lifted.
    void Sleep(uint32_t ms) override {
        os::VirtualClock::Sleep(ms);
        sleeps.push_back(ms);
        if (service && TickCount() >= freeAt)
            service->SetForeignLock(name, false);
    }
    sti::EmulatedService* service = nullptr;
    std::u16string name;
    uint32_t freeAt = 0xFFFFFFFF;
    std::vector<uint32_t> sleeps;
};

// One emulated USB scanner whose internal name is locked by another program from the start, with
// the freeing clock installed as the time source.
class Acquire : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        record_ = EmulateOne("Dapne", "Lumifold 2992", EmulatedInterface::StiUsb);
        clock.service = emulated_.service.get();
        clock.name = record_.internalName;
        clock.service->SetForeignLock(clock.name, true);
        os::SetClock(&clock);
    }
    // The scanner is released while the freeing clock is still installed; only then is the
    // fixture's own clock_ put back.
    void TearDown() override {
        ReleaseScanner();
        os::SetClock(&*clock_);
        ScannerTest::TearDown();
    }
    FreeingClock clock;
    DeviceRecord record_;
};

// Five tries with a 1000 ms pause end with kTransportLockFailed. No message box is shown, because
// AcquireScanner reports only through its return code.
TEST_F(Acquire, LockedByAnotherProgramForAllTries) {
    EXPECT_EQ(AcquireScanner(0, 0, 5, 1000), kTransportLockFailed);
    // Five attempts, each waiting out the 2000 ms lock time-out and then its pause, the
    // last one too.
    EXPECT_EQ(clock.sleeps,
              (std::vector<uint32_t>{2000, 1000, 2000, 1000, 2000, 1000, 2000, 1000, 2000, 1000}));
    EXPECT_EQ(IsScannerHeld(), 0);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(Acquire, BusyForAWhileThenFree) {
    // Trace: the first try waits out 2000 ms, and the lock is still held. Its 1000 ms pause then
    // brings the tick count to 3000, which is at least 2500, so the lock is lifted and the second
    // try succeeds.
    clock.freeAt = clock.TickCount() + 2500;
    EXPECT_EQ(AcquireScanner(0, 0, 5, 1000), 0);
    EXPECT_EQ(IsScannerHeld(), 1);
    // While held, the lock belongs to this program in the service; ReleaseScanner lifts it.
    EXPECT_TRUE(emulated_.service->Locked(clock.name));
    ReleaseScanner();
    EXPECT_EQ(IsScannerHeld(), 0);
    EXPECT_FALSE(emulated_.service->Locked(clock.name));
}

// The lock stays on. Retry tries again, fails, and shows a second box; Cancel then ends with 0.
// Both boxes offer Retry and Cancel and show the busy text.
TEST_F(Acquire, RetryThenCancel) {
    script.answers = {ui::IDRETRY, ui::IDCANCEL};
    EXPECT_EQ(ReportAcquireError(0, 0, kTransportLockFailed, 1), 0);
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[0].type, ui::MB_RETRYCANCEL);
    EXPECT_EQ(script.boxes[0].text,
              "The scanner is being used by another program.\r\nPlease close the other "
              "application before proceeding.");
}

// The other program has already let go, so the single Retry acquires the scanner and returns 1.
// The scanner is left held for TearDown to release.
TEST_F(Acquire, RetryAfterTheOtherProgramLetGo) {
    script.answers = {ui::IDRETRY};
    script.onModal = nullptr;
    clock.service->SetForeignLock(clock.name, false);
    EXPECT_EQ(ReportAcquireError(0, 0, kTransportLockFailed, 1), 1);
    EXPECT_EQ(IsScannerHeld(), 1);
}

// The no-device error shows one OK box with its own text and returns 0. An error code of 0 returns
// 1.
TEST_F(Acquire, NoDeviceIsReportedWithoutRetry) {
    script.answers = {ui::IDOK};
    EXPECT_EQ(ReportAcquireError(0, 0, kTransportNoDevice, 0), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, "No Target Device!!");
    EXPECT_EQ(ReportAcquireError(0, 0, 0, 1), 1);
}

}  // namespace

namespace {

class FlatbedUnit : public scannertest::ScannerTest {};

// With one default pattern set for each filter, both devices are counted. FindFlatbedUnit picks
// QT-RR565 out of them and also accepts a null output pointer.
TEST_F(FlatbedUnit, FoundAmongTheListedDevicesAndWaitedFor) {
    Emulate({{EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"},
             {EmulatedInterface::StiUsb, "VORDANIX", "QT-RR565"}});
    const InquiryPattern any{};
    SetInquiryFilters(1, &any);
    const StiNamePattern anyName{};
    SetStiNameFilters(1, &anyName);
    EXPECT_EQ(GetDeviceCount(), 2);
    DeviceRecord unit;
    ASSERT_EQ(FindFlatbedUnit(&unit), 1);
    EXPECT_EQ(Product(unit), "QT-RR565");
    EXPECT_EQ(FindFlatbedUnit(nullptr), 1);

    ASSERT_EQ(SelectCurrentDevice(&unit), 0);
    CScannerContext ctx;
    ASSERT_EQ(ctx.Attach(&unit, 0), 1);
    EXPECT_EQ(ctx.IsFlatbedUnit(), 1);
    const uint32_t before = os::GetTickCount();
    // With two devices listed the wait reopens the unit, and the virtual clock shows exactly 200
    // ms passed, twice the argument.
    EXPECT_EQ(ctx.WaitForFlatbedUnit(100), 1);  // two devices listed: reopen
    EXPECT_EQ(os::GetTickCount() - before, 200u);
    EXPECT_EQ(ctx.connected, 1);
}

// A dummy flag left at 1 by an earlier selection is cleared once a real scanner is found. Edition
// 1 lists QT-R1542C at its fixture sub-code and attaches it as model code 12.
TEST_F(FlatbedUnit, SimulationFromAnEarlierSelectionDoesNotHideRealScanners) {
    Emulate({{EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"}});
    g_bDummyDevice = 1;
    CScannerContext ctx;
    ctx.edition = 1;
    EXPECT_EQ(SelectScanner(&ctx, 0), 1);
    EXPECT_EQ(g_bDummyDevice, 0);
    EXPECT_EQ(ctx.modelCode, 12);
}

}  // namespace
