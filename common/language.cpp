/*
 * Maps POSIX locale strings to language ids and picks the interface language pack. The user's
 * language comes from LC_ALL, LC_MESSAGES or LANG, and the system's from an environment override
 * or a LANG= line in locale config files. ChooseUiLanguage matches the user's primary language
 * against kLanguageRows, and the chosen row names the pack library and help folder, from which the
 * pack path beside the program is built and loaded. English is the fallback at each step.
 */
#include "common/language.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/os/folders.h"
#include "platform/ui/resources.h"

namespace {

constexpr uint16_t LANG_NEUTRAL = 0x00;
constexpr uint16_t LANG_CHINESE = 0x04;
constexpr uint16_t LANG_GERMAN = 0x07;
constexpr uint16_t LANG_ENGLISH = 0x09;
constexpr uint16_t LANG_SPANISH = 0x0A;
constexpr uint16_t LANG_FRENCH = 0x0C;
constexpr uint16_t LANG_ITALIAN = 0x10;
constexpr uint16_t LANG_JAPANESE = 0x11;
constexpr uint16_t LANG_KOREAN = 0x12;
constexpr uint16_t LANG_PORTUGUESE = 0x16;
constexpr uint16_t LANG_RUSSIAN = 0x19;
constexpr uint16_t SUBLANG_DEFAULT = 0x01;

constexpr LANGID kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
constexpr LANGID kChineseSimplified = MAKELANGID(LANG_CHINESE, 0x02);

struct LocaleLanguage {
    std::string_view code;  // ISO 639-1
    uint16_t primary;
};

constexpr LocaleLanguage kLocaleLanguages[] = {
    {"zh", LANG_CHINESE},    {"de", LANG_GERMAN},  {"en", LANG_ENGLISH},  {"es", LANG_SPANISH},
    {"fr", LANG_FRENCH},     {"it", LANG_ITALIAN}, {"ja", LANG_JAPANESE}, {"ko", LANG_KOREAN},
    {"pt", LANG_PORTUGUESE}, {"ru", LANG_RUSSIAN},
};

// Countries whose sublanguage is not the default one, where the choice depends on it.
struct LocaleCountry {
    uint16_t primary;
    std::string_view country;  // ISO 3166-1
    uint16_t sub;
};

// Only listed language and country pairs change the sublanguage; any other country, or none, keeps
// SUBLANG_DEFAULT.
constexpr LocaleCountry kLocaleCountries[] = {
    {LANG_CHINESE, "TW", 0x01},    {LANG_CHINESE, "CN", 0x02}, {LANG_CHINESE, "HK", 0x03},
    {LANG_CHINESE, "SG", 0x04},    {LANG_CHINESE, "MO", 0x05}, {LANG_PORTUGUESE, "BR", 0x01},
    {LANG_PORTUGUESE, "PT", 0x02},
};

// Tests beyond the primary language that a pack row needs before it is chosen.
enum class Extra { None, SystemChineseSimplified, SublanguageBrazil };

struct LanguageRow {
    uint16_t primary;
    Extra extra;
    UiLanguage language;
    std::string_view library;
    std::string_view helpFolder;
};

// The choice of language pack: primary language of the user, and its extra condition.
constexpr LanguageRow kLanguageRows[] = {
    {LANG_CHINESE, Extra::SystemChineseSimplified, UiLanguage::ChineseSimplified, "ResCH",
     "Chinese(Simplified)"},
    {LANG_GERMAN, Extra::None, UiLanguage::German, "ResDEU", "German"},
    {LANG_SPANISH, Extra::None, UiLanguage::Spanish, "ResESP", "Spanish"},
    {LANG_FRENCH, Extra::None, UiLanguage::French, "ResFRA", "French"},
    {LANG_ITALIAN, Extra::None, UiLanguage::Italian, "ResITA", "Italian"},
    {LANG_JAPANESE, Extra::None, UiLanguage::Japanese, "ResJPN", "Japanese"},
    {LANG_KOREAN, Extra::None, UiLanguage::Korean, "ResKOR", "Korean"},
    {LANG_PORTUGUESE, Extra::SublanguageBrazil, UiLanguage::PortugueseBrazil, "ResPTB",
     "Brazilian Portuguese"},
    {LANG_RUSSIAN, Extra::None, UiLanguage::Russian, "ResRUS", "Russian"},
};

// Takes the first LANG= line and strips one pair of matching quotes, so LANG="de_DE.UTF-8" gives
// de_DE.UTF-8; a missing file or no such line gives an empty string.
std::string ReadLangFromFile(const char* path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("LANG="))
            continue;
        std::string value = line.substr(5);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

}  // namespace

LANGID LangIdFromLocale(std::string_view locale) {
    // language[_COUNTRY][.codeset][@modifier]
    size_t cut = locale.find_first_of(".@");
    // For example, pt_BR.UTF-8@euro is cut to pt_BR, giving language pt and country BR, which
    // kLocaleCountries maps to sublanguage 0x01.
    if (cut != std::string_view::npos)
        locale = locale.substr(0, cut);
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return kEnglishUs;
    std::string_view language = locale.substr(0, locale.find('_'));
    std::string_view country;
    if (size_t us = locale.find('_'); us != std::string_view::npos)
        country = locale.substr(us + 1);
    for (const LocaleLanguage& l : kLocaleLanguages) {
        if (l.code != language)
            continue;
        uint16_t sub = SUBLANG_DEFAULT;
        for (const LocaleCountry& c : kLocaleCountries) {
            if (c.primary == l.primary && c.country == country)
                sub = c.sub;
        }
        return MAKELANGID(l.primary, sub);
    }
    // A language not in kLocaleLanguages gives a neutral id, which no pack row matches, so
    // ChooseUiLanguage falls back to English.
    return MAKELANGID(LANG_NEUTRAL, 0);
}

LANGID GetUserDefaultLangID() {
    // The first variable that is set and non-empty wins, so LC_ALL overrides LANG; with none set
    // the user is taken as US English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return LangIdFromLocale(value);
    }
    return kEnglishUs;
}

LANGID GetSystemDefaultLangID() {
    // The override wins even when set to empty, which reads as US English.
    if (const char* value = std::getenv("OMBRELAY_SYSTEM_LOCALE"))
        return LangIdFromLocale(value);
    for (const char* path : {"/etc/locale.conf", "/etc/default/locale"}) {
        std::string lang = ReadLangFromFile(path);
        if (!lang.empty())
            return LangIdFromLocale(lang);
    }
    return kEnglishUs;
}

UiLanguage ChooseUiLanguage(LANGID user, LANGID system) {
    for (const LanguageRow& row : kLanguageRows) {
        if (row.primary != PRIMARYLANGID(user))
            continue;
        switch (row.extra) {
            case Extra::None:
                return row.language;
            case Extra::SystemChineseSimplified:
                // Simplified Chinese needs the system locale to be exactly zh_CN: a zh_TW user on
                // a zh_CN system gets it, while a zh_CN user on an en_US system gets English.
                return system == kChineseSimplified ? row.language : UiLanguage::English;
            case Extra::SublanguageBrazil:
                // Brazilian needs sublanguage 0x01: pt_BR and plain pt (whose default sublanguage
                // is also 0x01) choose it, and pt_PT gets English.
                return SUBLANGID(user) == 0x01 ? row.language : UiLanguage::English;
        }
    }
    return UiLanguage::English;
}

std::string_view LanguageLibraryName(UiLanguage language) {
    for (const LanguageRow& row : kLanguageRows) {
        if (row.language == language)
            return row.library;
    }
    return {};
}

std::string_view LanguageHelpFolder(UiLanguage language) {
    for (const LanguageRow& row : kLanguageRows) {
        if (row.language == language)
            return row.helpFolder;
    }
    // Languages without a row, English among them, use the English help folder.
    return "English";
}

std::string LanguagePackPath(std::string_view program, UiLanguage language) {
    std::string_view name = LanguageLibraryName(language);
    if (name.empty())
        return {};
    // The program folder is followed by the program name joined directly to the pack library, so
    // program Tool in German gives <folder>/ToolResDEU plus kLanguagePackExtension; English has no
    // row and so no path.
    return os::GetProgramFolder() + "/" + std::string(program) + std::string(name) +
           std::string(kLanguagePackExtension);
}

std::string LoadProgramLanguagePack(std::string_view program, LANGID user, LANGID system) {
    std::string path = LanguagePackPath(program, ChooseUiLanguage(user, system));
    if (path.empty())
        return {};
    std::string error;
    // On success the result is the path that was loaded; failure falls through to an empty result.
    if (ui::LoadLanguagePack(path, error))
        return path;
    // The English resources stay in use; a damaged pack is worth a line on the console.
    std::error_code ec;
    // A pack that was never installed fails silently, and only an existing one that would not load
    // is reported; the error_code keeps exists from throwing.
    if (std::filesystem::exists(path, ec))
        std::fprintf(stderr, "%s\n", error.c_str());
    return {};
}
