/*
 * Covers parsing resource scripts and loading language packs: the sample script read into dialogs,
 * strings, icons and version data; bad syntax refused with a file-and-line message while the
 * target script keeps its earlier contents; and packs that replace strings and dialog texts on top
 * of the built-in resources. The LanguagePack tests rely on the fixture's ScopedSampleResources
 * member, which installs sample.rc before each test and unloads any pack after it.
 */
#include "platform/ui/resource_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui/resources.h"
#include "unittests/ui/sample_dialog.h"

namespace {

// Reads the whole sample script into one string and parses it under the name "sample.rc"; a failed
// parse records a test failure with the parser's message, and the script is returned either way.
ui::ResourceScript ParseSample() {
    std::ifstream in(sample::SampleScriptPath());
    std::stringstream text;
    text << in.rdbuf();
    ui::ResourceScript script;
    std::string error;
    EXPECT_TRUE(ui::ParseResourceScript(text.str(), "sample.rc", script, error)) << error;
    return script;
}

TEST(ResourceScript, ReadsDialogsStringsIconsAndVersion) {
    ui::ResourceScript s = ParseSample();
    ASSERT_EQ(s.dialogs.count(900), 1u);
    const ui::DialogTemplate& d = s.dialogs.at(900);
    EXPECT_EQ(d.caption, "Sample Settings");
    EXPECT_EQ(d.cx, 220);
    EXPECT_EQ(d.cy, 160);
    EXPECT_EQ(d.fontSize, 8);
    EXPECT_TRUE(d.style.Has("WS_MINIMIZEBOX"));
    // Controls keep their script order: index 0 is the unnamed label with id -1, 4 the spin
    // control, 13 a frame and 16 an icon whose text holds its resource id.
    ASSERT_EQ(d.controls.size(), 19u);
    const ui::ControlTemplate& spin = d.controls[4];
    EXPECT_EQ(spin.kind, ui::ControlKind::Spin);
    EXPECT_EQ(spin.id, 1003);
    EXPECT_TRUE(spin.style.Has("UDS_AUTOBUDDY"));
    EXPECT_EQ(d.controls[0].id, -1);
    EXPECT_EQ(d.controls[0].text, "&Offset:");
    EXPECT_EQ(d.controls[13].kind, ui::ControlKind::Frame);
    EXPECT_EQ(d.controls[15].style.notStyles, std::vector<std::string>{"WS_VISIBLE"});
    EXPECT_EQ(d.controls[16].kind, ui::ControlKind::Icon);
    EXPECT_EQ(d.controls[16].text, "1");  // an icon by its id
    EXPECT_EQ(s.strings.at(7001), "Value out of \"range\"");
    EXPECT_EQ(s.icons.at(1), "sample.ico");
    EXPECT_EQ(s.version.fileVersion, "1.2.0.7");
    EXPECT_EQ(s.version.values.at("FileDescription"), "Sample");
}

TEST(ResourceScript, BadSyntaxNamesFileAndLineAndKeepsWhatWasThere) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"STRINGTABLE\nBEGIN\n  12 \"open\nEND\n",
         "pack.rc(3): string runs past the end of the line"},
        {"STRINGTABLE\nBEGIN\n  12 \"a\"\n", "pack.rc(4): STRINGTABLE without END"},
        {"5 DIALOG 0, 0, 10\n", "pack.rc(2): expected ','"},
        {"5 DIALOG 0,0,10,10\nBEGIN\n  WIDGET \"x\", 1, 0, 0, 1, 1\nEND\n",
         "pack.rc(3): unknown control statement 'WIDGET'"},
        {"5 DIALOG 0,0,10,10\nBEGIN\n  CONTROL \"\", 1, \"Gizmo\", 0, 0, 0, 1, 1\nEND\n",
         "pack.rc(3): unknown control class 'Gizmo'"},
        {"\n\n99999999999 ICON \"a.ico\"\n", "pack.rc(3): bad number 99999999999"},
        {"70000 ICON \"a.ico\"\n", "pack.rc(1): resource id out of range"},
        {"/* never closed\n", "pack.rc(1): unterminated comment"},
        {"1 MENU\n", "pack.rc(1): unknown resource type 'MENU'"},
    };
    for (const Case& c : cases) {
        ui::ResourceScript s;
        // String 1 is put in before parsing; after each failure exactly that one entry must
        // remain, so a refused script adds nothing from the lines it read before the error.
        s.strings[1] = "kept";
        std::string error;
        EXPECT_FALSE(ui::ParseResourceScript(c.text, "pack.rc", s, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        EXPECT_EQ(s.strings.size(), 1u);
        EXPECT_EQ(s.strings[1], "kept");
    }
}

// Each test gets sample.rc as the built-in resources; teardown unloads any pack still loaded.
class LanguagePack : public ::testing::Test {
protected:
    sample::ScopedSampleResources resources;
};

TEST_F(LanguagePack, ReplacesStringsAndDialogTexts) {
    std::string error;
    ASSERT_TRUE(
        ui::LoadLanguagePackText("STRINGTABLE BEGIN 3141 \"Beispiel\" END\n"
                                 "900 DIALOG 0, 0, 1, 1\nCAPTION \"Einstellungen\"\n"
                                 "BEGIN\n  LTEXT \"&Versatz:\", -1, 0, 0, 1, 1\n"
                                 "  PUSHBUTTON \"Abbrechen\", 2, 0, 0, 1, 1\nEND\n",
                                 "de.rc", error))
        << error;
    EXPECT_EQ(ui::LoadString(3141), "Beispiel");
    EXPECT_EQ(ui::LoadString(7001), "Value out of \"range\"");  // not in the pack
    sample::SampleDialog dlg;
    EXPECT_EQ(dlg.GetWindowText(), "Einstellungen");
    EXPECT_EQ(dlg.GetDlgItemText(2), "Abbrechen");
    // The pack's LTEXT with id -1 lands on the first control, the built-in unnamed label.
    EXPECT_EQ(dlg.Controls()[0].text, "&Versatz:");
    EXPECT_EQ(dlg.Controls()[2].text, "&Count:");  // the pack names one unnamed text only
    // The layout stays the program's own.
    EXPECT_EQ(dlg.GetDlgItem(2)->rect, (ui::Rect{240, 228, 315, 250}));

    // Without the pack, string 3141 falls back to the built-in text from sample.rc.
    ui::UnloadLanguagePack();
    EXPECT_EQ(ui::LoadString(3141), "Sample Application");
}

// A good pack is loaded first so the test can show that a broken one neither replaces nor clears
// it.
TEST_F(LanguagePack, DamagedPackIsRefusedAndTheBuiltInResourcesStay) {
    std::string error;
    ASSERT_TRUE(ui::LoadLanguagePackText("STRINGTABLE BEGIN 3141 \"Good\" END", "ok.rc", error));
    std::string path = ::testing::TempDir() + "/broken.rc";
    // The fourth line gives an unquoted text, hence "(4)" in the message, which is prefixed with
    // the full path.
    std::ofstream(path) << "STRINGTABLE\nBEGIN\n    3141 \"Kaputt\"\n    3142 Kaputt\nEND\n";
    EXPECT_FALSE(ui::LoadLanguagePack(path, error));
    EXPECT_EQ(error, path + "(4): expected a quoted text");
    EXPECT_EQ(ui::LoadString(3141), "Good");  // the pack in use stays in use

    // Only a substring is checked because the message begins with the temporary folder's path.
    EXPECT_FALSE(ui::LoadLanguagePack(::testing::TempDir() + "/missing.rc", error));
    EXPECT_NE(error.find("missing.rc: cannot be read"), std::string::npos);
}

// The program gives a text the values its own text takes; a pack's text that would read
// others from them stays unused.
TEST_F(LanguagePack, ATextThatTakesOtherValuesThanTheProgramsOwnIsNotUsed) {
    struct Case {
        unsigned id;
        const char* text;
        bool used;
    };
    // A translation is used only if its conversions match the built-in "Saved %s in %d files
    // (%.1f%%)." one by one in order and type; flags, width and precision may differ, as in %-20s,
    // %+d and %5.1f, and %% takes no value.
    const Case cases[] = {
        {7002, "%s: %5d Dateien gespeichert (%.2f %%).", true},
        {7002, "%-20s %+d %5.1f%%", true},
        {7002, "%d %s %.1f", false},        // another order
        {7002, "%s %d %.1f %s", false},     // one more
        {7002, "%s %d", false},             // one fewer
        {7002, "%s %n %.1f", false},        // a conversion that writes
        {7002, "%s %ld %.1f", false},       // another size
        {7002, "%s %*d %.1f", false},       // a width taken from the values
        {7002, "%2$d %1$s %3$.1f", false},  // positional
        {7002, "%s %d %.1f %", false},      // a lone sign at the end
        {7001, "Wert %s", false},
        {7001, "Wert ausserhalb", true},
    };
    // Each load replaces the previous pack: a refused case after an accepted one must give the
    // built-in text, not the earlier translation.
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(ui::LoadLanguagePackText(
            "STRINGTABLE BEGIN " + std::to_string(c.id) + " \"" + c.text + "\" END", "de.rc",
            error))
            << error;
        // The built-in 7001 takes no values, so "Wert %s" is refused while a text without
        // conversions is used.
        const std::string own =
            c.id == 7002 ? "Saved %s in %d files (%.1f%%)." : "Value out of \"range\"";
        EXPECT_EQ(ui::LoadString(c.id), c.used ? c.text : own) << c.text;
    }
}

// Framework ids such as 61712 and 61714 resolve without appearing in the sample script; an id
// known nowhere, 4242, gives an empty result.
TEST_F(LanguagePack, FrameworkStringsAreBuiltIn) {
    EXPECT_EQ(ui::LoadString(61712), "Please enter an integer.");
    EXPECT_EQ(ui::LoadString(61714), "Please enter an integer between %1 and %2.");
    EXPECT_EQ(ui::LoadString(61719), "Please enter a positive integer.");
    EXPECT_EQ(ui::LoadString(4242), "");
}

}  // namespace
