// The command line of Ombrelay: four switches recognised by prefix, case-sensitive, with
// one leading hyphen or slash removed before the comparison.
#pragma once

#include <string>
#include <string_view>

class CUCommandLineInfo {
public:
    // One parameter after the program name, its leading hyphen or slash already removed.
    // The first prefix that matches decides; a parameter that matches none is ignored.
    void ParseParam(std::string_view param, bool isFlag, bool isLast);

    // Walks argv[1..argc) as the class library does: strips one leading '-' or '/' and
    // hands each parameter to ParseParam.
    void ParseCommandLine(int argc, const char* const* argv);

    int factorySwitch = 0;      // "ZUL": factory mode of the main dialog
    int indicatorSwitch = 0;    // "Indicator": compact display-only status window
    int editionFirmSwitch = 0;  // "MARSHWOOD" or "ERIM"
    std::string switchText;     // the whole parameter that set the edition-firm switch
};

// The same prefix test ParseParam makes, for the single-instance check that runs before the
// command line is parsed.
bool CommandLineHasIndicator(int argc, const char* const* argv);
