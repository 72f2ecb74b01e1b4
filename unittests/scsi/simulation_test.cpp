// The simulated scanner: no I/O, and the command functions hand out the values of the
// [Debug] keys of kpTrem.ini (or their defaults).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/counter_records.h"
#include "scanner/feed_test_settings.h"
#include "scanner/record_blocks.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"
#include "scsi/vendor_commands.h"
#include "unittests/os/temp_folder.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test runs against an ini written into its own temporary folder, so key values never leak
// from one test into another.
class SimulationTest : public scsitest::ScsiTest {
protected:
    void SetUp() override {
        ScsiTest::SetUp();
        // Set after the base setup, so the command functions below take the simulated path and
        // touch no device.
        g_bDummyDevice = 1;
    }
    void WriteDebugKeys(const std::string& lines) {
        folder.Write("kpTrem.ini", "[Debug]\n" + lines);
    }
    // Declared before programFolder: members are built in declaration order, so the folder's path
    // exists when the variable is set, and the variable is restored before the folder goes.
    TempFolder folder;
    ScopedEnv programFolder{"OMBRELAY_PROGRAM_FOLDER", folder.path()};
};

TEST_F(SimulationTest, ValuesFromTheDebugKeys) {
    WriteDebugKeys(
        "DummySts0=3\nDummySts2=16\nDummySts3=7\n"
        "DummySystemCount=4321\nDummyFlatbedCount=99\n"
        "DummyCleanCount=11\nDummyRep1Count=12\nDummyRep2Count=13\n"
        "DummyCleanNeed=21\nDummyRep1Need=22\nDummyRep2Need=23\n"
        "DummyReplaceRollerCaution=1\nDummyCleanBackPlateCaution=5\n"
        "DummyShadingSource=1\nDummyPrateFront=1\n"
        "DummyRR565Sts1=65\n");

    uint8_t status[4] = {};
    // Non-zero sentinels, so the checks below show the call wrote its outputs; result must come
    // back as 0.
    uint32_t word = 9;
    ScsiStatus result = 0xFFFF;
    ASSERT_EQ(ReadScannerStatus(0, 0, nullptr, status, &word, &result, 1), 1);
    // The status bytes come from DummySts0, DummySts2 and DummySts3 into bytes 0, 2 and 3; 16
    // reads as 0x10, and byte 1, with no key, stays 0.
    EXPECT_EQ(Bytes(status, status + 4), (Bytes{3, 0, 0x10, 7}));
    EXPECT_EQ(result, 0);

    uint32_t system = 0, flatbed = 0;
    ASSERT_EQ(ReadSystemCounters20(0, 0, &system, &flatbed, 1), 1);
    EXPECT_EQ(system, 4321u);
    EXPECT_EQ(flatbed, 99u);
    // Cleared again so the check that follows proves the 14 form reads the same DummySystemCount
    // and does not just keep the 20 form's value.
    system = 0;
    ASSERT_EQ(ReadSystemCounters14(0, 0, &system, 1), 1);
    EXPECT_EQ(system, 4321u);

    CRollerCounters counters;
    ASSERT_EQ(ReadRollerCounters24(0, 0, &counters, 1), 1);
    EXPECT_EQ(counters.afterCleanRoller, 11u);
    EXPECT_EQ(counters.afterReplaceRoller, 12u);
    EXPECT_EQ(counters.paperFeedRoller, 13u);
    EXPECT_EQ(counters.cleanCaution, 21u);
    EXPECT_EQ(counters.replaceCaution, 22u);
    EXPECT_EQ(counters.paperFeedCaution, 23u);

    uint8_t cautions[6] = {};
    ASSERT_EQ(ReadMaintenanceCautions(0, 0, cautions, 1), 1);
    // The bytes are not the key values copied: with the two caution keys at 1 and 5, bytes 1 and 5
    // read 100 and 255 and the rest 0.
    EXPECT_EQ(Bytes(cautions, cautions + 6), (Bytes{0, 100, 0, 0, 0, 255}));

    uint8_t source = 0;
    ASSERT_EQ(ReadShadingSource(0, 0, &source, 1), 1);
    EXPECT_EQ(source, 1);

    // Sentinels of -1: front takes DummyPrateFront's 1, and back, which has no key, comes back 0.
    int front = -1, back = -1;
    ASSERT_EQ(ReadReferencePlates(0, 0, &front, &back), 1);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);

    uint8_t flatbedStatus[4] = {};
    ASSERT_EQ(ReadFlatbedStatus(0, 0, nullptr, flatbedStatus, &result, 1), 1);
    // DummyRR565Sts1=65 shows up in byte 1 as 0x41.
    EXPECT_EQ(Bytes(flatbedStatus, flatbedStatus + 4), (Bytes{0, 0x41, 0, 0}));
}

// No ini is written, so every value is the built-in default.
TEST_F(SimulationTest, DefaultsWithoutKeys) {
    CRollerCounters counters;
    ASSERT_EQ(ReadRollerCounters24(0, 0, &counters, 0), 1);
    EXPECT_EQ(counters.afterCleanRoller, 14999999u);
    EXPECT_EQ(counters.paperFeedRoller, 14999999u);
    EXPECT_EQ(counters.paperFeedCaution, 1000000u);
    uint32_t system = 7;
    ASSERT_EQ(ReadSystemCounters14(0, 0, &system, 0), 1);
    EXPECT_EQ(system, 0u);
    // Filled with 9s to show that the call clears all six bytes when no caution keys are set.
    uint8_t cautions[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(ReadMaintenanceCautions(0, 0, cautions, 0), 1);
    EXPECT_EQ(Bytes(cautions, cautions + 6), Bytes(6, 0));
    uint8_t minutes = 0;
    ASSERT_EQ(ReadFlatbedSleepTime(0, 0, &minutes), 1);
    EXPECT_EQ(minutes, 15);
    int sleepOn = 0, powerOn = 0;
    uint8_t sleep = 0;
    uint16_t power = 0;
    ASSERT_EQ(ReadSleepTimers4(0, 0, &sleepOn, &sleep, &powerOn, &power), 1);
    EXPECT_EQ(sleep, 15);
    EXPECT_EQ(power, 30);
}

TEST_F(SimulationTest, FeedTestBlocks) {
    CScannerContext context;
    // The model code decides which form the settings take: 1 here for the short block, 41 below
    // for the long one, which adds lamp colour, start and stop distance and multi-stream
    // resolution.
    context.modelCode = 1;
    CFeedTestSettings shortForm(&context);
    ASSERT_EQ(ReadTestModeSettings16(0, 0, &shortForm), 1);
    EXPECT_EQ(shortForm.resolution, 200);
    EXPECT_EQ(shortForm.imageType, 0);
    EXPECT_EQ(shortForm.paperSize, 0);  // Letter
    EXPECT_EQ(shortForm.lengthControl, 1);
    EXPECT_EQ(shortForm.doubleFeed, 1);
    EXPECT_EQ(shortForm.lightingSide, 1);

    context.modelCode = 41;
    CFeedTestSettings longForm(&context);
    ASSERT_EQ(ReadTestModeSettings18(0, 0, &longForm), 1);
    EXPECT_EQ(longForm.resolution, 200);
    EXPECT_EQ(longForm.imageType, 3);
    EXPECT_EQ(longForm.paperSize, 2);  // A4 in the nine-size list of 37-43
    EXPECT_EQ(longForm.lengthControl, 0);
    EXPECT_EQ(longForm.doubleFeed, 1);
    EXPECT_EQ(longForm.lampColor, 1);
    EXPECT_EQ(longForm.lightingSide, 1);
    EXPECT_EQ(longForm.startStopDistance, 10);
    EXPECT_EQ(longForm.multiStreamResolution, 1);
}

TEST_F(SimulationTest, ShadingWaitsOnTheSimulatedScanner) {
    const uint32_t before = os::GetTickCount();
    ASSERT_EQ(StartShading(0, 0, 1, 0), 1);
    // The exact 5000 shows the wait is counted on the tick count; the sensor level adjust that
    // follows adds no wait of its own.
    EXPECT_EQ(os::GetTickCount() - before, 5000u);
    ASSERT_EQ(StartSensorLevelAdjust(0, 0), 1);
    EXPECT_EQ(os::GetTickCount() - before, 5000u);
}

TEST_F(SimulationTest, LinesAndScan) {
    // Filled with 1 so that both the front line's 0x7F and the clearing of the back line show.
    std::vector<uint16_t> line(kSensorLineLength, 1);
    ASSERT_EQ(ReadReferenceLine(0, 0, line.data(), 0, 0, 1, 0), 1);
    EXPECT_EQ(line[0], 0x7F);
    ASSERT_EQ(ReadReferenceLine(0, 0, line.data(), 0, 0, 0, 1), 1);
    EXPECT_EQ(line[0], 0);  // back lines stay cleared
    // The scan resets the caller's retry count from 5 to 0.
    int retry = 5;
    EXPECT_EQ(StartScanAndWaitPumping(0, 0, &retry), 1);
    EXPECT_EQ(retry, 0);
    uint32_t pixels = 0, lines = 0;
    ASSERT_EQ(ReadImageSize(0, 0, &pixels, &lines, 0x80), 1);
    EXPECT_EQ(lines, 1744u);
    // Functions without simulated values pass and leave the caller's buffer alone.
    uint8_t memory[4] = {1, 2, 3, 4};
    ASSERT_EQ(ReadScannerMemory(0, 0, 0, memory, 4, 0), 1);
    EXPECT_EQ(Bytes(memory, memory + 4), (Bytes{1, 2, 3, 4}));
}

}  // namespace
