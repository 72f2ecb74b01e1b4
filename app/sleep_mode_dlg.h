// The Sleep Mode dialog (153): the sleep and power-off timers of the scanner and the sleep
// time of the flatbed option unit, each in minutes. The opener reads before and writes
// after OK; the dialog sends nothing itself.
#pragma once

#include <initializer_list>

#include "platform/ui/dialog.h"
#include "scanner/factory_defaults.h"

class CScannerContext;
class CDebugSettings;

// The sleep Disable box shows where the scanner lets the sleep timer be switched off: the
// service edition at the factory or for shipment, and the oldest models.
bool SleepDisableShown(const CScannerContext& context, int serviceFlag, int factoryFlag,
                       const CDebugSettings* debug);

// Hides and disables a group box and its controls, moves every control below it up by
// its height and the margin above the first group, and makes the dialog that much shorter.
void RemoveSleepGroup(ui::Dialog& dialog, unsigned groupId, std::initializer_list<unsigned> ids);

// Sets the spin's position to the number its edit shows, so that a step starts from what
// the user typed.
void FollowEdit(ui::Dialog& dialog, unsigned spin, unsigned edit);

// The power-off group's title on the models whose power-off timer is a standby, and the
// minutes a timer takes again when its Disable box is cleared; both sleep dialogs use them.
inline constexpr unsigned kStringStandby = 2048;
inline constexpr int kSleepDefault = factory_defaults::kSleepMinutes;
inline constexpr int kPowerOffDefault = factory_defaults::kPowerOffMinutes;

class CDlgSleepMode : public ui::Dialog {
public:
    static constexpr unsigned IDD = 153;
    static constexpr unsigned IDC_SLEEP_DISABLE = 1000, IDC_POWER_OFF_DISABLE = 1001,
                              IDC_FLATBED_POWER_OFF_DISABLE = 1002;
    static constexpr unsigned IDC_SLEEP = 1087, IDC_SLEEP_SPIN = 1088;
    static constexpr unsigned IDC_FLATBED_SLEEP = 1089, IDC_FLATBED_SLEEP_SPIN = 1090;
    static constexpr unsigned IDC_POWER_OFF = 1091, IDC_POWER_OFF_SPIN = 1092;
    static constexpr unsigned IDC_FLATBED_POWER_OFF = 1093, IDC_FLATBED_POWER_OFF_SPIN = 1094;
    static constexpr unsigned IDC_SLEEP_GROUP = 1324, IDC_POWER_OFF_GROUP = 1323,
                              IDC_FLATBED_SLEEP_GROUP = 1321, IDC_FLATBED_POWER_OFF_GROUP = 1325;

    CDlgSleepMode();

    int m_SleepDisabled = 0;
    int m_PowerOffDisabled = 0;
    int m_FlatbedPowerOffDisabled = 0;
    int m_SleepMinutes = kSleepDefault;
    int m_FlatbedSleepMinutes = kSleepDefault;
    int m_PowerOffMinutes = kPowerOffDefault;
    int m_FlatbedPowerOffMinutes = kPowerOffDefault;
    CScannerContext* m_pContext = nullptr;
    int m_ServiceFlag = 0;
    int m_FactoryFlag = 0;
    const CDebugSettings* m_pDebug = nullptr;
    int m_FlatbedUnit = 0;
    int m_Simulation = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void ApplyEnabling();
    void OnDisableClicked(unsigned box, int* minutes, int defaultMinutes, unsigned edit);
    int SleepMinimum() const;
};
