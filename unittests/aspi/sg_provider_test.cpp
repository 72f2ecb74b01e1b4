#include "platform/aspi/sg_provider.h"

#include <gtest/gtest.h>
#include <scsi/sg_io_linux.h>
#include <scsi/sg_pt.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using aspi::SgDirection;
using aspi::SgOutcome;

// Stands in for /dev/sg* and the pass-through library: each command reports `outcome`,
// writes `sense` and delivers `answer` as data in.
class FakeSg : public aspi::SgSystem {
public:
    std::map<std::string, aspi::SgAddress> nodes;
    SgOutcome outcome;
    std::vector<uint8_t> sense;
    std::vector<uint8_t> answer;
    // Runs inside every command, before it ends.
    std::function<void()> during;

    std::vector<uint8_t> seenCdb;
    SgDirection seenDirection = SgDirection::None;
    size_t seenDataLength = 0;
    size_t seenSenseRoom = 0;
    int seenTimeout = 0;
    int seenFd = -1;

    std::vector<std::string> ListDeviceNodes() override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [path, address] : nodes) {
            out.push_back(path);
        }
        return out;
    }
    int Open(const std::string& path) override {
        std::lock_guard lock(mutex_);
        auto it = nodes.find(path);
        if (it == nodes.end()) {
            return -1;
        }
        const int fd = nextFd_++;
        addresses_[fd] = it->second;
        open_.insert(fd);
        return fd;
    }
    void Close(int fd) override {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(open_.erase(fd), 1u) << "closed twice or never opened: " << fd;
    }
    bool GetScsiAddress(int fd, aspi::SgAddress& address) override {
        std::lock_guard lock(mutex_);
        address = addresses_.at(fd);
        return true;
    }
    SgOutcome Execute(int fd, const aspi::SgCommand& command) override {
        EXPECT_TRUE(IsOpen(fd));
        seenFd = fd;
        seenCdb.assign(command.cdb.begin(), command.cdb.end());
        seenDirection = command.direction;
        seenDataLength = command.data.size();
        seenSenseRoom = command.sense.size();
        seenTimeout = command.timeoutSeconds;
        if (command.direction == SgDirection::In) {
            std::copy_n(answer.begin(), std::min(answer.size(), command.data.size()),
                        command.data.begin());
        }
        SgOutcome result = outcome;
        const size_t n = std::min(sense.size(), command.sense.size());
        std::copy_n(sense.begin(), n, command.sense.begin());
        result.senseLength = static_cast<int>(n);
        if (during) {
            during();
        }
        EXPECT_TRUE(IsOpen(fd)) << "the descriptor was closed during the command";
        return result;
    }

    bool IsOpen(int fd) {
        std::lock_guard lock(mutex_);
        return open_.contains(fd);
    }
    size_t OpenCount() {
        std::lock_guard lock(mutex_);
        return open_.size();
    }

private:
    std::mutex mutex_;
    int nextFd_ = 100;
    std::map<int, aspi::SgAddress> addresses_;
    std::set<int> open_;
};

constexpr aspi::SgAddress kScanner{0, 0, 1, 0, 6};

// Sends the request as the request layer does, with an event, and waits until the
// provider has completed it; returns the request status it ended with.
uint8_t SendAndWait(aspi::Provider& provider, aspi::SRB_ExecSCSICmd& srb) {
    aspi::CompletionEvent done;
    srb.flags |= aspi::kFlagEventNotify;
    srb.postEvent = &done;
    provider.SendASPI32Command(srb);
    if (aspi::RequestStatus(srb) == aspi::kStatusPending) {
        done.Wait();
    }
    srb.flags &= static_cast<uint8_t>(~aspi::kFlagEventNotify);
    srb.postEvent = nullptr;
    return aspi::RequestStatus(srb);
}

class SgProviderTest : public ::testing::Test {
protected:
    SgProviderTest() {
        auto fake = std::make_unique<FakeSg>();
        sg_ = fake.get();
        sg_->nodes["/dev/sg3"] = kScanner;
        provider_ = std::make_unique<aspi::SgProvider>(std::move(fake));
        provider_->GetASPI32SupportInfo();
    }

    // A READ of `length` bytes into `data_` to the scanner, with the request layer's
    // sense length.
    aspi::SRB_ExecSCSICmd Read(uint32_t length) {
        aspi::SRB_ExecSCSICmd srb{};
        srb.target = kScanner.scsiId;
        srb.flags = aspi::kFlagDataIn;
        srb.cdbLength = 10;
        srb.cdb[0] = 0x28;
        srb.buffer = data_;
        srb.bufferLength = length;
        srb.senseLength = 14;
        return srb;
    }

    // Sends the request with `done` as its event; the provider's thread takes it.
    void Start(aspi::SRB_ExecSCSICmd& srb, aspi::CompletionEvent& done) {
        srb.flags |= aspi::kFlagEventNotify;
        srb.postEvent = &done;
        EXPECT_EQ(provider_->SendASPI32Command(srb), aspi::kStatusPending);
    }

    FakeSg* sg_ = nullptr;
    std::unique_ptr<aspi::SgProvider> provider_;
    uint8_t data_[16] = {};
};

TEST(SgProviderScanTest, ListsScannersOnly) {
    auto fake = std::make_unique<FakeSg>();
    fake->nodes["/dev/sg0"] = {0, 0, 0, 0, 0};  // a disk
    fake->nodes["/dev/sg1"] = {2, 0, 5, 0, 6};  // a scanner on host 2, id 5
    fake->nodes["/dev/sg2"] = {1, 0, 3, 1, 6};  // LUN 1 of a scanner: out of reach
    FakeSg* sg = fake.get();
    aspi::SgProvider provider(std::move(fake));
    EXPECT_EQ(provider.GetASPI32SupportInfo(), 0x0103u);
    EXPECT_EQ(sg->OpenCount(), 1u);  // the nodes not listed are closed again

    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    EXPECT_EQ(provider.SendASPI32Command(srb), aspi::kStatusNoDevice);
    EXPECT_EQ(aspi::RequestStatus(srb), aspi::kStatusNoDevice);
    srb.haId = 2;
    srb.target = 5;
    EXPECT_EQ(SendAndWait(provider, srb), aspi::kStatusCompleted);
    EXPECT_EQ(sg->seenDirection, SgDirection::None);
    srb.haId = 3;
    EXPECT_EQ(provider.SendASPI32Command(srb), aspi::kStatusInvalidHostAdapter);
    EXPECT_EQ(aspi::RequestStatus(srb), aspi::kStatusInvalidHostAdapter);
}

TEST_F(SgProviderTest, PassesCdbDirectionDataAndTimeOut) {
    sg_->answer = {9, 8, 7};
    aspi::SRB_ExecSCSICmd in = Read(sizeof(data_));
    EXPECT_EQ(SendAndWait(*provider_, in), aspi::kStatusCompleted);
    EXPECT_EQ(sg_->seenDirection, SgDirection::In);
    EXPECT_EQ(sg_->seenCdb, (std::vector<uint8_t>{0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sg_->seenDataLength, sizeof(data_));
    EXPECT_GE(sg_->seenSenseRoom, 32u);  // descriptor sense fits before it is rewritten
    EXPECT_EQ(data_[0], 9);
    EXPECT_EQ(in.residue, 0u);

    uint8_t out[4] = {1, 2, 3, 4};
    aspi::SRB_ExecSCSICmd write{};
    write.target = kScanner.scsiId;
    write.flags = aspi::kFlagDataOut;
    write.cdbLength = 10;
    write.buffer = out;
    write.bufferLength = 4;
    EXPECT_EQ(SendAndWait(*provider_, write), aspi::kStatusCompleted);
    EXPECT_EQ(sg_->seenDirection, SgDirection::Out);
    EXPECT_EQ(sg_->seenDataLength, 4u);

    // Each command waits as long as it may take.
    struct Case {
        uint8_t opcode;
        int minSeconds;
        int maxSeconds;
    };
    for (const Case& c : {Case{0x00, 5, 30}, Case{0x12, 5, 30}, Case{0x28, 60, 300},
                          Case{0xE1, 60, 300}, Case{0x3B, 380, 900}}) {
        write.cdb[0] = c.opcode;
        SendAndWait(*provider_, write);
        EXPECT_GE(sg_->seenTimeout, c.minSeconds) << int(c.opcode);
        EXPECT_LE(sg_->seenTimeout, c.maxSeconds) << int(c.opcode);
    }
}

TEST_F(SgProviderTest, RefusesMalformedRequestsWithoutSendingThem) {
    aspi::SRB_ExecSCSICmd noBuffer = Read(8);
    noBuffer.buffer = nullptr;
    aspi::SRB_ExecSCSICmd noCdb = Read(8);
    noCdb.cdbLength = 0;
    aspi::SRB_ExecSCSICmd longCdb = Read(8);
    longCdb.cdbLength = aspi::kCdbSize + 1;
    for (aspi::SRB_ExecSCSICmd* srb : {&noBuffer, &noCdb, &longCdb}) {
        sg_->seenFd = -1;
        EXPECT_EQ(provider_->SendASPI32Command(*srb), aspi::kStatusInvalidRequest);
        EXPECT_EQ(aspi::RequestStatus(*srb), aspi::kStatusInvalidRequest);
        EXPECT_EQ(sg_->seenFd, -1);
    }
}

// Fixed-format sense: UNIT ATTENTION, power on (06/29/00), 18 bytes.
std::vector<uint8_t> FixedUnitAttention() {
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = 0x06;
    sense[7] = 10;
    sense[12] = 0x29;
    sense[15] = 0x80;  // sense-key specific: kept as it came
    return sense;
}

// Descriptor-format sense: NO SENSE with ILI (a short image read), its residue 0x1234 in
// an information descriptor, the ILI bit in a block-commands descriptor.
std::vector<uint8_t> DescriptorShortRead(uint8_t responseCode) {
    return {responseCode, 0x00, 0x00, 0x00, 0, 0, 0, 20,
            // information descriptor (type 0, length 10, VALID)
            0x00, 0x0A, 0x80, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x12, 0x34,
            // block commands descriptor (type 5, length 2, ILI)
            0x05, 0x02, 0x00, 0x20};
}

// Descriptor-format sense: NO SENSE at the end of the medium (stream-commands descriptor).
std::vector<uint8_t> DescriptorEndOfMedium() {
    return {0x72, 0x00, 0x00, 0x00, 0, 0, 0, 4, 0x04, 0x02, 0x00, 0x40};
}

// Descriptor-format sense: MEDIUM ERROR, no paper (03/3A/00), no descriptors.
std::vector<uint8_t> DescriptorNoPaper() {
    return {0x72, 0x03, 0x3A, 0x00, 0, 0, 0, 0};
}

SgOutcome Outcome(int category, int status = 0, int host = 0, int driver = 0) {
    SgOutcome outcome;
    outcome.category = category;
    outcome.status = status;
    outcome.hostStatus = host;
    outcome.driverStatus = driver;
    return outcome;
}

SgOutcome Transport(int host, int driver = 0, int status = 0) {
    return Outcome(SCSI_PT_RESULT_TRANSPORT_ERR, status, host, driver);
}

SgOutcome OsError(int error) {
    SgOutcome outcome = Outcome(SCSI_PT_RESULT_OS_ERR);
    outcome.submitResult = -error;
    outcome.osError = error;
    return outcome;
}

SgOutcome NotSubmitted(int result) {
    SgOutcome outcome;
    outcome.submitResult = result;
    return outcome;
}

SgOutcome ShortTransfer(int residue) {
    SgOutcome outcome;
    outcome.residue = residue;
    return outcome;
}

TEST_F(SgProviderTest, ManagerStatusesFollowTheOutcome) {
    // The manager's request status, host-adapter status, target status and residue.
    struct Statuses {
        uint8_t request;
        uint8_t host;
        uint8_t target;
        uint32_t residue;
    };
    struct Case {
        const char* name;
        SgOutcome outcome;
        std::vector<uint8_t> sense;
        Statuses expected;
        // Sense area bytes 0, 2, 3-6 (big-endian information), 12, 13; empty: all zero.
        std::vector<uint8_t> area;
    };
    constexpr uint8_t kCheck = aspi::kTargetStatusCheckCondition;
    constexpr uint8_t kDone = aspi::kStatusCompleted;
    constexpr uint8_t kFailed = aspi::kStatusError;
    constexpr uint8_t kOk = aspi::kHostStatusOk;
    constexpr uint8_t kNoTarget = aspi::kHostStatusSelectionTimeout;
    constexpr uint8_t kTimeOut = aspi::kHostStatusTimeout;
    constexpr uint8_t kHostError = aspi::kHostStatusError;
    const SgOutcome sense = Outcome(SCSI_PT_RESULT_SENSE, kCheck);
    const std::vector<uint8_t> unitAttention = {0x70, 0x06, 0, 0, 0, 0, 0x29, 0x00};
    const std::vector<uint8_t> noPaper = {0x70, 0x03, 0, 0, 0, 0, 0x3A, 0x00};
    const std::vector<uint8_t> shortRead = {0xF0, 0x20, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00};
    const std::vector<uint8_t> deferredShortRead = {0xF1, 0x20, 0, 0, 0x12, 0x34, 0, 0};
    const std::vector<uint8_t> endOfMedium = {0x70, 0x40, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"good", Outcome(SCSI_PT_RESULT_GOOD), {}, {kDone, kOk, 0, 0}, {}},
        {"short transfer", ShortTransfer(13), {}, {kDone, kOk, 0, 13}, {}},
        {"residue beyond the buffer", ShortTransfer(99), {}, {kDone, kOk, 0, 16}, {}},
        {"busy", Outcome(SCSI_PT_RESULT_STATUS, 0x08), {}, {kDone, kOk, 0x08, 0}, {}},
        {"fixed sense", sense, FixedUnitAttention(), {kFailed, kOk, kCheck, 0}, unitAttention},
        {"descriptor sense", sense, DescriptorNoPaper(), {kFailed, kOk, kCheck, 0}, noPaper},
        {"descriptor with residue",
         sense,
         DescriptorShortRead(0x72),
         {kFailed, kOk, kCheck, 0},
         shortRead},
        {"descriptor, deferred",
         sense,
         DescriptorShortRead(0x73),
         {kFailed, kOk, kCheck, 0},
         deferredShortRead},
        {"descriptor at end of medium",
         sense,
         DescriptorEndOfMedium(),
         {kFailed, kOk, kCheck, 0},
         endOfMedium},
        {"no connection", Transport(SG_LIB_DID_NO_CONNECT), {}, {kFailed, kNoTarget, 0, 0}, {}},
        {"host error", Transport(SG_LIB_DID_ERROR), {}, {kFailed, kHostError, 0, 0}, {}},
        {"bus reset", Transport(SG_LIB_DID_RESET), {}, {kFailed, kHostError, 0, 0}, {}},
        {"driver error", Transport(0, SG_LIB_DRIVER_HARD), {}, {kFailed, kHostError, 0, 0}, {}},
        {"transport error with sense",
         Transport(SG_LIB_DID_ERROR, SG_LIB_DRIVER_SENSE, kCheck),
         FixedUnitAttention(),
         {kFailed, kHostError, kCheck, 0},
         unitAttention},
        {"host time-out", Transport(SG_LIB_DID_TIME_OUT), {}, {kFailed, kTimeOut, 0, 0}, {}},
        {"driver time-out", Transport(0, SG_LIB_DRIVER_TIMEOUT), {}, {kFailed, kTimeOut, 0, 0}, {}},
        {"library time-out", NotSubmitted(SCSI_PT_DO_TIMEOUT), {}, {kFailed, kTimeOut, 0, 16}, {}},
        {"node gone", OsError(ENODEV), {}, {kFailed, kNoTarget, 0, 16}, {}},
        {"OS error", OsError(EIO), {}, {kFailed, kHostError, 0, 16}, {}},
        {"refused parameters",
         NotSubmitted(SCSI_PT_DO_BAD_PARAMS),
         {},
         {aspi::kStatusInvalidRequest, kOk, 0, 16},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sg_->outcome = c.outcome;
        sg_->sense = c.sense;
        aspi::SRB_ExecSCSICmd srb = Read(sizeof(data_));
        EXPECT_EQ(SendAndWait(*provider_, srb), c.expected.request);
        EXPECT_EQ(srb.haStatus, c.expected.host);
        EXPECT_EQ(srb.targetStatus, c.expected.target);
        EXPECT_EQ(srb.residue, c.expected.residue);
        const uint8_t* a = srb.senseArea;
        const std::vector<uint8_t> area = {a[0], a[2], a[3], a[4], a[5], a[6], a[12], a[13]};
        EXPECT_EQ(area, c.area.empty() ? std::vector<uint8_t>(8, 0) : c.area);
        // Never more than the request's sense length.
        EXPECT_TRUE(std::all_of(srb.senseArea + srb.senseLength, std::end(srb.senseArea),
                                [](uint8_t b) { return b == 0; }));
    }
}

// Holds every command inside the pass-through until the test lets it go.
class HeldCommands {
public:
    explicit HeldCommands(FakeSg& sg) {
        sg.during = [this] {
            std::unique_lock lock(mutex_);
            ++entered_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        };
    }
    // Waits until `n` commands have entered the pass-through.
    void WaitEntered(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= n; });
    }
    int Entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool released_ = false;
};

// The caller gets the request back pending while the scanner holds the command (a
// download's last block while the flash is written) and is free to pump its window; the
// block and its event complete when the command ends. A request behind it waits its turn;
// neither can be aborted, since the pass-through ends a command only at its time-out.
TEST_F(SgProviderTest, CommandsRunOnTheProvidersThreadAndCompleteTheirBlock) {
    HeldCommands held(*sg_);
    aspi::CompletionEvent done;
    aspi::SRB_ExecSCSICmd first = Read(sizeof(data_));
    Start(first, done);
    held.WaitEntered(1);
    EXPECT_EQ(aspi::RequestStatus(first), aspi::kStatusPending);
    EXPECT_FALSE(done.IsSet());

    aspi::SRB_ExecSCSICmd second = Read(4);
    EXPECT_EQ(provider_->SendASPI32Command(second), aspi::kStatusPending);
    for (aspi::SRB_ExecSCSICmd* srb : {&first, &second}) {
        aspi::SRB_Abort abort{};
        abort.request = srb;
        EXPECT_EQ(provider_->SendASPI32Command(abort), aspi::kStatusAbortFailed);
    }
    EXPECT_EQ(held.Entered(), 1);

    held.Release();
    done.Wait();
    EXPECT_EQ(aspi::RequestStatus(first), aspi::kStatusCompleted);
    while (aspi::RequestStatus(second) == aspi::kStatusPending) {
        std::this_thread::yield();
    }
    EXPECT_EQ(aspi::RequestStatus(second), aspi::kStatusCompleted);
    EXPECT_EQ(held.Entered(), 2);
}

// A provider that goes away runs what was queued to its end: no caller waits for ever.
TEST(SgProviderLifetimeTest, QueuedRequestsEndBeforeTheProviderGoes) {
    auto fake = std::make_unique<FakeSg>();
    fake->nodes["/dev/sg0"] = kScanner;
    FakeSg* sg = fake.get();
    auto provider = std::make_unique<aspi::SgProvider>(std::move(fake));
    provider->GetASPI32SupportInfo();
    HeldCommands held(*sg);
    aspi::SRB_ExecSCSICmd srb[2] = {};
    for (aspi::SRB_ExecSCSICmd& s : srb) {
        s.target = kScanner.scsiId;
        s.cdbLength = 6;
        EXPECT_EQ(provider->SendASPI32Command(s), aspi::kStatusPending);
    }
    held.WaitEntered(1);
    held.Release();
    provider.reset();
    for (const aspi::SRB_ExecSCSICmd& s : srb) {
        EXPECT_EQ(aspi::RequestStatus(s), aspi::kStatusCompleted);
    }
}

// A rescan while a request runs on the same node: the request keeps its descriptor to the
// end, and the descriptor is closed once the request lets go of it.
TEST_F(SgProviderTest, RescanKeepsTheDescriptorOfARunningRequest) {
    HeldCommands held(*sg_);
    aspi::CompletionEvent done;
    aspi::SRB_ExecSCSICmd srb = Read(sizeof(data_));
    Start(srb, done);
    held.WaitEntered(1);
    const int inUse = sg_->seenFd;

    // The node is found again under a new descriptor, then it goes away.
    EXPECT_EQ(provider_->GetASPI32SupportInfo(), 0x0101u);
    EXPECT_TRUE(sg_->IsOpen(inUse));
    EXPECT_EQ(sg_->OpenCount(), 2u);
    sg_->nodes.clear();
    EXPECT_EQ(provider_->GetASPI32SupportInfo(), 0x0100u);
    EXPECT_TRUE(sg_->IsOpen(inUse));
    EXPECT_EQ(sg_->OpenCount(), 1u);
    held.Release();
    done.Wait();

    EXPECT_EQ(aspi::RequestStatus(srb), aspi::kStatusCompleted);
    EXPECT_EQ(sg_->OpenCount(), 0u);
}

}  // namespace
