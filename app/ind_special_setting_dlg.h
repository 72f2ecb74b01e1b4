// The Individual Setting dialog (173): three special-function switches of the scanner,
// read when it opens and written on OK when one changed.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CDlgIndSpecialSetting : public ui::Dialog {
public:
    static constexpr unsigned IDD = 173;
    static constexpr unsigned IDC_DOUBLE_FEED_IMAGE = 1284;
    static constexpr unsigned IDC_MTF_MODE = 1285;
    static constexpr unsigned IDC_IMPRINTER_DOUBLE_WIDTH = 1339;

    CDlgIndSpecialSetting();

    int m_DoubleFeedImage = 0;
    int m_MtfMode = 0;
    int m_ImprinterDoubleWidth = 0;
    CScannerContext* m_pContext = nullptr;
    int m_StartDoubleFeedImage = 0;
    int m_StartMtfMode = 0;
    int m_StartImprinterDoubleWidth = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

private:
    // The flags byte as read; the write keeps the bits this dialog does not show.
    uint8_t readFlags_ = 0;
    bool read_ = false;
};
