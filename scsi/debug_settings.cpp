/*
 * Finds the running program's folder from its path and reads the kpTrem.ini switches from there.
 * Both GetModuleFolder forms cut the path at its last '/'. The buffer form copies the string
 * form's result, cut to fit. GetKpTremIniPath and Load build on the string form with the
 * separator.
 */
#include "scsi/debug_settings.h"

#include <cstring>

#include "platform/os/folders.h"
#include "platform/os/ini.h"

std::string GetModuleFolder(bool withSeparator) {
    // Paths are UTF-8: no byte of a multi-byte character equals '/', so the last '/' is
    // always a real separator.
    std::string path = os::GetProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // slash + 1 keeps the separator: for /opt/app/tool the results are /opt/app/ and /opt/app.
    return path.substr(0, withSeparator ? slash + 1 : slash);
}

char* GetModuleFolder(char* buffer, int bufferLength, int withSeparator) {
    std::string path = os::GetProgramPath();
    // The separator check is repeated here so that a path without '/' returns nullptr instead of
    // an empty string copied as success.
    if (!buffer || bufferLength <= 0 || path.rfind('/') == std::string::npos) {
        return nullptr;
    }
    std::string folder = GetModuleFolder(withSeparator != 0);
    // bufferLength - 1 reserves room for the terminator, so a 10-byte buffer takes at most 9
    // characters.
    size_t length = std::min(folder.size(), static_cast<size_t>(bufferLength) - 1);
    std::memcpy(buffer, folder.data(), length);
    buffer[length] = '\0';
    return buffer;
}

std::string GetKpTremIniPath() {
    return GetModuleFolder(true) + "kpTrem.ini";
}

int CDebugSettings::Load() {
    std::string path = GetKpTremIniPath();
    const char* ini = path.c_str();
    simpleShading = os::GetPrivateProfileInt("Debug", "SimpleShading", 0, ini);
    shipment = os::GetPrivateProfileInt("Debug", "Shipment", 0, ini);
    initEeprom = os::GetPrivateProfileInt("Debug", "InitEEPROM", 0, ini);
    aging = os::GetPrivateProfileInt("Debug", "Aging", 0, ini);
    os::GetPrivateProfileString("Debug", "Factory", "", factory, sizeof factory, ini);
    carriageTest = os::GetPrivateProfileInt("Debug", "CarriageTest", -1, ini);
    cisFocusWidth = os::GetPrivateProfileInt("Debug", "CISFocusWidth", 0, ini);
    cisFocusLRMargin = os::GetPrivateProfileInt("Debug", "CISFocusLRMargin", 0, ini);
    shadingDataAddress = os::GetPrivateProfileInt("Debug", "ShadingDataAddress", -1, ini);
    dispOnly = os::GetPrivateProfileInt("Setup", "DispOnly", 0, ini);
    return dispOnly;
}
