/*
 * Runs the program from start to finish. InitInstance installs the forced scanner chooser, loads
 * the language pack and claims a per-kind named mutex. It then opens the transports, parses the
 * command line and runs the main dialog modally until it closes. A normal start first asks a
 * running display-only window to close. When the mutex already exists, the instance instead brings
 * any window of the program to the front and gives up. ExitInstance closes the transports and
 * releases the mutex. The dialog calls ReinitializeTransport to rebuild the transports mid-run.
 */
#include "app/calverin_app.h"

#include "app/calverin_dlg.h"
#include "app/command_line_info.h"
#include "app/select_scanner_dialog.h"
#include "common/instance_notice.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/window_registry.h"
#include "scanner/scanner_list.h"
#include "transport/transport.h"

// The dialog reads the global object's m_IndicatorStart to pick its window property and
// display-only layout.
CCalverinApp theApp;

namespace {

// Time the display-only instance gets to close before this one takes its mutex.
constexpr uint32_t kCloseWaitMs = 100;

}  // namespace

int CCalverinApp::LoadLanguageResources() {
    return LoadLanguageResources(GetUserDefaultLangID(), GetSystemDefaultLangID());
}

int CCalverinApp::LoadLanguageResources(LANGID user, LANGID system) {
    std::string path = LoadProgramLanguagePack("", user, system);
    if (!path.empty())
        m_LanguageModule = path;
    // Returns 1 even when no pack path was found. m_LanguageModule then keeps its earlier value.
    return 1;
}

int CCalverinApp::CheckSingleInstance(bool indicator) {
    if (!indicator) {
        // A normal start replaces a running display-only instance.
        if (os::WindowHandle shown = os::FindWindowWithProp(kIndicatorWindowProperty)) {
            os::PostMessage(shown, os::WM_CLOSE, 0, 0);
            // The display-only instance needs time to close and free its mutex. Without this wait,
            // Create below could still find that instance's lock held.
            os::Sleep(kCloseWaitMs);
        }
    }
    const char* name = indicator ? kIndicatorInstanceMutex : kNormalInstanceMutex;
    os::NamedMutex::Result result = m_SingleInstanceMutex.Create(name);
    if (result == os::NamedMutex::Result::Failed) {
        TellStartRefused("Ombrelay", m_SingleInstanceMutex);
        m_ExitCode = 1;
        return 0;
    }
    // Created means no instance of this kind holds the name. AlreadyExists falls through to the
    // hand-over below.
    if (result == os::NamedMutex::Result::Created)
        return 1;
    bool brought = false;
    for (const char* prop : {kMainWindowProperty, kIndicatorWindowProperty}) {
        if (os::WindowHandle other = os::FindWindowWithProp(prop))
            brought = os::BringWindowToFront(other) || brought;
    }
    TellAlreadyRunning("Ombrelay", brought);
    return 0;
}

void CCalverinApp::ReinitializeTransport() {
    TermTransport();
    int availability = 0;
    OpenTransports(&availability);
}

int CCalverinApp::InitInstance(int argc, const char* const* argv) {
    SetScannerChooser(ChooseScannerForced);
    LoadLanguageResources();
    if (!CheckSingleInstance(CommandLineHasIndicator(argc, argv)))
        return 0;
    int availability = 0;
    OpenTransports(&availability);

    CUCommandLineInfo cmdInfo;
    cmdInfo.ParseCommandLine(argc, argv);
    m_IndicatorStart = cmdInfo.indicatorSwitch;

    CCalverinDlg dlg;
    dlg.m_FactorySwitch = cmdInfo.factorySwitch;
    dlg.m_EditionFirmSwitch = cmdInfo.editionFirmSwitch;
    dlg.m_SwitchText = cmdInfo.switchText;
    dlg.m_ServiceFlag = m_ServiceFlag;
    dlg.DoModal();
    return 0;
}

int CCalverinApp::ExitInstance() {
    TermTransport();
    m_SingleInstanceMutex.Close();
    return 0;
}
