/*
 * Builds the companion's settings in three layers, each overwriting only the values it finds:
 * defaults, then the current user's registry key, then the [Setup] section of Lumesign.ini in the
 * program folder. The defaults put the error log in the program folder, take sound files from the
 * Windows folder's Media, put scanned images in the temp folder and set a 2000 check interval.
 * Every text field is cut to fit and ends in a NUL.
 */
#include "common/companion_settings.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "common/file_search.h"
#include "common/registry_key.h"
#include "platform/os/folders.h"
#include "platform/os/ini.h"
#include "platform/os/registry.h"

namespace {

// Zeroes the whole field, then copies at most size - 1 bytes, so longer text is cut and the field
// always ends in a NUL: a 300-byte path keeps its first 259 bytes in a 260-byte field.
void CopyText(char* field, const std::string& text, uint32_t size = kCompanionTextSize) {
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
}

// A lone "/" is kept, so the root stays a path: "/opt/app//" becomes "/opt/app".
std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The first file of that name (compared without case) in the folder or below it, named
// as asked; empty when there is none.
std::string FindMediaFile(const std::string& folder, const char* name) {
    std::string path;
    FindFileRecursive(folder, name, path);
    return path;
}

void ReadDword(os::HKEY key, const char* name, int32_t* field) {
    uint32_t type = 0, value = 0, size = sizeof value;
    // A failed query, another type or another size leaves the field at its previous value.
    if (os::RegQueryValueEx(key, name, &type, &value, &size) == os::ERROR_SUCCESS &&
        type == os::REG_DWORD && size == sizeof value)
        *field = static_cast<int32_t>(value);
}

// A string that does not fit its 260-byte field is not taken.
void ReadText(os::HKEY key, const char* name, char* field) {
    char buffer[kCompanionTextSize] = {};
    uint32_t type = 0, size = sizeof buffer;
    if (os::RegQueryValueEx(key, name, &type, buffer, &size) != os::ERROR_SUCCESS)
        return;
    if (type != os::REG_SZ && type != os::REG_EXPAND_SZ)
        return;
    // Ends the buffer in a NUL even when the value filled all 260 bytes without one.
    buffer[kCompanionTextSize - 1] = '\0';
    CopyText(field, buffer);
}

void ReadIniText(const char* key, char* field, uint32_t size, const char* ini) {
    char buffer[kCompanionTextSize] = {};
    // The field itself is the default, so a missing key leaves it unchanged; size caps what is
    // read.
    os::GetPrivateProfileString("Setup", key, field, buffer, size, ini);
    CopyText(field, buffer);
}

// The current value is the default, so a missing key keeps it.
void ReadIniInt(const char* key, int32_t* field, const char* ini) {
    *field = os::GetPrivateProfileInt("Setup", key, *field, ini);
}

}  // namespace

const char* GetCompanionRegistryKey() {
    // The utility's key, then the companion's own part.
    static const std::string key = std::string(GetUtilityRegistryKey()) + "\\Indicator";
    // The key is built once, and because it is static the returned pointer stays valid for the
    // program's life.
    return key.c_str();
}

int LoadCompanionSettings(CompanionSettings* s) {
    // Zeroing first leaves every field that is not set below at 0 or an empty string.
    std::memset(s, 0, sizeof *s);
    s->errPopup = s->errSound = s->errBalloon = 1;
    s->swResident = 0;
    const std::string programFolder = WithoutTrailingSeparator(os::GetProgramFolder());
    CopyText(s->errLogFolder, programFolder);

    const std::string windows = os::GetWindowsFolder();
    const int windowsKnown = !windows.empty();
    // Without the Windows folder, the five sound-file fields stay empty unless the registry or ini
    // sets them, and the function returns 0.
    if (windowsKnown) {
        const std::string media = WithoutTrailingSeparator(windows) + "/Media";
        CopyText(s->warnSoundFile, FindMediaFile(media, "chimes.wav"));
        // One lookup of notify.wav serves all four event sounds.
        const std::string notify = FindMediaFile(media, "notify.wav");
        CopyText(s->startKeySoundFile, notify);
        CopyText(s->paperSetSoundFile, notify);
        CopyText(s->scanStartSoundFile, notify);
        CopyText(s->scanCompSoundFile, notify);
    }
    CopyText(s->scanImgFolder, WithoutTrailingSeparator(os::GetTempFolder()));
    s->scannerCheckInterval = 2000;

    os::HKEY key = nullptr;
    // The key is opened for reading only; if it is missing, the defaults stand.
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, GetCompanionRegistryKey(), os::KEY_QUERY_VALUE,
                         &key) == os::ERROR_SUCCESS) {
        ReadDword(key, "swResident", &s->swResident);
        ReadDword(key, "errPopup", &s->errPopup);
        ReadDword(key, "errSound", &s->errSound);
        ReadDword(key, "errBalloon", &s->errBalloon);
        ReadText(key, "errLogFolder", s->errLogFolder);
        ReadText(key, "warnSoundFile", s->warnSoundFile);
        ReadText(key, "scanImgFolder", s->scanImgFolder);
        ReadDword(key, "checkSensor", &s->checkSensor);
        ReadDword(key, "checkDisconnect", &s->checkDisconnect);
        ReadDword(key, "buttonScan", &s->buttonScan);
        ReadDword(key, "afterScanAppID", &s->afterScanAppID);
        ReadText(key, "afterScanAppFile", s->afterScanAppFile);
        ReadText(key, "afterScanAppArg", s->afterScanAppArg);
        ReadDword(key, "startKeySound", &s->startKeySound);
        ReadText(key, "startKeySoundFile", s->startKeySoundFile);
        ReadDword(key, "scanStartSound", &s->scanStartSound);
        ReadText(key, "scanStartSoundFile", s->scanStartSoundFile);
        ReadDword(key, "paperSetSound", &s->paperSetSound);
        ReadText(key, "paperSetSoundFile", s->paperSetSoundFile);
        ReadDword(key, "scanCompSound", &s->scanCompSound);
        ReadText(key, "scanCompSoundFile", s->scanCompSoundFile);
        ReadDword(key, "scannerCheckInterval", &s->scannerCheckInterval);
        os::RegCloseKey(key);
    }

    // The six values the settings program writes are never taken from the ini file.
    const std::string iniPath = programFolder + "/Lumesign.ini";
    // Ini values win over registry ones: an interval of 1000 in the registry and 500 in the ini
    // ends as 500.
    if (std::filesystem::exists(iniPath)) {
        const char* ini = iniPath.c_str();
        ReadIniText("scanImgFolder", s->scanImgFolder, kCompanionTextSize, ini);
        ReadIniInt("checkSensor", &s->checkSensor, ini);
        ReadIniInt("checkDisconnect", &s->checkDisconnect, ini);
        ReadIniInt("buttonScan", &s->buttonScan, ini);
        ReadIniInt("afterScanAppID", &s->afterScanAppID, ini);
        ReadIniText("afterScanAppFile", s->afterScanAppFile, kCompanionTextSize, ini);
        // The argument is read with a size of 128 rather than 260, so a long argument in the ini
        // is cut shorter than the field allows.
        ReadIniText("afterScanAppArg", s->afterScanAppArg, kCompanionArgumentSize, ini);
        ReadIniInt("startKeySound", &s->startKeySound, ini);
        ReadIniText("startKeySoundFile", s->startKeySoundFile, kCompanionTextSize, ini);
        ReadIniInt("paperSetSound", &s->paperSetSound, ini);
        ReadIniText("paperSetSoundFile", s->paperSetSoundFile, kCompanionTextSize, ini);
        ReadIniInt("scanStartSound", &s->scanStartSound, ini);
        ReadIniText("scanStartSoundFile", s->scanStartSoundFile, kCompanionTextSize, ini);
        ReadIniInt("scanCompSound", &s->scanCompSound, ini);
        ReadIniText("scanCompSoundFile", s->scanCompSoundFile, kCompanionTextSize, ini);
        ReadIniInt("scannerCheckInterval", &s->scannerCheckInterval, ini);
    }
    return windowsKnown;
}
