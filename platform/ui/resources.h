// The active resources of the program: its built-in scripts (embedded by the build), the
// framework's own strings, and over them a language pack when one is loaded.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/ui/resource_script.h"

namespace ui {

// One embedded script; the build generates these from the program's .rc files.
struct EmbeddedScript {
    const char* fileName;
    const unsigned char* data;
    size_t size;
};

// Called by the embedded resources of a program at static construction. Registering the
// same file name again replaces it.
void RegisterBuiltinScripts(std::span<const EmbeddedScript> scripts);

// String `id` of the active resources; an unknown id gives an empty string.
std::string LoadString(unsigned id);

// The dialog template `id` with the language pack's texts applied, or null.
const DialogTemplate* FindDialogTemplate(unsigned id);

// Icon file name of icon `id`, empty when there is none.
std::string FindIcon(unsigned id);

// Called by the embedded icon files of a program at static construction, as the scripts are.
void RegisterBuiltinIconFiles(std::span<const EmbeddedScript> files);
// The bytes of the embedded icon file `fileName`; empty when the program has none by that name.
std::span<const unsigned char> FindIconFile(std::string_view fileName);

// Version information of the built-in resources.
VersionInfo GetVersionInfo();

// Reads a language pack. Bad syntax or an unreadable file gives false and a message that
// names file and line; the resources in use stay as they were.
bool LoadLanguagePack(const std::string& path, std::string& error);
// The same from text already read (fileName only names it in messages).
bool LoadLanguagePackText(std::string_view text, std::string_view fileName, std::string& error);
void UnloadLanguagePack();
bool IsLanguagePackLoaded();

// Errors found in the built-in scripts, one per line; empty when all parsed.
std::string BuiltinScriptErrors();

// Replaces the built-in scripts by `text` alone (the framework's strings stay). For tests
// that bring a script of their own; an empty text restores the registered scripts.
bool UseScriptForTest(std::string_view text, std::string& error);

}  // namespace ui
