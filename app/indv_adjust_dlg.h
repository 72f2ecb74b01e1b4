// Individual Position (dialog 132): the eleven adjust values as numbers with spin controls,
// the rows the model lacks hidden or disabled, and per row an Adjust Automatically button
// that runs the adjustment runner for that item. The caller reads and writes the values.
#pragma once

#include <vector>

#include "app/position_rows.h"
#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgIndvAdjust : public ui::Dialog {
public:
    static constexpr unsigned IDD = 132;

    explicit CUDlgIndvAdjust(ui::Dialog* parent = nullptr);

    // Runs the runner for the row of `button` and shows the scanner's value of that item.
    void OnAdjustAutomatically(unsigned button);

    // Members, in the system's order.
    double m_Length = 0.0;
    double m_PaperEndPosition = 0.0;
    double m_FrontPaperWidth = 0.0;
    double m_FrontVerticalPosition = 0.0;
    double m_FrontHorizontalPosition = 0.0;
    double m_BackPaperWidth = 0.0;
    double m_BackVerticalPosition = 0.0;
    double m_BackHorizontalPosition = 0.0;
    double m_FlatbedLength = 0.0;
    double m_FlatbedVerticalPosition = 0.0;
    double m_FlatbedHorizontalPosition = 0.0;
    CScannerContext* m_pContext = nullptr;
    float m_HorizontalMin = -10.0f;
    float m_HorizontalMax = 10.0f;
    float m_PaperWidthMin = -3.0f;
    float m_PaperWidthMax = 0.0f;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    struct AutoRow {
        unsigned button;
        uint8_t mode;
        positionrows::Row row;
    };
    std::vector<AutoRow> Rows();
};
