// The Set Default dialog (158): shows the factory defaults, restores them in the scanner
// on Set Default and then shows the values the scanner has.
#pragma once

#include "platform/ui/dialog.h"

class CScannerContext;
class CRollerCounters;
class CSleepTimerSettings;

class CUDlgSetDefault : public ui::Dialog {
public:
    static constexpr unsigned IDD = 158;
    static constexpr unsigned IDC_RESULT = 1033, IDC_SET_DEFAULT = 1074;
    static constexpr unsigned IDC_SLEEP = 1078, IDC_POWER_OFF_LABEL = 1213, IDC_POWER_OFF = 1082;
    static constexpr unsigned IDC_CLEAN = 1079, IDC_REPLACE_LABEL = 1278, IDC_REPLACE = 1080;
    static constexpr unsigned IDC_FEED_ROLLER_LABEL = 1279, IDC_FEED_ROLLER = 1085;
    static constexpr unsigned IDC_FEED_SPEED_LABEL = 1280, IDC_FEED_SPEED = 1281;

    CUDlgSetDefault();

    int m_Done = 0;  // 1 after a successful Set Default
    CScannerContext* m_pContext = nullptr;
    CRollerCounters* m_pCounters = nullptr;  // the main window's
    CSleepTimerSettings* m_pTimers = nullptr;
    int m_FeedSpeedShown = 0;

protected:
    bool OnInitDialog() override;

private:
    void OnSetDefault();
    bool HasTimer() const;
    bool HasFeedRollerRow() const;
};
