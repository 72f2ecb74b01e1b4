#include "platform/ui/resources.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace ui {
namespace detail {
// Generated from platform/ui/framework.rc: the framework's own strings.
std::span<const EmbeddedScript> FrameworkScripts();
}  // namespace detail

namespace {

struct State {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> registered;  // file name, text
    std::map<std::string, std::span<const unsigned char>, std::less<>> iconFiles;
    bool builtinValid = false;
    ResourceScript builtin;
    std::string builtinErrors;
    bool testOverride = false;
    std::string testScript;
    bool packLoaded = false;
    ResourceScript pack;
    // Built-in dialogs with the pack's texts applied, rebuilt when either changes.
    std::map<unsigned, DialogTemplate> merged;
};

State& GetState() {
    static State state;
    return state;
}

void ParseBuiltins(State& s) {
    if (s.builtinValid)
        return;
    s.builtin = {};
    s.builtinErrors.clear();
    std::string error;
    for (const EmbeddedScript& f : detail::FrameworkScripts()) {
        std::string_view text(reinterpret_cast<const char*>(f.data), f.size);
        if (!ParseResourceScript(text, f.fileName, s.builtin, error))
            s.builtinErrors += error + "\n";
    }
    if (s.testOverride) {
        if (!ParseResourceScript(s.testScript, "test.rc", s.builtin, error)) {
            s.builtinErrors += error + "\n";
        }
    } else {
        for (const auto& [name, text] : s.registered) {
            if (!ParseResourceScript(text, name, s.builtin, error)) {
                s.builtinErrors += error + "\n";
                std::fprintf(stderr, "%s\n", error.c_str());
            }
        }
    }
    s.merged.clear();
    s.builtinValid = true;
}

// Dialog `id` of the built-in resources with the pack's caption and control texts. Pack
// controls are matched by id; those without an id (-1) by their order among such controls.
const DialogTemplate* Merge(State& s, unsigned id) {
    auto base = s.builtin.dialogs.find(id);
    if (base == s.builtin.dialogs.end())
        return nullptr;
    if (!s.packLoaded)
        return &base->second;
    auto done = s.merged.find(id);
    if (done != s.merged.end())
        return &done->second;
    DialogTemplate dlg = base->second;
    auto packed = s.pack.dialogs.find(id);
    if (packed != s.pack.dialogs.end()) {
        const DialogTemplate& p = packed->second;
        if (!p.caption.empty())
            dlg.caption = p.caption;
        std::vector<const ControlTemplate*> anonymous;
        for (const ControlTemplate& c : p.controls) {
            if (c.id == -1)
                anonymous.push_back(&c);
        }
        size_t nextAnonymous = 0;
        for (ControlTemplate& c : dlg.controls) {
            if (c.id == -1) {
                if (nextAnonymous < anonymous.size())
                    c.text = anonymous[nextAnonymous++]->text;
                continue;
            }
            for (const ControlTemplate& pc : p.controls) {
                if (pc.id == c.id)
                    c.text = pc.text;
            }
        }
    }
    return &s.merged.emplace(id, std::move(dlg)).first->second;
}

// The arguments a printf-style text takes: each conversion's stars, length and type, in
// order; flags, width and precision digits change no argument and are left out. A text that
// cannot be read as a format (a lone '%' at its end, a positional or unknown conversion) gives
// a mark no format of ours gives.
std::string ArgumentsOf(std::string_view text) {
    std::string arguments;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (++i < text.size() && text[i] == '%')
            continue;
        while (i < text.size() &&
               std::string_view("-+ #0'").find(text[i]) != std::string_view::npos)
            ++i;
        for (bool precision = false;; precision = true) {
            if (i < text.size() && text[i] == '*') {
                arguments += '*';
                ++i;
            }
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            if (precision || i >= text.size() || text[i] != '.')
                break;
            ++i;
        }
        while (i < text.size() &&
               std::string_view("hlLqjzt").find(text[i]) != std::string_view::npos)
            arguments += text[i++];
        if (i >= text.size() ||
            std::string_view("diouxXeEfFgGaAcsp").find(text[i]) == std::string_view::npos)
            return "!";
        arguments += text[i];
        arguments += ' ';
    }
    return arguments;
}

// A pack's text stands in for the program's own only where it takes the same arguments: the
// program passes its text's arguments to whichever text is in use, and a pack is outside data.
const std::string* PackString(const State& s, unsigned id) {
    auto packed = s.pack.strings.find(id);
    if (packed == s.pack.strings.end())
        return nullptr;
    auto own = s.builtin.strings.find(id);
    const std::string_view ownText =
        own == s.builtin.strings.end() ? std::string_view() : std::string_view(own->second);
    return ArgumentsOf(packed->second) == ArgumentsOf(ownText) ? &packed->second : nullptr;
}

}  // namespace

void RegisterBuiltinScripts(std::span<const EmbeddedScript> scripts) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    for (const EmbeddedScript& f : scripts) {
        std::string text(reinterpret_cast<const char*>(f.data), f.size);
        bool replaced = false;
        for (auto& [name, old] : s.registered) {
            if (name == f.fileName) {
                old = text;
                replaced = true;
            }
        }
        if (!replaced)
            s.registered.emplace_back(f.fileName, std::move(text));
    }
    s.builtinValid = false;
}

std::string LoadString(unsigned id) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ParseBuiltins(s);
    if (s.packLoaded) {
        if (const std::string* text = PackString(s, id))
            return *text;
    }
    auto it = s.builtin.strings.find(id);
    return it == s.builtin.strings.end() ? std::string() : it->second;
}

const DialogTemplate* FindDialogTemplate(unsigned id) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ParseBuiltins(s);
    return Merge(s, id);
}

std::string FindIcon(unsigned id) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ParseBuiltins(s);
    auto it = s.builtin.icons.find(id);
    return it == s.builtin.icons.end() ? std::string() : it->second;
}

void RegisterBuiltinIconFiles(std::span<const EmbeddedScript> files) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    for (const EmbeddedScript& f : files)
        s.iconFiles[f.fileName] = {f.data, f.size};
}

std::span<const unsigned char> FindIconFile(std::string_view fileName) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    auto it = s.iconFiles.find(fileName);
    return it == s.iconFiles.end() ? std::span<const unsigned char>() : it->second;
}

VersionInfo GetVersionInfo() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ParseBuiltins(s);
    return s.builtin.version;
}

bool LoadLanguagePackText(std::string_view text, std::string_view fileName, std::string& error) {
    ResourceScript pack;
    if (!ParseResourceScript(text, fileName, pack, error))
        return false;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.pack = std::move(pack);
    s.packLoaded = true;
    s.merged.clear();
    // Texts that would take other arguments than the program's own stay in English; a pack
    // with such texts is worth a line on the console, once.
    ParseBuiltins(s);
    std::string refused;
    for (const auto& [id, text] : s.pack.strings) {
        if (PackString(s, id) == nullptr)
            refused += (refused.empty() ? "" : ", ") + std::to_string(id);
    }
    if (!refused.empty()) {
        std::fprintf(stderr,
                     "%.*s: strings %s take other values than the program gives them; "
                     "they are shown in English\n",
                     static_cast<int>(fileName.size()), fileName.data(), refused.c_str());
    }
    return true;
}

bool LoadLanguagePack(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    // A pack is a short text; anything bigger is not one of ours.
    constexpr std::streamsize kMaxPackSize = 4 * 1024 * 1024;
    std::string text(static_cast<size_t>(kMaxPackSize) + 1, '\0');
    in.read(text.data(), kMaxPackSize + 1);
    std::streamsize got = in.gcount();
    if (got > kMaxPackSize) {
        error = path + ": too large for a language pack";
        return false;
    }
    text.resize(static_cast<size_t>(got));
    return LoadLanguagePackText(text, path, error);
}

void UnloadLanguagePack() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.pack = {};
    s.packLoaded = false;
    s.merged.clear();
}

bool IsLanguagePackLoaded() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.packLoaded;
}

std::string BuiltinScriptErrors() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ParseBuiltins(s);
    return s.builtinErrors;
}

bool UseScriptForTest(std::string_view text, std::string& error) {
    if (!text.empty()) {
        ResourceScript probe;
        if (!ParseResourceScript(text, "test.rc", probe, error))
            return false;
    }
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.testOverride = !text.empty();
    s.testScript = std::string(text);
    s.builtinValid = false;
    return true;
}

}  // namespace ui
