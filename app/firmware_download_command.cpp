// Firmware Download (1076): the download window on the main window's scanner. Every layout
// keeps the button hidden and disabled.
#include "app/calverin_dlg.h"
#include "firmware/dlpro_dlg.h"

CCalverinDlg::CommandEnd CCalverinDlg::OnFirmwareDownload() {
    CUDlgDlpro dlg(this);
    dlg.m_pContext = &m_Context;
    // The switches as the ini says at the click.
    dlg.m_ServiceFlags = DebugSettingsNow().shipment != 0 || m_FactorySwitch != 0 ? 1 : 0;
    dlg.m_Edition = m_Edition;
    dlg.DoModal();
    // The scanner came back with other versions, or not at all.
    FillScannerInformation();
    return CommandEnd::Dialog;
}
