/*
 * Builds the scanner-selection list and reports which entry was picked. EntryText turns each
 * device record into a display line: the model name (or the raw product id), then " USB" or "
 * SCSI". For models in kReadsSubCode, EntryText makes that record the current device to read its
 * compatible-mode block, so OnInitDialog reselects the device in use afterwards. OnInitDialog
 * fills the list and preselects a record, and DoDataExchange carries the list index in
 * m_nSelected. In forced mode the dialog cannot be cancelled, and ChooseScannerForced returns the
 * index or -1.
 */
#include "app/select_scanner_dialog.h"

#include <cstring>
#include <string>

#include "common/model_names.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "scanner/model_table.h"
#include "scsi/vendor_commands.h"

namespace {

// One name-table entry: a code, the name shown for it, and how many blanks follow the name.
struct NameRow {
    uint8_t code;
    const char* text;
    size_t blanks;  // the list pads each name as the scanner pads its product id
};
// Names by model code.
constexpr NameRow kModelNames[] = {
    {12, model_names::kQtR1542C, 7},  {14, model_names::kQtR8542Cl, 6},
    {16, model_names::kQtR8542Cw, 6}, {25, model_names::kWtg8355, 6},
    {26, model_names::kWtg8455, 6},   {27, model_names::kWtg8455Fdx, 6},
    {28, model_names::kWtg8375, 6},   {29, model_names::kWtg8475, 6},
    {33, model_names::kQtR8752C, 6},
};
// Names by the native sub-code of the compatible-mode block.
constexpr NameRow kSubCodeNames[] = {
    {16, model_names::kQtR1542C, 6},  {17, model_names::kQtR8542Cl, 6},
    {18, model_names::kQtR8542Cw, 6}, {19, model_names::kQtR8562, 6},
    {20, model_names::kQtR8562, 6},   {21, model_names::kQtR8752C, 6},
};

// Takes the first row whose code matches and replaces *text with the name plus its blanks, so code
// 12 in kModelNames gives kQtR1542C followed by 7 spaces; with no match *text is left as the
// caller set it and false is returned.
template <size_t N>
bool FindName(const NameRow (&rows)[N], uint8_t code, std::string* text) {
    for (const NameRow& row : rows) {
        if (row.code == code) {
            *text = std::string(row.text) + std::string(row.blanks, ' ');
            return true;
        }
    }
    return false;
}

bool ReadsSubCode(uint8_t code) {
    return InSet(kReadsSubCode, code);
}

}  // namespace

CUDlgSelectScanner::CUDlgSelectScanner() : ui::Dialog(IDD) {}

std::string CUDlgSelectScanner::EntryText(const DeviceRecord& record) {
    // The product id is the 16 inquiry bytes from offset 16, cut at the first NUL; it stays as the
    // text when neither table knows the model.
    const char* product = reinterpret_cast<const char*>(record.inquiry + 16);
    std::string text(product, strnlen(product, 16));
    const uint8_t code = FindTargetModelCode(product, 16);
    FindName(kModelNames, code, &text);
    // A sub-code name replaces the model name only when selecting the device returned 0 and the
    // compatible-mode read succeeded; otherwise the text from the model table stays.
    if (ReadsSubCode(code)) {
        uint8_t subCode = 0, emulated = 0;
        if (SelectCurrentDevice(&record) == 0 &&
            ReadCompatibleMode(record.haId, record.targetId, &subCode, &emulated)) {
            FindName(kSubCodeNames, subCode, &text);
        }
    }
    // Every kind other than kDeviceKindStiUsb is labelled " SCSI".
    text += record.kind == kDeviceKindStiUsb ? " USB" : " SCSI";
    return text;
}

bool CUDlgSelectScanner::OnInitDialog() {
    ResetContent(IDC_SCANNER_LIST);
    // Index 0 stays selected when no record matches the one in use.
    m_nSelected = 0;
    bool currentFound = false;
    for (int i = 0; i < m_nDeviceCount; ++i) {
        const DeviceRecord& record = m_pDevices[i];
        // The same test EntryText makes, done here so the loop knows whether EntryText may have
        // switched the current device.
        const bool readsSubCode = ReadsSubCode(
            FindTargetModelCode(reinterpret_cast<const char*>(record.inquiry + 16), 16));
        const std::string text = EntryText(record);
        // Reading a sub-code changed the current device; the one in use comes back.
        if (readsSubCode && m_pCurrent)
            SelectCurrentDevice(m_pCurrent);
        AddString(IDC_SCANNER_LIST, text);
        // Of several records identical to the one in use, the first is preselected.
        if (m_pCurrent && !currentFound && std::memcmp(&record, m_pCurrent, sizeof record) == 0) {
            m_nSelected = i;
            currentFound = true;
        }
    }
    // With Cancel hidden and the close command disabled, OK is the only way out; OnCancel also
    // ignores cancel requests in this mode.
    if (m_bForced) {
        ShowItem(ui::IDCANCEL, false);
        EnableSystemMenuClose(false);
    }
    return ui::Dialog::OnInitDialog();
}

void CUDlgSelectScanner::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_CBIndex(dx, IDC_SCANNER_LIST, m_nSelected);
}

void CUDlgSelectScanner::OnCancel() {
    if (!m_bForced)
        ui::Dialog::OnCancel();
}

// With m_pCurrent null nothing is reselected after sub-code reads, and the first entry is
// preselected.
int ChooseScannerForced(const DeviceRecord* records, int count) {
    CUDlgSelectScanner dialog;
    dialog.m_nDeviceCount = count;
    dialog.m_pDevices = records;
    dialog.m_pCurrent = nullptr;
    dialog.m_bForced = 1;
    if (dialog.DoModal() != ui::IDOK)
        return -1;
    return dialog.m_nSelected;
}
