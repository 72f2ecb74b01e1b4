// The debug and factory switches of kpTrem.ini, and the program folder that the file and
// its neighbours live in.
#pragma once

#include <string>

// The record is filled afresh by each Load, so a change to the file takes effect at the
// next use.
struct CDebugSettings {
    int simpleShading = 0;        // [Debug] SimpleShading
    int shipment = 0;             // [Debug] Shipment
    int initEeprom = 0;           // [Debug] InitEEPROM
    int aging = 0;                // [Debug] Aging
    char factory[2] = {0, 0};     // [Debug] Factory: its first character only
    int carriageTest = -1;        // [Debug] CarriageTest
    int cisFocusWidth = 0;        // [Debug] CISFocusWidth
    int cisFocusLRMargin = 0;     // [Debug] CISFocusLRMargin
    int shadingDataAddress = -1;  // [Debug] ShadingDataAddress; -1: the model's own
    int dispOnly = 0;             // [Setup] DispOnly

    // Reads every field from kpTrem.ini in the program folder; returns dispOnly.
    int Load();
};

// Writes the folder of the running program into the buffer, with its trailing separator
// when withSeparator is nonzero; a folder that does not fit is cut to bufferLength - 1
// characters and terminated. Returns the buffer, or nullptr (buffer untouched) when the
// program's path holds no separator.
char* GetModuleFolder(char* buffer, int bufferLength, int withSeparator);

// The same without a length limit; empty when the path holds no separator.
std::string GetModuleFolder(bool withSeparator);

// <program folder>/kpTrem.ini, however long the folder is.
std::string GetKpTremIniPath();
