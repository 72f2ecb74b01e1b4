/*
 * Tests how CDebugSettings::Load reads kpTrem.ini from the program folder and how GetModuleFolder
 * and GetKpTremIniPath build paths from it. The fixture gives each test a fresh temporary folder
 * and names it in OMBRELAY_PROGRAM_FOLDER. Load returns 0 when no ini is there and 1 when one is
 * found, and every field is set either way. The folder cases check that folders with multi-byte or
 * very long names are found as given.
 */
#include "scsi/debug_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "unittests/os/temp_folder.h"

namespace {

class DebugSettingsTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared after folder, so it is built once folder exists; members are initialized in
    // declaration order, and folder.path() needs that.
    ScopedEnv program{"OMBRELAY_PROGRAM_FOLDER", folder.path()};
};

TEST_F(DebugSettingsTest, WithoutIniEveryFieldHasItsDefault) {
    CDebugSettings settings;
    settings.carriageTest = 5;  // Load must set every field, not only the missing ones
    // A non-empty factory shows that Load clears it as well.
    settings.factory[0] = 'Z';
    // No ini was written, so Load returns 0. The defaults are -1 for carriageTest and
    // shadingDataAddress, 0 for the other numbers, and an empty factory.
    EXPECT_EQ(settings.Load(), 0);
    EXPECT_EQ(settings.simpleShading, 0);
    EXPECT_EQ(settings.shipment, 0);
    EXPECT_EQ(settings.initEeprom, 0);
    EXPECT_EQ(settings.aging, 0);
    EXPECT_STREQ(settings.factory, "");
    EXPECT_EQ(settings.carriageTest, -1);
    EXPECT_EQ(settings.cisFocusWidth, 0);
    EXPECT_EQ(settings.cisFocusLRMargin, 0);
    EXPECT_EQ(settings.shadingDataAddress, -1);
    EXPECT_EQ(settings.dispOnly, 0);
}

TEST_F(DebugSettingsTest, ReadsEveryKeyAndKeepsOneFactoryCharacter) {
    // The keys sit under two sections with CRLF line ends; DispOnly is read from [Setup] and all
    // the others from [Debug].
    folder.Write("kpTrem.ini",
                 "[Debug]\r\nSimpleShading=1\r\nShipment=2\r\nInitEEPROM=3\r\nAging=4\r\n"
                 "Factory=AB\r\nCarriageTest=0\r\nCISFocusWidth=-6\r\nCISFocusLRMargin=7\r\n"
                 "ShadingDataAddress=983040\r\n[Setup]\r\nDispOnly=1\r\n");
    CDebugSettings settings;
    EXPECT_EQ(settings.Load(), 1);
    EXPECT_EQ(settings.simpleShading, 1);
    EXPECT_EQ(settings.shipment, 2);
    EXPECT_EQ(settings.initEeprom, 3);
    EXPECT_EQ(settings.aging, 4);
    // Factory=AB keeps only its first character.
    EXPECT_STREQ(settings.factory, "A");
    // 0 differs from the default of -1, so this proves the value was read and not defaulted.
    EXPECT_EQ(settings.carriageTest, 0);
    EXPECT_EQ(settings.cisFocusWidth, -6);
    EXPECT_EQ(settings.cisFocusLRMargin, 7);
    // 983040 is larger than 65535, so the field must hold more than 16 bits.
    EXPECT_EQ(settings.shadingDataAddress, 983040);
    EXPECT_EQ(settings.dispOnly, 1);
}

TEST_F(DebugSettingsTest, ModuleFolderWithAndWithoutSeparatorAndCut) {
    char buffer[512];
    // A third argument of 1 appends a trailing "/". The call returns the buffer it filled.
    ASSERT_EQ(GetModuleFolder(buffer, sizeof buffer, 1), buffer);
    EXPECT_EQ(std::string(buffer), folder.path() + "/");
    ASSERT_EQ(GetModuleFolder(buffer, sizeof buffer, 0), buffer);
    EXPECT_EQ(std::string(buffer), folder.path());
    char small[10];
    // A buffer of 10 holds 9 characters plus the terminator, so the path is cut to its first 9
    // characters rather than failing.
    ASSERT_EQ(GetModuleFolder(small, sizeof small, 1), small);
    EXPECT_EQ(std::string(small), folder.path().substr(0, 9));
}

TEST_F(DebugSettingsTest, MultiByteAndLongProgramFoldersAreFound) {
    // "表" ends in a byte that is the backslash of double-byte code pages; 0x83 0x5C is
    // such a pair left in raw bytes. Neither may be taken for a separator.
    struct Case {
        std::string subfolder;
    } cases[] = {
        {"スキャナ表"},
        {std::string("raw\x83\x5C", 5)},
        {std::string(200, 'L') + "/" + std::string(200, 'M')},  // beyond 256 characters
    };
    for (const Case& c : cases) {
        std::string programFolder = folder.path() + "/" + c.subfolder;
        // create_directories returns true only when it made a directory, so each case's folder
        // must be new.
        ASSERT_TRUE(std::filesystem::create_directories(programFolder));
        // Replaces the fixture's value until the end of this iteration.
        ScopedEnv override("OMBRELAY_PROGRAM_FOLDER", programFolder);
        EXPECT_EQ(GetModuleFolder(false), programFolder);
        EXPECT_EQ(GetKpTremIniPath(), programFolder + "/kpTrem.ini");
        // This ini has no [Debug] section, yet Load still returns 1 because the file exists.
        std::ofstream(programFolder + "/kpTrem.ini") << "[Setup]\nDispOnly=1\n";
        CDebugSettings settings;
        // On failure the subfolder's byte length is printed to tell the cases apart.
        EXPECT_EQ(settings.Load(), 1) << c.subfolder.size();
    }
}

}  // namespace
