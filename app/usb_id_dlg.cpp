/*
 * Gives the scanner a new USB ID. OnInitDialog reads the current ID and leaves Set usable only
 * when that read works. OnSet writes the prefix plus a local timestamp, then reads the ID back
 * into the edit and the context. After that Set stays disabled for the rest of the dialog.
 */
#include "app/usb_id_dlg.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/os/clock.h"
#include "platform/ui/data_exchange.h"

namespace {

constexpr unsigned IDC_USB_ID = 1004;
constexpr unsigned IDC_SET = 1074;
constexpr unsigned IDC_USB_ID_CLOSE = 2;

}  // namespace

bool IsUsbIdUnset(const char* usbId) {
    // strnlen stops at 16, so an ID buffer without a terminating zero is read only up to
    // kUsbIdLength characters.
    const std::string id(usbId, strnlen(usbId, kUsbIdLength));
    return id.empty() || id == "0000000000000000";
}

std::string MakeUsbId(const std::string& prefix) {
    const os::LocalTime now = os::GetLocalTime();
    char stamp[32];
    // Fourteen digits; with the default prefix "Z" the ID is 15 characters, within kUsbIdLength.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return prefix + stamp;
}

CUDlgSetSeialNO::CUDlgSetSeialNO(CScannerContext* context, std::string prefix, ui::Dialog* parent)
    : ui::Dialog(IDD_SET_SERIAL_NO, parent), m_Context(context), m_Prefix(std::move(prefix)) {
    OnClicked(IDC_SET, [this] { OnSet(); });
}

void CUDlgSetSeialNO::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, IDC_USB_ID, m_UsbId);
    ui::DDV_MaxChars(dx, m_UsbId, kUsbIdLength);
}

bool CUDlgSetSeialNO::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // One byte longer than kUsbIdLength and zeroed, so a full 16-character ID still ends in a
    // zero.
    char id[kUsbIdLength + 1] = {};
    if (!m_Context->ReadUsbId(id, 0)) {
        // Without the scanner's USB ID, Set could replace one the user never saw.
        EnableItem(IDC_SET, false);
        return true;
    }
    m_UsbIdRead = 1;
    if (!IsUsbIdUnset(id)) {
        m_UsbId = id;
        UpdateData(false);
        // A scanner that has its USB ID keeps it unless a prefix asks for a new one.
        EnableItem(IDC_SET, !m_Prefix.empty());
    }
    return true;
}

void CUDlgSetSeialNO::OnSet() {
    // Nothing is written before a successful read, or while the edit fails validation.
    if (!m_UsbIdRead || !UpdateData(true))
        return;
    // An empty prefix falls back to "Z".
    const std::string id = MakeUsbId(m_Prefix.empty() ? "Z" : m_Prefix);
    if (!m_Context->WriteUsbId(id.c_str()))
        return;  // the command has shown its error
    char readBack[kUsbIdLength + 1] = {};
    if (m_Context->ReadUsbId(readBack, 0)) {
        m_UsbId = readBack;
        std::memcpy(m_Context->usbId, readBack, sizeof m_Context->usbId);
        UpdateData(false);
    }
    // Disabled even when the read-back fails, so one open of the dialog writes at most one ID.
    EnableItem(IDC_SET, false);
    SetFocus(IDC_USB_ID_CLOSE);
}
