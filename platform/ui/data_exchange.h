// Data exchange between a dialog's members and its controls, with the framework's range
// checks. A failed check shows the framework's message, leaves the focus on the field and
// stops the exchange; UpdateData then returns false and the dialog stays open.
//
//   void DoDataExchange(ui::DataExchange& dx) override {
//       ui::DDX_Text(dx, 1216, m_value);
//       ui::DDV_MinMaxUInt(dx, m_value, m_min, m_max);
//   }
#pragma once

#include <cstdint>
#include <string>

namespace ui {

class Dialog;

// The framework's own strings.
inline constexpr unsigned AFX_IDP_PARSE_INT = 61712;
inline constexpr unsigned AFX_IDP_PARSE_REAL = 61713;
inline constexpr unsigned AFX_IDP_PARSE_INT_RANGE = 61714;
inline constexpr unsigned AFX_IDP_PARSE_REAL_RANGE = 61715;
inline constexpr unsigned AFX_IDP_PARSE_STRING_SIZE = 61716;
inline constexpr unsigned AFX_IDP_PARSE_UINT = 61719;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : dialog_(dialog), saveAndValidate_(saveAndValidate) {}
    bool SaveAndValidate() const { return saveAndValidate_; }
    bool Failed() const { return failed_; }
    Dialog& dialog() { return dialog_; }

    // Used by the exchange functions.
    void PrepareControl(unsigned id) { lastId_ = id; }
    unsigned LastControl() const { return lastId_; }
    // Shows the message, puts the focus on the last control and stops the exchange.
    void Fail(const std::string& message);
    bool Active() const { return !failed_; }

private:
    Dialog& dialog_;
    bool saveAndValidate_;
    bool failed_ = false;
    unsigned lastId_ = 0;
};

// %1, %2 ... of the framework's strings replaced by the arguments.
std::string FormatFrameworkString(unsigned id, const std::string& arg1 = {},
                                  const std::string& arg2 = {});

void DDX_Text(DataExchange& dx, unsigned id, int& value);
void DDX_Text(DataExchange& dx, unsigned id, long& value);
void DDX_Text(DataExchange& dx, unsigned id, unsigned& value);
void DDX_Text(DataExchange& dx, unsigned id, unsigned long& value);
void DDX_Text(DataExchange& dx, unsigned id, double& value);
void DDX_Text(DataExchange& dx, unsigned id, std::string& value);
void DDX_Check(DataExchange& dx, unsigned id, int& value);
// The index of the checked button of the radio group that starts at `id`; -1 for none.
void DDX_Radio(DataExchange& dx, unsigned id, int& value);
void DDX_CBIndex(DataExchange& dx, unsigned id, int& value);
void DDX_LBIndex(DataExchange& dx, unsigned id, int& value);

// Checks of the value just exchanged; they act only when saving.
void DDV_MinMaxInt(DataExchange& dx, long long value, long long minimum, long long maximum);
void DDV_MinMaxUInt(DataExchange& dx, unsigned long long value, unsigned long long minimum,
                    unsigned long long maximum);
void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum);
void DDV_MaxChars(DataExchange& dx, const std::string& value, size_t maximum);

}  // namespace ui
