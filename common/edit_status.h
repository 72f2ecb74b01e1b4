// CUEditStatus: an edit control that shows its text in red while its error flag is set.
// The owner binds it to an edit of its dialog, writes m_errorFlag and then refreshes.
#pragma once

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "platform/ui/geometry.h"

class CUEditStatus {
public:
    CUEditStatus();
    virtual ~CUEditStatus();
    CUEditStatus(const CUEditStatus&) = delete;
    CUEditStatus& operator=(const CUEditStatus&) = delete;

    // Binds to edit `id` of `parent` (the subclassing of data exchange).
    bool SubclassDlgItem(unsigned id, ui::Dialog* parent);
    bool IsBound() const { return m_parent != nullptr; }

    // The colour request of the edit: sets the text colour (red while the flag is 1, else
    // the window-text colour) and gives the background colour that fills the control.
    ui::Color CtlColor();
    ui::Color TextColor() const { return m_textColor; }
    ui::Color BackgroundColor() const { return m_backgroundColor; }

    // 1: the text is drawn red; any other value: the window-text colour.
    int m_errorFlag = 0;

private:
    ui::Color m_textColor;
    ui::Color m_backgroundColor;
    ui::Dialog* m_parent = nullptr;
    unsigned m_id = 0;
};

// Binds the control on the first exchange, as the class library's control exchange does.
void DDX_Control(ui::DataExchange& dx, unsigned id, CUEditStatus& control);
