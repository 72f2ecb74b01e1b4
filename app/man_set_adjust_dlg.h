// Adjust Scan Position (dialog 150): five adjust values edited by hand with spin controls.
// The caller reads and writes the values.
#pragma once

#include <vector>

#include "app/position_rows.h"
#include "platform/ui/dialog.h"

class CUDlgManSetAdjust : public ui::Dialog {
public:
    static constexpr unsigned IDD = 150;

    explicit CUDlgManSetAdjust(ui::Dialog* parent = nullptr);

    // Members, in the system's order.
    double m_BackHorizontalPosition = 0.0;
    double m_BackVerticalPosition = 0.0;
    double m_FrontHorizontalPosition = 0.0;
    double m_FrontVerticalPosition = 0.0;
    double m_Length = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    std::vector<positionrows::Row> Rows();
};
