#include "platform/ui/message_box.h"

#include <string>

#include "platform/ui/backend.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/resources.h"

namespace ui {

int MessageBox(std::string_view text, unsigned type, std::string_view caption) {
    // The window is being closed from outside: no box is put in its way.
    if (EventLoop::Get().CloseRequested())
        return 0;
    std::string title = caption.empty() ? LoadString(kApplicationNameString) : std::string(caption);
    return GetBackend().MessageBox(text, type, title);
}

}  // namespace ui
