// Attaching the context to emulated scanners of each family through the real transport.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

using emu::EmulatedInterface;
using scannertest::ScannerTest;

class Attach : public ScannerTest {
protected:
    CScannerContext ctx;
};

TEST_F(Attach, ReadsInOrderForEachFamily) {
    struct Case {
        const char* vendor;
        const char* product;
        uint8_t model;
        std::vector<int> reads;  // data types of the vendor reads
    } cases[] = {
        // family D: no compatible mode, no special functions
        {"Dapne", "Lumifold 2992", 41, {0x83, 0x81, 0x92}},
        // family A: SPD, paper-detect size and buzzer, no special functions
        {"WT+G", "WTG 8355", 25, {0xA2, 0xA3, 0x83, 0x81, 0x8A, 0xA1, 0x92}},
        // family B: both SPDs, the buzzer, the 4-byte special-function block
        {"VORDANIX", "QT-R1512C", 13, {0xA2, 0xA3, 0xA3, 0x83, 0x81, 0xA1, 0x92, 0xAA}},
        // the short board block and the 2-byte special-function block
        {"Z.U.L.", "QT-R3532", 1, {0xA2, 0x83, 0x81, 0x92, 0xAA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const DeviceRecord record = EmulateOne(c.vendor, c.product);
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.connected, 1);
        EXPECT_EQ(context.modelCode, c.model);
        EXPECT_EQ(VendorReads(), c.reads);
        EXPECT_EQ(Scanner().CountOpcode(0x28), 1u);  // the unit configuration
        EXPECT_TRUE(script.boxes.empty());
        TearDown();
        SetUp();
    }
}

TEST_F(Attach, IdentityTextsAndFlagsFromTheBlocks) {
    const DeviceRecord record = EmulateOne("VORDANIX", "QT-R9542CL", EmulatedInterface::StiUsb11);
    std::vector<uint8_t> firmware(28, 0);
    std::memcpy(firmware.data(), "0.90", 4);
    std::memcpy(firmware.data() + 4, "2.10", 4);
    Scanner().SetBlock(0x83, 0, firmware);
    std::vector<uint8_t> board(16, 0);
    board[2] = 4;     // CONTROL board
    board[8] = 6;     // gate array 1
    board[9] = 2;     // its second number
    board[12] = 'C';  // firmware suffix
    Scanner().SetBlock(0x81, 0, board);
    std::vector<uint8_t> special = {0, 0, 0x20, 0};
    Scanner().SetBlock(0xAA, 0, special);

    ASSERT_EQ(ctx.Attach(&record, 0), 1);
    EXPECT_EQ(ctx.modelCode, 17);
    EXPECT_EQ(ctx.GetInterfaceText(), "STI USB (1.1)");
    EXPECT_EQ(ctx.GetModelText().substr(0, 10), "QT-R9542CL");
    EXPECT_EQ(ctx.GetFirmwareVersionText(1), "2.10.C");
    EXPECT_EQ(ctx.GetIfBootVersionText(0), "0.90");
    EXPECT_EQ(ctx.GetControlBoardVersionText(), "4");
    EXPECT_EQ(ctx.GetGateArrayVersionText(0), "6-2");
    EXPECT_EQ(ctx.specialFunctionSupport, 1);
    EXPECT_EQ(ctx.specialFunctionBit5, 1);
    EXPECT_EQ(0, std::memcmp(&ctx.deviceRecord, &record, sizeof record));
}

TEST_F(Attach, ModelWithoutSpecialFunctionBlock) {
    const DeviceRecord record = EmulateOne("VORDANIX", "QT-R7542C");
    ASSERT_EQ(ctx.Attach(&record, 0), 1);
    EXPECT_EQ(ctx.specialFunctionSupport, 0);
    for (int type : VendorReads())
        EXPECT_NE(type, 0xAA);
    EXPECT_EQ(ctx.counterSettingEnabled, 1);  // forced on model codes 37-43
}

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
        Scanner().SetBlock(0xA2, 0, {c.subCode, 0});
        CScannerContext context;
        ASSERT_EQ(context.Attach(&record, 0), 1);
        EXPECT_EQ(context.modelCode, c.model);
        EXPECT_EQ(std::string(context.productId).substr(0, std::strlen(c.text)), c.text);
        EXPECT_EQ(context.compatibleSubCode, c.subCode);
        TearDown();
        SetUp();
    }
}

TEST_F(Attach, InterfaceKindAndUnknownProduct) {
    DeviceRecord record{};
    std::memcpy(record.inquiry + 16, "ZZ-9000         ", 16);
    script.answers = {ui::IDOK};
    EXPECT_EQ(ctx.Attach(&record, 0), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, "Target_Table is incorrect");
    EXPECT_EQ(ctx.connected, 0);
}

TEST_F(Attach, SuppressedErrorsStoreNothingFromFailedReads) {
    const DeviceRecord record = EmulateOne("WT+G", "WTG 8355");
    CScannerContext first;
    ASSERT_EQ(first.Attach(&record, 0), 1);
    const std::string firmware = first.firmwareVersion;
    ASSERT_FALSE(firmware.empty());

    // Every vendor read and the configuration read now fail; the poll's suppression
    // passes them, but the context keeps what it had.
    Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField, 0);
    Scanner().FailOpcode(0x28, 1, emu::kSenseInvalidField, 0);
    g_bSuppressScsiErrors = 1;
    first.Attach(&record, 0);
    EXPECT_EQ(first.firmwareVersion, firmware);
    EXPECT_EQ(first.numberOfSides, 2);
    EXPECT_EQ(first.modelCode, 25);
    EXPECT_EQ(first.ReadConfiguration(), 0);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(Attach, CompatibleModeNeverAskedOfCode40AndWakeUpSkipsCode36) {
    const DeviceRecord record = EmulateOne("VORDANIX", "QT-R7542C");
    ASSERT_EQ(ctx.Attach(&record, 0), 1);
    for (int type : VendorReads())
        EXPECT_NE(type, 0xA2);

    Scanner().ClearJournal();
    ctx.WakeUp();
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 1u);
    Scanner().ClearJournal();
    ctx.modelCode = 36;
    ctx.WakeUp();
    EXPECT_EQ(Scanner().CountOpcode(0xE1), 0u);
}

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
        Scanner().SetUnitConfiguration(config);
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
