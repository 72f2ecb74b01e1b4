/*
 * Runs Fenwarde as one instance per user. InitInstance loads the user's language pack first. It
 * then takes the named lock through CheckSingleInstance, and only then shows the settings dialog
 * modally. ExitInstance closes the lock, and main returns m_ExitCode.
 */
#include "companion_settings/halvoset_app.h"

#include "common/instance_notice.h"
#include "companion_settings/halvoset_dlg.h"
#include "platform/os/window_registry.h"

CHalvosetApp theApp;

int CHalvosetApp::LoadLanguageResources() {
    return LoadLanguageResources(GetUserDefaultLangID(), GetSystemDefaultLangID());
}

int CHalvosetApp::LoadLanguageResources(LANGID user, LANGID system) {
    std::string path = LoadProgramLanguagePack(kFenwardeLanguagePrefix, user, system);
    // A lookup that finds no pack gives an empty path and leaves m_LanguageModule as it was, so
    // the built-in resources stay in use.
    if (!path.empty())
        m_LanguageModule = path;
    return 1;
}

int CHalvosetApp::CheckSingleInstance() {
    os::NamedMutex::Result result = m_SingleInstanceMutex.Create(kFenwardeInstanceMutex);
    if (result == os::NamedMutex::Result::Failed) {
        TellStartRefused("Fenwarde", m_SingleInstanceMutex);
        m_ExitCode = 1;
        return 0;
    }
    if (result == os::NamedMutex::Result::Created)
        return 1;
    // Neither Failed nor Created means another instance holds the lock. Its window is found by the
    // property the dialog sets, and the notice says whether it came to the front.
    const os::WindowHandle other = os::FindWindowWithProp(kFenwardeWindowProperty);
    TellAlreadyRunning("Fenwarde", other && os::BringWindowToFront(other));
    return 0;
}

int CHalvosetApp::InitInstance() {
    LoadLanguageResources();
    if (!CheckSingleInstance())
        return 0;
    CHalvosetDlg dlg;
    dlg.DoModal();
    return 0;
}

int CHalvosetApp::ExitInstance() {
    m_SingleInstanceMutex.Close();
    return 0;
}
