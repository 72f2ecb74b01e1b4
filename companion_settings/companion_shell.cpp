#include "companion_settings/companion_shell.h"

#include <cstdint>
#include <cstdlib>

#include "common/companion.h"
#include "platform/os/clock.h"
#include "platform/os/file_util.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/spawn.h"
#include "platform/os/window_registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

namespace {

constexpr uint32_t kStartWaitMs = 500;
constexpr int kStartWaitCount = 20;

// Desktop entries are UTF-8 text; a desktop drops an entry that is not.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The sequence length and its smallest code point (no overlong forms).
        const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

int SaveCompanionSettings(const CompanionSettings* s) {
    // The six values go out in one write of the store, so a kill leaves all old or all new.
    os::RegSession session;
    const struct {
        const char* name;
        int32_t value;
    } switches[] = {{"swResident", s->swResident},
                    {"errPopup", s->errPopup},
                    {"errSound", s->errSound},
                    {"errBalloon", s->errBalloon}};
    for (const auto& sw : switches) {
        uint32_t value = static_cast<uint32_t>(sw.value);
        session.SetValue(GetCompanionRegistryKey(), sw.name, os::REG_DWORD, &value, sizeof value);
    }
    // The whole field goes out, zero fill included: the companion reads 260 bytes.
    const struct {
        const char* name;
        const char* field;
    } texts[] = {{"errLogFolder", s->errLogFolder}, {"warnSoundFile", s->warnSoundFile}};
    for (const auto& t : texts)
        session.SetValue(GetCompanionRegistryKey(), t.name, os::REG_EXPAND_SZ, t.field,
                         kCompanionTextSize);
    return session.Save() == os::ERROR_SUCCESS;
}

int GetCommonStartupFolder(std::string& folder) {
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        config = std::string(home) + "/.config";
    } else {
        return 0;
    }
    std::string autostart = config + "/autostart";
    if (!os::CreateFolders(autostart))
        return 0;
    folder = autostart;
    return 1;
}

std::string DesktopExecValue(std::string_view program) {
    if (!IsUtf8(program))
        return {};
    std::string quoted = "\"";
    for (char ch : program) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F)
            return {};
        switch (ch) {
            case '%':
                quoted += "%%";  // a literal percent sign, not a field code
                break;
            // Inside the quotes these take a backslash; the backslash itself is then
            // doubled again, since the whole value is an escaped string.
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += ch;
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            default:
                quoted += ch;
        }
    }
    quoted += '"';
    return quoted;
}

int CreateStartupShortcut(const std::string& target, const std::string& linkPath) {
    std::string exec = DesktopExecValue(target);
    if (exec.empty() ||
        !os::ReplaceFileAtomically(linkPath,
                                   std::string("[Desktop Entry]\nType=Application\nName=") +
                                       kCompanionEntryName + "\nExec=" + exec + "\n",
                                   nullptr)) {
        ui::MessageBox(ui::LoadString(kStringLinkNotCreated), ui::MB_OK);
        return 0;
    }
    return 1;
}

std::string GetCompanionProgramPath() {
    return os::GetProgramFolder() + "/" + kCompanionExecutable;
}

int StartOrNotifyCompanion() {
    if (os::WindowHandle window = FindCompanionWindow()) {
        os::PostMessage(window, kCompanionSettingsChanged, 0, 0);
        return 1;
    }
    const std::string program = GetCompanionProgramPath();
    if (!os::SpawnDetached(program, {program}, nullptr, nullptr))
        return 0;
    for (int sleeps = 0; !FindCompanionWindow() && sleeps < kStartWaitCount; ++sleeps)
        os::Sleep(kStartWaitMs);
    return 1;
}

void GetFolderPart(std::string_view path, std::string& out) {
    // A separator byte never occurs inside a UTF-8 character, so the cut is always clean.
    size_t cut = path.rfind('/');
    out = std::string(cut == std::string_view::npos ? path : path.substr(0, cut));
}
