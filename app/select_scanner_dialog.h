// The scanner-selection dialog (161): one entry per listed scanner, with its model name
// and interface. Forced, it can only end with OK.
#pragma once

#include "platform/ui/dialog.h"
#include "transport/transport.h"

class CUDlgSelectScanner : public ui::Dialog {
public:
    static constexpr unsigned IDD = 161;
    static constexpr unsigned IDC_SCANNER_LIST = 1098;

    CUDlgSelectScanner();

    // The text the list shows for a record (model name with its blanks, " USB"/" SCSI").
    // A record of a compatible-mode model is made the current device to read its sub-code.
    static std::string EntryText(const DeviceRecord& record);

    int m_nSelected = -1;
    int m_nDeviceCount = 0;
    const DeviceRecord* m_pDevices = nullptr;  // not owned
    const DeviceRecord* m_pCurrent = nullptr;  // the record in use, or none
    int m_bForced = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCancel() override;
};

// The chooser SelectScanner opens (SetScannerChooser): the forced dialog over the list;
// the index picked, or -1 when the dialog did not end with OK.
int ChooseScannerForced(const DeviceRecord* records, int count);
