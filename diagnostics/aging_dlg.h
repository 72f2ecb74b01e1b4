// The feed test dialog (147): the scan conditions of the scanner's feed test, written into
// its test-mode block, then the feed count (or the flatbed scan count) watched until the
// scanner reports the end. Aging may alternate between feeding and pausing.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/ui/dialog.h"
#include "scanner/counter_records.h"

class CFeedTestSettings;

class CUDlgAging : public ui::Dialog {
public:
    static constexpr unsigned IDD = 147;
    static constexpr unsigned IDC_LENGTH_CONTROL = 1001;
    static constexpr unsigned IDC_DOUBLE_FEED = 1002;
    static constexpr unsigned IDC_IMPRINTER = 1003;
    static constexpr unsigned IDC_START_STOP_MODE = 1004;
    static constexpr unsigned IDC_STAPLED = 1005;
    static constexpr unsigned IDC_LAMP = 1006;
    static constexpr unsigned IDC_PAPER = 1007;
    static constexpr unsigned IDC_SIMPLEX = 1008;
    static constexpr unsigned IDC_DUPLEX = 1009;
    static constexpr unsigned IDC_TEST_MODE = 1010;
    static constexpr unsigned IDC_START = 1011;
    static constexpr unsigned IDC_SET = 1012;
    static constexpr unsigned IDC_RESOLUTION = 1044;
    static constexpr unsigned IDC_RESOLUTION_SPIN = 1045;
    static constexpr unsigned IDC_IMAGE_TYPE = 1046;
    static constexpr unsigned IDC_SPEED = 1047;
    static constexpr unsigned IDC_STOP = 1048;
    static constexpr unsigned IDC_INTERVAL = 1049;
    static constexpr unsigned IDC_INTERVAL_SPIN = 1050;
    static constexpr unsigned IDC_WAITING = 1051;
    static constexpr unsigned IDC_WAITING_SPIN = 1052;
    static constexpr unsigned IDC_RATE = 1057;
    static constexpr unsigned IDC_FEED_COUNT = 1067;
    static constexpr unsigned IDC_LAMP_GROUP = 1096;
    static constexpr unsigned IDC_START_STOP_GROUP = 1174;
    static constexpr unsigned IDC_PRE_IMPRINTER = 1205;
    static constexpr unsigned IDC_POST_IMPRINTER = 1206;
    static constexpr unsigned IDC_BUZZER = 1207;
    static constexpr unsigned IDC_DF_STOP = 1208;
    static constexpr unsigned IDC_STANDERD = 1209;
    static constexpr unsigned IDC_ENHANCED = 1210;
    static constexpr unsigned kWatchTimer = 1;
    static constexpr unsigned kCycleTimer = 2;

    explicit CUDlgAging(ui::Dialog* parent = nullptr);

    int Apply(int toScanner, int startFlag);
    void UpdateControls();
    void UpdateCounter(int atStart);
    void StopTest();
    void FillCombo(unsigned comboId, const unsigned* stringIds);

    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedSet();
    void OnTimerTick(unsigned id);

    // Members, in the system's order.
    int m_TestMode = -1;
    int m_Resolution = 0;
    int m_ImageType = -1;
    int m_Speed = -1;
    int m_PaperSize = -1;
    int m_LengthControl = 0;
    int m_DoubleFeed = 0;
    int m_DoubleFeedAction = -1;  // 0 Buzzer, 1 Stop
    int m_Stapled = 0;
    int m_StapledLevel = -1;  // 0 Standerd, 1 Enhanced
    int m_Imprinter = 0;
    int m_LampColor = -1;
    int m_Side = -1;  // 0 Simplex, 1 Duplex
    int m_StartStopMode = 0;
    int m_Interval = 0;  // mm
    int m_Waiting = 0;   // ms
    int m_Rate = -1;
    int m_Aging = 1;
    int m_ImprinterPosition = -1;  // 0 Pre-Imprinter, 1 Post-Imprinter
    int m_Running = 0;
    CFeedTestSettings* m_pSettings = nullptr;
    unsigned m_WatchTimerId = 0;
    CRollerCounters m_Counters;
    int m_StartCount = 0;
    int m_ScanLimit = -1;  // [Debug] CarriageTest; -1: none
    int m_Initialised = 0;
    unsigned m_CycleTimerId = 0;
    int m_MoveSeconds = 0;   // [Debug] AgingIntervalTimeMove
    int m_SleepSeconds = 0;  // [Debug] AgingIntervalTimeSleep
    int m_Moving = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    uint8_t Model() const;
    bool FlatbedMode() const;
    void ToRecord();
    void FromRecord();
    void SetItemsEnabled(std::initializer_list<unsigned> ids, bool enable);
    void ShowAndEnable(std::initializer_list<unsigned> ids, bool on);
    void OnSettingChanged();
    void OnStartStopModeClicked();
    intptr_t OnSpin(int& value, int minimum, int maximum, int delta);
    void ShowEndStatus(const class CScannerStatus& status);
};
