// Test modes, adjustments and the flatbed unit's carriage test: jobs that run on the
// scanner and report through the status block (data type 0x01), which advances them one
// step per read.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/block_store.h"
#include "emulator/command.h"
#include "emulator/feeder.h"

namespace emu {

// How the next test mode or adjustment started ends: on a chosen status read or once a chosen time
// has passed, reporting status bytes 4 to 7 (the first is the error code).
struct TestEnding {
    uint32_t statusReads = 0;   // ends on this status read after its start; 0: not by reads
    uint32_t milliseconds = 0;  // ends on the first status read this long after; 0: not by time
    uint8_t bytes[4] = {};
    uint32_t statusWord = 1;  // 0: stopped before its end (for the paper), not finished
};

// The sensor-level adjustment takes this long unless told otherwise.
inline constexpr uint32_t kDefaultSensorAdjustMs = 3000;
// The feed test's pace when none is set: a sheet every half second (120 sheets a minute).
inline constexpr uint32_t kDefaultFeedPaceMs = 500;

class Jobs {
public:
    // The feed test feeds a sheet every `milliseconds` of the clock from its start (at
    // least 1), whenever the status is read; a status read finds the sheets due fed.
    void SetFeedPace(uint32_t milliseconds) { feedPaceMs_ = milliseconds ? milliseconds : 1; }

    // The next test mode (not sleep or standby) or adjustment started ends as told, once.
    void SetTestEnding(const TestEnding& ending) { ending_ = ending; }
    bool EndingPending() const { return ending_.has_value(); }
    // The adjustment (its byte 0) that ended with error code 0 since the last call; 0: none.
    uint8_t TakeFinishedAdjustment();
    // Byte 1 of the full shading pass that came to the end of its own status sequence with
    // the shading paper fed, since the last call; none after an ending a test chose.
    std::optional<uint8_t> TakeFinishedShadingPass();

    // The test code of the running test mode (not sleep), 0 when none runs.
    uint8_t RunningTestMode() const { return job_.kind == Kind::Test ? job_.code : 0; }
    // The option bits (A 0x40, B 0x20) the running test mode was started with.
    uint8_t RunningTestOptions() const { return job_.kind == Kind::Test ? job_.options : 0; }
    // The parameter byte the running test mode was started with.
    uint8_t RunningTestParameter() const { return job_.kind == Kind::Test ? job_.parameter : 0; }
    // When the running job started (the clock's tick).
    uint32_t TestStartTick() const { return job_.startTick; }
    // How long the sensor-level adjustment (0x82) runs before it reports done.
    void SetSensorAdjustTime(uint32_t milliseconds) { sensorAdjustMs_ = milliseconds; }
    // True while the feed test (code 4) runs.
    bool FeedTestRunning() const { return job_.kind == Kind::FeedTest; }
    // True while a test mode (not sleep) runs, the conveyor motor's code 0 included.
    bool TestModeRunning() const { return job_.kind == Kind::Test; }
    // Asleep after test code 5 (or standby, 16) started, until it is stopped (the wake-up).
    bool Sleeping() const { return sleeping_; }
    // The flatbed unit's test (0 the sleep test) started with 0xE9 and not yet stopped.
    std::optional<uint8_t> RunningFlatbedTest() const {
        return job_.kind == Kind::FlatbedTest ? std::optional<uint8_t>(job_.code) : std::nullopt;
    }
    // Power cycle: every job ends, the scanner wakes.
    void PowerOn();

    // A read of the status block: the running job takes its next step.
    void OnStatusRead(BlockStore& blocks, Feeder& feeder);

    // Handlers of the dispatch table; data length-checked against the layout.
    Outcome TestMode(BlockStore& blocks, const Command& command);
    Outcome Adjustment(BlockStore& blocks, const Command& command);
    Outcome FlatbedTestMode(BlockStore& blocks, const Command& command);

private:
    enum class Kind : uint8_t { None, Test, FeedTest, Adjustment, FlatbedTest };
    struct Job {
        Kind kind = Kind::None;
        uint8_t code = 0;          // test code or adjustment byte
        uint32_t statusReads = 0;  // status reads since the start
        bool needsPaper = false;
        uint32_t startTick = 0;
        bool hasEnding = false;
        TestEnding ending;
        uint8_t options = 0;    // a test mode's option bits
        uint8_t parameter = 0;  // a test mode's parameter byte, an adjustment's byte 1
    };

    // True when the test's chosen ending has come.
    static bool EndingDue(const Job& job);

    void Start(BlockStore& blocks, const Job& job);
    void End(BlockStore& blocks, uint8_t errorCode, uint32_t statusWord);
    void EndWith(BlockStore& blocks, const uint8_t bytes[4], uint32_t statusWord);

    Job job_;
    uint32_t feedCount_ = 0;
    uint32_t feedPaceMs_ = kDefaultFeedPaceMs;
    bool sleeping_ = false;
    uint32_t sensorAdjustMs_ = kDefaultSensorAdjustMs;
    std::optional<TestEnding> ending_;
    uint8_t finishedAdjustment_ = 0;
    std::optional<uint8_t> finishedShadingPass_;
};

}  // namespace emu
