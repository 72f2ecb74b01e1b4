// The settings of the status companion as both programs read them: defaults, then the
// companion's registry key, then the [Setup] section of Lumesign.ini in the program folder.
#pragma once

#include <cstdint>

inline constexpr uint32_t kCompanionTextSize = 260;
// The ini reads afterScanAppArg into a buffer of this size.
inline constexpr uint32_t kCompanionArgumentSize = 128;

struct CompanionSettings {
    int32_t errPopup;
    int32_t errSound;
    int32_t errBalloon;
    int32_t swResident;
    char errLogFolder[kCompanionTextSize];
    char warnSoundFile[kCompanionTextSize];
    int32_t checkSensor;
    int32_t checkDisconnect;
    int32_t buttonScan;
    int32_t afterScanAppID;
    char afterScanAppFile[kCompanionTextSize];
    char afterScanAppArg[kCompanionTextSize];
    int32_t startKeySound;
    char startKeySoundFile[kCompanionTextSize];
    int32_t paperSetSound;
    char paperSetSoundFile[kCompanionTextSize];
    int32_t scanStartSound;
    char scanStartSoundFile[kCompanionTextSize];
    int32_t scanCompSound;
    char scanCompSoundFile[kCompanionTextSize];
    char scanImgFolder[kCompanionTextSize];
    int32_t scannerCheckInterval;
};

// "Software\Ostravine\Scanner\Indicator" under the current user.
const char* GetCompanionRegistryKey();

// Fills the record; nonzero when the Windows folder was known (the sound-file defaults
// come from it). Nothing is reported: whatever is missing keeps its default.
int LoadCompanionSettings(CompanionSettings* settings);
