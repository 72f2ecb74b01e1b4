/*
 * Ties the edit's text colour to its dialog's colour requests: binding installs a handler that
 * rereads m_errorFlag at each request, and destruction or rebinding removes it.
 */
#include "common/edit_status.h"

CUEditStatus::CUEditStatus()
    : m_textColor(ui::kWindowTextColor), m_backgroundColor(ui::kWindowColor) {}

// The handler captures this, so it has to be cleared before the object goes.
CUEditStatus::~CUEditStatus() {
    if (m_parent)
        m_parent->SetCtlColorHandler(m_id, nullptr);
}

bool CUEditStatus::SubclassDlgItem(unsigned id, ui::Dialog* parent) {
    if (!parent || !parent->GetDlgItem(id))
        return false;
    if (m_parent)
        m_parent->SetCtlColorHandler(m_id, nullptr);
    m_parent = parent;
    m_id = id;
    // The colour is asked for at each drawing, so a flag written before a refresh shows.
    parent->SetCtlColorHandler(id, [this] {
        // Called for its effect on m_textColor; the handler then gives the text colour.
        CtlColor();
        return m_textColor;
    });
    return true;
}

ui::Color CUEditStatus::CtlColor() {
    m_textColor = m_errorFlag == 1 ? ui::RGB(255, 0, 0) : ui::kWindowTextColor;
    return m_backgroundColor;
}

void DDX_Control(ui::DataExchange& dx, unsigned id, CUEditStatus& control) {
    if (!control.IsBound())
        control.SubclassDlgItem(id, &dx.dialog());
}
