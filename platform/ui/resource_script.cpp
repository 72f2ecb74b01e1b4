/*
 * Turns the text of a resource script into a ResourceScript: dialogs with their controls, string
 * tables, icons and version info. A Parser first splits the whole text into tokens, then walks
 * them by recursive descent from ParseTop. Each Expect or Accept helper consumes tokens and
 * reports failure by returning false, which every caller passes straight up. Only the first error
 * is kept, as "file(line): message". Results are built in a copy and handed back only when the
 * whole text parses.
 */
#include "platform/ui/resource_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace ui {

// Exact, case-sensitive name match; a style written as a number only matches its text as written,
// such as "0x10L".
bool StyleSet::Has(std::string_view name) const {
    return std::find(styles.begin(), styles.end(), name) != styles.end();
}

// Holds names written after NOT; ParseStyle also removes such a name from styles at that point.
bool StyleSet::HasNot(std::string_view name) const {
    return std::find(notStyles.begin(), notStyles.end(), name) != notStyles.end();
}

namespace {

// End is never stored in tokens_; it only appears as the end_ sentinel that Peek returns past the
// last token.
enum class Tok { End, Number, String, Word, Comma, Pipe, Minus };

struct Token {
    Tok kind = Tok::End;
    // Keeping the written text lets number-valued styles and error messages show exactly what the
    // script said.
    std::string text;  // words and strings; numbers as written
    long long number = 0;
    int line = 0;
};

// Hand-written because the syntax is small and its messages must name the line.
class Parser {
public:
    // Both views are kept, not copied, so text and fileName must outlive the parser.
    Parser(std::string_view text, std::string_view fileName) : text_(text), file_(fileName) {}

    // Tokenizing fully first means a bad character anywhere fails before any statement is looked
    // at.
    bool Parse(ResourceScript& out, std::string& error) {
        if (!Tokenize()) {
            error = error_;
            return false;
        }
        // Starts from a copy of out, so entries already there are kept and ones with the same id
        // are replaced, while a failed parse leaves out untouched.
        ResourceScript result = out;
        if (!ParseTop(result)) {
            error = error_;
            return false;
        }
        out = std::move(result);
        return true;
    }

private:
    // --- tokens -------------------------------------------------------------
    bool Fail(int line, std::string what) {
        // The first failure wins; outer callers that call Fail again while unwinding do not
        // overwrite it. Example: "dlg.rc(12): expected ','".
        if (error_.empty()) {
            error_ = std::string(file_) + "(" + std::to_string(line) + "): " + what;
        }
        return false;
    }

    // One pass over the text; line counts each '\n' and lineStart stays true until the first
    // non-blank character of a line.
    bool Tokenize() {
        int line = 1;
        size_t i = 0;
        bool lineStart = true;
        while (i < text_.size()) {
            char c = text_[i];
            if (c == '\n') {
                ++line;
                ++i;
                lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            // Only a '#' that is the first non-blank character of a line starts a skipped line; a
            // '#' anywhere else ends as an unexpected character.
            if (lineStart && c == '#') {  // preprocessor lines carry nothing we need
                while (i < text_.size() && text_[i] != '\n')
                    ++i;
                continue;
            }
            lineStart = false;
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '/') {
                while (i < text_.size() && text_[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
                // Newlines inside the comment are counted so later tokens keep their true lines;
                // an unclosed comment is reported at the line where it opened.
                int startLine = line;
                size_t close = text_.find("*/", i + 2);
                if (close == std::string_view::npos)
                    return Fail(startLine, "unterminated comment");
                line +=
                    static_cast<int>(std::count(text_.begin() + static_cast<long>(i),
                                                text_.begin() + static_cast<long>(close), '\n'));
                i = close + 2;
                continue;
            }
            Token t;
            t.line = line;
            // A minus is its own token; ExpectInt joins it to the number that follows.
            if (c == ',') {
                t.kind = Tok::Comma;
                ++i;
            } else if (c == '|') {
                t.kind = Tok::Pipe;
                ++i;
            } else if (c == '-') {
                t.kind = Tok::Minus;
                ++i;
            } else if (c == '"') {
                t.kind = Tok::String;
                ++i;
                bool closed = false;
                while (i < text_.size()) {
                    char s = text_[i];
                    if (s == '\n')
                        return Fail(line, "string runs past the end of the line");
                    if (s == '"') {
                        if (i + 1 < text_.size() && text_[i + 1] == '"') {
                            t.text += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (s == '\\' && i + 1 < text_.size()) {
                        char e = text_[i + 1];
                        switch (e) {
                            case 'n':
                                t.text += '\n';
                                break;
                            case 't':
                                t.text += '\t';
                                break;
                            case 'r':
                                t.text += '\r';
                                break;
                            case '\\':
                                t.text += '\\';
                                break;
                            case '"':
                                t.text += '"';
                                break;
                            default:
                                return Fail(line, std::string("unknown escape \\") + e);
                        }
                        i += 2;
                        continue;
                    }
                    t.text += s;
                    ++i;
                }
                if (!closed)
                    return Fail(line, "unterminated string");
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t start = i;
                while (i < text_.size() && std::isalnum(static_cast<unsigned char>(text_[i])))
                    ++i;
                t.kind = Tok::Number;
                t.text = std::string(text_.substr(start, i - start));
                std::string digits = t.text;
                if (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l')) {
                    digits.pop_back();
                }
                int base = 10;
                size_t skip = 0;
                if (digits.size() > 2 && digits[0] == '0' &&
                    (digits[1] == 'x' || digits[1] == 'X')) {
                    base = 16;
                    skip = 2;
                }
                unsigned long long value = 0;
                auto [end, ec] = std::from_chars(digits.data() + skip,
                                                 digits.data() + digits.size(), value, base);
                // Anything left unparsed or a value above 32 bits rejects the token, so a negated
                // value always fits in long long.
                if (ec != std::errc() || end != digits.data() + digits.size() ||
                    value > 0xFFFFFFFFull) {
                    return Fail(line, "bad number " + t.text);
                }
                t.number = static_cast<long long>(value);
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = i;
                while (i < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[i])) || text_[i] == '_')) {
                    ++i;
                }
                t.kind = Tok::Word;
                t.text = std::string(text_.substr(start, i - start));
            } else {
                return Fail(line, std::string("unexpected character '") + c + "'");
            }
            tokens_.push_back(std::move(t));
        }
        // The sentinel carries the last line, so errors at the end of input name the final line.
        end_.line = line;
        return true;
    }

    // Returned references stay valid because tokens_ is not changed after Tokenize.
    const Token& Peek(size_t ahead = 0) const {
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end_;
    }
    // Never moves past the end, so repeated calls at the end keep returning end_.
    const Token& Next() {
        const Token& t = Peek();
        if (pos_ < tokens_.size())
            ++pos_;
        return t;
    }
    bool IsWord(const Token& t, std::string_view w) const {
        return t.kind == Tok::Word && t.text == w;
    }
    bool AcceptComma() {
        if (Peek().kind == Tok::Comma) {
            Next();
            return true;
        }
        return false;
    }
    bool ExpectComma() {
        if (!AcceptComma())
            return Fail(Peek().line, "expected ','");
        return true;
    }
    bool ExpectWord(std::string_view w) {
        if (!IsWord(Peek(), w))
            return Fail(Peek().line, "expected " + std::string(w));
        Next();
        return true;
    }
    bool ExpectString(std::string& out) {
        if (Peek().kind != Tok::String)
            return Fail(Peek().line, "expected a quoted text");
        out = Next().text;
        return true;
    }

    // A signed integer: number, -number, or the usual symbolic ids.
    bool ExpectInt(long long& out) {
        // A minus is accepted only before a number; "-IDOK" fails as "expected a number".
        bool negative = false;
        if (Peek().kind == Tok::Minus) {
            Next();
            negative = true;
        }
        const Token& t = Peek();
        if (t.kind == Tok::Number) {
            out = negative ? -Next().number : Next().number;
            return true;
        }
        if (!negative && t.kind == Tok::Word) {
            // Only these three symbolic names are known; any other word fails.
            static const std::pair<const char*, int> kSymbols[] = {
                {"IDC_STATIC", -1}, {"IDOK", 1}, {"IDCANCEL", 2}};
            for (const auto& [name, value] : kSymbols) {
                if (t.text == name) {
                    Next();
                    out = value;
                    return true;
                }
            }
        }
        return Fail(t.line, "expected a number");
    }

    bool ExpectCoord(int& out) {
        long long v = 0;
        if (!ExpectInt(v))
            return false;
        // The range is that of a signed 16-bit value.
        if (v < -32768 || v > 32767)
            return Fail(Peek().line, "coordinate out of range");
        out = static_cast<int>(v);
        return true;
    }

    bool ExpectId(unsigned& out) {
        long long v = 0;
        // The line is taken before consuming, so the message names the number's own line.
        int line = Peek().line;
        if (!ExpectInt(v))
            return false;
        // IDC_STATIC (-1) is refused here, unlike for control ids.
        if (v < 0 || v > 0xFFFF)
            return Fail(line, "resource id out of range");
        out = static_cast<unsigned>(v);
        return true;
    }

    // style := [NOT] term ('|' [NOT] term)*
    bool ParseStyle(StyleSet& style) {
        // Terms may be words or numbers and are kept as text, duplicates included. A NOT removes
        // every earlier copy of the name from styles and records it in notStyles: "WS_CHILD |
        // WS_VISIBLE | NOT WS_VISIBLE" leaves styles {WS_CHILD} and notStyles {WS_VISIBLE}. A
        // later plain term is added even when the name is in notStyles. The expression ends at the
        // first token that is not a pipe.
        while (true) {
            bool negate = false;
            if (IsWord(Peek(), "NOT")) {
                Next();
                negate = true;
            }
            const Token& t = Peek();
            if (t.kind != Tok::Word && t.kind != Tok::Number) {
                return Fail(t.line, "expected a style");
            }
            std::string name = Next().text;
            if (negate) {
                style.styles.erase(std::remove(style.styles.begin(), style.styles.end(), name),
                                   style.styles.end());
                style.notStyles.push_back(name);
            } else {
                style.styles.push_back(name);
            }
            if (Peek().kind != Tok::Pipe)
                return true;
            Next();
        }
    }

    // --- statements -----------------------------------------------------------
    bool ParseTop(ResourceScript& out) {
        // Every statement is STRINGTABLE, LANGUAGE or "id TYPE ..."; the id goes through ExpectId,
        // so IDOK or IDCANCEL also work as resource ids.
        while (Peek().kind != Tok::End) {
            const Token& t = Peek();
            if (IsWord(t, "STRINGTABLE")) {
                Next();
                if (!ParseStringTable(out))
                    return false;
                continue;
            }
            if (IsWord(t, "LANGUAGE")) {
                Next();
                if (!SkipLanguage())
                    return false;
                continue;
            }
            unsigned id = 0;
            if (!ExpectId(id))
                return false;
            const Token& kind = Peek();
            if (IsWord(kind, "DIALOG") || IsWord(kind, "DIALOGEX")) {
                Next();
                if (!ParseDialog(id, out))
                    return false;
            } else if (IsWord(kind, "ICON")) {
                Next();
                std::string file;
                if (!ExpectString(file))
                    return false;
                // A repeated icon id replaces the earlier file name.
                out.icons[id] = file;
            } else if (IsWord(kind, "VERSIONINFO")) {
                Next();
                if (!ParseVersion(out))
                    return false;
            } else {
                // Any other type word, such as MENU, fails the whole parse.
                return Fail(kind.line, "unknown resource type '" + kind.text + "'");
            }
        }
        return true;
    }

    bool SkipLanguage() {
        // Takes exactly two words or numbers with a comma between, as in "LANGUAGE LANG_NEUTRAL,
        // SUBLANG_NEUTRAL", and discards them.
        for (int part = 0; part < 2; ++part) {
            if (Peek().kind != Tok::Word && Peek().kind != Tok::Number) {
                return Fail(Peek().line, "expected a language");
            }
            Next();
            if (part == 0 && !ExpectComma())
                return false;
        }
        return true;
    }

    bool ParseStringTable(ResourceScript& out) {
        // Any word before BEGIN is passed over as an option, and LANGUAGE takes its two arguments
        // with it.
        while (!IsWord(Peek(), "BEGIN")) {  // memory options and LANGUAGE lines
            if (Peek().kind == Tok::End)
                return Fail(Peek().line, "expected BEGIN");
            if (IsWord(Peek(), "LANGUAGE")) {
                Next();
                if (!SkipLanguage())
                    return false;
            } else if (Peek().kind == Tok::Word) {
                Next();
            } else {
                return Fail(Peek().line, "expected BEGIN");
            }
        }
        Next();
        // Each entry is an id, an optional comma and a quoted text; a repeated id, in this table
        // or an earlier one, replaces the text.
        while (!IsWord(Peek(), "END")) {
            if (Peek().kind == Tok::End)
                return Fail(Peek().line, "STRINGTABLE without END");
            unsigned id = 0;
            if (!ExpectId(id))
                return false;
            AcceptComma();
            std::string text;
            if (!ExpectString(text))
                return false;
            out.strings[id] = std::move(text);
        }
        Next();
        return true;
    }

    // DIALOG and DIALOGEX are read alike: x, y, cx, cy, then an optional fifth number that is read
    // and dropped, then option statements up to BEGIN.
    bool ParseDialog(unsigned id, ResourceScript& out) {
        DialogTemplate dlg;
        dlg.id = id;
        if (!ExpectCoord(dlg.x) || !ExpectComma() || !ExpectCoord(dlg.y) || !ExpectComma() ||
            !ExpectCoord(dlg.cx) || !ExpectComma() || !ExpectCoord(dlg.cy)) {
            return false;
        }
        if (AcceptComma()) {  // help id of DIALOGEX
            long long help = 0;
            if (!ExpectInt(help))
                return false;
        }
        while (!IsWord(Peek(), "BEGIN")) {
            const Token& t = Peek();
            if (IsWord(t, "STYLE")) {
                Next();
                if (!ParseStyle(dlg.style))
                    return false;
            } else if (IsWord(t, "EXSTYLE")) {
                Next();
                if (!ParseStyle(dlg.style))
                    return false;
            } else if (IsWord(t, "CAPTION")) {
                Next();
                if (!ExpectString(dlg.caption))
                    return false;
            } else if (IsWord(t, "FONT")) {
                Next();
                long long size = 0;
                if (!ExpectInt(size) || !ExpectComma() || !ExpectString(dlg.fontFace))
                    return false;
                // Size must be 1 to 72; the check runs after the face is read, but the message
                // names the FONT line.
                if (size <= 0 || size > 72)
                    return Fail(t.line, "bad font size");
                dlg.fontSize = static_cast<int>(size);
                // Any number of further comma-separated numbers are read and dropped.
                while (AcceptComma()) {  // weight, italic, charset
                    long long ignored = 0;
                    if (!ExpectInt(ignored))
                        return false;
                }
            } else if (IsWord(t, "LANGUAGE")) {
                Next();
                if (!SkipLanguage())
                    return false;
            } else if (t.kind == Tok::End) {
                return Fail(t.line, "dialog without BEGIN");
            } else {
                return Fail(t.line, "unknown dialog statement '" + t.text + "'");
            }
        }
        Next();
        while (!IsWord(Peek(), "END")) {
            if (Peek().kind == Tok::End)
                return Fail(Peek().line, "dialog without END");
            ControlTemplate c;
            if (!ParseControl(c))
                return false;
            dlg.controls.push_back(std::move(c));
        }
        Next();
        // The dialog is stored only after its END, and replaces any earlier dialog with the same
        // id.
        out.dialogs[id] = std::move(dlg);
        return true;
    }

    // Four coordinates in the order x, y, cx, cy, each range-checked by ExpectCoord.
    bool ParseRect(ControlTemplate& c) {
        return ExpectCoord(c.x) && ExpectComma() && ExpectCoord(c.y) && ExpectComma() &&
               ExpectCoord(c.cx) && ExpectComma() && ExpectCoord(c.cy);
    }

    bool ParseControlId(ControlTemplate& c) {
        long long id = 0;
        int line = Peek().line;
        if (!ExpectInt(id))
            return false;
        // Allows -1 (IDC_STATIC) through 0xFFFF.
        if (id < -1 || id > 0xFFFF)
            return Fail(line, "control id out of range");
        c.id = static_cast<int>(id);
        return true;
    }

    // Optional ", style [, exstyle]" after the rectangle.
    bool ParseTrailingStyles(ControlTemplate& c) {
        // At most two expressions, style and extended style, both merged into the control's one
        // StyleSet.
        for (int i = 0; i < 2 && AcceptComma(); ++i) {
            if (!ParseStyle(c.style))
                return false;
        }
        return true;
    }

    bool ParseControl(ControlTemplate& c) {
        // The keyword's line is kept in c.line; at the end of input Next returns the End sentinel,
        // which fails the Word check.
        const Token& t = Next();
        c.line = t.line;
        if (t.kind != Tok::Word)
            return Fail(t.line, "expected a control statement");
        struct TextKind {
            const char* word;
            ControlKind kind;
        };
        // The form here is "text, id, x, y, cx, cy" plus optional styles. STATE3 and AUTO3STATE
        // map to plain CheckBox, so a three-state box is not told apart by kind.
        static const TextKind kTextControls[] = {
            {"LTEXT", ControlKind::Static},
            {"RTEXT", ControlKind::Static},
            {"CTEXT", ControlKind::Static},
            {"PUSHBUTTON", ControlKind::PushButton},
            {"DEFPUSHBUTTON", ControlKind::DefPushButton},
            {"GROUPBOX", ControlKind::GroupBox},
            {"CHECKBOX", ControlKind::CheckBox},
            {"AUTOCHECKBOX", ControlKind::CheckBox},
            {"STATE3", ControlKind::CheckBox},
            {"AUTO3STATE", ControlKind::CheckBox},
            {"RADIOBUTTON", ControlKind::RadioButton},
            {"AUTORADIOBUTTON", ControlKind::RadioButton},
        };
        for (const auto& k : kTextControls) {
            if (t.text == k.word) {
                c.kind = k.kind;
                // For static text the keyword itself (LTEXT, RTEXT or CTEXT) is kept as the
                // alignment.
                if (c.kind == ControlKind::Static)
                    c.alignment = t.text;
                if (k.word == std::string_view("AUTOCHECKBOX") ||
                    k.word == std::string_view("AUTORADIOBUTTON") ||
                    k.word == std::string_view("AUTO3STATE")) {
                    // The AUTO marker is added before the trailing styles are read, so it comes
                    // first in styles.
                    c.style.styles.push_back("AUTO");
                }
                return ExpectString(c.text) && ExpectComma() && ParseControlId(c) &&
                       ExpectComma() && ParseRect(c) && ParseTrailingStyles(c);
            }
        }
        // These forms have no text: "id, x, y, cx, cy" plus optional styles.
        static const std::pair<const char*, ControlKind> kPlainControls[] = {
            {"EDITTEXT", ControlKind::Edit},
            {"COMBOBOX", ControlKind::ComboBox},
            {"LISTBOX", ControlKind::ListBox},
            {"SCROLLBAR", ControlKind::ScrollBar},
        };
        for (const auto& [word, kind] : kPlainControls) {
            if (t.text == word) {
                c.kind = kind;
                return ParseControlId(c) && ExpectComma() && ParseRect(c) && ParseTrailingStyles(c);
            }
        }
        if (t.text == "ICON") {
            c.kind = ControlKind::Icon;
            if (Peek().kind == Tok::String) {
                c.text = Next().text;
            } else if (Peek().kind == Tok::Number) {
                // A numeric icon becomes decimal text, so 0x10 is stored as "16".
                c.text = std::to_string(Next().number);
            } else {
                return Fail(Peek().line, "expected an icon");
            }
            if (!ExpectComma() || !ParseControlId(c) || !ExpectComma() || !ExpectCoord(c.x) ||
                !ExpectComma() || !ExpectCoord(c.y)) {
                return false;
            }
            // Without the size pair, cx and cy keep whatever the template started with, and no
            // trailing styles are read.
            if (AcceptComma()) {
                if (!ExpectCoord(c.cx) || !ExpectComma() || !ExpectCoord(c.cy))
                    return false;
                return ParseTrailingStyles(c);
            }
            return true;
        }
        if (t.text == "CONTROL") {
            // The form is "text, id, class, style, x, y, cx, cy [, exstyle]"; the style comes
            // before the rectangle, unlike the other forms.
            std::string className;
            if (!ExpectString(c.text) || !ExpectComma() || !ParseControlId(c) || !ExpectComma()) {
                return false;
            }
            int classLine = Peek().line;
            if (Peek().kind == Tok::String || Peek().kind == Tok::Word) {
                className = Next().text;
            } else {
                return Fail(classLine, "expected a control class");
            }
            if (!ExpectComma() || !ParseStyle(c.style) || !ExpectComma() || !ParseRect(c)) {
                return false;
            }
            if (AcceptComma() && !ParseStyle(c.style))
                return false;
            // The kind is chosen only after all styles are read, since KindOfClass looks at them.
            return KindOfClass(className, c, classLine);
        }
        return Fail(t.line, "unknown control statement '" + t.text + "'");
    }

    bool KindOfClass(const std::string& className, ControlTemplate& c, int line) {
        // The class name is compared case-insensitively, so "BUTTON" and "Button" match, while
        // style names stay case-sensitive.
        std::string lower = className;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        const StyleSet& s = c.style;
        // Checks run in order, so "BS_GROUPBOX | BS_AUTOCHECKBOX" gives GroupBox, and a button
        // with none of these styles is a PushButton.
        if (lower == "button") {
            if (s.Has("BS_GROUPBOX")) {
                c.kind = ControlKind::GroupBox;
            } else if (s.Has("BS_AUTOCHECKBOX") || s.Has("BS_CHECKBOX") || s.Has("BS_3STATE") ||
                       s.Has("BS_AUTO3STATE")) {
                c.kind = ControlKind::CheckBox;
                if (s.Has("BS_AUTOCHECKBOX") || s.Has("BS_AUTO3STATE"))
                    c.style.styles.push_back("AUTO");
            } else if (s.Has("BS_RADIOBUTTON") || s.Has("BS_AUTORADIOBUTTON")) {
                c.kind = ControlKind::RadioButton;
                if (s.Has("BS_AUTORADIOBUTTON"))
                    c.style.styles.push_back("AUTO");
            } else if (s.Has("BS_DEFPUSHBUTTON")) {
                c.kind = ControlKind::DefPushButton;
            } else {
                c.kind = ControlKind::PushButton;
            }
        } else if (lower == "static") {
            static const char* kFrames[] = {"SS_BLACKFRAME",  "SS_GRAYFRAME", "SS_WHITEFRAME",
                                            "SS_ETCHEDFRAME", "SS_BLACKRECT", "SS_GRAYRECT",
                                            "SS_WHITERECT",   "SS_OWNERDRAW", "SS_SUNKEN"};
            c.kind = ControlKind::Static;
            // Any one frame style makes a Frame, and SS_ICON then overrides that to Icon.
            for (const char* f : kFrames) {
                if (s.Has(f))
                    c.kind = ControlKind::Frame;
            }
            if (s.Has("SS_ICON"))
                c.kind = ControlKind::Icon;
            if (c.kind == ControlKind::Static) {
                // SS_RIGHT wins over SS_CENTER, so "SS_CENTER | SS_RIGHT" gives RTEXT; with
                // neither, LTEXT.
                c.alignment = s.Has("SS_RIGHT") ? "RTEXT" : s.Has("SS_CENTER") ? "CTEXT" : "LTEXT";
            }
        } else if (lower == "edit") {
            c.kind = ControlKind::Edit;
        } else if (lower == "combobox") {
            c.kind = ControlKind::ComboBox;
        } else if (lower == "listbox") {
            c.kind = ControlKind::ListBox;
        } else if (lower == "msctls_updown32") {
            c.kind = ControlKind::Spin;
        } else if (lower == "scrollbar") {
            c.kind = ControlKind::ScrollBar;
        } else {
            // The message names the class's own line, not the line of the CONTROL keyword.
            return Fail(line, "unknown control class '" + className + "'");
        }
        return true;
    }

    bool ParseVersion(ResourceScript& out) {
        // The info starts empty, so a second VERSIONINFO fully replaces the first.
        VersionInfo info;
        while (!IsWord(Peek(), "BEGIN")) {
            const Token& t = Peek();
            if (IsWord(t, "FILEVERSION") || IsWord(t, "PRODUCTVERSION")) {
                Next();
                std::string text;
                for (int part = 0; part < 4; ++part) {
                    long long v = 0;
                    if (!ExpectInt(v))
                        return false;
                    if (v < 0 || v > 0xFFFF)
                        return Fail(t.line, "version part out of range");
                    if (part > 0)
                        text += '.';
                    text += std::to_string(v);
                    if (part < 3 && !ExpectComma())
                        return false;
                }
                (t.text == "FILEVERSION" ? info.fileVersion : info.productVersion) = text;
            } else if (t.kind == Tok::Word &&
                       (t.text == "FILEFLAGSMASK" || t.text == "FILEFLAGS" || t.text == "FILEOS" ||
                        t.text == "FILETYPE" || t.text == "FILESUBTYPE")) {
                // Flag statements are read as style expressions (words, numbers or pipes) and
                // dropped.
                Next();
                StyleSet ignored;
                if (!ParseStyle(ignored))
                    return false;
            } else if (t.kind == Tok::End) {
                return Fail(t.line, "VERSIONINFO without BEGIN");
            } else {
                return Fail(t.line, "unknown version statement '" + t.text + "'");
            }
        }
        Next();
        // hasVersion is set only after the whole body parsed, together with the version.
        if (!ParseVersionBlock(info, 0))
            return false;
        out.version = std::move(info);
        out.hasVersion = true;
        return true;
    }

    // Inside BEGIN .. END: BLOCK "name" BEGIN .. END and VALUE "key", item, ...
    bool ParseVersionBlock(VersionInfo& info, int depth) {
        // Called after its BEGIN is consumed; the body is depth 0, so up to four nested BLOCK
        // levels are allowed and a fifth fails.
        if (depth > 4)
            return Fail(Peek().line, "version blocks nested too deep");
        while (!IsWord(Peek(), "END")) {
            const Token& t = Peek();
            if (IsWord(t, "BLOCK")) {
                Next();
                // Block names are dropped and all values land in one flat map, so the same key in
                // two blocks keeps only the later value.
                std::string name;
                if (!ExpectString(name) || !ExpectWord("BEGIN"))
                    return false;
                if (!ParseVersionBlock(info, depth + 1))
                    return false;
            } else if (IsWord(t, "VALUE")) {
                Next();
                std::string key;
                if (!ExpectString(key))
                    return false;
                std::string value;
                // Strings are appended directly and numbers get a space before them unless the
                // value is still empty: "a", 1 gives "a 1", 1, "b" gives "1b", and 0x10, 20 gives
                // "16 20". A key with no items stores an empty value.
                while (AcceptComma()) {
                    if (Peek().kind == Tok::String) {
                        value += Next().text;
                    } else {
                        long long n = 0;
                        if (!ExpectInt(n))
                            return false;
                        value += (value.empty() ? "" : " ") + std::to_string(n);
                    }
                }
                info.values[key] = value;
            } else if (t.kind == Tok::End) {
                return Fail(t.line, "version block without END");
            } else {
                return Fail(t.line, "unknown version statement '" + t.text + "'");
            }
        }
        Next();
        return true;
    }

    // text_ and file_ view the caller's data; tokens_ is filled once by Tokenize; end_ is the End
    // sentinel; pos_ indexes the next token; error_ holds the first message.
    std::string_view text_;
    std::string_view file_;
    std::vector<Token> tokens_;
    Token end_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// On success error is left unchanged; on failure it holds the first message and out keeps its
// earlier contents.
bool ParseResourceScript(std::string_view text, std::string_view fileName, ResourceScript& out,
                         std::string& error) {
    Parser parser(text, fileName);
    return parser.Parse(out, error);
}

}  // namespace ui
