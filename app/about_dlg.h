// The About box (dialog 100): product name, icon and the program's file version.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

inline constexpr unsigned IDD_ABOUTBOX = 100;

class CAboutDlg : public ui::Dialog {
public:
    explicit CAboutDlg(ui::Dialog* parent = nullptr) : ui::Dialog(IDD_ABOUTBOX, parent) {}

    // "%d.%d.%d.%d" of the file version, most significant part first; empty when the
    // version resource cannot be read.
    static std::string GetProgramVersion();

    int m_ServiceFlag = 0;

protected:
    bool OnInitDialog() override;
};
