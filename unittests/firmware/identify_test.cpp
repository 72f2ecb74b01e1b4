// Identification of firmware images: model tokens and both passes, the family follow-ups,
// units, download areas, versions and suffixes.
#include <algorithm>
#include <cstring>

#include "unittests/firmware/firmware_fixture.h"

namespace {

using fwtest::Blank;
using fwtest::Bytes;
using fwtest::Put;

// Tests the firmware downloader's identification of an image: the model text, unit, download area,
// versions and suffixes it derives from texts placed in a 0xFF-filled buffer. Each test builds a
// table of cases with Blank, Put or ImageWith, and loops over it under SCOPED_TRACE so a failure
// names its case. Run puts the image and last index into the fixture's single loader, calls
// IdentifyImage, and returns a snapshot of three results. Other results are read straight off the
// loader afterwards. Because one loader serves every case of a loop, each expectation holds only
// if a call sets those fields anew rather than keeping the previous case's values.
struct Identified {
    int found;
    std::string modelText;
    uint8_t unit;
};

// One downloader per test; its image, lastIndex and suffixSearch are the only inputs the cases set
// before identifying.
class Identify : public ::testing::Test {
protected:
    // The image is moved in, so a case's buffer is gone after the call. lastIndex is the highest
    // offset identification may read, and later cases show texts past it being cut.
    Identified Run(Bytes image, int lastIndex) {
        loader.image = std::move(image);
        loader.lastIndex = lastIndex;
        int found = loader.IdentifyImage();
        return {found, loader.modelText, loader.unitCode};
    }
    // Shared by every case in a test's loop, so a field a case does not set keeps the previous
    // case's value.
    CFirmwareDownloader loader;
};

// Each token sits alone at 0x100 with lastIndex 0x1000, well inside the first pass and short of
// any main area.
TEST_F(Identify, EveryModelTokenGivesItsModelText) {
    struct Case {
        const char* text;  // placed at 0x100
        const char* modelText;
        uint8_t unit;  // units that need no unit text; 0 for the families that search one
    };
    // The model text can differ from the token. "QT-RR052" becomes "QT-RR052C"; "WTG 8455" reports
    // "WTG 8355"; "QT-RR32 " keeps its trailing space. For "Lumifold 142 and more", 12 bytes of
    // the image become the text "Lumifold 142".
    const Case cases[] = {
        {"SCANNER 8375/8475", "WTG 8375/8475", 51},
        {"WTG 7955U", "WTG 7955U", 39},
        {"WTG 7355 ", "WTG 7355/7955", 0},
        {"WTG 7955 ", "WTG 7355/7955", 0},
        {"QT-RR32 ", "QT-RR32 ", 1},
        {"QT-RR622", "QT-RR622", 0},
        {"QT-R3522", "QT-R3522", 0},
        {"GLT 3255", "GLT 3255", 0},
        {"QT-R4592", "QT-R4592", 0},
        {"FJ-9565U", "FJ-9565U", 0},
        {"GLT 7255", "GLT 7255", 0},
        {"GLT 3275", "GLT 3275", 0},
        {"QT-R3542", "QT-R3542", 0},
        {"GLT 7275", "GLT 7275", 0},
        {"QT-R4522", "QT-R4522", 0},
        {"FJ-9265U", "FJ-9265U", 0},
        {"QT-RR052", "QT-RR052C", 0},
        {"QT-R3532", "QT-R3532C/QT-R3592C", 0},
        {"QT-R3592", "QT-R3532C/QT-R3592C", 0},
        {"QT-R3534", "QT-R3532C/92C/34C/94C", 0},
        {"QT-R3594", "QT-R3532C/92C/34C/94C", 0},
        {"QT-R3596", "QT-R3596C", 36},
        {"QT-R3536", "QT-R3536C/QT-R3596C", 37},
        {"QT-R7532", "QT-R7535C/QT-R7532C", 34},
        {"QT-R8542", "QT-R8542C", 20},
        {"QT-R9542", "QT-R9542C/QT-R9562C", 49},
        {"QT-R9562", "QT-R9542C/QT-R9562C", 49},
        {"QT-R1542", "QT-R1542C", 22},
        {"QT-R1544", "QT-R1544C", 50},
        {"QT-R1512", "QT-R1512C", 51},
        {"WTG 8355", "WTG 8355", 22},
        {"WTG 8455", "WTG 8355", 22},
        {"Lumifold 142 and more", "Lumifold 142", 22},
        {"QT-R8502", "QT-R8502C/R8562", 0},
        {"QT-R8752", "QT-R8752C/R8562", 0},
        {"HK-3555 ", "HK-3555", 0},
        {"HK-7255 ", "HK-7255", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes image = Blank();
        Put(image, 0x100, c.text);
        // The result is checked for a match, its text and its unit; downloadArea is read from the
        // loader below.
        Identified got = Run(std::move(image), 0x1000);
        EXPECT_EQ(got.found, 1);
        EXPECT_EQ(got.modelText, c.modelText);
        EXPECT_EQ(got.unit, c.unit);
        // With only 0x1000 bytes loaded no main area exists, so the units listed here get area 3.
        // Every other unit, including the 0 of the families that search a unit text, gets 5. For
        // example, QT-R8542 (unit 20) gives 3 and QT-RR622 (unit 0) gives 5.
        EXPECT_EQ(loader.downloadArea, c.unit == 49 || c.unit == 20 || c.unit == 22 ||
                                               c.unit == 34 || c.unit == 36 || c.unit == 37 ||
                                               c.unit == 39 || c.unit == 50 || c.unit == 51
                                           ? 3
                                           : 5);
    }
}

// "QT-R854" is followed by 0xFF filler, so no token of the table matches.
TEST_F(Identify, NoTokenFailsAndLeavesTheTextsUnknown) {
    Bytes image = Blank();
    Put(image, 0x100, "QT-R854");  // one byte short
    EXPECT_EQ(Run(std::move(image), 0x1000).found, 0);
    EXPECT_EQ(loader.modelText, "I don't know.");
    EXPECT_EQ(loader.unitName, "I don't know.");
    EXPECT_EQ(loader.mainVersion, "I don't know.");
    EXPECT_EQ(loader.unitCode, 0);
}

// The first pass reports the token at the lowest offset. A second pass over the main area can
// replace it, but only after certain first-pass tokens and only if lastIndex reaches far enough.
TEST_F(Identify, LowestOffsetWinsThenTheSecondPassReplacesTheFirst) {
    struct Case {
        const char* what;
        fwtest::Texts texts;
        int lastIndex;
        const char* modelText;
    };
    // The 0x2000a and 0x20009 pair follows from the rule that model offsets must lie below
    // lastIndex less 9. With 0x2000a, 0x20000 is below 0x20001 and matches; with 0x20009 the bound
    // is 0x20000 itself, so the first-pass text stays.
    const Case cases[] = {
        {"lowest offset, not table order",
         {{0x100, "QT-RR622"}, {0x80, "QT-R8542"}},
         0x1000,
         "QT-R8542C"},
        {"second pass over the main area",
         {{0x100, "QT-R8542"}, {0x30000, "QT-R1542"}},
         0x3FFFF,
         "QT-R1542C"},
        {"second pass at its first offset",
         {{0x100, "QT-R8542"}, {0x20000, "QT-R1542"}},
         0x2000a,
         "QT-R1542C"},
        {"no second pass below 0x2000a",
         {{0x100, "QT-R8542"}, {0x20000, "QT-R1542"}},
         0x20009,
         "QT-R8542C"},
        {"second pass: lowest offset wins",
         {{0x100, "QT-R8542"}, {0x30000, "QT-R1512"}, {0x40000, "SCANNER 8375/8475"}},
         0x4FFFF,
         "QT-R1512C"},
        {"second pass only after its own tokens",
         {{0x100, "QT-RR622"}, {0x30000, "QT-R1542"}},
         0x3FFFF,
         "QT-RR622"},
        {"family 3 becomes 5",
         {{0x100, "QT-R3522"}, {0x200, "SCANNER QT-RR622"}},
         0x1000,
         "QT-RR622/QT-R3522"},
        {"family 11 dual",
         {{0x100, "WTG 8355"}, {0x200, "SCANNER 8355/8455"}},
         0x1000,
         "WTG 8355/8455"},
        {"family 11 duplex",
         {{0x100, "WTG 8455"}, {0x200, "SCANNER 8455FDX"}},
         0x1000,
         "WTG 8455FDX"},
        {"family 11 first full name",
         {{0x100, "WTG 8355"}, {0x300, "SCANNER 8355/8455"}, {0x200, "SCANNER 8455FDX"}},
         0x1000,
         "WTG 8455FDX"},
        {"family 1 named after 16414",
         {{0x100, "QT-RR32 "}, {0x4000, "JH-RR0001"}, {0x5000, "GL9W-1234"}},
         0x8000,
         "GL9W-1234"},
        {"family 1 too short to search",
         {{0x100, "QT-RR32 "}, {0x4020, "GL9W-1234"}},
         16424,
         "QT-RR32 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ImageWith places the texts in list order, so a later text overwrites an earlier one
        // where they overlap.
        Bytes image = fwtest::ImageWith(c.texts);
        Identified got = Run(std::move(image), c.lastIndex);
        EXPECT_EQ(got.found, 1);
        EXPECT_EQ(got.modelText, c.modelText);
    }
}

// Unit texts decide the unit code, its name, the buffer id and whether an option unit is set,
// according to the model's family.
TEST_F(Identify, UnitTextsByFamily) {
    struct Case {
        const char* model;                   // at 0x100, and "SCANNER QT-RR622" for family 5
        std::vector<const char*> unitTexts;  // each after "UNIT = ", in order
        uint8_t unit;
        const char* unitName;
        uint8_t bufferId;
        int optionUnit;
    };
    const Case cases[] = {
        {"QT-RR622", {"MECHA-CONTROL"}, 4, "MECHA-CONTROL", 1, 0},
        {"QT-RR622", {"NUMBERING"}, 3, "NUMBERING", 2, 1},
        {"QT-RR622", {"ABCD-EFGH", "MECHA-CONTROL"}, 2, "ABCD", 0, 0},  // the first decides
        {"QT-R3522", {"MECHA-CONTROL"}, 5, "MECHA-CONTROL", 0, 0},
        {"QT-R3522", {"IMPRINTER-PRE"}, 6, "IMPRINTER", 2, 1},
        {"SCANNER QT-RR622", {"MECHA-CONTROL"}, 5, "MECHA-CONTROL", 0, 0},
        {"SCANNER QT-RR622", {"NUMBERING"}, 9, "NUMBERING", 2, 1},
        {"QT-R4592", {"MECHA-CONTROL"}, 7, "MECHA-CONTROL", 0, 0},
        {"FJ-9565U", {"ENDORSER"}, 8, "ENDORSER", 2, 1},
        {"GLT 3275", {"MECHA-CONTROL"}, 10, "MECHA-CONTROL", 0, 0},
        {"QT-R3542", {"MECHA-SERVICE"}, 12, "MECHA-SERVICE", 0, 0},
        {"GLT 3275", {"IMPRINTER"}, 6, "IMPRINTER", 2, 1},
        {"GLT 7275", {"MECHA-CONTROL"}, 11, "MECHA-CONTROL", 0, 0},
        {"QT-R4522", {"MECHA-SERVICE"}, 13, "MECHA-SERVICE", 0, 0},
        {"FJ-9265U", {"IMPRINTER"}, 8, "IMPRINTER", 2, 1},
        {"QT-RR052", {"MECHA-CONTROL"}, 15, "MECHA-CONTROL", 1, 0},
        {"QT-RR052", {"MECHA-SERVICE"}, 17, "MECHA-SERVICE", 1, 0},
        {"QT-RR052", {"SCSI-CONTROL"}, 14, "SCSI-CONTROL", 0, 0},
        {"QT-RR052", {"SCSI-SERVICE"}, 16, "SCSI-SERVICE", 0, 0},
        {"QT-RR052", {"BOOT", "IMPRINTER"}, 18, "IMPRINTER", 2, 1},  // searches on
        {"QT-R3532", {"MECHA-CONTROL"}, 19, "MECHA-CONTROL", 0, 0},
        {"QT-R3592", {"IMPRINTER"}, 0, "I don't know.", 0, 0},
        {"QT-R8502", {"MECHA-CONTROL"}, 25, "MECHA-CONTROL", 1, 0},
        {"QT-R8502", {"MECHA-SERVICE"}, 27, "MECHA-SERVICE", 1, 0},
        {"QT-R8502", {"IF-CONTROL"}, 24, "IF-CONTROL", 0, 0},
        {"QT-R8502", {"SCSI-SERVICE"}, 26, "SCSI-SERVICE", 0, 0},
        {"QT-R8502", {"IMPRINTER"}, 28, "IMPRINTER", 2, 1},
        {"QT-R8752", {"MECHA-CONTROL"}, 30, "MECHA-CONTROL", 1, 0},
        {"HK-3555 ", {"MECHA-SERVICE"}, 32, "MECHA-SERVICE", 1, 0},
        {"QT-R8752", {"IF-CONTROL"}, 29, "IF-CONTROL", 0, 0},
        {"QT-R8752", {"SCSI-SERVICE"}, 31, "SCSI-SERVICE", 0, 0},
        {"QT-R8752", {"IMPRINTER"}, 33, "IMPRINTER", 2, 1},
        {"QT-R3534", {"MECHA-CONTROL"}, 38, "MECHA-CONTROL", 0, 0},
        {"WTG 7355 ", {"MECHA-SERVICE", "MECHA-CONTROL"}, 38, "MECHA-CONTROL", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.unitTexts.back());
        Bytes image = Blank();
        // Pairs QT-R3522 with "SCANNER QT-RR622" at 0x200, the combination the earlier table shows
        // turning family 3 into 5.
        if (std::string_view(c.model) == "SCANNER QT-RR622") {
            Put(image, 0x100, "QT-R3522");
            Put(image, 0x200, c.model);
        } else {
            Put(image, 0x100, c.model);
        }
        // Unit texts start at 0x400, one every 0x40 bytes. With multiple texts, later ones can
        // still be searched; the comments in the table mark where the first decides and where the
        // search goes on.
        size_t at = 0x400;
        for (const char* text : c.unitTexts) {
            // The 13 NULs stand after the text in place of the 0xFF filler.
            Put(image, at, std::string("UNIT = ") + text + std::string(13, '\0'));
            at += 0x40;
        }
        // Run's return value is ignored here; every checked field is read off the loader.
        Run(std::move(image), 0x1000);
        EXPECT_EQ(loader.unitCode, c.unit);
        EXPECT_EQ(loader.unitName, c.unitName);
        EXPECT_EQ(loader.bufferId, c.bufferId);
        EXPECT_EQ(loader.optionUnit, c.optionUnit);
    }
}

// The area depends on the unit, whether a main-area token exists, the byte at offset 0, and for
// unit 49 on lastIndex alone.
TEST_F(Identify, DownloadAreasByFirstByteMainTokenAndLength) {
    struct Case {
        const char* what;
        fwtest::Texts texts;
        int lastIndex;
        uint8_t unit;
        uint8_t area;
    };
    // A single NUL at offset 0. With a main token at 0x30000 and lastIndex 0x3FFFF, QT-R8542 gets
    // area 5 when byte 0 is 0 and area 4 when byte 0 stays 0xFF.
    const std::string byte0(1, '\0');
    // For unit 49, lastIndex 0x1FFFF gives 3, 0xFFFFF gives 6 and 0x100000 gives 7, with the same
    // single token at 0x100.
    const Case cases[] = {
        {"boot area only", {{0x100, "QT-R8542"}}, 0x1FFFF, 20, 3},
        {"main area found, code at 0",
         {{0, byte0}, {0x100, "QT-R8542"}, {0x30000, "QT-R8542"}},
         0x3FFFF,
         20,
         5},
        {"main area found, 0 blank", {{0x100, "QT-R8542"}, {0x30000, "QT-R8542"}}, 0x3FFFF, 20, 4},
        {"main only", {{0x30000, "QT-R1544"}}, 0xFFFFF, 50, 4},
        {"second pass ran to its end", {{0, byte0}, {0x100, "HK-7255 "}}, 0x3FFFF, 20, 5},
        {"main token at the one offset left",
         {{0x100, "QT-R7532"}, {0x20000, "QT-R7532"}},
         0x20009,
         34,
         5},
        {"no main token at the one offset left", {{0x100, "QT-R7532"}}, 0x20009, 34, 3},
        {"unit 49 boot", {{0x100, "QT-R9542"}}, 0x1FFFF, 49, 3},
        {"unit 49 first main area", {{0x100, "QT-R9562"}}, 0xFFFFF, 49, 6},
        {"unit 49 second main area", {{0x100, "QT-R9562"}}, 0x100000, 49, 7},
        {"interface unit, boot",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = IF-CONTROL"}},
         0x1FFFF,
         24,
         3},
        {"interface unit, main, code at 0",
         {{0, byte0}, {0x100, "QT-R8502"}, {0x400, "UNIT = IF-CONTROL"}, {0x30000, "QT-R8502"}},
         0x3FFFF,
         24,
         5},
        {"interface unit, main, 0 blank",
         {{0x100, "QT-R8752"}, {0x400, "UNIT = IF-CONTROL"}, {0x30000, "QT-R8752"}},
         0x3FFFF,
         29,
         4},
        {"mecha unit of family 12",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = MECHA-CONTROL"}},
         0x1FFFF,
         25,
         5},
        {"other families", {{0x100, "QT-R3532"}, {0x400, "UNIT = MECHA-CONTROL"}}, 0x1FFFF, 19, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = fwtest::ImageWith(c.texts);
        Run(std::move(image), c.lastIndex);
        EXPECT_EQ(loader.unitCode, c.unit);
        EXPECT_EQ(loader.downloadArea, c.area);
    }
}

// Versions come from "VERSION = " texts in the boot area and from 0x30000 on. A "SUFFIX = " text
// found after a version adds a dash and its value when suffixSearch is on.
TEST_F(Identify, VersionsAndSuffixes) {
    struct Case {
        const char* what;
        fwtest::Texts texts;
        int suffixSearch;
        const char* bootVersion;
        const char* mainVersion;
        uint8_t aVersion;
    };
    const Case cases[] = {
        {"boot and main areas",
         {{0x100, "QT-R1542"},
          {0x200, "VERSION = B1.0"},
          {0x280, "SUFFIX = a"},
          {0x30000, "VERSION = M2.0"},
          {0x30100, "SUFFIX = b"}},
         1,
         "B1.0-a",
         "M2.0-b",
         0},
        {"suffix search off",
         {{0x100, "QT-R1542"},
          {0x200, "VERSION = B1.0"},
          {0x280, "SUFFIX = a"},
          {0x30000, "VERSION = M2.0"},
          {0x30100, "SUFFIX = b"}},
         0,
         "B1.0",
         "M2.0",
         0},
        {"no main version", {{0x100, "QT-R1542"}, {0x200, "VERSION = B1.0"}}, 1, "B1.0", "", 0},
        {"a boot suffix only after the boot version",
         {{0x100, "QT-R1542"},
          {0x280, "SUFFIX = a"},
          {0x30000, "SUFFIX = c"},
          {0x30100, "VERSION = M2.0"}},
         1,
         "",
         "M2.0-c",
         0},
        {"single area",
         {{0x100, "QT-RR622"}, {0x200, "VERSION = 1.00"}, {0x300, "SUFFIX = c"}},
         1,
         "",
         "1.00-c",
         0},
        {"single area, no version", {{0x100, "QT-RR622"}}, 1, "", "I don't know.", 0},
        {"family 1 skips a byte",
         {{0x100, "QT-RR32 "}, {0x200, "VERSION = 9.99"}, {0x4100, "VERSION = x2.34"}},
         1,
         "",
         "2.34",
         0},
        {"A version",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = MECHA-CONTROL"}, {0x500, "VERSION = A100"}},
         1,
         "",
         "A100",
         1},
        {"other version",
         {{0x100, "QT-R8502"}, {0x400, "UNIT = MECHA-CONTROL"}, {0x500, "VERSION = B100"}},
         1,
         "",
         "B100",
         0},
        {"interface unit: boot and main",
         {{0x100, "QT-R8752"},
          {0x400, "UNIT = IF-CONTROL"},
          {0x500, "VERSION = A100"},
          {0x30000, "VERSION = A200"}},
         1,
         "A100",
         "A200",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = fwtest::ImageWith(c.texts);
        // Set for every case because Run does not touch it and the loader is shared.
        loader.suffixSearch = c.suffixSearch;
        // Every case uses lastIndex 0x3FFFF, so both areas are always in range.
        Run(std::move(image), 0x3FFFF);
        EXPECT_EQ(loader.bootVersion, c.bootVersion);
        EXPECT_EQ(loader.mainVersion, c.mainVersion);
        EXPECT_EQ(loader.aVersion, c.aVersion);
    }
}

// Texts placed at the very end of the buffer or cut by lastIndex must yield shortened or unknown
// results without any read beyond the loaded bytes.
TEST_F(Identify, SearchesStayInsideTheLoadedData) {
    // Under AddressSanitizer a read past the 2 MB image fails the test.
    const int full = kFirmwareImageSize - 1;
    // One past the last valid offset, so end - 17 places a 17-byte token's last byte at the final
    // byte.
    const size_t end = kFirmwareImageSize;
    struct Case {
        const char* what;
        fwtest::Texts texts;
        int lastIndex;
        const char* modelText;
        const char* bootVersion;
    };
    // "VERSION = " at 0x200 fills 0x200 to 0x209. lastIndex 0x208 cuts the token, so no version is
    // taken; 0x20C cuts the value at 0x20A to 0x20C to "B1."; 0x20D takes all of "B1.0". "SUFFIX =
    // " at 0x300 ends at 0x308, so lastIndex 0x308 leaves the dash with an empty suffix.
    const Case cases[] = {
        {"long token in the last bytes",
         {{end - 17, "SCANNER 8375/8475"}},
         full,
         "WTG 8375/8475",
         ""},
        {"token in the last bytes searched", {{end - 11, "QT-R1512"}}, full, "QT-R1512C", ""},
        {"long token cut by the end", {{end - 11, "SCANNER 8"}}, full, "I don't know.", ""},
        {"family 1 name cut by the end",
         {{0x100, "QT-RR32 "}, {end - 5, "JH-RR"}},
         full,
         "QT-RR32 ",
         ""},
        {"boot version token cut by the last index",
         {{0x100, "QT-R8542"}, {0x200, "VERSION = B1.0"}},
         0x208,
         "QT-R8542C",
         ""},
        {"boot version cut by the last index",
         {{0x100, "QT-R8542"}, {0x200, "VERSION = B1.0"}},
         0x20C,
         "QT-R8542C",
         "B1."},
        {"boot version inside",
         {{0x100, "QT-R8542"}, {0x200, "VERSION = B1.0"}},
         0x20D,
         "QT-R8542C",
         "B1.0"},
        {"suffix inside",
         {{0x100, "QT-R8542"}, {0x200, "VERSION = B1.0"}, {0x300, "SUFFIX = 7"}},
         0x309,
         "QT-R8542C",
         "B1.0-7"},
        {"suffix byte past the last index",
         {{0x100, "QT-R8542"}, {0x200, "VERSION = B1.0"}, {0x300, "SUFFIX = 7"}},
         0x308,
         "QT-R8542C",
         "B1.0-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = fwtest::ImageWith(c.texts);
        Run(std::move(image), c.lastIndex);
        EXPECT_EQ(loader.modelText, c.modelText);
        EXPECT_EQ(loader.bootVersion, c.bootVersion);
    }
}

TEST_F(Identify, EveryModelRowReadsOnlyLoadedBytesAtTheEnd) {
    // Each row's bytes (its token, or the 12 bytes of the model text it takes from the image)
    // placed to end at the last loaded byte, and one byte past it: a raw image fills the
    // whole 2 MB, an S-record image ends where its records end and holds the rest beyond.
    // A token inside the loaded bytes is a match even where the text it takes runs past
    // them: the text ends at the last loaded byte.
    struct Row {
        const char* text;  // the bytes the row reads at its match
        const char* modelText;
        const char* modelTextPast;  // one byte past the end; nullptr: the token is cut
    };
    const Row rows[] = {
        {"SCANNER 8375/8475", "WTG 8375/8475", nullptr},
        {"WTG 7955U", "WTG 7955U", nullptr},
        {"WTG 7355 ", "WTG 7355/7955", nullptr},
        {"WTG 7955 ", "WTG 7355/7955", nullptr},
        {"QT-RR32 ", "QT-RR32 ", nullptr},
        {"QT-RR622", "QT-RR622", nullptr},
        {"QT-R3522", "QT-R3522", nullptr},
        {"GLT 3255", "GLT 3255", nullptr},
        {"QT-R4592", "QT-R4592", nullptr},
        {"FJ-9565U", "FJ-9565U", nullptr},
        {"GLT 7255", "GLT 7255", nullptr},
        {"GLT 3275", "GLT 3275", nullptr},
        {"QT-R3542", "QT-R3542", nullptr},
        {"GLT 7275", "GLT 7275", nullptr},
        {"QT-R4522", "QT-R4522", nullptr},
        {"FJ-9265U", "FJ-9265U", nullptr},
        {"QT-RR052", "QT-RR052C", nullptr},
        {"QT-R3532", "QT-R3532C/QT-R3592C", nullptr},
        {"QT-R3592", "QT-R3532C/QT-R3592C", nullptr},
        {"QT-R3534", "QT-R3532C/92C/34C/94C", nullptr},
        {"QT-R3594", "QT-R3532C/92C/34C/94C", nullptr},
        {"QT-R3596", "QT-R3596C", nullptr},
        {"QT-R3536", "QT-R3536C/QT-R3596C", nullptr},
        {"QT-R7532", "QT-R7535C/QT-R7532C", nullptr},
        {"QT-R8542", "QT-R8542C", nullptr},
        {"QT-R9542", "QT-R9542C/QT-R9562C", nullptr},
        {"QT-R9562", "QT-R9542C/QT-R9562C", nullptr},
        {"QT-R1542", "QT-R1542C", nullptr},
        {"QT-R1544", "QT-R1544C", nullptr},
        {"QT-R1512", "QT-R1512C", nullptr},
        {"WTG 8355", "WTG 8355", nullptr},
        {"WTG 8455", "WTG 8355", nullptr},
        {"Lumifold 142", "Lumifold 142", "Lumifold 14"},
        {"QT-R8502", "QT-R8502C/R8562", nullptr},
        {"QT-R8752", "QT-R8752C/R8562", nullptr},
        {"HK-3555 ", "HK-3555", nullptr},
        {"HK-7255 ", "HK-7255", nullptr},
    };
    struct Kind {
        const char* what;
        int lastIndex;
    };
    // A raw image reads up to the buffer's last byte. The S-record kind stops at 0x3FFFF while the
    // 2 MB buffer still holds bytes beyond.
    const Kind kinds[] = {{"raw", kFirmwareImageSize - 1}, {"S-record", 0x3FFFF}};
    for (const Kind& kind : kinds) {
        for (const Row& row : rows) {
            // Length of the bytes the row reads, which for Lumifold is the 12-byte model text
            // rather than its token.
            const int length = static_cast<int>(std::strlen(row.text));
            for (int past : {0, 1}) {
                SCOPED_TRACE(std::string(kind.what) + ": " + row.text +
                             (past ? " one byte past the end" : " ending at the end"));
                // The first offset that ends the row at the last loaded byte, or one byte later.
                // For an 8-byte token and lastIndex 0x3FFFF, past 0 gives 0x3FFF8 and past 1 gives
                // 0x3FFF9.
                const int at = kind.lastIndex - length + 1 + past;
                Bytes image = Blank();
                // The bytes that stand past an S-record image's end; a raw image has none.
                std::string text(row.text);
                // For the raw kind with past 1, the row would run one byte beyond the buffer, so
                // its last byte is dropped. The S-record kind keeps it, past the last index.
                text.resize(std::min<size_t>(text.size(), kFirmwareImageSize - at));
                Put(image, static_cast<size_t>(at), text);
                Identified got = Run(std::move(image), kind.lastIndex);
                // "Lumifold 142" at lastIndex less 10 leaves its final "2" unread, giving
                // "Lumifold 14". The 17-byte SCANNER row has no past value because its token
                // itself is cut.
                const char* expected = past ? row.modelTextPast : row.modelText;
                // The model search looks at offsets below the last index less 9.
                if (at >= kind.lastIndex - 9)
                    expected = nullptr;
                // Every row of 10 bytes or fewer starts at or above lastIndex less 9 in both
                // placements, so it must fail. Only the SCANNER and Lumifold rows expect a match.
                EXPECT_EQ(got.found, expected ? 1 : 0);
                EXPECT_EQ(got.modelText, expected ? expected : "I don't know.");
            }
        }
    }
}

}  // namespace
