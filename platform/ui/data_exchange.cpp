#include "platform/ui/data_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

namespace ui {
namespace {

std::string Trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Whole text a signed decimal number (blanks around it allowed).
bool ParseSigned(const std::string& text, long long& out) {
    std::string t = Trim(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno == ERANGE || end == t.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

bool ParseUnsigned(const std::string& text, unsigned long long& out) {
    std::string t = Trim(text);
    if (t.empty() || t[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(t.c_str(), &end, 10);
    if (errno == ERANGE || end == t.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

std::string FormatDouble(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

template <typename T>
void ExchangeSigned(DataExchange& dx, unsigned id, T& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    Dialog& d = dx.dialog();
    if (!dx.SaveAndValidate()) {
        d.SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long v = 0;
    if (!ParseSigned(d.GetDlgItemText(id), v) || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max()) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_INT));
        return;
    }
    value = static_cast<T>(v);
}

template <typename T>
void ExchangeUnsigned(DataExchange& dx, unsigned id, T& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    Dialog& d = dx.dialog();
    if (!dx.SaveAndValidate()) {
        d.SetDlgItemText(id, std::to_string(value));
        return;
    }
    unsigned long long v = 0;
    if (!ParseUnsigned(d.GetDlgItemText(id), v) || v > std::numeric_limits<T>::max()) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_UINT));
        return;
    }
    value = static_cast<T>(v);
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
    ExchangeSigned(dx, id, value);
}
void DDX_Text(DataExchange& dx, unsigned id, long& value) {
    ExchangeSigned(dx, id, value);
}
void DDX_Text(DataExchange& dx, unsigned id, unsigned& value) {
    ExchangeUnsigned(dx, id, value);
}
void DDX_Text(DataExchange& dx, unsigned id, unsigned long& value) {
    ExchangeUnsigned(dx, id, value);
}

void DDX_Text(DataExchange& dx, unsigned id, double& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    Dialog& d = dx.dialog();
    if (!dx.SaveAndValidate()) {
        d.SetDlgItemText(id, FormatDouble(value));
        return;
    }
    std::string t = Trim(d.GetDlgItemText(id));
    errno = 0;
    char* end = nullptr;
    double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    if (t.empty() || errno == ERANGE || end == t.c_str() || *end != '\0') {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_REAL));
        return;
    }
    value = v;
}

void DDX_Text(DataExchange& dx, unsigned id, std::string& value) {
    if (!dx.Active())
        return;
    dx.PrepareControl(id);
    if (dx.SaveAndValidate()) {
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
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id == id)
            first = i;
    }
    if (first == controls.size())
        return;
    if (dx.SaveAndValidate())
        value = -1;
    int index = 0;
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
    DDX_CBIndex(dx, id, value);
}

void DDV_MinMaxInt(DataExchange& dx, long long value, long long minimum, long long maximum) {
    if (!dx.Active() || !dx.SaveAndValidate())
        return;
    if (value < minimum || value > maximum) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_INT_RANGE, std::to_string(minimum),
                                      std::to_string(maximum)));
    }
}

void DDV_MinMaxUInt(DataExchange& dx, unsigned long long value, unsigned long long minimum,
                    unsigned long long maximum) {
    if (!dx.Active() || !dx.SaveAndValidate())
        return;
    if (value < minimum || value > maximum) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_INT_RANGE, std::to_string(minimum),
                                      std::to_string(maximum)));
    }
}

void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum) {
    if (!dx.Active() || !dx.SaveAndValidate())
        return;
    if (value < minimum || value > maximum) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_REAL_RANGE, FormatDouble(minimum),
                                      FormatDouble(maximum)));
    }
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, size_t maximum) {
    if (!dx.Active())
        return;
    if (!dx.SaveAndValidate()) {
        dx.dialog().LimitText(dx.LastControl(), maximum);
        return;
    }
    if (value.size() > maximum) {
        dx.Fail(FormatFrameworkString(AFX_IDP_PARSE_STRING_SIZE, std::to_string(maximum)));
    }
}

}  // namespace ui
