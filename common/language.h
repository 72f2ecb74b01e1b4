// The user's language as the program decides it: a language identifier made from the
// locale, and the one table that turns it into the language whose pack (and manual) the
// program uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using LANGID = uint16_t;

constexpr uint16_t PRIMARYLANGID(LANGID id) {
    return id & 0x3FF;
}
constexpr uint16_t SUBLANGID(LANGID id) {
    return id >> 10;
}
constexpr LANGID MAKELANGID(uint16_t primary, uint16_t sub) {
    return static_cast<LANGID>((sub << 10) | primary);
}

// "de_DE.UTF-8", "pt_BR", "zh_TW@euro" ... as a language identifier; C, POSIX and empty
// give English (United States); a language the table does not know gives neutral (0).
LANGID LangIdFromLocale(std::string_view locale);

// The user's locale: LC_ALL, LC_MESSAGES, then LANG, as POSIX ranks them.
LANGID GetUserDefaultLangID();
// The machine's locale: LANG of /etc/locale.conf or /etc/default/locale;
// OMBRELAY_SYSTEM_LOCALE overrides it (tests). English when none is set.
LANGID GetSystemDefaultLangID();

enum class UiLanguage {
    English,  // the program's own resources
    ChineseSimplified,
    German,
    Spanish,
    French,
    Italian,
    Japanese,
    Korean,
    PortugueseBrazil,
    Russian,
};

// The language the program runs in: the user's primary language, with Chinese only on a
// machine whose own language is Chinese (Simplified), and Portuguese only for Brazil.
UiLanguage ChooseUiLanguage(LANGID user, LANGID system);

// The language pack of a language ("ResDEU" and so on, without the extension), or empty
// for English.
std::string_view LanguageLibraryName(UiLanguage language);

// The folder of the language's pages below the help folder ("German" and so on).
std::string_view LanguageHelpFolder(UiLanguage language);

// File name extension of a language pack: packs are resource scripts read as data.
inline constexpr std::string_view kLanguagePackExtension = ".rc";

// The language pack file in the program folder: `program` ("" for Ombrelay, "Fenwarde")
// before the pack's name; empty for English.
std::string LanguagePackPath(std::string_view program, UiLanguage language);

// Loads the pack of `program` for the language chosen from the two identifiers. Returns
// its path, or empty when the built-in English resources stay (no pack for the language,
// or none that loads; a damaged one is reported on stderr).
std::string LoadProgramLanguagePack(std::string_view program, LANGID user, LANGID system);
