/*
 * Scans the program arguments for a few fixed prefixes and records which switches appeared on a
 * CUCommandLineInfo. ParseCommandLine skips the program name, strips one leading '-' or '/' from
 * each argument and hands it to ParseParam. ParseParam sets the flag of the first prefix that
 * matches. CommandLineHasIndicator runs a fresh parse only to report the indicator switch.
 */
#include "app/command_line_info.h"

namespace {

enum class CommandLineSwitch { Factory, Indicator, EditionFirm };

struct SwitchPrefix {
    std::string_view prefix;
    CommandLineSwitch which;
};

// Compared in this order; the first match decides.
constexpr SwitchPrefix kSwitches[] = {
    {"ZUL", CommandLineSwitch::Factory},
    {"Indicator", CommandLineSwitch::Indicator},
    {"MARSHWOOD", CommandLineSwitch::EditionFirm},
    {"ERIM", CommandLineSwitch::EditionFirm},
};

std::string_view StripLeadingFlag(std::string_view arg, bool* isFlag) {
    *isFlag = !arg.empty() && (arg.front() == '-' || arg.front() == '/');
    if (*isFlag)
        arg.remove_prefix(1);
    return arg;
}

}  // namespace

// Matching is case-sensitive and by prefix, so "ZULU" also sets the factory switch, and an
// argument that matches nothing is ignored. For the edition-firm prefixes the whole stripped
// argument, such as "ERIM2", goes into switchText, and a later such argument replaces it.
void CUCommandLineInfo::ParseParam(std::string_view param, bool /*isFlag*/, bool /*isLast*/) {
    for (const SwitchPrefix& s : kSwitches) {
        if (!param.starts_with(s.prefix))
            continue;
        switch (s.which) {
            case CommandLineSwitch::Factory:
                factorySwitch = 1;
                break;
            case CommandLineSwitch::Indicator:
                indicatorSwitch = 1;
                break;
            case CommandLineSwitch::EditionFirm:
                editionFirmSwitch = 1;
                switchText = std::string(param);
                break;
        }
        return;
    }
}

void CUCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        bool isFlag = false;
        // A null argv entry is parsed as an empty argument, which matches no prefix.
        std::string_view param = StripLeadingFlag(argv[i] ? argv[i] : "", &isFlag);
        ParseParam(param, isFlag, i + 1 == argc);
    }
}

bool CommandLineHasIndicator(int argc, const char* const* argv) {
    CUCommandLineInfo info;
    info.ParseCommandLine(argc, argv);
    return info.indicatorSwitch != 0;
}
