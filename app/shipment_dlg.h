// The Initialize For Shipping dialog (134): puts a scanner's settings back to their
// shipping state, optionally gives it a USB ID, and shows the scanner's current values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"
#include "scanner/counter_records.h"
#include "scanner/scanner_context.h"

class CUDlgSetShipment : public ui::Dialog {
public:
    static constexpr unsigned IDD = 134;
    static constexpr unsigned IDC_PAPER_LABEL = 1161, IDC_A4 = 1101, IDC_LETTER = 1103;
    static constexpr unsigned IDC_USB_ID_CHECK = 1157, IDC_USB_ID = 1004, IDC_CLEAR = 1159;
    static constexpr unsigned IDC_MODEL_LABEL = 1162, IDC_MODEL_R8752 = 1102,
                              IDC_MODEL_R8750 = 1104;
    static constexpr unsigned IDC_RESULT = 1211, IDC_INITIALIZE = 1074;

    CUDlgSetShipment(CScannerContext* context, CRollerCounters* counters,
                     const CSleepTimerSettings& timers, std::string factoryPrefix,
                     ui::Dialog* parent = nullptr);

    // Fields in the system's order.
    std::string m_UsbId;      // edit 1004, at most 16 characters
    int m_PaperIndex = -1;    // radio group 1101: A4 or "-U [Europe]" 0, Letter or "Others" 1
    int m_ClearUsbId = 0;     // check 1159
    int m_ShipmentModel = 0;  // radio group 1102, model code 35 only
    int m_FeedSpeedShown = 0;
    int m_PaperBySize = 0;
    int m_InspectionMode = 0;
    int m_SerialNoMode = 0;
    int m_Done = 0;  // 1 after a successful initialisation
    CScannerContext* m_pContext;
    CRollerCounters* m_pCounters;
    CSleepTimerSettings m_Timers;
    std::string m_FactoryPrefix;
    int m_PowerOffCapability = 0;
    int m_StandbyCapability = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCancel() override;

private:
    void ArrangeRows();
    void ArrangePaperChoice();
    void ShowCurrentValues();
    void OnUsbIdClicked();
    void OnClearClicked();
    void OnUsbIdEdited();
    void OnInitialize();
    bool PassesFrontImprinterChecks();
    bool WriteModelSettings(uint8_t inspectedSize);
    void WriteTimers(const CSleepTimerSettings& inspected);
    // The user types the USB ID on these products and in serial-number mode.
    bool TypesOwnUsbId() const;
    bool HasTimerCapability() const { return m_PowerOffCapability || m_StandbyCapability; }
    std::string PrefixOrK() const { return m_FactoryPrefix.empty() ? "K" : m_FactoryPrefix; }

    int m_UsbIdClearEnable = 1;
    int m_UsbIdPreset = 0;
    int m_UsbIdCheckOffEnable = 1;
};
