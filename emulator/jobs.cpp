#include "emulator/jobs.h"

#include <algorithm>

#include "emulator/codes.h"
#include "emulator/sensors.h"
#include "platform/os/clock.h"

namespace emu {
namespace {

// A running job answers this busy byte in status byte 0 (1 and 2 mean another program
// holds the scanner, 3 that it is becoming ready).
constexpr uint8_t kBusyRunning = 4;
// Adjustments and self-ending tests report done on this status read after their start.
constexpr uint32_t kJobStatusReads = 3;
constexpr uint8_t kErrorNoPaper = 0x10;
constexpr uint8_t kFullShading = 0x80;
constexpr uint8_t kSensorLevelAdjust = 0x82;
// The feed-test settings' test-mode byte, and its flatbed mode.
constexpr size_t kFeedTestModeOffset = 1;
constexpr uint8_t kFeedTestModeFlatbed = 5;

bool FlatbedFeedMode(BlockStore& blocks) {
    const std::vector<uint8_t>& settings = blocks.Stored(type::kFeedTestSettings);
    return settings.size() > kFeedTestModeOffset &&
           settings[kFeedTestModeOffset] == kFeedTestModeFlatbed;
}

}  // namespace

void Jobs::PowerOn() {
    job_ = Job{};
    finishedAdjustment_ = 0;
    finishedShadingPass_.reset();
    sleeping_ = false;
}

void Jobs::Start(BlockStore& blocks, const Job& job) {
    job_ = job;
    std::vector<uint8_t>& status = blocks.Stored(type::kStatus);
    std::fill(status.begin(), status.end(), 0);
    status[0] = kBusyRunning;
}

void Jobs::End(BlockStore& blocks, uint8_t errorCode, uint32_t statusWord) {
    const uint8_t bytes[4] = {errorCode, 0, 0, 0};
    EndWith(blocks, bytes, statusWord);
}

void Jobs::EndWith(BlockStore& blocks, const uint8_t bytes[4], uint32_t statusWord) {
    std::vector<uint8_t>& status = blocks.Stored(type::kStatus);
    status[0] = 0;
    // Before the job goes: the bytes may be its own ending's.
    std::copy(bytes, bytes + 4, status.begin() + 4);
    if (job_.kind == Kind::Adjustment && bytes[0] == 0) {
        finishedAdjustment_ = job_.code;
    }
    job_ = Job{};
    PutBe32(status, 8, statusWord);
}

uint8_t Jobs::TakeFinishedAdjustment() {
    const uint8_t code = finishedAdjustment_;
    finishedAdjustment_ = 0;
    return code;
}

std::optional<uint8_t> Jobs::TakeFinishedShadingPass() {
    const std::optional<uint8_t> pass = finishedShadingPass_;
    finishedShadingPass_.reset();
    return pass;
}

bool Jobs::EndingDue(const Job& job) {
    const TestEnding& e = job.ending;
    return (e.statusReads != 0 && job.statusReads >= e.statusReads) ||
           (e.milliseconds != 0 && os::GetTickCount() - job.startTick >= e.milliseconds);
}

void Jobs::OnStatusRead(BlockStore& blocks, Feeder& feeder) {
    if (job_.kind == Kind::None || job_.kind == Kind::FlatbedTest) {
        return;
    }
    ++job_.statusReads;
    switch (job_.kind) {
        case Kind::FeedTest:
            if (job_.hasEnding && EndingDue(job_)) {
                EndWith(blocks, job_.ending.bytes, feedCount_);
                return;
            }
            if (FlatbedFeedMode(blocks)) {
                // The glass is scanned: no sheet moves, the flatbed counter counts the scans.
                blocks.CountFlatbedScan();
                return;
            }
            // The sheets due by now go through; an empty feeder ends the test when the
            // next sheet is due.
            for (const uint32_t due = (os::GetTickCount() - job_.startTick) / feedPaceMs_;
                 feedCount_ < due; ++feedCount_) {
                if (feeder.FoundEmpty()) {
                    End(blocks, kErrorNoPaper, feedCount_);
                    return;
                }
                feeder.FeedSheet(blocks);
            }
            PutBe32(blocks.Stored(type::kStatus), 8, feedCount_);
            return;
        case Kind::Test:
            if (job_.hasEnding) {
                if (EndingDue(job_)) {
                    EndWith(blocks, job_.ending.bytes, job_.ending.statusWord);
                }
                return;
            }
            // The memory and ionizer tests end by themselves; the others run until stopped.
            if ((job_.code == 7 || job_.code == 15) && job_.statusReads >= kJobStatusReads) {
                End(blocks, 0, 1);
            }
            return;
        case Kind::Adjustment:
            if (job_.hasEnding) {
                if (EndingDue(job_)) {
                    EndWith(blocks, job_.ending.bytes, job_.ending.statusWord);
                }
                return;
            }
            // The sensor-level adjustment runs for its time, the others a few reads.
            if (job_.code == kSensorLevelAdjust
                    ? os::GetTickCount() - job_.startTick < sensorAdjustMs_
                    : job_.statusReads < kJobStatusReads) {
                return;
            }
            if (job_.needsPaper && feeder.FoundEmpty()) {
                // Stopped for the paper, not finished: status word 0.
                End(blocks, kErrorNoPaper, 0);
                return;
            }
            if (job_.needsPaper) {
                feeder.FeedSheet(blocks);
            }
            if (job_.code == kSensorLevelAdjust) {
                AdjustSensorLevels(blocks);
            }
            if (job_.code == kFullShading) {
                finishedShadingPass_ = job_.parameter;
            }
            End(blocks, 0, 1);
            return;
        default:
            return;
    }
}

Outcome Jobs::TestMode(BlockStore& blocks, const Command& command) {
    const std::span<const uint8_t> data = command.out;
    if (data.size() < 2) {
        return Fail(kSenseParameterLength);
    }
    const bool start = (data[0] & 0x80) != 0;
    const uint8_t code = data[0] & 0x1F;
    if (code == 5 || code == 16) {
        sleeping_ = start;
        return Done(data.size());
    }
    if (start) {
        Job job{code == 4 ? Kind::FeedTest : Kind::Test, code};
        job.options = data[0] & 0x60;
        job.parameter = data[1];
        job.startTick = os::GetTickCount();
        if (ending_) {
            job.hasEnding = true;
            job.ending = *ending_;
            ending_.reset();
        }
        Start(blocks, job);
        feedCount_ = 0;
    } else if ((job_.kind == Kind::Test || job_.kind == Kind::FeedTest) && job_.code == code) {
        End(blocks, 0, job_.kind == Kind::FeedTest ? feedCount_ : 0);
    }
    return Done(data.size());
}

Outcome Jobs::Adjustment(BlockStore& blocks, const Command& command) {
    const std::span<const uint8_t> data = command.out;
    if (data.size() < 2) {
        return Fail(kSenseParameterLength);
    }
    if (data[0] < 0x80 || data[0] > 0x84) {
        return Fail(kSenseInvalidParameter);
    }
    // Full shading and the sensor-level adjustment read a test sheet.
    Job job{Kind::Adjustment, data[0], 0, data[0] == kFullShading || data[0] == kSensorLevelAdjust};
    job.startTick = os::GetTickCount();
    job.parameter = data[1];
    if (ending_) {
        job.hasEnding = true;
        job.ending = *ending_;
        ending_.reset();
    }
    Start(blocks, job);
    return Done(data.size());
}

Outcome Jobs::FlatbedTestMode(BlockStore& blocks, const Command& command) {
    const bool start = (command.out[0] & 0x80) != 0;
    blocks.StoredUnit(unit::kStatus)[0] = start ? kBusyRunning : 0;
    job_ = start ? Job{Kind::FlatbedTest, uint8_t(command.out[0] & 0x7F)} : Job{};
    return Done(command.out.size());
}

}  // namespace emu
