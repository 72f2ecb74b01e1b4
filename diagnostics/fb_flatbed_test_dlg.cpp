/*
 * Opens the flatbed unit's four test dialogs as modal children, each given this menu's scanner
 * context. The carriage drive differs: when a flatbed unit is found it becomes the current device
 * for the test, and the main device record is selected again after the test dialog closes.
 */
#include "diagnostics/fb_flatbed_test_dlg.h"

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "diagnostics/fb_button_test_dlg.h"
#include "diagnostics/fb_carriage_test_dlg.h"
#include "diagnostics/fb_start_stop_dlg.h"
#include "transport/transport.h"

namespace {

// Message shown when a flatbed unit was found but could not be made the current device.
constexpr unsigned kStringNoTargetDevice = 5077;

}  // namespace

CUDlgFbFlatbedTest::CUDlgFbFlatbedTest(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(IDC_SLEEP, [this] { OnBnClickedSleep(); });
    OnClicked(IDC_LED, [this] { OnBnClickedLed(); });
    OnClicked(IDC_START_BUTTON, [this] { OnBnClickedStartButton(); });
    OnClicked(IDC_CARRIAGE_DRIVE, [this] { OnBnClickedCarriageDrive(); });
}

void CUDlgFbFlatbedTest::OnBnClickedSleep() {
    CUDlgFbTestStartStop dlg(CUDlgFbTestStartStop::kKindSleep, this);
    dlg.m_pContext = m_pContext;
    dlg.DoModal();
}

void CUDlgFbFlatbedTest::OnBnClickedLed() {
    CUDlgFbTestStartStop dlg(CUDlgFbTestStartStop::kKindLed, this);
    dlg.m_pContext = m_pContext;
    dlg.DoModal();
}

void CUDlgFbFlatbedTest::OnBnClickedStartButton() {
    CUDlgFbButtonTest dlg(this);
    dlg.m_pContext = m_pContext;
    dlg.DoModal();
}

// When no flatbed unit is found, no switch is tried and the test runs on the device that is
// already current.
void CUDlgFbFlatbedTest::OnBnClickedCarriageDrive() {
    DeviceRecord unit;
    if (FindFlatbedUnit(&unit) && SelectCurrentDevice(&unit) != 0) {
        // A failed switch leaves no device current: the main device comes back before the
        // user hears of it.
        SelectCurrentDevice(&m_pContext->deviceRecord);
        ui::MessageBox(ui::LoadString(kStringNoTargetDevice), ui::MB_OK);
        return;
    }
    {
        // The braces end the carriage dialog, and its scan reader with it, before the main device
        // is selected again.
        CUDlgFbCarriageTest dlg(this);
        dlg.m_pContext = m_pContext;
        dlg.DoModal();
    }
    SelectCurrentDevice(&m_pContext->deviceRecord);
}
