/*
 * Drives sti::EmulatedService through device handles on one emulated scanner. The tests cover
 * locking against another handle, a destroyed handle or a foreign lock; the offline answers of a
 * scanner that is switched off or removed; the refusal of escape requests whose lengths go past
 * their buffers; event subscription; launch recording; and waiting for notification reads. The
 * fixture registers the scanner under kName and opens one handle. Lock timeouts are read on a
 * virtual clock, so a wait shows up as an exact tick difference.
 */
#include "platform/sti/emulated_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "emulator/emulated_scanner.h"
#include "emulator/models.h"
#include "platform/aspi/aspi.h"
#include "platform/os/clock.h"

namespace {

// The same name registers the device and opens it; CreateDevice finds a device only under the name
// AddDevice was given.
constexpr char16_t kName[] = u"usb0";

// Writes v low byte first: 0x12345678 becomes 78 56 34 12 at p[0..3].
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

class EmulatedServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::ModelProfile profile;
        // Aborts the test at once if the model profile is not found, since every test needs the
        // scanner.
        ASSERT_TRUE(emu::FindModel("VORDANIX", "QT-R7542C", &profile));
        scanner_ = std::make_shared<emu::EmulatedScanner>(profile);
        sti::EmulatedDeviceConfig config;
        config.internalName = kName;
        config.vendorDescription = u"Tarvelion";
        config.deviceDescription = u"QT-R7542C";
        // Registration comes before Open, because Open creates the handle by name through the
        // service.
        service_->AddDevice(scanner_, config);
        device_ = Open();
        ASSERT_NE(device_, nullptr);
    }
    std::shared_ptr<sti::StiDevice> Open() {
        std::shared_ptr<sti::StiDevice> device;
        // EXPECT rather than ASSERT, so the function can still return a value; on failure the
        // caller gets the empty pointer and checks it itself.
        EXPECT_EQ(service_->CreateDevice(kName, sti::kDeviceCreateStatus, device), sti::kOk);
        return device;
    }

    // Declared first, so the virtual clock exists before the service and handles are made and is
    // undone after they are gone.
    os::ScopedVirtualClock clock_;
    std::shared_ptr<sti::EmulatedService> service_ = std::make_shared<sti::EmulatedService>();
    std::shared_ptr<emu::EmulatedScanner> scanner_;
    std::shared_ptr<sti::StiDevice> device_;
};

TEST_F(EmulatedServiceTest, LockHeldElsewhereFailsAfterTheTimeoutAndIsFreeOnceReleased) {
    enum class Holder { OtherProgram, OtherObject, DestroyedObject };
    // One handle, device_, serves all three passes; each pass ends with the lock free, so the next
    // one starts clean.
    for (Holder holder : {Holder::OtherProgram, Holder::OtherObject, Holder::DestroyedObject}) {
        SCOPED_TRACE(static_cast<int>(holder));
        std::shared_ptr<sti::StiDevice> other;
        if (holder == Holder::OtherProgram) {
            // A foreign lock is not reported by Locked, which is why the check below lets the
            // OtherProgram case through.
            service_->SetForeignLock(kName, true);
        } else {
            other = Open();
            ASSERT_EQ(other->LockDevice(0), sti::kOk);
        }
        const uint32_t before = os::GetTickCount();
        // Against a held lock the call waits the whole 500 ticks, then fails.
        EXPECT_EQ(device_->LockDevice(500), sti::kErrorDeviceLocked);
        EXPECT_EQ(os::GetTickCount() - before, 500u);
        // Unlocking a lock one does not hold must not take it from the holder.
        EXPECT_TRUE(sti::Failed(device_->UnLockDevice()));
        EXPECT_TRUE(service_->Locked(kName) || holder == Holder::OtherProgram);

        switch (holder) {
            case Holder::OtherProgram:
                service_->SetForeignLock(kName, false);
                break;
            case Holder::OtherObject:
                EXPECT_EQ(other->UnLockDevice(), sti::kOk);
                break;
            case Holder::DestroyedObject:
                other.reset();  // a holder that goes away frees the lock
                break;
        }
        const uint32_t released = os::GetTickCount();
        EXPECT_EQ(device_->LockDevice(500), sti::kOk);
        EXPECT_EQ(os::GetTickCount(), released) << "a free lock is taken without waiting";
        // Locking twice is not counted: the one unlock that follows frees the device, as the check
        // after it shows.
        EXPECT_EQ(device_->LockDevice(500), sti::kOk) << "the holder may lock again";
        EXPECT_EQ(device_->UnLockDevice(), sti::kOk);
        EXPECT_FALSE(service_->Locked(kName));
    }
}

TEST_F(EmulatedServiceTest, VanishedDeviceAnswersOfflineAndNeverReachesTheScanner) {
    enum class Vanish { SwitchedOff, Unplugged };
    for (Vanish vanish : {Vanish::SwitchedOff, Vanish::Unplugged}) {
        SCOPED_TRACE(static_cast<int>(vanish));
        // Runs the fixture setup again, so each pass gets a fresh scanner and handle; the pass
        // before left them switched off or removed.
        SetUp();
        // Cleared so that the empty-journal check below covers only this pass's calls.
        scanner_->ClearJournal();
        if (vanish == Vanish::SwitchedOff) {
            scanner_->SetPresent(false);
        } else {
            service_->RemoveDevice(kName);
        }
        const uint32_t before = os::GetTickCount();
        // Even with 30000 ticks allowed, an offline device fails without waiting.
        EXPECT_EQ(device_->LockDevice(30000), sti::kErrorOffline);
        EXPECT_EQ(os::GetTickCount(), before) << "a vanished device is not waited for";

        // A six-byte SCSI INQUIRY asking for 96 bytes, the size of out, so only the device's
        // absence can make each code fail.
        const uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
        for (uint32_t code : {0x1002u, 0x1001u, 0x1004u, 5u, 0x1003u, 4u}) {
            uint8_t in[16] = {};
            std::memcpy(in, inquiry, sizeof(inquiry));
            uint8_t out[96];
            // 0xAB bytes and an actual of 77 are sentinels: an offline answer must set actual to 0
            // and leave out untouched.
            std::memset(out, 0xAB, sizeof(out));
            uint32_t actual = 77;
            EXPECT_EQ(device_->Escape(code, in, 6, out, sizeof(out), &actual), sti::kErrorOffline)
                << std::hex << code;
            EXPECT_EQ(actual, 0u);
            EXPECT_EQ(out[0], 0xAB) << "output touched for code " << std::hex << code;
        }
        EXPECT_TRUE(scanner_->Journal().empty());
        std::shared_ptr<sti::StiDevice> again;
        EXPECT_TRUE(sti::Failed(service_->CreateDevice(kName, sti::kDeviceCreateStatus, again)));
    }
}

// A scanner switched off and on again under a held lock comes back unlocked: the holder's
// unlock fails, and anyone may lock it.
TEST_F(EmulatedServiceTest, ALockDoesNotOutliveTheScannersReturn) {
    ASSERT_EQ(device_->LockDevice(0), sti::kOk);
    scanner_->SetPresent(false);
    // While the scanner is off, even its holder gets the offline error rather than a relock.
    EXPECT_EQ(device_->LockDevice(0), sti::kErrorOffline);
    scanner_->SetPresent(true);
    EXPECT_FALSE(service_->Locked(kName));
    // The lock ended when the scanner went away, so the old holder has nothing to unlock.
    EXPECT_TRUE(sti::Failed(device_->UnLockDevice()));
    std::shared_ptr<sti::StiDevice> other = Open();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->LockDevice(0), sti::kOk);
    EXPECT_TRUE(service_->Locked(kName));
    EXPECT_EQ(device_->LockDevice(0), sti::kErrorDeviceLocked) << "the new holder keeps it";
    EXPECT_EQ(other->UnLockDevice(), sti::kOk);
}

TEST_F(EmulatedServiceTest, DriverRefusesRequestsWhoseLengthsExceedTheirBuffers) {
    uint8_t data[8] = {};
    uint32_t status = 0;
    // Each handle records its buffer's size, and a request's length is checked against it: 96 is
    // more than the 8 bytes of data.
    sti::ScopedHandle dataHandle(data, sizeof(data));
    sti::ScopedHandle statusHandle(&status, sizeof(status));
    struct Case {
        const char* what;
        uint32_t direction;
        uint32_t length;
        uint32_t dataHandle;
        uint32_t statusHandle;
    } structured[] = {
        {"data longer than its buffer", 1, 96, dataHandle.get(), statusHandle.get()},
        {"unknown data handle", 1, 8, 0x7FFFFFF0, statusHandle.get()},
        {"unknown status handle", 0, 0, 0, 0x7FFFFFF0},
    };
    for (const Case& c : structured) {
        uint8_t request[32] = {};
        PutLe32(request, c.direction);
        // Byte 4 is the command, byte 8 its allocation length, and byte 14 the command length: 6
        // for this six-byte command, 10 for the ten-byte 0x2A below.
        request[4] = 0x12;
        request[8] = 96;
        request[14] = 6;
        PutLe32(request + 16, c.length);
        PutLe32(request + 20, c.dataHandle);
        PutLe32(request + 24, c.statusHandle);
        // The structured form passes a zero input length and no output buffer; its data and status
        // travel by the handles in the request.
        EXPECT_EQ(device_->Escape(1, request, 0, nullptr, 0, nullptr), sti::kErrorInvalidParameter)
            << c.what;
    }
    // The flat form of a WOW64 host: data out longer than the request, data in longer
    // than the reply.
    uint8_t flat[28] = {};
    uint8_t reply[72] = {};
    PutLe32(flat, 2);
    flat[4] = 0x2A;
    flat[14] = 10;
    // In the flat form the length sits at offset 20: direction 2 sends 100 bytes out from a
    // request of only 28.
    PutLe32(flat + 20, 100);
    EXPECT_EQ(device_->Escape(1, flat, sizeof(flat), reply, sizeof(reply), nullptr),
              sti::kErrorInvalidParameter);
    // The same 100 as an input length is more than the 72-byte reply buffer.
    PutLe32(flat, 1);
    flat[4] = 0x12;
    EXPECT_EQ(device_->Escape(1, flat, sizeof(flat), reply, sizeof(reply), nullptr),
              sti::kErrorInvalidParameter);
    // None of the refused requests got as far as the scanner.
    EXPECT_TRUE(scanner_->Journal().empty());
}

TEST_F(EmulatedServiceTest, SubscriberIsSignalledUntilItUnsubscribes) {
    for (uint32_t size : {24u, 36u}) {
        SCOPED_TRACE(size);
        aspi::CompletionEvent event;
        sti::ScopedHandle handle(&event, sizeof(event));
        uint8_t block[36] = {};
        PutLe32(block, size);
        PutLe32(block + 4, sti::kSubscribeEventNotification);
        // The block size decides where the event handle goes: offset 16 in a 24-byte block, offset
        // 24 in a 36-byte one.
        PutLe32(block + (size == 24 ? 16 : 24), handle.get());

        uint8_t wrongSize[36];
        std::memcpy(wrongSize, block, sizeof(block));
        // The size field is swapped to the other size, so it no longer matches the length passed
        // to Subscribe.
        PutLe32(wrongSize, size == 24 ? 36 : 24);
        EXPECT_EQ(device_->Subscribe(wrongSize, size), sti::kErrorInvalidParameter);
        // A block with the right size and type but no handle is refused too.
        uint8_t noEvent[36] = {};
        PutLe32(noEvent, size);
        PutLe32(noEvent + 4, sti::kSubscribeEventNotification);
        EXPECT_EQ(device_->Subscribe(noEvent, size), sti::kErrorInvalidParameter);

        ASSERT_EQ(device_->Subscribe(block, size), sti::kOk);
        ASSERT_TRUE(service_->RaiseEvent(kName, sti::kEventButton2));
        EXPECT_TRUE(event.IsSet());
        sti::Notification last;
        ASSERT_EQ(device_->GetLastNotificationData(last), sti::kOk);
        EXPECT_EQ(last.size, 84u);
        EXPECT_EQ(last.code, sti::kEventButton2);

        EXPECT_EQ(device_->UnSubscribe(), sti::kOk);
        // Reset so that the next check sees only a signal from the raise after UnSubscribe.
        event.Reset();
        ASSERT_TRUE(service_->RaiseEvent(kName, sti::kEventScanImage));
        EXPECT_FALSE(event.IsSet()) << "signalled after UnSubscribe";
        // Notification data is still kept after UnSubscribe; only the signalling stops.
        ASSERT_EQ(device_->GetLastNotificationData(last), sti::kOk);
        EXPECT_EQ(last.code, sti::kEventScanImage) << "the last notification is the newest";
        EXPECT_EQ(device_->UnSubscribe(), sti::kErrorNotSubscribed);
    }
    // Raising an event for an unregistered name fails.
    EXPECT_FALSE(service_->RaiseEvent(u"nobody", sti::kEventButton1));
}

TEST_F(EmulatedServiceTest, LaunchIsRecordedForKnownDevicesOnly) {
    sti::Notification notification;
    notification.code = sti::kEventFeederLoaded;
    EXPECT_EQ(service_->LaunchApplicationForDevice(u"nobody", nullptr, notification),
              sti::kErrorNotFound);
    // Only a registered device's launch is recorded; the unknown name above adds nothing to
    // Launches.
    EXPECT_EQ(service_->LaunchApplicationForDevice(kName, nullptr, notification), sti::kOk);
    const auto launches = service_->Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].deviceName, kName);
    EXPECT_EQ(launches[0].code, sti::kEventFeederLoaded);
}

TEST_F(EmulatedServiceTest, WaitForNotificationReadsWakesOnAReadFromAnotherThread) {
    // With a zero timeout and no read yet, the wait fails at once.
    EXPECT_FALSE(service_->WaitForNotificationReads(kName, 1, std::chrono::milliseconds(0)));
    std::thread reader([this] {
        sti::Notification notification;
        device_->GetLastNotificationData(notification);
    });
    // Without a timeout the wait returns when the reader thread's GetLastNotificationData counts
    // as the first read.
    EXPECT_TRUE(service_->WaitForNotificationReads(kName, 1));
    reader.join();
    EXPECT_FALSE(service_->WaitForNotificationReads(u"nobody", 1, std::chrono::milliseconds(0)));
}

}  // namespace
