// The sample dialog of sample.rc with members exchanged like a settings dialog's.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"

namespace sample {

// Installs sample.rc as the built-in resources for the lifetime of the object.
class ScopedSampleResources {
public:
    ScopedSampleResources();
    ~ScopedSampleResources();
};

class SampleDialog : public ui::Dialog {
public:
    SampleDialog() : ui::Dialog(900) {}

    int offset = 0;            // 1001, -50 .. 50
    unsigned count = 100;      // 1002, 10 .. 1000
    double factor = 1.0;       // 1004, 0.5 .. 2.5
    std::string name = "abc";  // 1005, at most 8 characters
    int enabled = 1;           // 1006
    int paper = 1;             // 1007 .. 1009
    int choice = 0;            // 1010

protected:
    bool OnInitDialog() override {
        AddString(1010, "First");
        AddString(1010, "Second");
        return ui::Dialog::OnInitDialog();
    }
    void DoDataExchange(ui::DataExchange& dx) override {
        ui::DDX_Text(dx, 1001, offset);
        ui::DDV_MinMaxInt(dx, offset, -50, 50);
        ui::DDX_Text(dx, 1002, count);
        ui::DDV_MinMaxUInt(dx, count, 10, 1000);
        ui::DDX_Text(dx, 1004, factor);
        ui::DDV_MinMaxDouble(dx, factor, 0.5, 2.5);
        ui::DDX_Text(dx, 1005, name);
        ui::DDV_MaxChars(dx, name, 8);
        ui::DDX_Check(dx, 1006, enabled);
        ui::DDX_Radio(dx, 1007, paper);
        ui::DDX_CBIndex(dx, 1010, choice);
    }
};

std::string SampleScriptPath();

}  // namespace sample
