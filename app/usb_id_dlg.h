// The USB ID dialog (dialog 135): gives a scanner without a USB ID one made of a prefix
// letter and the local date and time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/dialog.h"
#include "scanner/scanner_context.h"

inline constexpr unsigned IDD_SET_SERIAL_NO = 135;
// Characters of a USB ID, without the terminating zero the scanner's buffers hold.
inline constexpr size_t kUsbIdLength = 16;
inline constexpr unsigned kStringUsbIdNotSet = 5112;  // "USB ID is NOT set! ..."

// A scanner without a USB ID reads back an empty text or sixteen zeros.
bool IsUsbIdUnset(const char* usbId);
// prefix followed by "%Y%m%d%H%M%S" of the local time now.
std::string MakeUsbId(const std::string& prefix);

class CUDlgSetSeialNO : public ui::Dialog {
public:
    CUDlgSetSeialNO(CScannerContext* context, std::string prefix, ui::Dialog* parent = nullptr);

    std::string m_UsbId;  // edit 1004, at most 16 characters
    CScannerContext* m_Context;
    std::string m_Prefix;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void OnSet();

    int m_UsbIdRead = 0;  // 1 once the scanner's USB ID was read
};
