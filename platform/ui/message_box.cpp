#include "platform/ui/message_box.h"

#include <string>

#include "platform/ui/backend.h"
#include "platform/ui/resources.h"

namespace ui {

int MessageBox(std::string_view text, unsigned type, std::string_view caption) {
    std::string title = caption.empty() ? LoadString(kApplicationNameString) : std::string(caption);
    return GetBackend().MessageBox(text, type, title);
}

}  // namespace ui
