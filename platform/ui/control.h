// The control model: what a dialog's control is, independent of how it is shown. System
// code reads it through its dialog and changes it only through the dialog's functions, so
// that the backend learns of every change.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/resource_script.h"

namespace ui {

// Notification codes, numbered as the system numbers them.
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned LBN_SELCHANGE = 1;
inline constexpr unsigned EN_SETFOCUS = 0x0100;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
inline constexpr unsigned EN_CHANGE = 0x0300;
inline constexpr unsigned EN_UPDATE = 0x0400;

// Check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// Horizontal scroll codes of WM_HSCROLL.
inline constexpr unsigned SB_LINELEFT = 0;
inline constexpr unsigned SB_LINERIGHT = 1;
inline constexpr unsigned SB_PAGELEFT = 2;
inline constexpr unsigned SB_PAGERIGHT = 3;
inline constexpr unsigned SB_THUMBPOSITION = 4;
inline constexpr unsigned SB_THUMBTRACK = 5;
inline constexpr unsigned SB_LEFT = 6;
inline constexpr unsigned SB_RIGHT = 7;
inline constexpr unsigned SB_ENDSCROLL = 8;

struct ScrollInfo {
    int min = 0;
    int max = 100;
    unsigned page = 0;
    int pos = 0;
};

struct Control {
    unsigned id = 0;  // 0xFFFF for controls without an id (-1 in the script)
    ControlKind kind = ControlKind::Static;
    std::string text;
    StyleSet style;
    Rect rect;  // client pixels of the dialog
    bool visible = true;
    bool enabled = true;

    // Buttons.
    int check = BST_UNCHECKED;
    bool autoCheck = false;   // check boxes and radio buttons that toggle themselves
    bool groupStart = false;  // WS_GROUP: starts a new radio group

    // Lists.
    std::vector<std::string> items;
    int selection = -1;

    // Spin controls: the platform default range is minimum 100, maximum 0.
    int spinMin = 100;
    int spinMax = 0;
    int spinPos = 0;
    unsigned buddy = 0;  // id of the buddy edit, 0 for none
    bool setBuddyInt = false;

    ScrollInfo scroll;

    // Edits.
    bool readOnly = false;
    bool digitsOnly = false;
    bool multiline = false;
    size_t limit = 0;  // 0: no limit beyond the platform's
    // The selection, bytes selStart .. selEnd of the text, with the caret at selEnd. The
    // program's SetSel calls are counted, so that a backend shows each one once (scrolling
    // to the caret) and leaves the user's own caret alone in between.
    size_t selStart = 0;
    size_t selEnd = 0;
    unsigned selectionSets = 0;
    Color textColor = kWindowTextColor;
    // Asked for the text colour each time the control is drawn (a colour request).
    std::function<Color()> ctlColor;

    std::string iconName;   // icon controls
    std::string alignment;  // static texts: "LTEXT", "RTEXT" or "CTEXT"

    Color EffectiveTextColor() const { return ctlColor ? ctlColor() : textColor; }
    bool IsEdit() const { return kind == ControlKind::Edit; }
};

// The letter a control's text marks with '&' for Alt and that letter, in upper case: an ASCII
// letter or digit, 0 for none ("&&" is an ampersand).
inline char MnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        const char ch = text[i + 1];
        if (ch == '&') {
            ++i;
            continue;
        }
        if (ch >= 'a' && ch <= 'z')
            return static_cast<char>(ch - 'a' + 'A');
        return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : 0;
    }
    return 0;
}

inline constexpr unsigned kNoControlId = 0xFFFF;

}  // namespace ui
