// The Sleep Mode dialog of the scanners that keep long power-off times (198): the sleep
// timer in minutes and the power-off timer in hours and minutes, up to 72 hours.
#pragma once

#include "platform/ui/dialog.h"
#include "scanner/factory_defaults.h"

class CScannerContext;
class CDebugSettings;

class CDlgSleepModeZbR7542C : public ui::Dialog {
public:
    static constexpr unsigned IDD = 198;
    static constexpr unsigned IDC_SLEEP_DISABLE = 1000, IDC_POWER_OFF_DISABLE = 1001;
    static constexpr unsigned IDC_SLEEP = 1353, IDC_SLEEP_SPIN = 1354;
    static constexpr unsigned IDC_HOURS = 1352, IDC_HOURS_SPIN = 1351, IDC_HOURS_UNIT = 1016;
    static constexpr unsigned IDC_MINUTES = 1091, IDC_MINUTES_SPIN = 1092, IDC_MINUTES_UNIT = 1019;
    static constexpr unsigned IDC_SLEEP_GROUP = 1324, IDC_POWER_OFF_GROUP = 1323;
    static constexpr int kMaxHours = 72;

    CDlgSleepModeZbR7542C();

    // Binds the context and sets its power-off-in-hours flag from the timer capabilities.
    void SetContext(CScannerContext* context);

    int m_SleepDisabled = 0;
    int m_PowerOffDisabled = 0;
    int m_SleepMinutes = factory_defaults::kSleepMinutes;
    int m_PowerOffHours = 0;
    int m_PowerOffMinutes = factory_defaults::kPowerOffMinutes;
    int m_ServiceFlag = 0;
    int m_FactoryFlag = 0;
    const CDebugSettings* m_pDebug = nullptr;
    // The hours and minutes as last typed: the minutes' bounds follow them.
    int m_TypedHours = 0;
    int m_TypedMinutes = factory_defaults::kPowerOffMinutes;
    CScannerContext* m_pContext = nullptr;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

private:
    void ApplyEnabling();
    bool HasTimer() const;
};
