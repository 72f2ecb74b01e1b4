// Resource scripts: our own subset of the classic resource-script syntax. A program's
// resources are all its embedded scripts; a language pack is one more script, read as data.
//
//   161 DIALOGEX 0, 0, 186, 62          dialog id and geometry in dialog units
//   STYLE DS_MODALFRAME | WS_CAPTION | WS_SYSMENU
//   CAPTION "Select Scanner"
//   FONT 8, "MS Shell Dlg"
//   BEGIN
//       COMBOBOX 1098, 7, 7, 172, 80, CBS_DROPDOWNLIST | WS_TABSTOP
//       DEFPUSHBUTTON "OK", 1, 37, 41, 50, 14
//       CONTROL "", 1217, "msctls_updown32", UDS_ALIGNRIGHT, 100, 7, 10, 14
//   END
//   STRINGTABLE BEGIN 3141 "Ombrelay" END
//   1 ICON "ombrelay.ico"
//   1 VERSIONINFO FILEVERSION 1,0,0,1 ... BEGIN BLOCK ... VALUE "Name", "Text" ... END
//
// Ids are decimal or 0x-hex numbers; "//" and "/* */" are comments; lines starting with '#'
// (include guards and the like) are ignored. In strings "" stands for one quote and \n, \t,
// \\ and \" are escapes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class ControlKind {
    PushButton,
    DefPushButton,
    Static,  // LTEXT, RTEXT, CTEXT
    GroupBox,
    Edit,
    CheckBox,
    RadioButton,
    ComboBox,
    ListBox,
    Spin,
    ScrollBar,
    Frame,  // a static frame or rectangle that the dialog paints itself
    Icon,
};

// Style names as written, with "NOT X" already applied (X removed, and kept in notStyles).
struct StyleSet {
    std::vector<std::string> styles;
    std::vector<std::string> notStyles;
    bool Has(std::string_view name) const;
    bool HasNot(std::string_view name) const;
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    int id = -1;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    StyleSet style;
    std::string alignment;  // "LTEXT", "RTEXT", "CTEXT" for static texts
    int line = 0;           // where it was written, for messages
};

struct DialogTemplate {
    unsigned id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string caption;
    int fontSize = 8;
    std::string fontFace = "MS Shell Dlg";
    StyleSet style;
    std::vector<ControlTemplate> controls;
};

struct VersionInfo {
    std::string fileVersion;                    // "1.0.0.1"
    std::string productVersion;                 // "1.0.0.1"
    std::map<std::string, std::string> values;  // FileDescription, ProductName, ...
};

struct ResourceScript {
    std::map<unsigned, DialogTemplate> dialogs;
    std::map<unsigned, std::string> strings;
    std::map<unsigned, std::string> icons;  // icon id -> file name
    VersionInfo version;
    bool hasVersion = false;
};

// Parses `text` into `out` (adds to what `out` holds; a later definition of the same id
// replaces an earlier one). On bad syntax returns false with `error` as
// "<fileName>(<line>): <what>" and leaves `out` unchanged.
bool ParseResourceScript(std::string_view text, std::string_view fileName, ResourceScript& out,
                         std::string& error);

}  // namespace ui
