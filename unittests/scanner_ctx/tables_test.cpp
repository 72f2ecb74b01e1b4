// The model table, the error tables and the texts that need no scanner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scanner/feed_test_settings.h"
#include "scanner/model_table.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

// Right-pads the product with spaces to the 16-byte width of the inquiry field; a longer name is
// cut to 16.
std::string Padded(const char* product) {
    std::string id(product);
    id.resize(16, ' ');
    return id;
}

// Each of the 61 rows must map its own padded prefix back to its own code. An earlier row with a
// shorter prefix that matched would take the lookup and break this.
TEST(TargetTable, EveryRowIdentifiesItsOwnProduct) {
    EXPECT_EQ(TargetTableRows().size(), 61u);
    for (const TargetTableEntry& row : TargetTableRows()) {
        EXPECT_EQ(FindTargetModelCode(Padded(row.prefix).c_str()), row.modelCode) << row.prefix;
    }
}

TEST(TargetTable, PrefixLookup) {
    struct Case {
        const char* product;
        uint8_t code;
    } cases[] = {
        {"QT-R3532C", 1},     // a longer id takes the first row it starts with
        {"QT-R9999", 12},     // the catch-all row
        {"WTG 8455FDX", 27},  // not shadowed by WTG 8455
        {"WTG 8455", 26},    {"WTG 7355U", 8}, {"qt-r3532", 0},  // case-sensitive
        {"XYZ", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTargetModelCode(Padded(c.product).c_str()), c.code) << c.product;
    }
    // Only the 16 bytes of the product id field count.
    EXPECT_EQ(FindTargetModelCode("Lumifold 2992", 8), 0);
}

// Tables 1 to 5 each end with a row whose code is kErrorTableEnd and whose label is "F". The
// counting loop relies on that row to stop. A table number of 0 gives null.
TEST(ErrorTables, RowCountsAndEndRows) {
    const int expected[] = {63, 63, 53, 42, 15};
    for (int table = 1; table <= 5; ++table) {
        const ErrorTableEntry* row = GetErrorTable(table);
        int rows = 0;
        while (row[rows].code != kErrorTableEnd)
            ++rows;
        EXPECT_EQ(rows, expected[table - 1]) << table;
        EXPECT_STREQ(row[rows].label, "F");
    }
    EXPECT_EQ(GetErrorTable(0), nullptr);
}

// The table depends on the product text as well as the model code. Code 40 gives table 2 for
// Lumifold 2945 but table 1 for QT-R7542C, and code 41 splits the same way.
TEST(ErrorTables, TableChoiceByModelCodeAndProductText) {
    struct Case {
        uint8_t model;
        const char* product;
        int table;
    } cases[] = {
        {33, "QT-R8752C", 4},     {35, "HK-3555", 4},   {7, "WTG 7355", 2},
        {21, "Lumifold 9100", 2}, {25, "WTG 8355", 2},  {32, "Lumifold 142", 2},
        {37, "QT-R7532C", 3},     {38, "QT-R7535C", 3}, {1, "QT-R3532", 1},
        {40, "Lumifold 2945", 2}, {40, "QT-R7542C", 1}, {41, "Lumifold 2992", 2},
        {41, "QT-R7594C", 1},     {12, "QT-R1542C", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseErrorTable(c.model, c.product), c.table) << c.product;
    }
}

// Every row returned here is dereferenced, so FindErrorRow must return a row for every listed
// code, 0xFF included. Codes 0 and 8 in table 1 share a row with an empty label, while code 33 is
// found only in table 4 and falls to an "F" row in tables 1 to 3.
TEST(ErrorTables, Lookups) {
    struct Case {
        int table;
        uint8_t code;
        const char* label;
        uint32_t message;
        uint32_t remedy;
    } cases[] = {
        {1, 28, "U23", 5028, 5121}, {2, 28, "U23", 5137, 5121},  {3, 28, "U23", 5125, 5121},
        {4, 28, "U23", 5027, 5009}, {1, 0, "", 5073, 5114},      {1, 8, "", 5073, 5114},
        {3, 8, "F", 5114, 5114},    {4, 33, "U32", 5021, 5004},  {1, 33, "F", 5114, 5114},
        {2, 33, "F", 5114, 5114},   {3, 33, "F", 5114, 5114},    {1, 159, "F71", 5031, 5005},
        {2, 159, "F", 5114, 5114},  {2, 157, "F39", 5031, 5005}, {4, 71, "F70", 5031, 5005},
        {4, 36, "U35", 5021, 5004}, {5, 0, "", 5073, 5114},      {5, 177, "U90", 5144, 5145},
        {5, 4, "F21", 5146, 5005},  {5, 99, "F", 5146, 5005},    {1, 0xFF, "F", 5114, 5114},
    };
    for (const Case& c : cases) {
        const ErrorTableEntry* row = FindErrorRow(GetErrorTable(c.table), c.code);
        EXPECT_STREQ(row->label, c.label) << c.table << "/" << int{c.code};
        EXPECT_EQ(row->messageId, c.message) << c.table << "/" << int{c.code};
        EXPECT_EQ(row->remedyId, c.remedy) << c.table << "/" << int{c.code};
    }
}

// The context starts connected, because the text getters give empty strings once connected is 0,
// as the end of VersionsBoardsAndInterface shows.
class ContextTexts : public scannertest::ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        ctx.connected = 1;
    }
    CScannerContext ctx;
};

// The same status code 28 gives a different text for each model: the context picks the table,
// FindErrorEntry picks the row, and LoadString turns the row's message id into text.
TEST_F(ContextTexts, ErrorCode28ByModel) {
    struct Case {
        uint8_t model;
        const char* product;
        const char* text;
    } cases[] = {
        {1, "QT-R3532", "A paper double feed has occurred."},
        {25, "WTG 8355", "A multifeed has been detected."},
        {37, "QT-R7532C", "A paper jam or double feed has occurred."},
        {34, "QT-R8562", "Double Feed occurred!"},
    };
    for (const Case& c : cases) {
        ctx.modelCode = c.model;
        std::strcpy(ctx.productId, c.product);
        CScannerStatus status;
        status.context = &ctx;
        status.statusBytes[0] = 28;
        EXPECT_EQ(ui::LoadString(status.FindErrorEntry()->messageId), c.text) << c.product;
    }
}

// A non-zero first byte takes precedence and names one model. Only the second byte set names
// another, both zero give nothing, and a disconnected context gives nothing even with the bytes
// set.
TEST_F(ContextTexts, CompatibleModeTextPrefersTheEmulatedModel) {
    ctx.SetCompatibleModeBytes(9, 17);
    EXPECT_EQ(ctx.GetCompatibleModeText(), "QT-R4522W");
    ctx.SetCompatibleModeBytes(0, 17);
    EXPECT_EQ(ctx.GetCompatibleModeText(), "QT-R8542CL");
    ctx.SetCompatibleModeBytes(0, 0);
    EXPECT_EQ(ctx.GetCompatibleModeText(), "");
    ctx.SetCompatibleModeBytes(9, 17);
    ctx.connected = 0;
    EXPECT_EQ(ctx.GetCompatibleModeText(), "");
}

// A non-empty suffix is joined with a dot only when the argument is 1. An empty suffix or an
// argument of 0 gives the bare version.
TEST_F(ContextTexts, VersionsBoardsAndInterface) {
    std::strcpy(ctx.firmwareVersion, "1.20");
    EXPECT_EQ(ctx.GetFirmwareVersionText(1), "1.20");  // an empty suffix adds no dot
    std::strcpy(ctx.firmwareSuffix, "B");
    EXPECT_EQ(ctx.GetFirmwareVersionText(1), "1.20.B");
    EXPECT_EQ(ctx.GetFirmwareVersionText(0), "1.20");

    // Under model code 17, index 0 joins the two gate array bytes with a dash, as in "3-7", and
    // index 2 shows only its first byte. Under model code 12 the second byte is left out.
    ctx.modelCode = 17;
    ctx.gateArrayVersion[0] = 3;
    ctx.gateArraySecond[0] = 7;
    ctx.gateArrayVersion[2] = 5;
    EXPECT_EQ(ctx.GetGateArrayVersionText(0), "3-7");
    EXPECT_EQ(ctx.GetGateArrayVersionText(2), "5");
    ctx.modelCode = 12;
    EXPECT_EQ(ctx.GetGateArrayVersionText(0), "3");

    // Kinds 1 to 4 have names; 0 and 5 give empty text.
    const char* interfaces[] = {"", "ASPI SCSI", "STI SCSI", "STI USB (2.0)", "STI USB (1.1)", ""};
    for (uint8_t kind = 0; kind <= 5; ++kind) {
        ctx.interfaceKind = kind;
        EXPECT_EQ(ctx.GetInterfaceText(), interfaces[kind]);
    }
    ctx.memorySize = 256;
    EXPECT_EQ(ctx.GetMemoryText(0), "256 MB");
    EXPECT_EQ(ctx.GetMemoryText(2), "");

    // Model code 34 adds "+Color Option" until colorOption is set to 0.
    ctx.modelCode = 34;
    std::strcpy(ctx.productId, "QT-R8562");
    EXPECT_EQ(ctx.GetModelText(), "QT-R8562+Color Option");
    ctx.colorOption = 0;
    EXPECT_EQ(ctx.GetModelText(), "QT-R8562");

    // Size 2 is named "A4", while 3 has no text.
    ctx.paperDetectSize = 2;
    EXPECT_EQ(ctx.GetPaperDetectSizeText(), "A4");
    ctx.paperDetectSize = 3;
    EXPECT_EQ(ctx.GetPaperDetectSizeText(), "");

    ctx.postImprinter = 1;
    EXPECT_EQ(ctx.GetImprinterText(1), "Enable");
    EXPECT_EQ(ctx.GetImprinterText(0), "Disable");

    ctx.connected = 0;
    EXPECT_EQ(ctx.GetFirmwareVersionText(1), "");
    EXPECT_EQ(ctx.GetInterfaceText(), "");
    EXPECT_EQ(ctx.GetFlatbedTextLiteral(), "Disable");
    // Some getters ignore the connected flag: the flatbed literal still reads "Disable" and the
    // buzzer still reads "OFF".
    EXPECT_EQ(ctx.GetBuzzerText(), "OFF");  // the connected flag is not tested
}

// IsFlatbedUnit holds for kModelFlatbedUnit while connected; once disconnected, HasFlatbedUnit
// gives 0.
TEST_F(ContextTexts, FlatbedUnitNeedsConnectionAndCode44) {
    ctx.modelCode = kModelFlatbedUnit;
    EXPECT_EQ(ctx.IsFlatbedUnit(), 1);
    EXPECT_EQ(ctx.GetFlatbedText(), "Enable");
    ctx.connected = 0;
    EXPECT_EQ(ctx.HasFlatbedUnit(), 0);
}

// The settings read ctx.modelCode at each call, so the same values give other texts after the
// model changes. Paper size 6 gives "B4" under 26 but "B6" under 37, and speed 2 turns from "Low"
// to "Fast". Size 9 lies past the nine sizes of model 37 and gives empty text.
TEST_F(ContextTexts, FeedTestTexts) {
    CFeedTestSettings settings(&ctx);
    ctx.modelCode = 26;
    settings.paperSize = 6;
    settings.speed = 2;
    settings.doubleFeed = 2;
    EXPECT_EQ(settings.GetPaperSizeText(), "B4");  // eleven sizes
    EXPECT_EQ(settings.GetSpeedText(), "Low");
    EXPECT_EQ(settings.GetDoubleFeedText(), "ON:Stop");
    ctx.modelCode = 37;
    EXPECT_EQ(settings.GetPaperSizeText(), "B6");  // nine sizes
    EXPECT_EQ(settings.GetSpeedText(), "Fast");
    EXPECT_EQ(settings.GetDoubleFeedText(), "ON");
    settings.paperSize = 9;
    EXPECT_EQ(settings.GetPaperSizeText(), "");
    settings.startStopMode = 1;
    EXPECT_EQ(settings.GetStartStopModeText(), "10 mm 100 msec");
    settings.multiStreamResolution = 7;
    EXPECT_EQ(settings.GetMultiStreamResolutionText(), "1/1");
    // With the flags at 0x10, argument 1 reads "Enable" and argument 0 reads "Disable".
    settings.imprinterFlags = 0x10;
    EXPECT_EQ(settings.GetImprinterText(1), "Enable");
    EXPECT_EQ(settings.GetImprinterText(0), "Disable");
    settings.stapleDetect = 1;
    EXPECT_EQ(settings.GetStapleDetectText(), "ON:Standerd");
}

}  // namespace
