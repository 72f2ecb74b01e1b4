/*
 * Shows the scanner's counters beside editable values taken from a backup, and writes the edited
 * values into the scanner. kRows ties each row's label, current-value and edit controls to a
 * counter field and a dialog member through member pointers, so display, hiding, data exchange,
 * comparison and copying all loop over it. OnInitDialog decides which rows show before the first
 * read. Get copies the read values into the edits and saves the backup. Write is enabled only
 * while the scanner's values are read and an edit differs from them; after a write it sets a new
 * USB ID and rereads the counters.
 */
#include "app/counter_setting_dlg.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/usb_id_dlg.h"
#include "platform/os/format.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/counter_backup.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"

namespace {

constexpr unsigned kStringReplaceRollerLabel = 3228;
constexpr unsigned kStringBackupNotSaved = 5340;
constexpr unsigned IDC_REPLACE_LABEL = 1156;

struct EditionLetter {
    int code;
    const char* letter;
};
constexpr EditionLetter kEditionLetters[] = {{2, "W"}, {3, "V"}, {5, "U"}, {6, "M"}};

}  // namespace

// The edition text is compared exactly, so "erim" falls through to the code table. Example: empty
// text with code 5 gives "U", "ERIM" gives "X" whatever the code, and an unlisted code gives "Z".
std::string CounterSettingUsbIdPrefix(const std::string& editionText, int editionCode) {
    if (editionText == "MARSHWOOD")
        return "Y";
    if (editionText == "ERIM")
        return "X";
    for (const EditionLetter& row : kEditionLetters) {
        if (row.code == editionCode)
            return row.letter;
    }
    return "Z";
}

const CUDlgCounterSetting::Row CUDlgCounterSetting::kRows[5] = {
    {1207, IDC_SYSTEM, IDC_SYSTEM_EDIT, &CRollerCounters::systemCounter,
     &CUDlgCounterSetting::m_System},
    {1138, IDC_FLATBED, IDC_FLATBED_EDIT, &CRollerCounters::flatbedCounter,
     &CUDlgCounterSetting::m_Flatbed},
    {1155, IDC_CLEAN, IDC_CLEAN_EDIT, &CRollerCounters::afterCleanRoller,
     &CUDlgCounterSetting::m_Clean},
    {IDC_REPLACE_LABEL, IDC_REPLACE, IDC_REPLACE_EDIT, &CRollerCounters::afterReplaceRoller,
     &CUDlgCounterSetting::m_Replace},
    {1157, IDC_FEED, IDC_FEED_EDIT, &CRollerCounters::paperFeedRoller,
     &CUDlgCounterSetting::m_PaperFeed},
};

CUDlgCounterSetting::CUDlgCounterSetting(CRollerCounters* counters, std::string editionText,
                                         ui::Dialog* parent)
    : ui::Dialog(IDD, parent), m_pCounters(counters), m_EditionText(std::move(editionText)) {
    OnClicked(IDC_GET, [this] { OnGet(); });
    OnClicked(IDC_WRITE, [this] { OnWrite(); });
    // Every typed change re-evaluates the Write button.
    for (const Row& row : kRows)
        OnCommand(row.edit, ui::EN_CHANGE, [this] { UpdateWriteButton(); });
}

// Each value goes through a temporary, so one that fails the 0 to kMaximum check is not stored.
// The first failure stops the loop, and the rows after it keep their earlier values.
void CUDlgCounterSetting::DoDataExchange(ui::DataExchange& dx) {
    for (const Row& row : kRows) {
        unsigned value = this->*row.field;
        ui::DDX_Text(dx, row.edit, value);
        ui::DDV_MinMaxUInt(dx, value, 0, kMaximum);
        if (dx.Failed())
            return;
        this->*row.field = value;
    }
}

bool CUDlgCounterSetting::RowShown(const Row& row) const {
    if (row.edit == IDC_FLATBED_EDIT)
        return m_FlatbedShown;
    if (row.edit == IDC_FEED_EDIT)
        return m_FeedShown;
    return true;
}

void CUDlgCounterSetting::ShowCurrentValues() {
    // After a failed read, the current-value texts keep what they showed and the Write button
    // stays disabled.
    m_CountersRead = m_pCounters->Read(0);
    if (!m_CountersRead)
        return;
    for (const Row& row : kRows) {
        if (RowShown(row))
            SetDlgItemText(row.current,
                           os::Format("%ld", static_cast<long>(m_pCounters->*row.value)));
    }
}

bool CUDlgCounterSetting::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    CScannerContext& ctx = *m_pCounters->context;
    // Row visibility is decided before the first read, so hidden rows never get a current value.
    m_FlatbedShown = InSet(kFlatbedCounterModels, ctx.modelCode);
    m_FeedShown = InSet(kPaperFeedRollerModels, ctx.modelCode) && ctx.paperFeedRollerCounter;
    ShowCurrentValues();
    // With no backup, every edit starts at 0.
    if (!LoadCountersFromRegistry(&m_System, &m_Flatbed, &m_Clean, &m_Replace, &m_PaperFeed))
        m_System = m_Flatbed = m_Clean = m_Replace = m_PaperFeed = 0;
    char usbId[kUsbIdLength + 1] = {};
    // A USB ID that cannot be read shows as sixteen zeros.
    if (!ctx.ReadUsbId(usbId, 0))
        std::strcpy(usbId, "0000000000000000");
    SetDlgItemText(IDC_USB_ID, usbId);
    for (const Row& row : kRows) {
        if (RowShown(row))
            continue;
        for (unsigned id : {row.label, row.current, row.edit})
            ShowItem(id, false);
        // A hidden row's member starts at 0, so a Write before any Get sends 0 for that counter.
        this->*row.field = 0;
    }
    if (!m_FeedShown)
        SetDlgItemText(IDC_REPLACE_LABEL, ui::LoadString(kStringReplaceRollerLabel));
    UpdateData(false);
    UpdateWriteButton();
    return true;
}

void CUDlgCounterSetting::UpdateWriteButton() {
    // Without the scanner's own values there is nothing to compare with, and nothing to
    // overwrite knowingly.
    bool differs = false;
    for (const Row& row : kRows) {
        if (!RowShown(row))
            continue;
        const std::string text = GetDlgItemText(row.edit);
        // Text that is not a number parses as 0. Example: "1500" against a scanner value of 1400
        // counts as a change.
        const unsigned long typed = std::strtoul(text.c_str(), nullptr, 10);
        differs = differs || typed != m_pCounters->*row.value;
    }
    EnableItem(IDC_WRITE, m_CountersRead && differs);
}

void CUDlgCounterSetting::OnGet() {
    // Only values the scanner gave just now may replace the backup.
    if (!m_CountersRead)
        return;
    // All five rows, hidden ones included, take the scanner's values. The backup is then saved
    // from the counters object, not from the edits.
    for (const Row& row : kRows)
        this->*row.field = m_pCounters->*row.value;
    UpdateData(false);
    // The backup is what a replaced board gets its counts from: a lost one must be known.
    std::string error;
    if (!SaveCountersToRegistry(m_pCounters, &error))
        ui::MessageBox(ui::LoadString(kStringBackupNotSaved) + "\n" + error,
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
    UpdateWriteButton();
}

void CUDlgCounterSetting::OnWrite() {
    // A value outside the range stops the write before anything is sent.
    if (!UpdateData(true))
        return;
    CScannerContext& ctx = *m_pCounters->context;
    if (m_pCounters->SetCounters(m_System, m_Flatbed, m_Clean, m_Replace, m_PaperFeed)) {
        const std::string id = MakeUsbId(CounterSettingUsbIdPrefix(m_EditionText, ctx.edition));
        // The new ID is shown only if the scanner took it. The reread after it refreshes the
        // current values and m_CountersRead.
        if (ctx.WriteUsbId(id.c_str()))
            SetDlgItemText(IDC_USB_ID, id);
        ShowCurrentValues();
    }
    UpdateWriteButton();
}
