// The application object of Fenwarde: start-up in the user's language, one instance per
// user, and the settings dialog until it closes.
#pragma once

#include <string>

#include "common/language.h"
#include "platform/os/named_mutex.h"

inline constexpr char kFenwardeInstanceMutex[] = "ZBFenwardeMultiCheckMutex";
// Fenwarde's language packs are "FenwardeResDEU.rc" and so on in the program folder.
inline constexpr char kFenwardeLanguagePrefix[] = "Fenwarde";

class CHalvosetApp {
public:
    // Runs the whole program; returns 0 (FALSE) so that the program ends after it.
    int InitInstance();
    int ExitInstance();

    // Chooses and loads the language pack of the user's language; always 1.
    int LoadLanguageResources();
    // The same with the two language identifiers given (tests).
    int LoadLanguageResources(LANGID user, LANGID system);
    // 1 when this instance may run; otherwise the running one is brought forward, or no
    // lock could be made (exit status 1), and the terminal is told which.
    int CheckSingleInstance();

    // The loaded language pack; empty when the built-in English resources are in use.
    std::string m_LanguageModule;
    os::NamedMutex m_SingleInstanceMutex;
    // The program's exit status: 1 when the start failed for want of its lock.
    int m_ExitCode = 0;
};

// The one application object.
extern CHalvosetApp theApp;
