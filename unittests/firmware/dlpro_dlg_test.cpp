// The download window and its about box, scripted headless against emulated scanners: the
// opens and their texts, a whole download with its countdown and reconnection on virtual
// time, the failures, and nothing that starts or ends anything while a job runs.
#include "firmware/dlpro_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/model_names.h"
#include "emulator/firmware_receiver.h"
#include "platform/aspi/sg_provider.h"
#include "platform/os/ini.h"
#include "platform/os/messages.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/pump.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/firmware/firmware_fixture.h"
#include "unittests/scanner_ctx/scanner_fixture.h"
#include "unittests/support/sg_over_target.h"

namespace {

namespace N = model_names;
using Bytes = std::vector<uint8_t>;
using fwtest::Put;
using fwtest::SumOf;

constexpr uint8_t kWriteBuffer = 0x3B;
constexpr unsigned kEscape = 0x1B;
constexpr uint32_t kWritingMs = 30000;
constexpr uint32_t kAwayMs = 9000;
const std::string kCompleted = "Completed.";
const std::string kFailed = "Failed.";
const std::string kInvalidField = "Scanner detected invalid field in command descriptor block.";
const std::string kWriteError = "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(3,c0)";
const std::string kEvenOnly = "Opened EVEN file(.xx1) only. \nPlease open ODD file(.xx2).";
const std::string kInUse =
    "The scanner is being used by another program.\r\nPlease close the other application before "
    "proceeding.";

// A clock that lets the test look at the window each time the program sleeps, and hold
// time still while something else is at work.
class WatchingClock : public os::VirtualClock {
public:
    void Sleep(uint32_t milliseconds) override {
        if (!passes || passes())
            VirtualClock::Sleep(milliseconds);
        if (onSleep)
            onSleep();
    }
    std::function<bool()> passes;  // false: this sleep takes no time
    std::function<void()> onSleep;
};

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}
std::string Decimal2(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", value);
    return text;
}
// What the window shows through a download of a unit-22 image, which waits 110 s, to a
// scanner that writes for kWritingMs: the count from 109 down one a second while the scanner
// writes, then the reconnection.
std::vector<std::string> DownloadTexts() {
    std::vector<std::string> texts = {"Processing..."};
    for (int left = 109; left >= 110 - static_cast<int>(kWritingMs / 1000); --left)
        texts.push_back("Now Writing..." + Decimal2(left) + " SEC");
    texts.push_back("Now Reconnecting...");
    return texts;
}

class DownloadDialog : public scannertest::ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        os::SetClock(&clock);
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(scannertest::ReadFile(OMBRELAY_SCSI_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_SCANNER_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_FIRMWARE_RC),
                                         error))
            << error;
        driver = std::make_unique<ui::headless::TestDriver>();
        const Bytes image = fwtest::Lumifold142Image();
        const std::string bytes(image.begin(), image.end());
        scannertest::WriteFile(root_ + "/fw.bin", bytes);
        scannertest::WriteFile(root_ + "/fw.bin1", fwtest::RawLane(image, 0));
        scannertest::WriteFile(root_ + "/fw.bin2", fwtest::RawLane(image, 1));
        Bytes imprinter = fwtest::Blank(0x40);
        Put(imprinter, 0, "QT-RR052");
        Put(imprinter, 0x10, "UNIT = IMPRINTER");
        scannertest::WriteFile(root_ + "/imprinter.bin",
                               std::string(imprinter.begin(), imprinter.end()));
        scannertest::WriteFile(root_ + "/bad.mot", "S00600004844521B\r\nS1\r\n");
    }
    void TearDown() override {
        dlg.reset();
        driver.reset();
        os::SetClock(nullptr);
        ScannerTest::TearDown();
    }

    void Connect(const char* vendor = N::kVendorDapne, const char* product = N::kLumifold142,
                 emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi) {
        record_ = EmulateOne(vendor, product, interface);
        ASSERT_EQ(ctx_.Attach(&record_, 0), 1);
        OnReceiver([](emu::FlashReceiver& r) { r.SetTimes(kWritingMs, kAwayMs); });
    }
    // The same scanner behind the Linux provider, as a SCSI scanner on sg: its requests run
    // on the provider's thread.
    void ConnectThroughSg() {
        Connect();
        aspi::InstallProvider(
            std::make_shared<aspi::SgProvider>(std::make_unique<testsupport::SgOverTarget>(
                emulated_.scanners.at(0), aspi::SgAddress{0, 0, 0, 0, 6})));
        int availability = 0;
        OpenTransports(&availability);
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ASSERT_EQ(selection.count, 1);
        ASSERT_EQ(selection.selected, 0);
        record_ = selection.record;
        ASSERT_EQ(ctx_.Attach(&record_, 0), 1);
        Scanner().ClearJournal();
    }
    void OnReceiver(const std::function<void(emu::FlashReceiver&)>& f) {
        Scanner().Inspect(
            [&](emu::ScannerState& s) { f(static_cast<emu::FlashReceiver&>(*s.firmware)); });
    }
    // The final command holds the scanner for its writing time; the window runs meanwhile.
    void PumpWhileWriting(std::function<void()> eachSlice = {}) {
        OnReceiver([eachSlice](emu::FlashReceiver& r) {
            r.SetWritingWait([eachSlice](uint32_t ms) {
                for (uint32_t t = 0; t < ms; t += 100) {
                    os::Sleep(100);
                    ui::PumpMessages();
                    if (eachSlice)
                        eachSlice();
                }
            });
        });
    }

    void Open() {
        dlg = std::make_unique<CUDlgDlpro>();
        dlg->m_pContext = &ctx_;
        dlg->m_Edition = 3;  // the edition that lists the emulated models
        ASSERT_TRUE(dlg->Create());
    }
    // Open File with the file the open dialog is given (empty: the user cancels).
    void OpenFile(const std::string& name) {
        driver->ExpectFileDialog([this, name](const ui::FileDialogRequest&, std::string& path) {
            if (name.empty())
                return false;
            path = root_ + "/" + name;
            return true;
        });
        dlg->InputClick(CUDlgDlpro::IDC_OPEN_FILE);
    }
    std::string Status() const { return dlg->GetDlgItemText(CUDlgDlpro::IDC_STATUS_TEXT); }
    bool Enabled(unsigned id) const { return dlg->IsItemEnabled(id); }
    // Open, Transfer, About and Cancel, and the system menu's Close.
    std::vector<bool> JobControls() const {
        return {Enabled(1000), Enabled(1002), Enabled(1003), Enabled(2),
                dlg->IsSystemMenuCloseEnabled()};
    }
    // Everything a user could do to start or end something; none of it may act.
    void TryEverything() {
        dlg->InputKey(kEscape);
        dlg->InputSysCommand(static_cast<unsigned>(os::SC_CLOSE));
        dlg->Dispatch({os::WM_CLOSE, 0, 0});
        for (unsigned id : {1000u, 1002u, 1003u, 2u})
            dlg->Dispatch({os::WM_COMMAND, id, 0});
        EXPECT_FALSE(dlg->IsEnded());
    }
    Bytes Flash() {
        return Scanner().Inspect([&](emu::ScannerState& s) {
            return static_cast<emu::FlashReceiver&>(*s.firmware).Flash(0);
        });
    }
    // The image is in the flash and the scanner back, connected and let go, with its version.
    void ExpectNewFirmwareAndScannerBack() {
        EXPECT_EQ(ctx_.connected, 1);
        EXPECT_STREQ(ctx_.firmwareVersion, "3.00");
        EXPECT_EQ(IsScannerHeld(), 0);
        const Bytes flash = Flash();
        const Bytes image = fwtest::Lumifold142Image();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
    int WriteBuffers() {
        int n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += !e.cdb.empty() && e.cdb[0] == kWriteBuffer;
        return n;
    }

    WatchingClock clock;
    std::unique_ptr<ui::headless::TestDriver> driver;
    DeviceRecord record_{};
    CScannerContext ctx_;
    std::unique_ptr<CUDlgDlpro> dlg;
};

TEST_F(DownloadDialog, OpensWithOnlyTheFileButtonsToUse) {
    Connect();
    Open();
    for (unsigned id : {1001u, 1004u, 107u, 110u, 111u, 112u, 113u, 1012u, 1018u, 1019u, 1021u}) {
        EXPECT_FALSE(dlg->IsItemVisible(id)) << id;
        EXPECT_FALSE(Enabled(id)) << id;
    }
    for (unsigned id : {1028u, 1029u, 1030u, 1002u})
        EXPECT_FALSE(Enabled(id)) << id;
    for (unsigned id : {1000u, 1003u, 2u})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(dlg->GetWindowText(), "Tarvelion High Speed Scanner Download Program");
}

// The even lane alone asks for the odd one; with both the sums show. A cancelled open keeps
// the image; a failed one leaves nothing to send.
TEST_F(DownloadDialog, OpenTextsAndWhatTheyLeaveToSend) {
    Connect();
    Open();
    OpenFile("fw.bin1");
    EXPECT_EQ(dlg->GetDlgItemText(CUDlgDlpro::IDC_STATUS_LABEL), "Open File : ");
    EXPECT_EQ(Status(), kEvenOnly);
    EXPECT_FALSE(Enabled(1002));

    OpenFile("fw.bin2");
    const Bytes image = fwtest::Lumifold142Image();
    EXPECT_EQ(Status(), kCompleted + "\nSUM VALUE = " + Hex(image[0xBFFFF], 2) + "(" +
                            Hex(SumOf(image, 0, 0xC0000) & 0xFFFF, 4) +
                            ")\nADDRESS    = 0BFFFF hex");
    EXPECT_TRUE(Enabled(1002));
    EXPECT_EQ(dlg->GetDlgItemText(CUDlgDlpro::IDC_FILE_NAME), "fw.bin2");

    OpenFile("");
    EXPECT_EQ(Status(), "Canceled.");
    EXPECT_EQ(dlg->GetDlgItemText(CUDlgDlpro::IDC_FILE_NAME), "fw.bin2");
    EXPECT_TRUE(Enabled(1002));

    // The imprinter choice is there for an option unit's image only.
    for (unsigned id : {1028u, 1029u, 1030u})
        EXPECT_FALSE(Enabled(id)) << id;
    OpenFile("imprinter.bin");
    ASSERT_EQ(dlg->m_Downloader.optionUnit, 1);
    for (unsigned id : {1028u, 1029u, 1030u})
        EXPECT_TRUE(Enabled(id)) << id;
    // "Post" goes to the engine; a Lumifold 142 takes no imprinter image.
    dlg->InputClick(CUDlgDlpro::IDC_POST);
    driver->ExpectBox("This file cannot use with the current scanner !",
                      ui::MB_OK | ui::MB_ICONWARNING, ui::IDOK);
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    EXPECT_EQ(dlg->m_Downloader.postImprinter, 1);
    EXPECT_EQ(Status(), kFailed);
    EXPECT_EQ(WriteBuffers(), 0);

    driver->ExpectBox("Length Code is bad value!\n\nLine 2: no count", ui::IDOK);
    OpenFile("bad.mot");
    EXPECT_EQ(Status(), kFailed);
    for (unsigned id : {1002u, 1028u, 1029u, 1030u})
        EXPECT_FALSE(Enabled(id)) << id;
}

// The file's folder and name and the settings file's name are one group in BRASKO.INI. When
// it cannot be written (a folder stands at its name) the load still succeeds and the window
// says once that they are not kept.
TEST_F(DownloadDialog, OpenFileKeepsItsGroupOrTellsOnce) {
    Connect();
    Open();
    OpenFile("fw.bin");
    const std::string ini = WindowsFolder() + "/BRASKO.INI";
    EXPECT_EQ(os::GetPrivateProfileString("Open File", "Directory", "", ini.c_str()), root_);
    EXPECT_EQ(os::GetPrivateProfileString("Open File", "File Name", "", ini.c_str()), "fw.bin");
    EXPECT_EQ(os::GetPrivateProfileString("Inifile", "Name", "", ini.c_str()), "BRASKO.INI");

    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    driver->ExpectBox("The settings file " + ini +
                          " cannot be written; these settings are not kept.\r\n"
                          "Reason: it cannot be read: Is a directory",
                      ui::MB_OK | ui::MB_ICONWARNING, ui::IDOK);
    OpenFile("fw.bin");
    EXPECT_TRUE(driver->AllMet());
    EXPECT_EQ(Status().rfind(kCompleted, 0), 0u) << Status();
    EXPECT_TRUE(Enabled(1002));
}

// While the open dialog is up the window pumps: nothing in it may start or end anything.
TEST_F(DownloadDialog, NothingActsWhileAFileLoads) {
    Connect();
    Open();
    OpenFile("fw.bin");
    ASSERT_TRUE(Enabled(1002));
    driver->ExpectFileDialog([this](const ui::FileDialogRequest&, std::string& path) {
        EXPECT_EQ(JobControls(), std::vector<bool>(5, false));
        TryEverything();
        path = root_ + "/fw.bin";
        return true;
    });
    dlg->InputClick(CUDlgDlpro::IDC_OPEN_FILE);
    EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
}

// A whole download: the blocks, the countdown while the scanner writes, the reconnection,
// and the new version in the about box.
// A ".mot" image of boot and main area whose boot area names no version gets only its main
// sum inserted; the boot slot it never filled is no sum of the load's, and the image goes
// out whole. A recorded sum changed after the load is named when the transfer refuses.
TEST_F(DownloadDialog, SendsWhatLoadedWithCompletedAndNamesABadSum) {
    Bytes image = fwtest::Lumifold142Image();
    std::fill(image.begin() + 0x200, image.begin() + 0x20E, 0xFF);  // no boot version
    image[0x1FFFF] = 0xFF;
    image[0xBFFFF] = 0xFF;
    scannertest::WriteFile(root_ + "/noboot.mot", fwtest::SparseSRecords(image, 0xBFFFF));
    Connect();
    Open();
    OpenFile("noboot.mot");
    ASSERT_EQ(Status().substr(0, kCompleted.size()), kCompleted);
    EXPECT_EQ(dlg->m_Downloader.bootVersion, "");
    EXPECT_EQ(dlg->m_Downloader.downloadArea, 5);
    EXPECT_EQ(dlg->m_Downloader.image[0x1FFFF], 0xFF);
    PumpWhileWriting();
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    EXPECT_EQ(Status(), kCompleted);
    EXPECT_EQ(WriteBuffers(), 0xC0000 / 8192 + 1);

    Scanner().ClearJournal();
    dlg->m_Downloader.image[0x30000] ^= 1;
    const uint8_t slotByte = dlg->m_Downloader.image[0xBFFFF];
    driver->ExpectBox("SUM value is bad !!\nThe sum at 0xBFFFF is 0x" + Hex(slotByte, 2) +
                          "; the bytes from 0x0 call for 0x" +
                          Hex(static_cast<uint8_t>(slotByte + 1), 2) + ".",
                      ui::MB_OK | ui::MB_ICONWARNING, ui::IDOK);
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    EXPECT_EQ(Status(), kFailed);
    EXPECT_EQ(WriteBuffers(), 0);
}

TEST_F(DownloadDialog, DownloadCountsDownAndReconnects) {
    Connect();
    Open();
    OpenFile("fw.bin");
    std::vector<std::string> texts;
    PumpWhileWriting([&] {
        if (texts.empty() || texts.back() != Status())
            texts.push_back(Status());
        EXPECT_EQ(JobControls(), std::vector<bool>(5, false));
        EXPECT_EQ(IsScannerHeld(), 1) << "no poll may come between the blocks";
        TryEverything();
    });
    clock.onSleep = [&] {
        if (texts.empty() || texts.back() != Status())
            texts.push_back(Status());
    };
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);

    texts.erase(texts.begin(), std::find(texts.begin(), texts.end(), "Processing..."));
    EXPECT_EQ(texts, DownloadTexts());
    EXPECT_EQ(Status(), kCompleted);
    EXPECT_EQ(dlg->GetDlgItemText(CUDlgDlpro::IDC_STATUS_LABEL), "Trans File : ");
    EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
    EXPECT_EQ(dlg->m_Downloader.writing, 0);
    ExpectNewFirmwareAndScannerBack();

    // A scanner that writes for longer than the wait: the count stops at 0.
    texts.clear();
    OnReceiver([](emu::FlashReceiver& r) { r.SetTimes(150000, kAwayMs); });
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    clock.onSleep = nullptr;
    texts.erase(texts.begin(), std::find(texts.begin(), texts.end(), "Processing..."));
    ASSERT_GE(texts.size(), 112u);
    EXPECT_EQ(texts[110], "Now Writing...00 SEC");
    EXPECT_EQ(texts[111], "Now Reconnecting...");
    EXPECT_EQ(Status(), kCompleted);

    driver->ExpectDialog(CUDlgDlproAbout::IDD, [](ui::headless::DialogDriver& d) {
        EXPECT_EQ(d.Text(104), "3.00-A");  // with the emulated scanner's suffix
        EXPECT_EQ(d.Text(1015), "I/F Unit Version :");
        EXPECT_EQ(d.Text(107), "Lumifold 142");
        EXPECT_EQ(d.Text(111), "3.00");
        EXPECT_EQ(d.Text(113), "SCSI ASPI");
        EXPECT_EQ(d.Text(109), "#0");
        d.Click(1);
    });
    dlg->InputClick(CUDlgDlpro::IDC_ABOUT);
}

// A SCSI scanner on sg holds the final command while it writes its flash. The command runs
// on the provider's thread, so the window goes on pumping: it counts the wait down, keeps
// its controls off and ignores the user, and reconnects once the scanner has answered.
TEST_F(DownloadDialog, SgScannerWritesWhileTheWindowCountsDown) {
    ConnectThroughSg();
    Open();
    OpenFile("fw.bin");
    const std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable clockMoved;
    std::atomic<bool> writing = false;
    std::atomic<uint32_t> due = 0;
    // The scanner's writing time passes on the program clock, which the window's wait moves.
    OnReceiver([&](emu::FlashReceiver& r) {
        r.SetWritingWait([&](uint32_t ms) {
            if (std::this_thread::get_id() == window) {
                ADD_FAILURE() << "the final command holds the window's thread";
                return;
            }
            std::unique_lock lock(mutex);
            due = os::GetTickCount() + ms;
            writing = true;
            clockMoved.wait(lock,
                            [&] { return static_cast<int32_t>(os::GetTickCount() - due) >= 0; });
        });
    });
    const auto pending = [] {
        return aspi::RequestStatus(g_ScsiRequestBlock) == aspi::kStatusPending;
    };
    // Virtual time stands while the scanner works on a command, however fast the threads
    // run: a sleep of the window's during which the scanner answers takes no time, and one
    // during which it begins to write waits for it, so that the writing starts on the tick
    // the final command went out on. Only the writing takes time.
    clock.passes = [&] {
        if (std::this_thread::get_id() != window || !pending())
            return true;
        while (pending() && !writing)
            std::this_thread::yield();
        return writing.load();
    };
    std::vector<std::string> texts;
    std::vector<uint32_t> shownAt;
    bool tried = false;
    clock.onSleep = [&] {
        if (std::this_thread::get_id() != window)
            return;
        if (texts.empty() || texts.back() != Status()) {
            texts.push_back(Status());
            shownAt.push_back(os::GetTickCount());
        }
        if (writing && !tried) {
            tried = true;
            EXPECT_EQ(JobControls(), std::vector<bool>(5, false));
            EXPECT_EQ(IsScannerHeld(), 1);
            TryEverything();
        }
        { const std::lock_guard lock(mutex); }
        clockMoved.notify_all();
        // The window sees the answer before its clock passes the writing's end.
        if (writing && static_cast<int32_t>(os::GetTickCount() - due) >= 0) {
            while (pending())
                std::this_thread::yield();
            writing = false;
        }
    };
    // The transfer goes out half-way between two ticks of the window's timer: the scanner's
    // 30 s then hold 30 ticks, and none of them falls on its answer.
    driver->AdvanceTime(ui::EventLoop::Get().NextTimerDelay() + 500);
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    clock.onSleep = nullptr;
    clock.passes = nullptr;

    const auto first = std::find(texts.begin(), texts.end(), "Processing...");
    shownAt.erase(shownAt.begin(), shownAt.begin() + (first - texts.begin()));
    texts.erase(texts.begin(), first);
    EXPECT_EQ(texts, DownloadTexts());
    // The count moves on once a second of the window's clock.
    for (size_t i = 2; i + 1 < shownAt.size(); ++i)
        EXPECT_EQ(shownAt[i] - shownAt[i - 1], 1000u) << texts[i];
    EXPECT_EQ(Status(), kCompleted);
    EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
    ExpectNewFirmwareAndScannerBack();
}

// Another program takes the scanner after the ready checks, just as the transfer asks for
// it: the box offers Retry, which goes on once the scanner is free and asks again while it
// is not; Cancel sends nothing.
TEST_F(DownloadDialog, ScannerInUseOffersRetry) {
    struct Case {
        const char* what;
        uint32_t refusals;  // lock requests the other program refuses, from the transfer's own
        std::vector<int> answers;
        bool sent;
    } cases[] = {
        {"retry once it is free", 5, {ui::IDRETRY}, true},
        {"retry while still taken, then cancel", 6, {ui::IDRETRY, ui::IDCANCEL}, false},
        {"cancel", 5, {ui::IDCANCEL}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect(N::kVendorDapne, N::kLumifold142, emu::EmulatedInterface::StiUsb);
        Open();
        OpenFile("fw.bin");
        const Bytes before = Flash();
        // The transfer's two ready checks pass; its five tries to take the scanner do not.
        emulated_.service->RefuseLocks(record_.internalName, 2, c.refusals);
        for (int answer : c.answers)
            driver->ExpectBox(kInUse, ui::MB_RETRYCANCEL, answer);
        dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
        EXPECT_TRUE(driver->AllMet());
        EXPECT_EQ(Status(), c.sent ? kCompleted : kFailed);
        EXPECT_EQ(WriteBuffers(), c.sent ? 97 : 0);
        if (!c.sent) {
            EXPECT_EQ(Flash(), before);
        }
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
        TearDown();
        SetUp();
    }
}

// The progress bar: the share sent in blue from the left, the rest white, inside a
// one-pixel margin.
TEST_F(DownloadDialog, ProgressBarPaintsTheShareSent) {
    Connect();
    Open();
    dlg->m_Downloader.PaintProgress(25);
    const ui::Rect r = dlg->GetItemClientRect(CUDlgDlpro::IDC_PROGRESS).Inflate(-1, -1);
    const int w = r.right - r.left;
    const ui::DisplayList& list = dlg->Surface(CUDlgDlpro::IDC_PROGRESS);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].rect, (ui::Rect{r.left, r.top, r.left + w / 4, r.bottom}));
    EXPECT_EQ(list[0].color, ui::RGB(60, 88, 200));
    EXPECT_EQ(list[1].rect, (ui::Rect{r.right - w * 75 / 100, r.top, r.right, r.bottom}));
    EXPECT_EQ(list[1].color, ui::RGB(255, 255, 255));
    dlg->m_Downloader.PaintProgress(-1);
    EXPECT_EQ(dlg->m_Downloader.progress, 25);
}

// Every block refused three times, or the final command refused: "Failed.", the old
// firmware, a scanner that answers and a window to use again.
TEST_F(DownloadDialog, FailedDownloadsLeaveTheOldFirmware) {
    struct Case {
        const char* what;
        uint32_t failAt;  // WRITE BUFFER occurrence of the first attempt; 0: the final one
    } cases[] = {{"first block", 1}, {"a middle block", 40}, {"last block", 96}, {"final", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect();
        Open();
        OpenFile("fw.bin");
        const Bytes before = Flash();
        if (c.failAt != 0) {
            for (uint32_t k = 0; k < 3; ++k)
                Scanner().FailOpcode(kWriteBuffer, (k + 1) * c.failAt - k, emu::kSenseInvalidField);
            for (int k = 0; k < 3; ++k)
                driver->ExpectBox(kInvalidField, ui::IDOK);
        } else {
            Scanner().FailOpcode(kWriteBuffer, 97, emu::kSenseWriteError);
            driver->ExpectBox(kWriteError, ui::IDOK);
        }
        dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
        EXPECT_EQ(Status(), kFailed);
        EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
        EXPECT_EQ(Flash(), before);
        EXPECT_TRUE(Scanner().Present());
        EXPECT_EQ(WaitScannerReady(record_.haId, record_.targetId, 1), 1);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_EQ(WriteBuffers(), c.failAt != 0 ? 3 * static_cast<int>(c.failAt) : 97);
        TearDown();
        SetUp();
    }
}

// A scanner that took the image but never comes back is not reported as done.
TEST_F(DownloadDialog, ScannerThatNeverReturns) {
    Connect();
    OnReceiver([](emu::FlashReceiver& r) { r.NeverReturn(); });
    Open();
    OpenFile("fw.bin");
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    EXPECT_EQ(Status(), "Completed, but the scanner did not come back.");
    EXPECT_EQ(ctx_.connected, 0);
    EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
}

TEST_F(DownloadDialog, AboutBoxOfAUsbScannerAndOfNone) {
    Connect(N::kVendorDapne, N::kLumifold142, emu::EmulatedInterface::StiUsb);
    Open();
    driver->ExpectDialog(CUDlgDlproAbout::IDD, [](ui::headless::DialogDriver& d) {
        EXPECT_EQ(d.Text(113), "USB STI");
        for (unsigned id : {1023u, 1025u, 109u, 110u})
            EXPECT_FALSE(d.Visible(id)) << id;
        EXPECT_EQ(d.Text(102), "Dapne   ");
        EXPECT_EQ(d.Text(107), "Not Open File !");
        EXPECT_EQ(d.Text(1066), "File Version :");
        d.Click(1);
    });
    dlg->InputClick(CUDlgDlpro::IDC_ABOUT);

    ctx_.connected = 0;
    driver->ExpectDialog(CUDlgDlproAbout::IDD, [](ui::headless::DialogDriver& d) {
        for (unsigned id : {102u, 1012u, 109u, 110u, 113u})
            EXPECT_EQ(d.Text(id), "No device !") << id;
        EXPECT_EQ(d.Text(104), "");
        d.Click(1);
    });
    dlg->InputClick(CUDlgDlpro::IDC_ABOUT);
    EXPECT_EQ(dlg->m_Downloader.revision, "No dev!");
}

}  // namespace

namespace {

// The engine's error box: the command layer's text for the codes, a caption by the kind
// of error.
TEST_F(DownloadDialog, ScannerErrorTextsAndCaptions) {
    struct Case {
        uint8_t key, asc, ascq;
        const char* text;
        const char* caption;
    } cases[] = {
        {0xFF, 0x00, 0x7F, "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(ff,07f)",
         "Source Message"},
        {0xFF, 0x01, 0x7F, "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(ff,17f)",
         "Free Size Setting Message"},
        {0xFF, 0x02, 0x01, "This file cannot use with the current scanner !", "DownLoad Message"},
        {0x0E, 0x99, 0x99, "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(e,9999)",
         "Scanner Message"},
    };
    Connect();
    Open();
    for (const Case& c : cases) {
        driver->ExpectBox(c.text, ui::MB_OK | ui::MB_ICONWARNING, ui::IDOK);
        dlg->m_Downloader.ShowScannerError(dlg.get(), c.key, c.asc, c.ascq);
        EXPECT_EQ(driver->Boxes().back().caption, c.caption);
    }
}

// With the command layer's errors suppressed a refused block still ends the attempt.
TEST_F(DownloadDialog, RefusedBlockCountsAlsoWhileErrorsAreSuppressed) {
    Connect();
    Open();
    OpenFile("fw.bin");
    g_bSuppressScsiErrors = 1;
    for (uint32_t k = 0; k < 3; ++k)
        Scanner().FailOpcode(kWriteBuffer, (k + 1) * 5 - k, emu::kSenseInvalidField);
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    g_bSuppressScsiErrors = 0;
    EXPECT_EQ(Status(), kFailed);
    EXPECT_EQ(WriteBuffers(), 15);
    OnReceiver([](emu::FlashReceiver& r) { EXPECT_EQ(r.Commits(), 0); });
}

// With no scanner found, the program runs on the simulated one; the download does not
// pretend to write a firmware: each attempt's first block finds no device, and the window
// says "Failed.".
TEST_F(DownloadDialog, SimulatedScannerTakesNoFirmware) {
    Emulate({});
    WriteKpTrem("[Debug]\r\nDummyModel=Lumifold 142\r\n");
    ASSERT_EQ(ctx_.Reopen(1, 3, 1), 1);
    ASSERT_EQ(g_bDummyDevice, 1);
    Open();
    OpenFile("fw.bin");
    ASSERT_EQ(Status().substr(0, kCompleted.size()), kCompleted);
    for (int k = 0; k < 3; ++k)
        driver->ExpectBox("Scanner request failed! \r\nError code=182", ui::IDOK);
    dlg->InputClick(CUDlgDlpro::IDC_TRANSFER_FILE);
    EXPECT_TRUE(driver->AllMet());
    EXPECT_EQ(Status(), kFailed);
    EXPECT_EQ(dlg->m_Downloader.writing, 0);
    EXPECT_EQ(JobControls(), std::vector<bool>(5, true));
}

}  // namespace
