// The shading checker (dialog 175): the shading data stored in the scanner's flash, read
// through the store of the model's family, with every pixel's white-correction gain set
// against the median of its neighbours. Pixels that depart by at least a threshold per
// cent are dust; the gains, medians or deviations show as a line graph, and the data and
// a dust report go to files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "platform/ui/dialog.h"
#include "diagnostics/line_graph_view.h"

class CScannerContext;

inline constexpr unsigned IDD_SHADING_CHECKER = 175;

class CDlgShadingChecker : public ui::Dialog {
public:
    static constexpr int kMaxPixels = 5400;
    // Lines in the order front red, back red, front green, back green, front blue, back
    // blue; statistics and lists in the order front red, green, blue, back red, green, blue.
    static constexpr int LineIndex(int face, int colour) { return colour * 2 + face; }
    static constexpr int StatIndex(int face, int colour) { return face * 3 + colour; }

    explicit CDlgShadingChecker(ui::Dialog* parent = nullptr);

    // Keeps the context and binds the family's store to it.
    void SetScannerContext(CScannerContext* context);
    // Reads the family's section, the flash and computes; 0 when the read failed (the
    // results of the last good read stay).
    int GetData();
    // The dust report of the last computation; 0 when the file cannot be written.
    int WriteDustReport(const std::string& path);
    // The save-as dialog of the shading data: `path` in is the remembered file, out the
    // chosen one; `reportPath` the dust report beside it. 1 when chosen.
    int ChooseShadingFile(std::string& path, std::string& reportPath);
    // Statistics, lists and lines of the current resolution and colour from the gain and
    // median tables the store holds.
    void Compute();
    void OnSave();
    void OnInfo();

    // --- state, readable by tests ------------------------------------------------------
    int m_View = 0;        // 0 shading data, 1 median, 2 dust
    int m_Resolution = 0;  // 0 300 dpi, 1 600 dpi
    int m_Colour = 0;      // 0 colour, 1 gray
    int m_R = 1, m_G = 1, m_B = 1;
    CShadingData m_Shading;
    CShadingDataR7542C m_Shading7542;
    CShadingDataR7572C m_Shading7572;
    int32_t m_Gain[6][kMaxPixels] = {};
    int32_t m_Median[6][kMaxPixels] = {};
    int32_t m_DustPlot[6][kMaxPixels] = {};
    int32_t m_MaxDust[6] = {};
    int32_t m_MaxDustPixel[6] = {};
    int32_t m_DustCount[6] = {};
    int32_t m_MedianWidth = 0;
    int32_t m_Threshold = 0;
    std::vector<int32_t> m_DustPixels[6];
    std::vector<int32_t> m_DustDeviations[6];
    // Set by the first computation: Info has a report to write only after one.
    bool m_HaveData = false;
    CLineGraphView m_GraphView;

    int PixelCount() const { return m_GraphView.m_PixelCount; }
    line_graph::LineGraphSettings GraphSettings(int side) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCancel() override;

private:
    // Control ids, in the class as other test dialogs give the same names other ids.
    static constexpr unsigned IDC_GET_DATA = 1267;
    static constexpr unsigned IDC_SAVE = 1008;
    static constexpr unsigned IDC_INFO = 1009;
    static constexpr unsigned IDC_300DPI = 1203;
    static constexpr unsigned IDC_600DPI = 1204;
    static constexpr unsigned IDC_COLOR = 1205;
    static constexpr unsigned IDC_GRAY = 1023;
    static constexpr unsigned IDC_R = 1211;
    static constexpr unsigned IDC_G = 1212;
    static constexpr unsigned IDC_B = 1213;

    static CLineGraphView::Rules ViewRules();
    bool Wide() const;       // model codes 42 and 43
    bool TwoBlocks() const;  // model codes 40 to 43: two resolutions
    const char* Section() const;
    // The flash read and the gain and median tables of the family.
    int ReadAndFilter();
    void RangeRefresh(bool saveAndValidate);
    void OnViewRadio();
    void OnResolution();
    void OnColourRadio();
    void OnSeriesCheck(unsigned id, int& flag);

    CScannerContext* m_pContext = nullptr;
};
