// The application object of Ombrelay: start-up in the user's language, the single-instance
// rules, the device transports for the whole run, the command line and the main dialog.
#pragma once

#include <string>

#include "common/language.h"
#include "platform/os/named_mutex.h"

inline constexpr const char* kNormalInstanceMutex = "ZBOmbrelayMultiCheckMutex";
inline constexpr const char* kIndicatorInstanceMutex = "ZBOmbrelaydMultiCheckMutex";

class CCalverinApp {
public:
    // Runs the whole program; returns 0 (FALSE) so that the program ends after it.
    int InitInstance(int argc, const char* const* argv);
    int ExitInstance();

    // Chooses and loads the language pack of the user's language; always 1.
    int LoadLanguageResources();
    // The same with the two language identifiers given (tests).
    int LoadLanguageResources(LANGID user, LANGID system);
    // 1 when this instance may run. Otherwise it tells the terminal why not: another
    // instance of its kind runs (brought to the front; either edition) or no lock could be
    // made (exit status 1).
    int CheckSingleInstance(bool indicator);
    // Closes and reopens the device transports in place.
    void ReinitializeTransport();

    os::NamedMutex m_SingleInstanceMutex;
    int m_IndicatorStart = 0;
    // The loaded language pack; empty when the built-in English resources are in use.
    std::string m_LanguageModule;
    // The service flag of this build, handed to the main dialog: 0 in the user edition
    // (`ombrelay`), 1 in the service edition (`ombrelay-service`); the program sets it.
    int m_ServiceFlag = 0;
    // The program's exit status: 1 when the start failed for want of its lock.
    int m_ExitCode = 0;
};

// The one application object.
extern CCalverinApp theApp;
