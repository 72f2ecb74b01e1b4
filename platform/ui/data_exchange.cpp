/*
 * Moves values between variables and dialog controls in the direction
 * DataExchange::SaveAndValidate chooses. Every routine returns at once when the exchange is not
 * active, and each DDX routine calls PrepareControl before it touches its control. On a save,
 * texts are parsed and ranges checked, and any failure goes through Fail. Fail marks the exchange
 * failed and has the dialog show the message for lastId_. Messages are loaded strings whose %1 and
 * %2 FormatFrameworkString fills in.
 */
#include "platform/ui/data_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

namespace ui {
namespace {

std::string Trim(const std::string& text) {
    // Only spaces and tabs count as blanks, and an all-blank text trims to empty.
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Whole text one number for the parser (blanks around it allowed); the parser is one of
// the strto family.
template <typename T, typename Parser>
bool ParseWhole(const std::string& text, T& out, Parser parse) {
    std::string t = Trim(text);
    if (t.empty())
        return false;
    // errno is reset so that a stale ERANGE cannot reject a good number.
    errno = 0;
    char* end = nullptr;
    T v = parse(t.c_str(), &end);
    // end at the start means no digits were read, and a non-NUL end means trailing text: "  42 "
    // gives 42, while "12a" and "" fail.
    if (errno == ERANGE || end == t.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

bool ParseNumber(const std::string& text, long long& out) {
    return ParseWhole(text, out,
                      [](const char* s, char** end) { return std::strtoll(s, end, 10); });
}

// strtoull would take a minus sign and wrap the value round.
bool ParseNumber(const std::string& text, unsigned long long& out) {
    // rfind('-', 0) == 0 holds when the trimmed text starts with a minus, so "-1" fails instead of
    // wrapping to the maximum; "+5" still passes.
    return Trim(text).rfind('-', 0) != 0 && ParseWhole(text, out, [](const char* s, char** end) {
               return std::strtoull(s, end, 10);
           });
}

bool ParseNumber(const std::string& text, double& out) {
    return ParseWhole(text, out, [](const char* s, char** end) { return std::strtod(s, end); });
}

std::string FormatDouble(double v) {
    char buffer[64];
    // Prints up to 15 significant digits: 0.1 prints as "0.1", and 1e20 as "1e+20".
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

// Shows the value, or reads the control's text back into it; a text that is no number of
// the value's type fails with the prompt.
template <typename T, typename Wide>
void ExchangeNumber(DataExchange& dx, unsigned id, T& value, unsigned prompt) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    Dialog& d = dx.dialog();
    if (!dx.SaveAndValidate()) {
        if constexpr (std::is_floating_point_v<T>)
            d.SetDlgItemText(id, FormatDouble(value));
        else
            d.SetDlgItemText(id, std::to_string(value));
        return;
    }
    // The text is parsed in the wide type first and then checked against T. For an int,
    // "3000000000" parses as a long long, but in_range<int> rejects it and the prompt is shown.
    Wide v = 0;
    bool fits = ParseNumber(d.GetDlgItemText(id), v);
    if constexpr (std::is_integral_v<T>)
        fits = fits && std::in_range<T>(v);
    if (!fits) {
        // The prompt has no arguments, so any %1 or %2 in it is replaced by an empty string.
        // `value` keeps its old content.
        dx.Fail(FormatFrameworkString(prompt));
        return;
    }
    value = static_cast<T>(v);
}

// A value outside [minimum, maximum] fails with the prompt naming both bounds.
template <typename T, typename Format>
void ValidateRange(DataExchange& dx, T value, T minimum, T maximum, unsigned prompt,
                   Format format) {
    if (!dx.Active() || !dx.SaveAndValidate())
        return;
    // Both bounds are inclusive: with a range of 1 to 9, the values 1 and 9 pass.
    if (value < minimum || value > maximum) {
        dx.Fail(FormatFrameworkString(prompt, format(minimum), format(maximum)));
    }
}

}  // namespace

void DataExchange::Fail(const std::string& message) {
    failed_ = true;
    dialog_.ShowDataExchangeError(lastId_, message);
}

std::string FormatFrameworkString(unsigned id, const std::string& arg1, const std::string& arg2) {
    std::string text = LoadString(id);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only %1 and %2 are replaced. A lone '%' or "%3" is copied as it stands; for example,
        // "Enter %1 to %2" with "1" and "9" gives "Enter 1 to 9".
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void DDX_Text(DataExchange& dx, unsigned id, int& value) {
    ExchangeNumber<int, long long>(dx, id, value, AFX_IDP_PARSE_INT);
}
void DDX_Text(DataExchange& dx, unsigned id, long& value) {
    ExchangeNumber<long, long long>(dx, id, value, AFX_IDP_PARSE_INT);
}
void DDX_Text(DataExchange& dx, unsigned id, unsigned& value) {
    ExchangeNumber<unsigned, unsigned long long>(dx, id, value, AFX_IDP_PARSE_UINT);
}
void DDX_Text(DataExchange& dx, unsigned id, unsigned long& value) {
    ExchangeNumber<unsigned long, unsigned long long>(dx, id, value, AFX_IDP_PARSE_UINT);
}
void DDX_Text(DataExchange& dx, unsigned id, double& value) {
    ExchangeNumber<double, double>(dx, id, value, AFX_IDP_PARSE_REAL);
}

void DDX_Text(DataExchange& dx, unsigned id, std::string& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    if (dx.SaveAndValidate()) {
        // The text is taken as it stands, without trimming or checks.
        value = dx.dialog().GetDlgItemText(id);
    } else {
        dx.dialog().SetDlgItemText(id, value);
    }
}

void DDX_Check(DataExchange& dx, unsigned id, int& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    if (dx.SaveAndValidate()) {
        value = dx.dialog().IsDlgButtonChecked(id);
    } else {
        dx.dialog().CheckDlgButton(id, value);
    }
}

void DDX_Radio(DataExchange& dx, unsigned id, int& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    Dialog& d = dx.dialog();
    const auto& controls = d.Controls();
    size_t first = controls.size();
    // The loop does not stop at a match, so `first` ends at the last control with this id.
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id == id)
            first = i;
    }
    // When no control has the id, nothing changes, not even on a save.
    if (first == controls.size())
        return;
    if (dx.SaveAndValidate())
        value = -1;
    int index = 0;
    // Walks the radio buttons that follow in order, stopping at any other kind or at the next
    // groupStart. For example, with A (group start), B and C, a checked C gives 2. On load, only
    // the button whose index equals `value` is checked, so -1 clears them all.
    for (size_t i = first; i < controls.size() && controls[i].kind == ControlKind::RadioButton;
         ++i, ++index) {
        if (i != first && controls[i].groupStart)
            break;
        unsigned member = controls[i].id;
        if (dx.SaveAndValidate()) {
            if (controls[i].check == BST_CHECKED)
                value = index;
        } else {
            d.CheckDlgButton(member, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DDX_CBIndex(DataExchange& dx, unsigned id, int& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    if (dx.SaveAndValidate()) {
        value = dx.dialog().GetCurSel(id);
    } else {
        dx.dialog().SetCurSel(id, value);
    }
}

void DDX_LBIndex(DataExchange& dx, unsigned id, int& value) {
    // List boxes share the combo box code, since GetCurSel and SetCurSel serve both.
    DDX_CBIndex(dx, id, value);
}

void DDV_MinMaxInt(DataExchange& dx, long long value, long long minimum, long long maximum) {
    // The range prompt receives the minimum as %1 and the maximum as %2, in decimal.
    ValidateRange(dx, value, minimum, maximum, AFX_IDP_PARSE_INT_RANGE,
                  [](long long v) { return std::to_string(v); });
}

void DDV_MinMaxUInt(DataExchange& dx, unsigned long long value, unsigned long long minimum,
                    unsigned long long maximum) {
    ValidateRange(dx, value, minimum, maximum, AFX_IDP_PARSE_INT_RANGE,
                  [](unsigned long long v) { return std::to_string(v); });
}

void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum) {
    ValidateRange(dx, value, minimum, maximum, AFX_IDP_PARSE_REAL_RANGE, FormatDouble);
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, size_t maximum) {
    if (!dx.Active())
        return;
    if (!dx.SaveAndValidate()) {
        // On load, this limits the edit that LastControl names, instead of validating.
        dx.dialog().LimitText(dx.LastControl(), maximum);
        return;
    }
    // Counts bytes of the std::string, so a multi-byte character counts more than once.
    if (value.size() > maximum) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_STRING_SIZE, std::to_string(maximum)));
    }
}

}  // namespace ui
