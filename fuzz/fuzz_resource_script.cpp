// Resource scripts and language packs come from files: parse anything, and a script that
// parses must also load as a language pack and build its dialogs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"
#include "platform/ui/resource_script.h"
#include "platform/ui/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ui::ResourceScript script;
    std::string error;
    if (!ui::ParseResourceScript(text, "fuzz.rc", script, error))
        return 0;
    if (!ui::UseScriptForTest(text, error))
        __builtin_trap();
    for (const auto& [id, dialog] : script.dialogs) {
        ui::Dialog d(id);
        if (!d.HasTemplate() || d.Controls().size() != dialog.controls.size())
            __builtin_trap();
    }
    ui::UseScriptForTest({}, error);
    return 0;
}
