// The sensor-line tool (dialog 149): one sensor line of the scanner as a live line graph,
// for the focus of the contact image sensors or the raw output of the image sensor. A timer
// reads the line again and again while the test runs; the line files keep what is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "diagnostics/line_files.h"
#include "diagnostics/line_graph_view.h"
#include "platform/ui/dialog.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scsi/debug_settings.h"

class CFocusTest;
class CReferenceReader;
class CScannerContext;

inline constexpr unsigned IDD_CIS_FOCUS = 149;

class CDlgCisFocus : public ui::Dialog {
public:
    explicit CDlgCisFocus(CScannerContext* context, ui::Dialog* parent = nullptr);
    ~CDlgCisFocus() override;

    // Set by the opener before DoModal.
    CFocusTest* m_pFocusTest = nullptr;
    CReferenceReader* m_pReferenceReader = nullptr;
    int m_FocusMode = 1;  // 1 focus, 0 image-sensor output
    int m_ServiceFlag = 0;

    // --- state, readable by tests --------------------------------------------------------
    int m_Gain = 128;
    int m_Offset = 0;
    int m_R = 0, m_G = 0, m_B = 0;
    int m_ReviseSelection = 0;
    int m_LineCycle = 266;
    int m_TestRange = 0;
    int m_Running = 0;
    int m_LeftRightMargin = 0;
    int m_TestRangeStart = 38;
    int m_TestRangeEnd = 7487;
    int m_ReviseView = 0;
    int m_GuideLine1 = 0;
    int m_GuideLine2 = 0;
    int m_TimerPeriod = 100;
    int m_TimedSave = 0;
    int m_AllPixels = 1;
    uint8_t m_FrontGain = 128;
    uint8_t m_BackGain = 128;
    bool m_WritingGain = false;  // the data exchange is writing the gain edit
    int m_SavedLevels[6] = {};
    bool m_HaveSavedLevels = false;
    CSleepTimerSettings m_Sleep;
    CAdjustValues m_AdjustValues;
    CDebugSettings m_Debug;
    std::unique_ptr<CisLineBuffers> m_Lines;
    CCisLineFiles m_Files;
    CLineGraphView m_View;

    int PixelCount() const { return m_Files.pixelCount; }
    void Start();
    void Stop();
    void Tick();
    // The settings of the graph for a side.
    line_graph::LineGraphSettings GraphSettings(int side) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    static constexpr unsigned kTimerId = 1;

    void SetPixelCount(int count);
    // The pixel count on the graph, the range within it and the right axis label.
    void ShowPixelCount();
    void ShowGainSet();
    bool ReadGains();
    static CLineGraphView::Rules ViewRules(CDlgCisFocus* self);
    bool ReadLine();
    void Redraw();
    void ClearSamples();
    void OnSide();
    void OnColour();
    void OnResolution();
    void OnShading();
    void OnLineMode(int mode);
    void OnTestRange();
    void OnSave();
    void OnRevise();
    void OnReviseRadio(int view);
    void OnDestroyWindow();
    void WriteStatistics();
    bool WriteLevels(int count);
    std::string IniPath() const;
    uint8_t Ha() const;
    uint8_t Target() const;

    CScannerContext* m_pContext;
};
