// The Caution Setting dialog (156): the counter values at which the main window advises
// cleaning or replacing a roller. Which rows show and their bounds follow the model code
// and the edition.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

// Bounds of one row: the data-exchange check and the spin's own range (in hundreds).
struct CautionRowBounds {
    bool shown;
    uint32_t minimum, maximum;
    int spinMinimum, spinMaximum;
};

// The three rows of a model code and edition: clean, replace, paper feed.
struct CautionBounds {
    CautionRowBounds clean, replace, paperFeed;
    // The replace row named as the double-feed prevention roller.
    bool doubleFeedLabel;
};
CautionBounds GetCautionBounds(int modelCode, int serviceFlag, int paperFeedRollerFlag);

class CUDlgWarning : public ui::Dialog {
public:
    static constexpr unsigned IDD = 156;
    static constexpr unsigned IDC_CLEAN = 1081, IDC_CLEAN_SPIN = 1082;
    static constexpr unsigned IDC_REPLACE_LABEL = 1080, IDC_REPLACE = 1083, IDC_REPLACE_SPIN = 1084;
    static constexpr unsigned IDC_FEED_LABEL = 1085, IDC_FEED = 1086, IDC_FEED_SPIN = 1087;
    static constexpr unsigned IDC_RANGE_LABEL = 1335, IDC_RANGE = 1336;
    // The user edition's dialog is this much shorter; OK and Cancel move up with it.
    static constexpr int kUserShrink = 25;

    CUDlgWarning();

    CScannerContext* m_pContext = nullptr;
    uint32_t m_CleanCaution = 0;
    uint32_t m_ReplaceCaution = 0;
    uint32_t m_PaperFeedCaution = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    intptr_t OnStep(unsigned spin, uint32_t* value, uint32_t stepMinimum, uint32_t maximum,
                    int delta);
    bool KeepsPaperFeedFixed() const;
    CautionBounds bounds_{};
};
