// Settings, counters, identification and the flatbed option unit: round trips against an
// emulated scanner of each family that has the block, with the bytes on the wire.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/registry_key.h"
#include "platform/os/registry.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/counter_backup.h"
#include "scanner/counter_records.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_list.h"
#include "scsi/vendor_commands.h"
#include "unittests/os/temp_folder.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The CDB of a vendor block command: opcode, data-type code, qualifier, length.
Bytes BlockCdb(uint8_t opcode, uint8_t dataType, uint32_t length, uint8_t qualifier = 0) {
    // Lays out the 10-byte CDB: byte 0 is the opcode, byte 2 the data type, byte 3 the qualifier,
    // and bytes 6 to 8 the length as a big-endian 24-bit value. All other bytes are zero. For
    // example, length 130 gives bytes 6 to 8 as 0x00, 0x00, 0x82. Bits above 24 are dropped, so
    // 0x01000000 encodes as zero.
    return {opcode,
            0,
            dataType,
            qualifier,
            0,
            0,
            static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            0};
}

// Adds a frame check on top of the SCSI fixture. The tests call Scanner().ClearJournal() just
// before the command under test, so that the journal holds only that command's traffic.
class SettingsTest : public scsitest::ScsiTest {
protected:
    // Every command function begins with TEST UNIT READY and sends one request.
    void ExpectFrame(const Bytes& cdb) {
        // The journal must hold exactly the ready check and the request. Any command left over
        // from before the last ClearJournal makes the size check fail.
        const auto journal = Scanner().Journal();
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[0].cdb[0], 0x00);
        EXPECT_EQ(journal[1].cdb, cdb);
    }
};

// One round trip: the models of every family that has the block, and the steps.
struct RoundTrip {
    // Label added to the trace message, so a failure names the round trip and the model.
    const char* name;
    // Model codes passed to Attach, one run per code.
    std::vector<uint8_t> models;
    // Steps run after each Attach. They capture the fixture, so haId and targetId refer to the
    // scanner just attached.
    std::function<void()> run;
};

TEST_F(SettingsTest, BlocksRoundTripOnEveryFamily) {
    const std::vector<RoundTrip> trips = {
        {"status",
         {1, 12, 21, 23, 32, 40, 41},
         [this] {
             // Seeds 12 bytes of block 0x01. Byte 0 is returned as status0, bytes 4 to 7 as the
             // status array, and bytes 8 to 11 as a big-endian word. So 0,1,2,3 gives 0x00010203.
             // Bytes 1 to 3 reach no output.
             Scanner().Inspect([&](auto& state) {
                 return state.blocks.SetBlock(0x01, 0,
                                              {0x04, 9, 9, 9, 0x21, 0x22, 0x23, 0x24, 0, 1, 2, 3});
             });
             Scanner().ClearJournal();
             uint8_t status0 = 0, status[4] = {};
             uint32_t word = 0;
             // Preset to a non-zero value, so that reading 0 afterwards proves the function stored
             // the result.
             ScsiStatus result = 0xFFFF;
             ASSERT_EQ(ReadScannerStatus(haId, targetId, &status0, status, &word, &result, 0), 1);
             ExpectFrame(BlockCdb(0xE0, 0x01, 12));
             EXPECT_EQ(status0, 0x04);
             EXPECT_EQ(Bytes(status, status + 4), (Bytes{0x21, 0x22, 0x23, 0x24}));
             EXPECT_EQ(word, 0x00010203u);
             EXPECT_EQ(result, 0);
             // Status byte 0 is optional.
             ASSERT_EQ(ReadScannerStatus(haId, targetId, nullptr, status, &word, &result, 1), 1);
         }},
        {"system counter, 14-byte form",
         {1, 21, 23, 41},
         [this] {
             // The first counter argument is the system counter. The 14-byte read returns it
             // unchanged.
             ASSERT_EQ(WriteCounters(haId, targetId, 0x01020304, 5, 6, 7, 8), 1);
             Scanner().ClearJournal();
             uint32_t system = 0;
             ASSERT_EQ(ReadSystemCounters14(haId, targetId, &system, 0), 1);
             ExpectFrame(BlockCdb(0xE0, 0x86, 14));
             EXPECT_EQ(system, 0x01020304u);
         }},
        {"system and flatbed counters, 20-byte form",
         {12, 13, 32},
         [this] {
             // The second counter argument is the flatbed counter, which only the 20-byte form
             // returns.
             ASSERT_EQ(WriteCounters(haId, targetId, 1000, 0x0A0B0C0D, 6, 7, 8), 1);
             Scanner().ClearJournal();
             uint32_t system = 0, flatbed = 0;
             ASSERT_EQ(ReadSystemCounters20(haId, targetId, &system, &flatbed, 1), 1);
             ExpectFrame(BlockCdb(0xE0, 0x86, 20));
             EXPECT_EQ(system, 1000u);
             EXPECT_EQ(flatbed, 0x0A0B0C0Du);
         }},
        {"roller counters and cautions, short forms",
         {1, 8, 12, 21, 23, 32},
         [this] {
             // The third and fourth arguments come back as afterCleanRoller and
             // afterReplaceRoller. The 8-byte caution write packs two big-endian 32-bit words:
             // 0x11223344, then 60000 = 0x0000EA60.
             ASSERT_EQ(WriteCounters(haId, targetId, 1, 2, 300, 400, 500), 1);
             ASSERT_EQ(WriteRollerCautions8(haId, targetId, 0x11223344, 60000), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x9D), (Bytes{0x11, 0x22, 0x33, 0x44, 0, 0, 0xEA, 0x60}));
             Scanner().ClearJournal();
             // Both paper-feed fields are preset to 9, so the zero checks below prove the short
             // read clears them.
             CRollerCounters c;
             c.paperFeedRoller = 9;
             c.paperFeedCaution = 9;
             ASSERT_EQ(ReadRollerCounters16(haId, targetId, &c, 0), 1);
             ExpectFrame(BlockCdb(0xE0, 0x9C, 16));
             EXPECT_EQ(c.afterCleanRoller, 300u);
             EXPECT_EQ(c.afterReplaceRoller, 400u);
             EXPECT_EQ(c.cleanCaution, 0x11223344u);
             EXPECT_EQ(c.replaceCaution, 60000u);
             // The short form has no paper-feed roller: both read as 0.
             EXPECT_EQ(c.paperFeedRoller, 0u);
             EXPECT_EQ(c.paperFeedCaution, 0u);
             // Reset mask 0x40 clears only the after-replace counter. The after-clean count stays
             // at 300.
             ASSERT_EQ(ResetRollerCounters(haId, targetId, 0x40), 1);
             ASSERT_EQ(ReadRollerCounters16(haId, targetId, &c, 0), 1);
             EXPECT_EQ(c.afterCleanRoller, 300u);
             EXPECT_EQ(c.afterReplaceRoller, 0u);
         }},
        {"roller counters and cautions, long forms",
         {37, 40, 41},
         [this] {
             ASSERT_EQ(WriteCounters(haId, targetId, 1, 2, 300, 400, 500), 1);
             // The 12-byte form packs three big-endian words. The third word comes back as
             // paperFeedCaution.
             ASSERT_EQ(WriteRollerCautions12(haId, targetId, 1, 2, 0x00030405), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x9D), (Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 4, 5}));
             // The reset mask goes in byte 0 of a 4-byte block. With 0x20, the paper-feed roller
             // count reads 0 afterwards, while afterCleanRoller keeps 300.
             ASSERT_EQ(ResetRollerCounters(haId, targetId, 0x20), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x91), (Bytes{0x20, 0, 0, 0}));
             CRollerCounters c;
             ASSERT_EQ(ReadRollerCounters24(haId, targetId, &c, 0), 1);
             EXPECT_EQ(LastCdb(0xE0, 0x9C), BlockCdb(0xE0, 0x9C, 24));
             EXPECT_EQ(c.afterCleanRoller, 300u);
             EXPECT_EQ(c.paperFeedRoller, 0u);
             EXPECT_EQ(c.paperFeedCaution, 0x00030405u);
         }},
        {"maintenance cautions",
         {1, 13, 41},
         [this] {
             Scanner().Inspect([&](auto& state) {
                 // The block holds 12 bytes, but only the first six reach the caller. The trailing
                 // 7s must not appear in the output.
                 return state.blocks.SetBlock(0x90, 0, {100, 0, 255, 0, 0, 255, 7, 7, 7, 7, 7, 7});
             });
             Scanner().ClearJournal();
             uint8_t cautions[6] = {};
             ASSERT_EQ(ReadMaintenanceCautions(haId, targetId, cautions, 1), 1);
             ExpectFrame(BlockCdb(0xE0, 0x90, 12));
             EXPECT_EQ(Bytes(cautions, cautions + 6), (Bytes{100, 0, 255, 0, 0, 255}));
         }},
        {"sleep timer, 2-byte form",
         {1, 21, 32},
         [this] {
             // The minutes go in byte 1, and byte 0 stays 0. Writing "off" sends 0 minutes.
             // Reading that back reports off with 15 minutes, as checked below.
             ASSERT_EQ(WriteSleepTimers2(haId, targetId, 1, 45), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x9F), (Bytes{0, 45}));
             int on = 0;
             uint8_t minutes = 0;
             ASSERT_EQ(ReadSleepTimers2(haId, targetId, &on, &minutes), 1);
             EXPECT_EQ(LastCdb(0xE0, 0x9E), BlockCdb(0xE0, 0x9E, 2));
             EXPECT_EQ(on, 1);
             EXPECT_EQ(minutes, 45);
             ASSERT_EQ(WriteSleepTimers2(haId, targetId, 0, 45), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x9F), (Bytes{0, 0}));
             ASSERT_EQ(ReadSleepTimers2(haId, targetId, &on, &minutes), 1);
             EXPECT_EQ(on, 0);
             EXPECT_EQ(minutes, 15);
         }},
        {"EEPROM and paper-detect size",
         {1, 21, 41},
         [this] {
             // Block 0x8A carries the data in byte 0 and an operation in byte 1. The paper-detect
             // size uses operation 2, and the EEPROM defaults command uses 0x01.
             ASSERT_EQ(WritePaperDetectSize(haId, targetId, 2), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x8A), (Bytes{2, 2}));
             uint8_t size = 9;
             ASSERT_EQ(ReadPaperDetectSize(haId, targetId, &size), 1);
             EXPECT_EQ(size, 2);
             ASSERT_EQ(WriteBuzzer(haId, targetId, 0), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xA1), (Bytes{0, 0}));
             uint8_t buzzer = 9;
             ASSERT_EQ(ReadBuzzer(haId, targetId, &buzzer), 1);
             EXPECT_EQ(buzzer, 0);
             // Data first, then the operation.
             ASSERT_EQ(SendEepromCommand(haId, targetId, kEepromSetDefaults, 0x33), 1);
             EXPECT_EQ(LastWrite(0xE1, 0x8A), (Bytes{0x33, 0x01}));
             // After the defaults command, the buzzer that was set to 0 reads 1 again.
             ASSERT_EQ(ReadBuzzer(haId, targetId, &buzzer), 1);
             EXPECT_EQ(buzzer, 1);
         }},
        {"compatible mode",
         {12, 26, 29, 41},
         [this] {
             // The emulated code goes in byte 1. The read returns it together with the sub code
             // from the emulated scanner's profile.
             ASSERT_EQ(WriteCompatibleMode(haId, targetId, 0x19), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xA2), (Bytes{0, 0x19}));
             uint8_t sub = 0, emulated = 0;
             ASSERT_EQ(ReadCompatibleMode(haId, targetId, &sub, &emulated), 1);
             EXPECT_EQ(sub, Scanner().Profile().subCode);
             EXPECT_EQ(emulated, 0x19);
         }},
        {"imprinter cleaning and shading source",
         {12, 21, 41},
         [this] {
             // The 16-bit cleaning value is sent big-endian: 0x0164 becomes 0x01, 0x64.
             ASSERT_EQ(CleanImprinter(haId, targetId, 0x0164), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xA0), (Bytes{0x01, 0x64}));
             ASSERT_EQ(WriteShadingSource(haId, targetId, 1), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xA4), (Bytes{1, 0}));
             uint8_t source = 0;
             ASSERT_EQ(ReadShadingSource(haId, targetId, &source, 0), 1);
             EXPECT_EQ(source, 1);
         }},
        {"feed speed",
         {1, 23, 40},
         [this] {
             // The speed fills the first two bytes of an 8-byte block, big-endian. The remaining
             // six bytes are zero.
             ASSERT_EQ(WriteFeedSpeed(haId, targetId, 0x0203), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xA7), (Bytes{2, 3, 0, 0, 0, 0, 0, 0}));
             uint16_t speed = 0;
             ASSERT_EQ(ReadFeedSpeed(haId, targetId, &speed, 1), 1);
             EXPECT_EQ(LastCdb(0xE0, 0xA7), BlockCdb(0xE0, 0xA7, 8));
             EXPECT_EQ(speed, 0x0203);
         }},
        {"double-feed length",
         {37, 38},
         [this] {
             // Data type 0xAA is also used by the special-function round trips. On these models,
             // byte 0 is the double-feed length.
             ASSERT_EQ(WriteDoubleFeedLength(haId, targetId, 7), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xAA), (Bytes{7, 0}));
             uint8_t length = 0;
             ASSERT_EQ(ReadDoubleFeedLength(haId, targetId, &length), 1);
             EXPECT_EQ(length, 7);
         }},
        {"special functions, 2-byte form",
         {1, 12, 22},
         [this] {
             ASSERT_EQ(WriteSpecialFunctions(haId, targetId, 0x05), 1);
             EXPECT_EQ(LastWrite(0xE1, 0xAA), (Bytes{0x05, 0}));
             uint8_t flags = 0;
             ASSERT_EQ(ReadSpecialFunctions2(haId, targetId, &flags, 1), 1);
             EXPECT_EQ(LastCdb(0xE0, 0xAA), BlockCdb(0xE0, 0xAA, 2));
             EXPECT_EQ(flags, 0x05);
         }},
        {"special functions, 4-byte form",
         {13, 17, 21},
         [this] {
             ASSERT_EQ(WriteSpecialFunctions(haId, targetId, 0x03), 1);
             uint8_t bytes[4] = {};
             ASSERT_EQ(ReadSpecialFunctions4(haId, targetId, bytes, 1), 1);
             EXPECT_EQ(LastCdb(0xE0, 0xAA), BlockCdb(0xE0, 0xAA, 4));
             // The flags and, in byte 3, the emulated scanner's supported-function mask.
             EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{0x03, 0, 0, 0x3F}));
         }},
        {"memory-module SPD",
         {1, 21, 41},
         [this] {
             // Front is read with qualifier 0x00, and the other module with 0x80.
             for (int front : {1, 0}) {
                 SCOPED_TRACE(front);
                 Scanner().ClearJournal();
                 uint8_t spd[kSdramSpdBlockLength] = {};
                 ASSERT_EQ(ReadSdramSpd(haId, targetId, spd, front), 1);
                 ExpectFrame(BlockCdb(0xE0, 0xA3, 130, front ? 0x00 : 0x80));
                 const Bytes expected = Scanner().Inspect(
                     [&](auto& state) { return state.blocks.Block(0xA3, front ? 0x00 : 0x80); });
                 // Only bytes from offset 2 onward are compared with the emulated block.
                 ASSERT_EQ(expected.size(), kSdramSpdBlockLength);
                 EXPECT_EQ(Bytes(spd + 2, spd + kSdramSpdBlockLength),
                           Bytes(expected.begin() + 2, expected.end()));
             }
         }},
    };
    // Every round trip runs on every listed model, with a fresh Attach before its steps. No
    // message box may appear in any run.
    for (const RoundTrip& trip : trips) {
        for (uint8_t model : trip.models) {
            SCOPED_TRACE(testing::Message() << trip.name << ", model code " << int{model});
            Attach(model);
            trip.run();
            EXPECT_TRUE(script.boxes.empty());
        }
    }
}

// A missing block makes the read return 0 and leave its output as it was.
TEST_F(SettingsTest, AMissingBlockFailsWithoutTouchingTheOutputs) {
    // The Lumifold 142 has no special-function block: a silent read shows nothing.
    Attach(32);
    uint8_t flags = 0x77;
    EXPECT_EQ(ReadSpecialFunctions2(haId, targetId, &flags, 1), 0);
    EXPECT_EQ(flags, 0x77);
    EXPECT_TRUE(script.boxes.empty());
    // Without the silent argument the check shows the scanner's complaint.
    uint8_t length = 0x77;
    // The queued answer closes the message box that a non-silent failure shows.
    script.answers = {ui::IDOK};
    EXPECT_EQ(ReadDoubleFeedLength(haId, targetId, &length), 0);
    EXPECT_EQ(length, 0x77);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, ui::LoadString(5051));
    // Model code 33 keeps no roller counters.
    Attach(33);
    CRollerCounters counters;
    counters.afterCleanRoller = 5;
    EXPECT_EQ(ReadRollerCounters16(haId, targetId, &counters, 1), 0);
    EXPECT_EQ(counters.afterCleanRoller, 5u);
    EXPECT_TRUE(script.boxes.empty());
}

// A lock held by another client makes the status read return 0 with the busy result. The outputs
// keep their earlier values, and the silent call shows nothing.
TEST_F(SettingsTest, StatusOfALockedScannerIsHandedBackSilently) {
    Attach(41, emu::EmulatedInterface::StiUsb);
    emulated_.service->SetForeignLock(DeviceName(), true);
    uint8_t status[4] = {1, 2, 3, 4};
    uint32_t word = 5;
    ScsiStatus result = 0;
    EXPECT_EQ(ReadScannerStatus(haId, targetId, nullptr, status, &word, &result, 1), 0);
    EXPECT_EQ(result, kScsiResultBusy);
    EXPECT_EQ(Bytes(status, status + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(word, 5u);
    EXPECT_TRUE(script.boxes.empty());
    // Not silent: the busy text.
    script.answers = {ui::IDOK};
    EXPECT_EQ(ReadScannerStatus(haId, targetId, nullptr, status, &word, &result, 0), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, ui::LoadString(5117));
    // Clears the foreign lock again once the checks are done.
    emulated_.service->SetForeignLock(DeviceName(), false);
}

// Each flatbed test starts with model 44 attached, after the base fixture's own setup.
class FlatbedTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        Attach(44);
    }
};

// Flatbed status is read through opcode 0xE8 with data type 0 from the unit's block. Bytes 4 to 7
// become the status array, and there is no word output.
TEST_F(FlatbedTest, StatusUsesTheUnitOpcode) {
    Scanner().Inspect([&](auto& state) {
        return state.blocks.SetUnitBlock(0, {0x04, 0, 0, 0, 0x31, 0x32, 0x33, 0x34, 0, 0, 0, 0});
    });
    Scanner().ClearJournal();
    uint8_t status0 = 0, status[4] = {};
    ScsiStatus result = 0xFFFF;
    ASSERT_EQ(ReadFlatbedStatus(haId, targetId, &status0, status, &result, 0), 1);
    ExpectFrame(BlockCdb(0xE8, 0x00, 12));
    EXPECT_EQ(status0, 0x04);
    EXPECT_EQ(Bytes(status, status + 4), (Bytes{0x31, 0x32, 0x33, 0x34}));
    EXPECT_EQ(result, 0);
    ASSERT_EQ(ReadFlatbedStatus(haId, targetId, nullptr, status, &result, 1), 1);
}

TEST_F(FlatbedTest, SettingsRoundTrip) {
    uint8_t minutes = 0;
    // Before any write, the flatbed sleep time reads 15 minutes.
    ASSERT_EQ(ReadFlatbedSleepTime(haId, targetId, &minutes), 1);
    EXPECT_EQ(minutes, 15);
    Scanner().ClearJournal();
    // The write uses opcode 0xE9 with data type 0x02, and the minutes go in byte 1. The matching
    // read uses 0xE8 with data type 0x01, one lower.
    ASSERT_EQ(WriteFlatbedSleepTime(haId, targetId, 40), 1);
    ExpectFrame(BlockCdb(0xE9, 0x02, 2));
    EXPECT_EQ(LastWrite(0xE9, 0x02), (Bytes{0, 40}));
    ASSERT_EQ(ReadFlatbedSleepTime(haId, targetId, &minutes), 1);
    EXPECT_EQ(LastCdb(0xE8, 0x01), BlockCdb(0xE8, 0x01, 2));
    EXPECT_EQ(minutes, 40);

    // The LED state is written in byte 0 of an 8-byte block with type 0x07 and read back with type
    // 0x06.
    ASSERT_EQ(WriteFlatbedLedState(haId, targetId, 3), 1);
    EXPECT_EQ(LastWrite(0xE9, 0x07), (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
    uint8_t led = 0;
    ASSERT_EQ(ReadFlatbedLedState(haId, targetId, &led), 1);
    EXPECT_EQ(LastCdb(0xE8, 0x06), BlockCdb(0xE8, 0x06, 8));
    EXPECT_EQ(led, 3);

    int pressed = 9;
    ASSERT_EQ(ReadFlatbedButton(haId, targetId, &pressed), 1);
    EXPECT_EQ(pressed, 0);
    // Setting byte 0 of unit block 5 to 0x03 makes the button read as pressed (1). The cleared
    // block reads as 0.
    Scanner().Inspect([&](auto& state) {
        return state.blocks.SetUnitBlock(5, {0x03, 0, 0, 0, 0, 0, 0, 0});
    });
    ASSERT_EQ(ReadFlatbedButton(haId, targetId, &pressed), 1);
    EXPECT_EQ(LastCdb(0xE8, 0x05), BlockCdb(0xE8, 0x05, 8));
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(script.boxes.empty());
}

// Each case gives the start flag, the test number, whether the write fails, and the expected
// 2-byte block. Byte 0 is the test number, with 0x80 added when start is 1: test 3 gives 0x83 or
// 0x03.
TEST_F(FlatbedTest, TestModeAlwaysReleasesTheScanner) {
    struct Case {
        int start;
        uint8_t test;
        bool fails;
        Bytes block;
    } cases[] = {{1, 3, false, {0x83, 0}}, {0, 3, false, {0x03, 0}}, {1, 2, true, {0x82, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << int{c.test} << " " << c.fails);
        // AcquireScanner returns 0 here, and the scanner is then held.
        ASSERT_EQ(AcquireScanner(haId, targetId, 1, 0), 0);
        ASSERT_EQ(IsScannerHeld(), 1);
        Scanner().ClearJournal();
        if (c.fails) {
            // Makes the next 0xE9 command fail. The block still appears in the journal, so the
            // payload check below holds in the failing case too.
            Scanner().FailOpcode(0xE9, 1, emu::kSenseInvalidField);
        }
        EXPECT_EQ(SetFlatbedTestMode(haId, targetId, c.start, c.test), c.fails ? 0 : 1);
        // The scanner is released in all three cases, including the failed write.
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_EQ(LastCdb(0xE9, 0x03), BlockCdb(0xE9, 0x03, 2));
        EXPECT_EQ(LastWrite(0xE9, 0x03), c.block);
        // No box, even for a failure.
        EXPECT_TRUE(script.boxes.empty());
    }
}

// On a model without the flatbed unit, the read ends in a check condition. The status array keeps
// its 9s, and no box appears.
TEST_F(SettingsTest, AScannerWithoutTheUnitRefusesItsCommandsSilently) {
    Attach(41);
    uint8_t status[4] = {9, 9, 9, 9};
    ScsiStatus result = 0;
    EXPECT_EQ(ReadFlatbedStatus(haId, targetId, nullptr, status, &result, 1), 0);
    EXPECT_EQ(result & kScsiResultKindMask, kScsiResultCheckCondition);
    EXPECT_EQ(Bytes(status, status + 4), (Bytes{9, 9, 9, 9}));
    EXPECT_TRUE(script.boxes.empty());
}

// Points the registry root variable at a temporary folder. The folder is declared first, so it
// exists before the variable names it, and the variable is restored before the folder goes away.
class RegistryTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv root{"OMBRELAY_REGISTRY_ROOT", folder.path()};

    // Creates the key if needed and stores a 4-byte DWORD. Either failure aborts the current test.
    void SetDword(const char* keyName, const char* name, uint32_t value) {
        os::HKEY key = nullptr;
        ASSERT_EQ(os::RegCreateKeyEx(os::HKEY_CURRENT_USER, keyName, os::KEY_WRITE, &key),
                  os::ERROR_SUCCESS);
        ASSERT_EQ(os::RegSetValueEx(key, name, os::REG_DWORD, &value, sizeof value),
                  os::ERROR_SUCCESS);
        os::RegCloseKey(key);
    }
    // Returns false if the key or value is missing or the value is not a DWORD. The value may
    // already be overwritten when the type check fails.
    bool GetDword(const char* keyName, const char* name, uint32_t* value) {
        os::HKEY key = nullptr;
        if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, keyName, os::KEY_READ, &key) !=
            os::ERROR_SUCCESS) {
            return false;
        }
        uint32_t type = 0, size = sizeof *value;
        const bool ok = os::RegQueryValueEx(key, name, &type, value, &size) == os::ERROR_SUCCESS &&
                        type == os::REG_DWORD;
        os::RegCloseKey(key);
        return ok;
    }
};

// With nothing saved, the load returns 0 and leaves all five outputs at 1.
TEST_F(RegistryTest, CounterBackupRoundTrip) {
    uint32_t out[5] = {1, 1, 1, 1, 1};
    // Nothing saved yet: nothing read.
    EXPECT_EQ(LoadCountersFromRegistry(&out[0], &out[1], &out[2], &out[3], &out[4]), 0);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{1, 1, 1, 1, 1}));

    CRollerCounters counters;
    counters.systemCounter = 123456;
    counters.flatbedCounter = 78;
    counters.afterCleanRoller = 900;
    counters.afterReplaceRoller = 34000;
    counters.paperFeedRoller = 0xFFFFFFFF;
    // The paper-feed roller count is stored under "AfterReplaceRollerCounter2", and the flatbed
    // count under "FlatBedCounter". 0xFFFFFFFF survives the round trip unchanged.
    ASSERT_EQ(SaveCountersToRegistry(&counters), 1);
    uint32_t value = 0;
    ASSERT_TRUE(GetDword(GetUtilityRegistryKey(), "AfterReplaceRollerCounter2", &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    ASSERT_TRUE(GetDword(GetUtilityRegistryKey(), "FlatBedCounter", &value));
    EXPECT_EQ(value, 78u);
    // The load fills its outputs in order: system, flatbed, after-clean, after-replace,
    // paper-feed.
    ASSERT_EQ(LoadCountersFromRegistry(&out[0], &out[1], &out[2], &out[3], &out[4]), 1);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5),
              (std::vector<uint32_t>{123456, 78, 900, 34000, 0xFFFFFFFF}));
}

// Only the after-replace value is missing. The load returns 0 but still fills the four values it
// found, and out[3] keeps its 7.
TEST_F(RegistryTest, FourOfFiveValuesAreStoredButFail) {
    SetDword(GetUtilityRegistryKey(), "SystemCounter", 10);
    SetDword(GetUtilityRegistryKey(), "FlatBedCounter", 20);
    SetDword(GetUtilityRegistryKey(), "AfterCleanRollerCounter", 30);
    SetDword(GetUtilityRegistryKey(), "AfterReplaceRollerCounter2", 50);
    uint32_t out[5] = {0, 0, 0, 7, 0};
    EXPECT_EQ(LoadCountersFromRegistry(&out[0], &out[1], &out[2], &out[3], &out[4]), 0);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{10, 20, 30, 7, 50}));
}

// With no key present, the reset creates nothing. With the key present, it sets ErrorCode to 0.
TEST_F(RegistryTest, SavedFlatbedErrorCodeIsReset) {
    // No key: nothing is created.
    ResetSavedFlatbedErrorCode();
    os::HKEY key = nullptr;
    EXPECT_NE(os::RegOpenKeyEx(os::HKEY_CURRENT_USER, kFlatbedSaveKey, os::KEY_READ, &key),
              os::ERROR_SUCCESS);
    SetDword(kFlatbedSaveKey, "ErrorCode", 0x21);
    ResetSavedFlatbedErrorCode();
    uint32_t code = 9;
    ASSERT_TRUE(GetDword(kFlatbedSaveKey, "ErrorCode", &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
