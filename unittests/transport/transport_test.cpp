/*
 * Tests the scanner transport layer against an emulated SCSI provider and an emulated still-image
 * service, with a virtual clock, so that timeouts pass instantly and exactly. The fixture installs
 * both emulations and forces the host override to 0 before each test. Tests follow one order:
 * register devices, `OpenTransports`, enumerate, select a device, then send requests through
 * `Submit`. They cover enumeration limits and de-duplication, probe aborts, inquiry filters, the
 * four routine sets and their Escape layouts, the two lock modes, button-event forwarding and a
 * worker that cannot start. `TearDown` always ends the transport before it resets the override.
 */
#include "transport/transport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulated_scanner.h"
#include "platform/aspi/emulated_provider.h"
#include "platform/os/clock.h"
#include "platform/os/hive_file.h"
#include "platform/os/registry.h"
#include "platform/sti/emulated_service.h"
#include "transport/button_events.h"
#include "transport/sti_path.h"

namespace {

// The lookup failure is non-fatal: the test is marked failed, but a scanner is still built from
// whatever the profile holds, and the message names the product.
std::shared_ptr<emu::EmulatedScanner> MakeScanner(const char* vendor, const char* product) {
    emu::ModelProfile profile;
    EXPECT_TRUE(emu::FindModel(vendor, product, &profile)) << product;
    return std::make_shared<emu::EmulatedScanner>(profile);
}

// Fields are zero-initialised and at most size-1 bytes are copied, so the last byte of each field
// stays zero and longer strings are cut.
InquiryPattern Inquiry(const char* vendor, const char* product) {
    InquiryPattern p{};
    std::memcpy(p.vendor, vendor, std::min(std::strlen(vendor), sizeof(p.vendor) - 1));
    std::memcpy(p.product, product, std::min(std::strlen(product), sizeof(p.product) - 1));
    return p;
}

class TransportTest : public ::testing::Test {
protected:
    // Each test starts on the host override 0. The parameterised and Escape tests switch to 1 for
    // the WOW64 layouts.
    void SetUp() override { SetWow64HostOverride(0); }
    // Ending the transport first stops any forwarding thread and releases devices while the
    // emulations are still installed.
    void TearDown() override {
        TermTransport();
        SetWow64HostOverride(-1);
    }
    // The default expects both the ASPI and STI bits. An `ASSERT` here only returns from this
    // helper, so the calling test continues after a failure.
    void Open(int expected = kTransportAspi | kTransportSti) {
        int mask = 0;
        ASSERT_EQ(OpenTransports(&mask), 0);
        ASSERT_EQ(mask, expected);
    }
    // Returns only the first `count` records that enumeration filled, out of a buffer sized for
    // the largest list.
    std::vector<DeviceRecord> Enumerate() {
        DeviceRecord records[kMaxListedDevices];
        int count = -1;
        EXPECT_EQ(EnumerateScannerDevices(&count, records), 0);
        return {records, records + count};
    }
    // Defaults give a USB device with kind byte 2 and mode 2. The tests show that mode 2
    // subscribes to events on selection and holds the lock until unlocked, while mode 1 locks
    // around each request.
    void AddSti(std::shared_ptr<aspi::ScsiTarget> device, const std::u16string& name,
                bool usb = true, uint8_t kindByte = 2, uint32_t mode = 2) {
        sti::EmulatedDeviceConfig config;
        config.internalName = name;
        config.vendorDescription = u"Tarvelion";
        config.deviceDescription = u"QT-R7542C";
        config.usb = usb;
        config.transferKindByte = kindByte;
        config.deviceMode = mode;
        service_->AddDevice(std::move(device), config);
    }

    // Members initialise in declaration order, so the scoped installers see the provider and
    // service already built. Reassigning `service_` later does not reinstall it, so the tests that
    // do so also make a local `ScopedService`.
    os::ScopedVirtualClock clock_;
    std::shared_ptr<aspi::EmulatedProvider> provider_ = std::make_shared<aspi::EmulatedProvider>();
    std::shared_ptr<sti::EmulatedService> service_ = std::make_shared<sti::EmulatedService>();
    aspi::ScopedProvider scopedProvider_{provider_};
    sti::ScopedService scopedService_{service_};
};

// Targets 0 to 8 on adapter 0 all answer, yet enumeration lists only eight entries.
TEST_F(TransportTest, NineScannersOnOnePathListEight) {
    for (uint8_t t = 0; t < 9; ++t) {
        provider_->Attach(MakeScanner("VORDANIX", "QT-R7542C"), 0, t);
    }
    Open();
    EXPECT_EQ(Enumerate().size(), 8u);
}

// The same scanner object is reachable through ASPI (adapter 1, target 3) and through the
// still-image service as a non-USB device. It must appear once, as `StiScsi` and ahead of the
// ASPI-only scanner.
TEST_F(TransportTest, ScannerSeenOnBothPathsIsListedOnceAsStillImage) {
    auto scanner = MakeScanner("VORDANIX", "QT-R7542C");
    provider_->Attach(scanner, 1, 3);
    provider_->Attach(MakeScanner("Z.U.L.", "QT-R3532"), 0, 2);
    AddSti(scanner, u"{dev}\\0001", false);
    Open();
    const auto list = Enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, kDeviceKindStiScsi);
    EXPECT_EQ(std::u16string(list[0].internalName), u"{dev}\\0001");
    EXPECT_EQ(list[1].kind, kDeviceKindAspi);
    EXPECT_EQ(list[1].haId, 0);
    EXPECT_EQ(list[1].targetId, 2);
}

TEST_F(TransportTest, SilentTargetIsAbortedAfterTheProbeTimeoutAndSkipped) {
    provider_->Attach(MakeScanner("VORDANIX", "QT-R7542C"), 0, 1);
    provider_->Attach(MakeScanner("VORDANIX", "QT-R7542C"), 0, 2);
    // Requests to target 1 never complete, so every probe sent to it must be aborted.
    provider_->SetLeavePending(0, 1, true);
    Open();
    const uint32_t before = os::GetTickCount();
    const auto list = Enumerate();
    // Both probes of the silent target wait out their 10 s; no other probe waits at all.
    EXPECT_EQ(os::GetTickCount() - before, 20000u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].targetId, 2);
    // Aborts are recorded in the order they were issued, so index 0 is the TEST UNIT READY probe
    // and index 1 the INQUIRY.
    const auto aborts = provider_->Aborts();
    ASSERT_EQ(aborts.size(), 2u);
    const uint8_t opcodes[] = {0x00, 0x12};  // TEST UNIT READY, then INQUIRY
    for (size_t i = 0; i < aborts.size(); ++i) {
        EXPECT_EQ(aborts[i].haId, 0);
        EXPECT_TRUE(aborts[i].found) << "the abort named no pending request";
        EXPECT_EQ(aborts[i].target, 1);
        EXPECT_EQ(aborts[i].opcode, opcodes[i]);
    }
    // The manager gave back every block before the probes' stack frames ended.
    EXPECT_EQ(provider_->PendingCount(), 0u);
}

// 64 is the largest accepted table. A refused call returns 1 and leaves the previous filters in
// force, while an accepted table of non-matching patterns empties the list.
TEST_F(TransportTest, FilterTableRefusesSixtyFiveAndKeepsTheOld) {
    provider_->Attach(MakeScanner("VORDANIX", "QT-R7542C"), 0, 0);
    Open();
    std::vector<InquiryPattern> many(65, Inquiry("NOBODY", "X"));
    EXPECT_EQ(SetInquiryFilters(65, many.data()), 1);
    EXPECT_EQ(Enumerate().size(), 1u);  // the default QT-R pattern still applies
    EXPECT_EQ(SetInquiryFilters(64, many.data()), 0);
    EXPECT_EQ(Enumerate().size(), 0u);
}

// A pattern with no vendor bytes matches on its product prefix. In the three-way pattern, the
// fifth product byte accepts any character (7 or 8), while the later bytes must still match, so
// 7543C fails. A different vendor fails even when the product prefix fits.
TEST(InquiryPatternTest, PrefixAndWildcard) {
    struct Case {
        InquiryPattern pattern;
        const char* product;
        bool matches;
    } cases[] = {
        {Inquiry("", "QT-R"), "QT-R7542C", true},
        {Inquiry("", "QT-R"), "QT-R3532", true},
        {Inquiry("VORDANIX",
                 "QT-R\xFF"
                 "542C"),
         "QT-R7542C", true},
        {Inquiry("VORDANIX",
                 "QT-R\xFF"
                 "542C"),
         "QT-R8542C", true},
        {Inquiry("VORDANIX",
                 "QT-R\xFF"
                 "542C"),
         "QT-R7543C", false},
        {Inquiry("Z.U.L.", "QT-R"), "QT-R7542C", false},
    };
    for (const Case& c : cases) {
        // Standard INQUIRY layout: vendor at bytes 8 to 15, product at 16 to 31. Spaces fill the
        // 24 bytes first, so a short product keeps trailing blanks.
        uint8_t inquiry[96] = {};
        std::memset(inquiry + 8, ' ', 24);
        std::memcpy(inquiry + 8, "VORDANIX", 8);
        std::memcpy(inquiry + 16, c.product, std::strlen(c.product));
        EXPECT_EQ(InquiryPatternMatches(c.pattern, inquiry), c.matches) << c.product;
    }
}

// An unknown edition (99) gets the same 56 inquiry rows as edition 1. The flag changes edition 4
// from 2 rows to 3.
TEST(EditionFilterTest, RowsHaveTheirCounts) {
    EXPECT_EQ(GetEditionFilters(1, false).inquiries.size(), 56u);
    EXPECT_EQ(GetEditionFilters(1, false).names.size(), 12u);
    EXPECT_EQ(GetEditionFilters(0, false).inquiries.size(), 13u);
    EXPECT_EQ(GetEditionFilters(4, true).inquiries.size(), 3u);
    EXPECT_EQ(GetEditionFilters(4, false).inquiries.size(), 2u);
    EXPECT_EQ(GetEditionFilters(99, false).inquiries.size(), 56u);
}

TEST_F(TransportTest, SelectsDeviceAnsweringUnitAttention) {
    auto scanner = MakeScanner("VORDANIX", "QT-R7542C");
    scanner->PowerOn();
    provider_->Attach(scanner, 0, 0);
    Open();
    auto list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    // Powered on again after enumeration, so that selection meets the fresh power-on state and
    // must still succeed. A null record is refused with 1.
    scanner->PowerOn();
    EXPECT_EQ(SelectCurrentDevice(&list[0]), 0);
    EXPECT_EQ(SelectCurrentDevice(nullptr), 1);
}

// With nothing selected, the request still gets a final status, both as the return value and
// stored in the block, so a waiting sender is released.
TEST_F(TransportTest, NoCurrentDeviceCompletesWithNoDevice) {
    Open();
    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    EXPECT_EQ(SendSrb(&srb), aspi::kStatusNoDevice);
    EXPECT_EQ(aspi::RequestStatus(srb), aspi::kStatusNoDevice);
    EXPECT_EQ(LockCurrentDevice(), kTransportNoDevice);
}

// Submits like the request layer: event notification, wait while pending.
uint8_t Submit(aspi::SRB_ExecSCSICmd& srb) {
    aspi::CompletionEvent event;
    srb.flags |= aspi::kFlagEventNotify;
    srb.postEvent = &event;
    SendSrb(&srb);
    if (aspi::RequestStatus(srb) == aspi::kStatusPending) {
        event.Wait();
    }
    return aspi::RequestStatus(srb);
}

// One routine set is a host override (0: 32-bit host, 1: WOW64) and a transfer-kind byte. All four
// combinations run through the parameterised tests.
struct RoutineSet {
    int wow64;
    uint8_t kindByte;
};

class RoutineSetTest : public TransportTest, public ::testing::WithParamInterface<RoutineSet> {};

TEST_P(RoutineSetTest, RoundTripsDataStatusAndSense) {
    SetWow64HostOverride(GetParam().wow64);
    auto scanner = MakeScanner("VORDANIX", "QT-R7542C");
    AddSti(scanner, u"usb0", true, GetParam().kindByte);
    Open(kTransportAspi | kTransportSti);
    auto list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    // A USB still-image device is listed as `StiUsb` with speed 0.
    EXPECT_EQ(list[0].kind, kDeviceKindStiUsb);
    EXPECT_EQ(list[0].usbSpeed, 0);
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);

    // Data in: INQUIRY.
    uint8_t data[96] = {};
    aspi::SRB_ExecSCSICmd in{};
    in.flags = aspi::kFlagDataIn;
    in.cdbLength = 6;
    in.cdb[0] = 0x12;
    in.cdb[4] = 96;
    in.buffer = data;
    in.bufferLength = 96;
    in.senseLength = 14;
    EXPECT_EQ(Submit(in), aspi::kStatusCompleted);
    EXPECT_EQ(std::memcmp(data, scanner->InquiryData().data(), 96), 0);

    // A command the scanner refuses: CHECK CONDITION with its sense.
    scanner->FailNthCommand(1, emu::kSenseInvalidField);
    // No buffer and an all-zero CDB: the refusal comes from the scanner, not from the data path.
    aspi::SRB_ExecSCSICmd bad{};
    bad.flags = aspi::kFlagDataOut;
    bad.cdbLength = 6;
    bad.senseLength = 14;
    EXPECT_EQ(Submit(bad), aspi::kStatusError);
    EXPECT_EQ(bad.targetStatus, aspi::kTargetStatusCheckCondition);
    EXPECT_EQ(bad.senseArea[2] & 0x0F, 0x05);
    EXPECT_EQ(bad.senseArea[12], 0x24);

    // Data out reaches the scanner.
    uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    aspi::SRB_ExecSCSICmd write{};
    write.flags = aspi::kFlagDataOut;
    write.cdbLength = 10;
    // Byte 8 of the 10-byte CDB carries the 8-byte length. The journal's last entry must hold
    // exactly this opcode and data.
    write.cdb[0] = 0xE4;
    write.cdb[8] = 8;
    write.buffer = out;
    write.bufferLength = 8;
    write.senseLength = 14;
    Submit(write);
    const auto journal = scanner->Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().cdb[0], 0xE4);
    EXPECT_EQ(journal.back().dataOut, std::vector<uint8_t>(out, out + 8));
}

TEST_P(RoutineSetTest, ShortReplyLeavesItsResidueAndTheRestOfTheBuffer) {
    SetWow64HostOverride(GetParam().wow64);
    auto scanner = MakeScanner("VORDANIX", "QT-R7542C");
    AddSti(scanner, u"usb0", true, GetParam().kindByte);
    Open();
    auto list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);

    // INQUIRY offered 200 bytes; the scanner has 96.
    std::vector<uint8_t> data(200, 0xEE);
    aspi::SRB_ExecSCSICmd in{};
    in.flags = aspi::kFlagDataIn;
    in.cdbLength = 6;
    in.cdb[0] = 0x12;
    in.cdb[4] = 200;
    in.buffer = data.data();
    in.bufferLength = 200;
    in.senseLength = 14;
    ASSERT_EQ(Submit(in), aspi::kStatusCompleted);
    // 200 bytes offered minus the 96 the scanner returned leaves a residue of 104. Bytes 96 to 199
    // keep their 0xEE fill.
    EXPECT_EQ(in.residue, 104u);
    const std::vector<uint8_t> inquiry = scanner->InquiryData();
    EXPECT_TRUE(std::equal(inquiry.begin(), inquiry.end(), data.begin()));
    EXPECT_EQ(std::count(data.begin() + 96, data.end(), 0xEE), 104);

    // A request that never reaches the scanner moved nothing.
    scanner->SetPresent(false);
    // The residue is cleared first, so the 200 seen afterwards is written by the transport: a
    // failed request reports the whole buffer as not moved.
    in.residue = 0;
    EXPECT_EQ(Submit(in), aspi::kStatusError);
    EXPECT_EQ(in.residue, 200u);
}

// Covers both hosts with kind byte 2 and kind byte 3, whose bit 0 selects transfer kind 1.
INSTANTIATE_TEST_SUITE_P(AllFour, RoutineSetTest,
                         ::testing::Values(RoutineSet{0, 2}, RoutineSet{0, 3}, RoutineSet{1, 2},
                                           RoutineSet{1, 3}));

// Answers READ BUFFER with a counting pattern and takes WRITE BUFFER data; every other
// command goes to the scanner. Large transfers show how each routine set sizes its Escape.
class BulkDevice : public aspi::ScsiTarget {
public:
    explicit BulkDevice(std::shared_ptr<emu::EmulatedScanner> scanner)
        : scanner_(std::move(scanner)) {}
    aspi::ScsiReply Execute(std::span<const uint8_t> cdb, aspi::DataDirection direction,
                            std::span<uint8_t> data) override {
        aspi::ScsiReply reply;
        // Fills byte i with i*7 truncated to 8 bits. For example, i=997 gives 6979, stored as 67,
        // which the Escape test checks at every 997th byte.
        if (cdb[0] == 0x3C && direction == aspi::DataDirection::In) {
            for (size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<uint8_t>(i * 7);
            }
            reply.transferred = data.size();
            return reply;
        }
        if (cdb[0] == 0x3B && direction == aspi::DataDirection::Out) {
            // Keeps only the last WRITE BUFFER payload, so each test pass compares against its own
            // write.
            written.assign(data.begin(), data.end());
            reply.transferred = data.size();
            return reply;
        }
        return scanner_->Execute(cdb, direction, data);
    }
    // Presence follows the wrapped scanner, so clearing it there also hides this device.
    bool Present() const override { return scanner_->Present(); }
    std::vector<uint8_t> written;

private:
    std::shared_ptr<emu::EmulatedScanner> scanner_;
};

TEST_F(TransportTest, EscapeLayoutsFollowHostAndTransferKind) {
    constexpr uint32_t kIn = 10000;
    constexpr uint32_t kOut = 8;
    struct Case {
        int wow64;
        uint8_t kindByte;
        sti::EscapeRecord read;
        sti::EscapeRecord write;
    } cases[] = {
        // 32-bit host, transfer kind 2: the 32-byte request, given with input size 0.
        {0, 2, {1, 0, 0}, {1, 0, 0}},
        {0, 0, {1, 0, 0}, {1, 0, 0}},
        // 32-bit host, transfer kind 1 (bit 0 of the answer): CDB in, data out of band.
        {0, 3, {0x1002, 10, kIn}, {0x1001, 10, kOut}},
        // WOW64 host: the flat request and reply, whatever the transfer kind.
        {1, 2, {1, 28, 68 + kIn}, {1, 24 + kOut, 72}},
        {1, 3, {1, 28, 68 + kIn}, {1, 24 + kOut, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wow64 " << c.wow64 << " kind byte " << +c.kindByte);
        // A fresh service per pass makes the Escape log and the registration start empty. The
        // transport is ended at the bottom of the loop so the next pass opens and selects anew.
        service_ = std::make_shared<sti::EmulatedService>();
        sti::ScopedService scoped(service_);
        SetWow64HostOverride(c.wow64);
        auto device = std::make_shared<BulkDevice>(MakeScanner("VORDANIX", "QT-R7542C"));
        AddSti(device, u"usb0", true, c.kindByte);
        Open();
        auto list = Enumerate();
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);

        std::vector<uint8_t> data(kIn, 0xEE);
        aspi::SRB_ExecSCSICmd read{};
        read.flags = aspi::kFlagDataIn;
        read.cdbLength = 10;
        read.cdb[0] = 0x3C;
        read.buffer = data.data();
        read.bufferLength = kIn;
        read.senseLength = 14;
        // Counted relative to what selection already sent, so exactly one Escape must belong to
        // the read.
        size_t before = service_->Escapes(u"usb0").size();
        EXPECT_EQ(Submit(read), aspi::kStatusCompleted);
        auto escapes = service_->Escapes(u"usb0");
        ASSERT_EQ(escapes.size(), before + 1);
        EXPECT_EQ(escapes.back(), c.read);
        for (size_t i = 0; i < kIn; i += 997) {
            ASSERT_EQ(data[i], static_cast<uint8_t>(i * 7)) << i;
        }

        uint8_t out[kOut] = {8, 7, 6, 5, 4, 3, 2, 1};
        aspi::SRB_ExecSCSICmd write{};
        write.flags = aspi::kFlagDataOut;
        write.cdbLength = 10;
        write.cdb[0] = 0x3B;
        write.buffer = out;
        write.bufferLength = kOut;
        write.senseLength = 14;
        before = escapes.size();
        EXPECT_EQ(Submit(write), aspi::kStatusCompleted);
        escapes = service_->Escapes(u"usb0");
        ASSERT_EQ(escapes.size(), before + 1);
        EXPECT_EQ(escapes.back(), c.write);
        EXPECT_EQ(device->written, std::vector<uint8_t>(out, out + kOut));
        TermTransport();
    }
}

// A lock held elsewhere maps to `LockFailed` and a vanished device to `NoDevice`. In both cases
// the device must not be left locked.
TEST_F(TransportTest, HeldLockFailuresMapToTransportErrors) {
    struct Case {
        bool foreignLock;
        bool vanished;
        int result;
    } cases[] = {{true, false, kTransportLockFailed}, {false, true, kTransportNoDevice}};
    for (const Case& c : cases) {
        service_ = std::make_shared<sti::EmulatedService>();
        sti::ScopedService scoped(service_);
        auto scanner = MakeScanner("VORDANIX", "QT-R7542C");
        AddSti(scanner, u"usb0");
        Open();
        auto list = Enumerate();
        ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
        service_->SetForeignLock(u"usb0", c.foreignLock);
        scanner->SetPresent(!c.vanished);
        EXPECT_EQ(LockCurrentDevice(), c.result);
        EXPECT_FALSE(service_->Locked(u"usb0"));
        TermTransport();
    }
}

// Mode 1 locks per request, so a foreign lock makes the request wait out the 500 ms lock timeout,
// which the virtual clock shows exactly, and then finish as busy.
TEST_F(TransportTest, ForeignLockGivesBusyAfterTheTimeout) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0", true, 2, 1);
    Open();
    auto list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    service_->SetForeignLock(u"usb0", true);
    SetStiLockTimeout(500);
    const uint32_t before = os::GetTickCount();
    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    EXPECT_EQ(Submit(srb), aspi::kStatusBusy);
    EXPECT_EQ(os::GetTickCount() - before, 500u);
}

TEST_F(TransportTest, VanishedStillImageDeviceGivesError) {
    auto scanner = MakeScanner("VORDANIX", "QT-R7542C");
    AddSti(scanner, u"usb0");
    Open();
    auto list = Enumerate();
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    scanner->SetPresent(false);
    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    EXPECT_EQ(Submit(srb), aspi::kStatusError);
}

// In mode 1, the explicit lock and one request together add a single lock, nothing stays locked
// afterwards, and no event subscription is made.
TEST_F(TransportTest, ModeOneLocksAroundEveryRequest) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0", true, 2, 1);
    Open();
    auto list = Enumerate();
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    const uint32_t locks = service_->LockCount(u"usb0");
    EXPECT_EQ(LockCurrentDevice(), 0);
    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    Submit(srb);
    EXPECT_EQ(service_->LockCount(u"usb0"), locks + 1);
    EXPECT_FALSE(service_->Locked(u"usb0"));
    EXPECT_FALSE(service_->Subscribed(u"usb0"));
}

// Mode 2 subscribes on selection and keeps the lock taken for the request until
// `UnlockCurrentDevice`.
TEST_F(TransportTest, ModeTwoHoldsTheLockUntilUnlock) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0");
    Open();
    auto list = Enumerate();
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    EXPECT_TRUE(service_->Subscribed(u"usb0"));
    EXPECT_EQ(LockCurrentDevice(), 0);
    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    Submit(srb);
    EXPECT_TRUE(service_->Locked(u"usb0"));
    UnlockCurrentDevice();
    EXPECT_FALSE(service_->Locked(u"usb0"));
}

TEST_F(TransportTest, StoppingForwardingWhileEventsArriveNeverHangs) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0");
    Open();
    auto list = Enumerate();
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    std::atomic<bool> running{true};
    // Raises events without pause, alternating between a button event and device arrival, until
    // `running` is cleared after the restarts.
    std::thread presser([&] {
        for (unsigned n = 0; running; ++n) {
            service_->RaiseEvent(u"usb0", n % 2 ? sti::kEventButton2 : sti::kEventDeviceArrived);
        }
    });
    // Each restart stops the thread, often while it forwards an event. The bound is a
    // safety net far above the run's length: a lost stop signal would wait for ever.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Waits in real time, not on the virtual clock. Setting `done` under the mutex means the
    // notification cannot be lost between the predicate check and the wait.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) {
            std::fprintf(stderr, "stopping button forwarding hung\n");
            std::abort();
        }
    });
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
        failures += RestartButtonForwarding() != 0;
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_EQ(failures, 0);
    running = false;
    presser.join();
    TermTransport();
    EXPECT_FALSE(service_->Subscribed(u"usb0"));
}

// A device that refuses the subscription leaves the buttons dead: the start is a failure,
// and the next start (the dead thread joined) may succeed.
TEST_F(TransportTest, RefusedSubscriptionIsAFailureAndALaterStartMaySucceed) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0");
    Open();
    auto list = Enumerate();
    // The next two subscriptions are refused. Selection uses the first, the first restart meets
    // the second and returns 4, and the second restart subscribes.
    service_->RefuseSubscriptions(u"usb0", 2);
    // Selecting still succeeds; its forwarding is the first refusal.
    ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
    EXPECT_FALSE(service_->Subscribed(u"usb0"));
    EXPECT_EQ(RestartButtonForwarding(), 4);
    EXPECT_FALSE(service_->Subscribed(u"usb0"));
    EXPECT_EQ(RestartButtonForwarding(), 0);
    EXPECT_TRUE(service_->Subscribed(u"usb0"));
    TermTransport();

    // A begin after a refused one, with no stop between them.
    using namespace transport_detail;
    std::shared_ptr<sti::StiDevice> device;
    ASSERT_FALSE(sti::Failed(service_->CreateDevice(u"usb0", sti::kDeviceCreateStatus, device)));
    std::recursive_mutex section;
    service_->RefuseSubscriptions(u"usb0", 1);
    // Calls the forwarding entry point directly, with a device and a lock of the test's own. A
    // refused begin returns 4 and, with no stop in between, the next begin succeeds.
    EXPECT_EQ(BeginButtonForwarding(list[0], service_, device, false, section), 4);
    EXPECT_FALSE(service_->Subscribed(u"usb0"));
    EXPECT_EQ(BeginButtonForwarding(list[0], service_, device, false, section), 0);
    EXPECT_TRUE(service_->Subscribed(u"usb0"));
    // A running thread is not started twice.
    EXPECT_EQ(BeginButtonForwarding(list[0], service_, device, false, section), 4);
    StopButtonForwarding();
    EXPECT_FALSE(service_->Subscribed(u"usb0"));
}

TEST_F(TransportTest, ButtonPressLaunchesTheRegisteredApplication) {
    char folder[] = "/tmp/transport-registry-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Points the registry root at a fresh temporary folder, where `GetHiveFilePath` then places
    // the machine hive that each pass writes.
    setenv("OMBRELAY_REGISTRY_ROOT", folder, 1);
    struct Case {
        uint32_t disable;
        sti::Guid code;
        size_t launches;
    } cases[] = {
        {0, sti::kEventButton2, 1}, {1, sti::kEventButton2, 0}, {0, sti::kEventDeviceArrived, 0}};
    for (const Case& c : cases) {
        os::Hive hive;
        const std::string base = "SYSTEM\\CurrentControlSet\\Control\\Class\\usb0";
        std::string app = "scanapp";
        hive.AddKey(base + "\\Events\\Button2")
            .values.push_back({"LaunchApplications", os::REG_SZ,
                               std::vector<uint8_t>(app.begin(), app.end() + 0)});
        // A `REG_DWORD` is four little-endian bytes, so the case's value goes in byte 0.
        std::vector<uint8_t> disable(4, 0);
        disable[0] = static_cast<uint8_t>(c.disable);
        hive.AddKey(base + "\\DeviceData")
            .values.push_back({"DisableNotifications", os::REG_DWORD, disable});
        const std::string path = os::GetHiveFilePath(os::HKEY_LOCAL_MACHINE);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << os::SerializeHive(hive);

        // Each pass builds its service after writing the hive, so the device opens against that
        // pass's registry.
        auto service = std::make_shared<sti::EmulatedService>();
        sti::ScopedService scoped(service);
        service_ = service;
        AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0");
        Open();
        auto list = Enumerate();
        ASSERT_EQ(SelectCurrentDevice(&list[0]), 0);
        service->RaiseEvent(u"usb0", c.code);
        // Once the forwarding thread has read the event, stopping it waits until the event
        // is forwarded: the launches are final after TermTransport.
        ASSERT_TRUE(service->WaitForNotificationReads(u"usb0", 1));
        TermTransport();
        const auto launches = service->Launches();
        ASSERT_EQ(launches.size(), c.launches) << c.disable;
        if (!launches.empty()) {
            EXPECT_EQ(launches[0].deviceName, u"usb0");
            EXPECT_EQ(launches[0].code, sti::kEventButton2);
        }
    }
    unsetenv("OMBRELAY_REGISTRY_ROOT");
    std::filesystem::remove_all(folder);
}

// The worker starts the forwarding thread; a program that ends without TermTransport ends
// both, and exits with its own code.
TEST_F(TransportTest, ProgramEndingWhileForwardingRunsExitsCleanly) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0");
    // Runs in a child process. `_Exit(2)` reports a failed setup without running destructors,
    // while `std::exit(0)` runs static teardown with the forwarding thread still alive, and the
    // child must still end with code 0.
    EXPECT_EXIT(
        {
            Open();
            auto list = Enumerate();
            if (list.size() != 1 || SelectCurrentDevice(&list[0]) != 0 ||
                !service_->Subscribed(u"usb0")) {
                std::_Exit(2);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// From here on this process can start no thread: an ordinary user with no room for one.
bool DenyNewThreads() {
    // The process limit does not bind root, so root first changes to another user id. Any failing
    // call returns false, and the caller exits with 100.
    if (geteuid() == 0 && setuid(65534) != 0) {
        return false;
    }
    const rlimit none{0, 0};
    // An `RLIMIT_NPROC` of 0 makes every later thread creation in this process fail for a non-root
    // user.
    return setrlimit(RLIMIT_NPROC, &none) == 0;
}

TEST_F(TransportTest, WorkerThatCannotStartFailsEveryCommand) {
    AddSti(MakeScanner("VORDANIX", "QT-R7542C"), u"usb0");
    EXPECT_EXIT(
        {
            if (!DenyNewThreads()) {
                std::_Exit(100);
            }
            using namespace transport_detail;
            DeviceRecord record{};
            record.kind = kDeviceKindStiUsb;
            std::copy_n(u"usb0", 4, record.internalName);
            int failures = 0;
            failures += StiStartup(false) != 0;
            failures += StiOpen(record) == 0;
            failures += StiLock() == 0;
            const StiNamePattern anyName{};
            const InquiryPattern anyInquiry{};
            DeviceRecord records[kMaxDevicesPerPath];
            int count = -1;
            failures += EnumerateStiScanners(&anyName, 1, &anyInquiry, 1, records, &count) == 0;
            failures += count != 0;
            // A request still completes, so that its sender's wait ends.
            aspi::SRB_ExecSCSICmd srb{};
            srb.cdbLength = 6;
            aspi::MarkPending(srb);
            StiExecute(&srb);
            failures += aspi::RequestStatus(srb) != aspi::kStatusError;
            // Selecting the scanner fails rather than waiting for a readiness reply.
            failures += SelectCurrentDevice(&record) == 0;
            std::_Exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
