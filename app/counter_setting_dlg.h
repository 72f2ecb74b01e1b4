// The Counter Setting dialog (166): carries a set of maintenance counters into a scanner,
// for a replaced board, and marks the scanner with a new USB ID afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"
#include "scanner/counter_records.h"

// The USB ID letter of a counter write: the command line's edition text first, then the
// context's edition code.
std::string CounterSettingUsbIdPrefix(const std::string& editionText, int editionCode);

class CUDlgCounterSetting : public ui::Dialog {
public:
    static constexpr unsigned IDD = 166;
    static constexpr unsigned IDC_GET = 1013, IDC_WRITE = 1252, IDC_USB_ID = 1081;
    // Current values and edits by row: system, flatbed, clean, replace, paper feed.
    static constexpr unsigned IDC_SYSTEM = 1154, IDC_SYSTEM_EDIT = 1244;
    static constexpr unsigned IDC_FLATBED = 1090, IDC_FLATBED_EDIT = 1246;
    static constexpr unsigned IDC_CLEAN = 1091, IDC_CLEAN_EDIT = 1248;
    static constexpr unsigned IDC_REPLACE = 1093, IDC_REPLACE_EDIT = 1250;
    static constexpr unsigned IDC_FEED = 1094, IDC_FEED_EDIT = 1251;
    static constexpr uint32_t kMaximum = 14999999;

    CUDlgCounterSetting(CRollerCounters* counters, std::string editionText,
                        ui::Dialog* parent = nullptr);

    // Fields in the system's order: the values to write.
    uint32_t m_Flatbed = 0;
    uint32_t m_System = 0;
    uint32_t m_Clean = 0;
    uint32_t m_Replace = 0;
    uint32_t m_PaperFeed = 0;
    CRollerCounters* m_pCounters;
    std::string m_EditionText;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    struct Row {
        unsigned label, current, edit;
        uint32_t CRollerCounters::*value;
        uint32_t CUDlgCounterSetting::*field;
    };
    static const Row kRows[5];

    void ShowCurrentValues();
    void UpdateWriteButton();
    void OnGet();
    void OnWrite();
    bool RowShown(const Row& row) const;

    int m_CountersRead = 0;  // 1 while the current values are the scanner's
    bool m_FlatbedShown = true;
    bool m_FeedShown = true;
};
