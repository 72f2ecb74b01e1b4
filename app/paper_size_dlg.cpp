/*
 * Binds each dialog's radio groups, named by their first button, to the integers the opener fills
 * in and reads back.
 */
#include "app/paper_size_dlg.h"

#include "platform/ui/data_exchange.h"

CDlgSetPaperSize::CDlgSetPaperSize() : ui::Dialog(IDD) {}

void CDlgSetPaperSize::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Radio(dx, IDC_A4, m_nPaper);
    ui::DDX_Radio(dx, IDC_BUZZER_ON, m_nBuzzer);
}

CUDlgSetBuzzerSetting::CUDlgSetBuzzerSetting() : ui::Dialog(IDD) {}

void CUDlgSetBuzzerSetting::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Radio(dx, IDC_BUZZER_ON, m_nBuzzer);
}
