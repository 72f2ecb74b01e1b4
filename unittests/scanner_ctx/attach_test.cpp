// Attaching the context to emulated scanners of each family through the real transport.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

using emu::EmulatedInterface;
using scannertest::ScannerTest;

// The tests with a single case use ctx. Tests that loop build a fresh CScannerContext for each
// case.
class Attach : public ScannerTest {
protected:
    CScannerContext ctx;
};

// Each expected list is the exact order of the vendor reads, as data type and length, during one
// Attach. The families differ in whether 0xA2 and 0xA3 are read at all, whether 0xA3 is read once
// or twice, the 0x83 length (24 or 28), the 0x81 length (16 or 4) and the 0xAA length (4, 2 or
// none).
TEST_F(Attach, ReadsInOrderForEachFamily) {
    using Reads = std::vector<std::pair<int, int>>;  // data type and length
    struct Case {
        const char* vendor;
        const char* product;
        uint8_t model;
        Reads reads;
    } cases[] = {
        // family D: no compatible mode, no special functions
        {"Dapne", "Lumifold 2992", 41, {{0x83, 24}, {0x81, 16}, {0x92, 16}}},
        // family A: SPD, paper-detect size and buzzer, no special functions
        {"WT+G",
         "WTG 8355",
         25,
         {{0xA2, 2}, {0xA3, 130}, {0x83, 24}, {0x81, 16}, {0x8A, 2}, {0xA1, 2}, {0x92, 16}}},
        // family B: both SPDs, the long firmware block, the buzzer, 4 special-function bytes
        {"VORDANIX",
         "QT-R1512C",
         13,
         {{0xA2, 2},
          {0xA3, 130},
          {0xA3, 130},
          {0x83, 28},
          {0x81, 16},
          {0xA1, 2},
          {0x92, 16},
          {0xAA, 4}}},
        // family C: never asked for its compatible mode; 2 special-function bytes
        {"NORELLIA", "HK-3555", 35, {{0x83, 24}, {0x81, 16}, {0x92, 16}, {0xAA, 2}}},
        // family E: the long board block, no special functions
        {"WT+G", "WTG 7955U", 10, {{0xA2, 2}, {0x83, 24}, {0x81, 16}, {0x92, 16}}},
        // the short board block and the 2-byte special-function block
        {"Z.U.L.", "QT-R3532", 1, {{0xA2, 2}, {0x83, 24}, {0x81, 4}, {0x92, 16}, {0xAA, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        // The transport opens the emulated unit described by this record, and modelCode then shows
        // which table entry Attach matched.
        const DeviceRecord record = EmulateOne(c.vendor, c.product);
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.connected, 1);
        EXPECT_EQ(context.modelCode, c.model);
        EXPECT_EQ(VendorReadsWithLength(), c.reads);
        // Exactly one 0x28 per Attach. No message box may be raised on any successful path.
        EXPECT_EQ(Scanner().CountOpcode(0x28), 1u);  // the unit configuration
        EXPECT_TRUE(script.boxes.empty());
        // TearDown and then SetUp restart the fixture, so the next product's journal and boxes
        // start empty.
        TearDown();
        SetUp();
    }
}

// Each board-version family puts its numbers in other bytes of the 0x81 block.
TEST_F(Attach, BoardVersionsByFamily) {
    using Texts = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* vendor;
        const char* product;
        std::vector<uint8_t> board;
        Texts texts;
    } cases[] = {
        {"WT+G",
         "WTG 8355",
         {1, 0, 4, 5, 6, 0, 0, 0, 7, 8, 9, 0, 'A', 'B', 0, 0},
         {{"terminator", "Enable"},
          {"control", "4"},
          {"ifBoard", "5"},
          {"drive", "6"},
          {"gate0", "7"},
          {"gate2", "9"},
          {"fwSuffix", "A"},
          {"ifBootSuffix", "B"}}},
        // the 4-byte form: a gate array whose low four bits are 0 shows its high four
        {"Z.U.L.",
         "QT-R3532",
         {1, 3, 0x50, 'D'},
         {{"terminator", "Enable"}, {"control", "3"}, {"gate0", "5"}, {"fwSuffix", "D"}}},
        {"Z.U.L.", "QT-R3532", {2, 3, 0x52, 0}, {{"terminator", "Disable"}, {"gate0", "82"}}},
        {"Halbrest",
         "R6505",
         {0, 0, 4, 0, 6, 11, 12, 9, 1, 2, 3, 4, 0, 0, 0, 0},
         {{"control", "4"},
          {"drive", "6"},
          {"gate0", "1-2"},
          {"gate1", "3-4"},
          {"gate2", "9"},
          {"ccdFront", "11"},
          {"ccdBack", "12"}}},
        {"VORDANIX",
         "QT-R7534C",
         {0, 0, 4, 0, 0, 0, 0, 0, 17, 2, 0, 0, 0, 0, 0, 3},
         {{"control", "4"}, {"gate0", "17"}, {"soc", "17"}, {"controlType", "2"}, {"panel", "3"}}},
        // family E has its terminator always enabled
        {"WT+G",
         "WTG 7955U",
         {0, 0, 4, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0},
         {{"terminator", "Enable"}, {"control", "4"}, {"gate0", "6"}}},
        {"NORELLIA",
         "HK-3555",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'F', 'I', 'M', 0},
         {{"fwSuffix", "F"}, {"ifBootSuffix", "I"}, {"mechaSuffix", "M"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const DeviceRecord record = EmulateOne(c.vendor, c.product);
        // The 0x81 block is replaced before Attach, so the emulated unit returns these bytes when
        // the board block is read.
        Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x81, 0, c.board); });
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        // In the 4-byte form, 0x52 has nonzero low bits and shows as decimal 82, while 0x50 shows
        // only its high nibble, 5. Byte 0 = 2 reads as Disable.
        const std::map<std::string, std::string> actual = {
            {"terminator", context.GetTerminatorText()},
            {"control", context.GetControlBoardVersionText()},
            {"ifBoard", context.GetIfBoardVersionText()},
            {"drive", context.GetDriveBoardVersionText()},
            {"gate0", context.GetGateArrayVersionText(0)},
            {"gate1", context.GetGateArrayVersionText(1)},
            {"gate2", context.GetGateArrayVersionText(2)},
            {"ccdFront", context.GetCcdBoardVersionText(1)},
            {"ccdBack", context.GetCcdBoardVersionText(0)},
            {"soc", context.GetSocVersionText()},
            {"controlType", context.GetControlBoardTypeText()},
            {"panel", context.GetPanelBoardTypeText()},
            {"fwSuffix", context.firmwareSuffix},
            {"ifBootSuffix", context.ifBootSuffix},
            {"mechaSuffix", context.mechaSuffix},
        };
        // Each case checks only the names it lists. map::at throws for a name missing from actual,
        // so a typo fails loudly rather than passing.
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(actual.at(name), text) << name;
        TearDown();
        SetUp();
    }
}

// Fields of the firmware block other than the firmware version are taken only when set;
// the long form carries no mechanism-control version.
TEST_F(Attach, FirmwareBlockFieldsWhenSet) {
    struct Case {
        const char* vendor;
        const char* product;
        size_t length;
        const char* mecha;
        const char* postBack;
    } cases[] = {
        {"NORELLIA", "HK-3555", 24, "0.42.M", "1.01"},
        {"VORDANIX", "QT-R1512C", 28, "", "1.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const DeviceRecord record = EmulateOne(c.vendor, c.product);
        // The firmware block holds "3.10" at bytes 4-7, "0.42" at bytes 12-15 and "1.01" at bytes
        // 16-19. Byte 14 of the board block supplies 'M', so the 24-byte form expects "0.42.M" and
        // the 28-byte form expects no mechanism-control version at all.
        std::vector<uint8_t> firmware(c.length, 0);
        std::memcpy(firmware.data() + 4, "3.10", 4);
        std::memcpy(firmware.data() + 12, "0.42", 4);
        std::memcpy(firmware.data() + 16, "1.01", 4);
        Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x83, 0, firmware); });
        std::vector<uint8_t> board(16, 0);
        board[14] = 'M';
        Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x81, 0, board); });
        CScannerContext context;
        // ifBootVersion is set before Attach so the test can see it survive, since bytes 0-3 of
        // this block are left at zero.
        std::strcpy(context.ifBootVersion, "9.99");
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.GetFirmwareVersionText(0), "3.10");
        EXPECT_EQ(context.GetMechaVersionText(1), c.mecha);
        EXPECT_STREQ(context.postImprinterBackVersion, c.postBack);
        EXPECT_STREQ(context.postImprinterFrontVersion, "");
        EXPECT_EQ(context.GetIfBootVersionText(0), "9.99");  // byte 0 is 0: kept
        TearDown();
        SetUp();
    }
}

TEST_F(Attach, IdentityTextsAndFlagsFromTheBlocks) {
    const DeviceRecord record = EmulateOne("VORDANIX", "QT-R9542CL", EmulatedInterface::StiUsb11);
    // Bytes 0-3 supply the interface-boot version "0.90" and bytes 4-7 the firmware "2.10". Board
    // byte 12 'C' then gives the suffixed text "2.10.C".
    std::vector<uint8_t> firmware(28, 0);
    std::memcpy(firmware.data(), "0.90", 4);
    std::memcpy(firmware.data() + 4, "2.10", 4);
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x83, 0, firmware); });
    std::vector<uint8_t> board(16, 0);
    board[2] = 4;     // CONTROL board
    board[8] = 6;     // gate array 1
    board[9] = 2;     // its second number
    board[12] = 'C';  // firmware suffix
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x81, 0, board); });
    // Byte 2 = 0x20 sets only bit 5, which is expected as specialFunctionBit5.
    // specialFunctionSupport is 1 because this model reads the block.
    std::vector<uint8_t> special = {0, 0, 0x20, 0};
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0xAA, 0, special); });

    ASSERT_EQ(ctx.Attach(&record, 0), 1);
    EXPECT_EQ(ctx.modelCode, 17);
    EXPECT_EQ(ctx.GetInterfaceText(), "STI USB (1.1)");
    // Only the first ten characters are compared, so whatever follows the name in the model text
    // is not checked.
    EXPECT_EQ(ctx.GetModelText().substr(0, 10), "QT-R9542CL");
    EXPECT_EQ(ctx.GetFirmwareVersionText(1), "2.10.C");
    EXPECT_EQ(ctx.GetIfBootVersionText(0), "0.90");
    EXPECT_EQ(ctx.GetControlBoardVersionText(), "4");
    EXPECT_EQ(ctx.GetGateArrayVersionText(0), "6-2");
    EXPECT_EQ(ctx.specialFunctionSupport, 1);
    EXPECT_EQ(ctx.specialFunctionBit5, 1);
    // The record passed in must be stored byte for byte in ctx.deviceRecord.
    EXPECT_EQ(0, std::memcmp(&ctx.deviceRecord, &record, sizeof record));
}

// For this model no 0xAA read may appear in the journal, and specialFunctionSupport stays 0.
TEST_F(Attach, ModelWithoutSpecialFunctionBlock) {
    const DeviceRecord record = EmulateOne("VORDANIX", "QT-R7542C");
    ASSERT_EQ(ctx.Attach(&record, 0), 1);
    EXPECT_EQ(ctx.specialFunctionSupport, 0);
    for (int type : VendorReads())
        EXPECT_NE(type, 0xAA);
    EXPECT_EQ(ctx.counterSettingEnabled, 1);  // forced on model codes 37-43
}

// Only byte 0 of the 0xA2 block is set, to the sub-code. Attach may then move to another model
// code and product text, change the code alone, or, for a sub-code it does not know such as 40,
// change neither.
TEST_F(Attach, RemapByCompatibleModeSubCode) {
    struct Case {
        const char* vendor;
        const char* product;
        uint8_t subCode;
        uint8_t model;
        const char* text;
    } cases[] = {
        {"WT+G", "WTG 8355", 31, 28, "WTG 8375"},
        {"MERRO", "MERRO 8375", 7, 28, "MERRO 8375"},  // code changes, text stays
        {"MERRO", "MERRO 8475", 32, 29, "MERRO 8475"},
        {"VORDANIX", "QT-R1542C", 17, 14, "QT-R8542CL"},
        {"VORDANIX", "QT-R1542C", 20, 34, "QT-R8562"},
        {"VORDANIX", "QT-R1542C", 40, 12, "QT-R1542C"},  // unknown sub-code: no change
        {"Dapne", "Lumifold 9100", 17, 21, "Lumifold 9100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const DeviceRecord record = EmulateOne(c.vendor, c.product);
        Scanner().Inspect([&](auto& state) {
            return state.blocks.SetBlock(0xA2, 0, {c.subCode, 0});
        });
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.modelCode, c.model);
        // productId is compared only up to the expected text's length, so any padding after it is
        // ignored.
        EXPECT_EQ(std::string(context.productId).substr(0, std::strlen(c.text)), c.text);
        EXPECT_EQ(context.compatibleSubCode, c.subCode);
        TearDown();
        SetUp();
    }
}

// Only the product field at inquiry+16 is filled, with a name no table entry matches. The scripted
// IDOK answers the single box Attach raises, and Attach returns 0 with connected left at 0.
TEST_F(Attach, InterfaceKindAndUnknownProduct) {
    DeviceRecord record{};
    std::memcpy(record.inquiry + 16, "ZZ-9000         ", 16);
    script.answers = {ui::IDOK};
    EXPECT_EQ(ctx.Attach(&record, 0), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, "Target_Table is incorrect");
    EXPECT_EQ(ctx.connected, 0);
}

// The first Attach succeeds and records the firmware, sides and model code that the second Attach
// must not overwrite.
TEST_F(Attach, SuppressedErrorsStoreNothingFromFailedReads) {
    const DeviceRecord record = EmulateOne("WT+G", "WTG 8355");
    CScannerContext first;
    ASSERT_EQ(first.Attach(&record, 0), 1);
    const std::string firmware = first.firmwareVersion;
    ASSERT_FALSE(firmware.empty());

    // Every vendor read and the configuration read now fail; the poll's suppression
    // passes them, but the context keeps what it had.
    Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField, 0);
    // Opcode 0xE0 carries the vendor reads and 0x28 the configuration read, so with both failing
    // and errors suppressed, every value checked below must come from the first Attach.
    Scanner().FailOpcode(0x28, 1, emu::kSenseInvalidField, 0);
    g_bSuppressScsiErrors = 1;
    first.Attach(&record, 0);
    EXPECT_EQ(first.firmwareVersion, firmware);
    EXPECT_EQ(first.numberOfSides, 2);
    EXPECT_EQ(first.modelCode, 25);
    EXPECT_EQ(first.ReadConfiguration(), 0);
    EXPECT_TRUE(script.boxes.empty());
}

// QT-R7542C is expected to attach without any 0xA2 read, per the test name the model with code 40.
TEST_F(Attach, CompatibleModeNeverAskedOfCode40AndWakeUpSkipsCode36) {
    const DeviceRecord record = EmulateOne("VORDANIX", "QT-R7542C");
    ASSERT_EQ(ctx.Attach(&record, 0), 1);
    for (int type : VendorReads())
        EXPECT_NE(type, 0xA2);

    // The journal is cleared before each WakeUp so the 0xE1 count belongs to that call alone: one
    // for the attached model, none once modelCode is forced to 36.
    Scanner().ClearJournal();
    ctx.WakeUp();
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 1u);
    Scanner().ClearJournal();
    ctx.modelCode = 36;
    ctx.WakeUp();
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 0u);
}

// No emulated unit is set up here: g_bDummyDevice makes Attach take its values from the [Debug]
// section written by WriteKpTrem. DummyMainBoardVer, DummyMemsize1 and DummyImprinter2 give 7, 128
// and 0, while preImprinter, which the section does not set, is expected to be 1. Sub-code 31 maps
// to model 28 here, as in the remap test.
TEST_F(Attach, SimulatedScannerTakesItsOwnSubCodeAndDebugValues) {
    struct Case {
        const char* product;
        uint8_t subCode;
        uint8_t model;
    } cases[] = {
        {"QT-R1542C", 16, 12},  {"QT-R8542CL", 17, 14}, {"QT-R8542CW", 18, 16},
        {"WTG 8355", 16, 25},   {"WTG 8455", 24, 26},   {"WTG 8455FDX", 25, 27},
        {"WTG 8375", 31, 28},   {"MERRO 8375", 31, 28}, {"WTG 8475", 32, 29},
        {"MERRO 8475", 32, 29},
    };
    WriteKpTrem("[Debug]\r\nDummyMainBoardVer=7\r\nDummyMemsize1=128\r\nDummyImprinter2=0\r\n");
    g_bDummyDevice = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        DeviceRecord record{};
        // Each record carries only the product name and the STI USB kind, so the expected sub-code
        // depends on the name alone.
        std::memcpy(record.inquiry + 16, c.product, std::strlen(c.product));
        record.kind = kDeviceKindStiUsb;
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.compatibleSubCode, c.subCode);
        EXPECT_EQ(context.compatibleEmulatedCode, c.subCode);
        EXPECT_EQ(context.modelCode, c.model);
        EXPECT_STREQ(context.firmwareVersion, "1.00");
        EXPECT_EQ(context.controlBoardVersion, 7);
        EXPECT_EQ(context.memorySize, 128);
        EXPECT_EQ(context.postImprinter, 0);
        EXPECT_EQ(context.preImprinter, 1);
    }
}

}  // namespace

namespace {

// byte 0 = 0x3A sets the four flags named below. Bytes 16-17 hold 0x0080 = 128 MB for the back
// board. Byte 25 = 0x05 sets bits 0 and 2. For code 13, memorySize is the 512 total less 128,
// giving 384. Code 17 expects 256 for both memorySize and backMemorySize, and only code 13 takes
// the frequency flag.
TEST_F(Attach, ConfigurationFlagsAndMemoryByFamily) {
    struct Case {
        const char* vendor;
        const char* product;
        uint16_t memory;
        uint16_t backMemory;
        int doubleFeedFrequency;
    } cases[] = {
        {"VORDANIX", "QT-R1512C", 384, 128, 1},   // code 13: total less the back board
        {"VORDANIX", "QT-R9542CL", 256, 256, 0},  // code 17: both halves; no frequency flag
        {"Z.U.L.", "QT-R3532", 512, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const DeviceRecord record = EmulateOne(c.vendor, c.product);
        std::vector<uint8_t> config(32, 0);
        config[0] = 0x02 | 0x20 | 0x10 | 0x08;  // pre-imprinter, option unit, no colour, one side
        config[2] = 0x02;                       // 512 MB
        config[16] = 0x00;
        config[17] = 0x80;  // 128 MB on the back board
        config[24] = 0x02;  // standby timer
        config[25] = 0x05;  // bit 2 and the frequency bit
        // The unit configuration is replaced before Attach, so its single 0x28 read returns these
        // 32 bytes.
        Scanner().Inspect([&](auto& state) { return state.blocks.SetUnitConfiguration(config); });
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.preImprinter, 1);
        EXPECT_EQ(context.postImprinter, 0);
        EXPECT_EQ(context.optionUnit, 1);
        EXPECT_EQ(context.colorOption, 0);
        EXPECT_EQ(context.numberOfSides, 1);
        EXPECT_EQ(context.standbyTimerCapability, 1);
        EXPECT_EQ(context.configByte25Bit2, 1);
        EXPECT_EQ(context.memorySize, c.memory);
        EXPECT_EQ(context.backMemorySize, c.backMemory);
        EXPECT_EQ(context.doubleFeedFrequency, c.doubleFeedFrequency);
        TearDown();
        SetUp();
    }
}

}  // namespace
