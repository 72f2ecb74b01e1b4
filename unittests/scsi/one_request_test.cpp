// One request at a time: a handler that a pumping wait dispatches while the wait's request
// is out starts a request of its own; it is refused and logged, and the request in flight
// completes as if nothing had happened.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "platform/aspi/emulated_provider.h"
#include "platform/ui/dialog.h"
#include "scsi/sensor_commands.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the next request with the chosen opcode, as a scanner that takes its time, and
// passes everything else to the emulated manager.
class DeferringProvider : public aspi::Provider {
public:
    explicit DeferringProvider(std::shared_ptr<aspi::EmulatedProvider> inner)
        : inner_(std::move(inner)) {}

    void HoldNext(uint8_t opcode) { holdOpcode_ = opcode; }
    bool Holding() const { return held_ != nullptr; }
    // The scanner answers the held request now.
    void ReleaseHeld() {
        aspi::SRB_ExecSCSICmd* srb = std::exchange(held_, nullptr);
        if (srb != nullptr) {
            // The manager answers at once without its event; this request was waited for.
            aspi::CompleteRequest(*srb, static_cast<uint8_t>(inner_->SendASPI32Command(*srb)));
        }
    }

    uint32_t GetASPI32SupportInfo() override { return inner_->GetASPI32SupportInfo(); }
    uint32_t SendASPI32Command(aspi::SRB_ExecSCSICmd& srb) override {
        if (holdOpcode_ >= 0 && srb.cdb[0] == holdOpcode_) {
            holdOpcode_ = -1;
            aspi::MarkPending(srb);
            held_ = &srb;
            return aspi::kStatusPending;
        }
        return inner_->SendASPI32Command(srb);
    }
    uint32_t SendASPI32Command(aspi::SRB_Abort& srb) override {
        return inner_->SendASPI32Command(srb);
    }

private:
    std::shared_ptr<aspi::EmulatedProvider> inner_;
    int holdOpcode_ = -1;
    aspi::SRB_ExecSCSICmd* held_ = nullptr;
};

// What the timer's handler saw while the wait's request was out.
struct Interruption {
    bool fired = false;
    bool requestWasOut = false;
    ScsiStatus result = 0;
    uint8_t opcodeInBlock = 0;
};

class OneRequestTest : public scsitest::ScsiTest {
protected:
    void SetUp() override {
        ScsiTest::SetUp();
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(scsitest::ReadFile(OMBRELAY_SCSI_RC) +
                                             "\n9901 DIALOG 0, 0, 100, 40\nCAPTION \"Job\"\n"
                                             "BEGIN\nEND\n",
                                         error))
            << error;
        Attach(41);
        // The same scanner, reached through a manager that can keep a request waiting.
        deferring_ = std::make_shared<DeferringProvider>(emulated_.provider);
        aspi::InstallProvider(deferring_);
        int availability = 0;
        OpenTransports(&availability);
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        ASSERT_EQ(selection.selected, 0);
        haId = selection.record.haId;
        targetId = selection.record.targetId;
    }

    // Runs the wait with a dialog whose one-shot timer, due during the wait, sends its own
    // request (TEST UNIT READY unless told) and then lets the scanner answer the wait's one.
    Interruption RunInterrupted(uint8_t heldOpcode, const std::function<void()>& wait,
                                std::function<ScsiStatus()> interrupt = {}) {
        if (!interrupt) {
            interrupt = [this] { return ScsiTestUnitReady(haId, targetId); };
        }
        Interruption seen;
        ui::Dialog dlg(9901);
        EXPECT_TRUE(dlg.Create());
        dlg.OnTimer([&](unsigned id) {
            dlg.KillTimer(id);
            seen.fired = true;
            seen.requestWasOut = deferring_->Holding();
            seen.result = interrupt();
            seen.opcodeInBlock = g_ScsiRequestBlock.cdb[0];
            deferring_->ReleaseHeld();
        });
        dlg.SetTimer(1, 5);
        deferring_->HoldNext(heldOpcode);
        Scanner().ClearJournal();
        testing::internal::CaptureStderr();
        wait();
        log = testing::internal::GetCapturedStderr();
        dlg.DestroyWindow();
        return seen;
    }

    std::shared_ptr<DeferringProvider> deferring_;
    std::string log;
};

TEST_F(OneRequestTest, RequestFromATimerDuringAPumpingWaitIsRefused) {
    Bytes block(512);
    std::iota(block.begin(), block.end(), uint8_t{0});
    struct Case {
        const char* name;
        uint8_t heldOpcode;
        std::function<int()> wait;
    } cases[] = {
        {"download", 0x3B,
         [&] { return DownloadFirmwareBlock(haId, targetId, block.data(), 0, 3, 512); }},
        {"scan wait", 0x34,
         [&] {
             int retry = -1;
             return StartScanAndWaitPumping(haId, targetId, &retry);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendWindow();
        int waitResult = -1;
        const Interruption seen = RunInterrupted(c.heldOpcode, [&] { waitResult = c.wait(); });
        ASSERT_TRUE(seen.fired);
        EXPECT_TRUE(seen.requestWasOut);
        // Refused without being sent; the block still describes the wait's request.
        EXPECT_EQ(seen.result, kScsiResultRefused);
        EXPECT_EQ(seen.opcodeInBlock, c.heldOpcode);
        EXPECT_EQ(Scanner().CountOpcode(0x00), 0u);
        EXPECT_NE(log.find("SCSI request 0x00 refused"), std::string::npos) << log;
        // The wait's request went through whole.
        EXPECT_EQ(waitResult, 1);
        EXPECT_EQ(Scanner().CountOpcode(c.heldOpcode), c.heldOpcode == 0x34 ? 2u : 1u);
        EXPECT_TRUE(script.boxes.empty());
        // Once the wait is over, requests go out again.
        EXPECT_EQ(ScsiTestUnitReady(haId, targetId), 0);
    }
    EXPECT_EQ(Scanner().Inspect([&](auto& state) { return state.firmware->Download(3); }), block);
}

// A read of image data from a handler, with errors not shown, passes but brought nothing:
// the block in flight is the wait's, and its residue says nothing of the read.
TEST_F(OneRequestTest, ImageReadFromAHandlerBringsNothing) {
    SendWindow();
    Bytes image(2000, 0);
    uint32_t arrived = 1;
    const Interruption seen = RunInterrupted(
        0x34,
        [&] {
            int retry = -1;
            StartScanAndWaitPumping(haId, targetId, &retry);
        },
        [&] {
            g_bSuppressScsiErrors = 1;
            const int read = ReadImageData(haId, targetId, 2000, image.data(), 0, 0, &arrived);
            g_bSuppressScsiErrors = 0;
            return static_cast<ScsiStatus>(read);
        });
    ASSERT_TRUE(seen.fired);
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(arrived, 0u);
    EXPECT_EQ(Scanner().CountOpcode(0x28), 0u);
}

TEST_F(OneRequestTest, SetWindowFromAHandlerLeavesTheWindowInFlightWhole) {
    const ScanWindow first = ScannableWindow();
    ScanWindow second = first;
    second.xResolution = 300;
    int waitResult = -1;
    const Interruption seen = RunInterrupted(
        0x24,
        [&] {
            ScopedPumpingRequests pumping;
            waitResult = ScsiSetWindow(haId, targetId, &first);
        },
        [&] { return ScsiSetWindow(haId, targetId, &second); });
    ASSERT_TRUE(seen.fired);
    EXPECT_EQ(seen.result, kScsiResultRefused);
    EXPECT_EQ(waitResult, 0);
    const std::vector<emu::JournalEntry> sent = Commands(0x24);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].dataOut.size(), 72u);
    EXPECT_EQ(sent[0].dataOut[10] << 8 | sent[0].dataOut[11], 200);
}

}  // namespace
