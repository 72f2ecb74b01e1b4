// The paper length of the double-feed detection (dialog 170), 5 to 30. The opener reads it
// from the scanner and writes it back after OK.
#pragma once

#include "platform/ui/dialog.h"

class UDlgDoubleFeedLength : public ui::Dialog {
public:
    static constexpr unsigned IDD = 170;
    static constexpr unsigned IDC_LENGTH = 1273;
    static constexpr unsigned IDC_LENGTH_SPIN = 1274;
    static constexpr int kMinLength = 5;
    static constexpr int kMaxLength = 30;

    explicit UDlgDoubleFeedLength(ui::Dialog* parent = nullptr);

    int m_Length = kMaxLength;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};
