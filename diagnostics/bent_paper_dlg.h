// The bent-paper sensors' levels and states (dialog 176): set by hand or by the scanner's
// own adjustment. Cancel puts back the levels first read when anything was changed.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgAdjustBentPaperSensor : public ui::Dialog {
public:
    static constexpr unsigned IDD = 176;
    static constexpr unsigned IDC_UPDATE = 1003;
    static constexpr unsigned IDC_ADJUST = 1071;
    // The sensors in the order left 1, 2, 3, right 1, 2, 3.
    static constexpr unsigned kLevelIds[6] = {1289, 1292, 1295, 1298, 1301, 1304};
    static constexpr unsigned kSpinIds[6] = {1290, 1293, 1296, 1299, 1302, 1305};
    static constexpr unsigned kStateIds[6] = {1291, 1307, 1308, 1309, 1310, 1311};
    static constexpr unsigned kLabelIds[6] = {1288, 1306, 1294, 1297, 1300, 1303};
    static constexpr int kMinLevel = 153;
    static constexpr int kMaxLevel = 255;
    // The adjustment's wait: a status read this often, for this long at most, and the time
    // the scanner is given after it reports the end.
    static constexpr uint32_t kAdjustPollMs = 200;
    static constexpr uint32_t kAdjustLimitMs = 120000;
    static constexpr uint32_t kAdjustSettleMs = 1000;

    explicit CUDlgAdjustBentPaperSensor(ui::Dialog* parent = nullptr);

    // Reads and shows the levels and the sensors' states; 1 only when both were read.
    int UpdateSensor();
    void OnUpdate();
    void OnAdjustAutomatically();

    // Members, in the system's order.
    int m_Levels[6] = {};  // left 1, 2, 3, right 1, 2, 3
    CScannerContext* m_pContext = nullptr;
    int m_FirstLevels[6] = {};
    int m_FirstRead = 1;
    uint8_t m_SensorStatus = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool TwoRows() const;
    int WriteLevels(const int levels[6]);
    bool AllSensorsOn() const;
};
