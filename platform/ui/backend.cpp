#include "platform/ui/backend.h"

#include "platform/ui/headless/headless_backend.h"

namespace ui {
namespace {

headless::HeadlessBackend& DefaultBackend() {
    static headless::HeadlessBackend backend;
    return backend;
}

Backend* g_backend = nullptr;
Cursor g_cursor = Cursor::Arrow;

}  // namespace

Backend& GetBackend() {
    return g_backend ? *g_backend : DefaultBackend();
}

void SetBackend(Backend* backend) {
    g_backend = backend;
}

void SetCursor(Cursor cursor) {
    g_cursor = cursor;
    GetBackend().SetCursor(cursor);
}

Cursor GetCursor() {
    return g_cursor;
}

}  // namespace ui
