/*
 * Holds the active Backend pointer and the last cursor set. When no backend is installed, a
 * function-static headless backend serves. Also gives the default WorkArea and UnknownControl of
 * the Backend base class.
 */
#include "platform/ui/backend.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/ui/dialog.h"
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

void LogUnknownControlOnce(unsigned templateId, unsigned controlId) {
    static std::mutex mutex;
    // Guarded by the mutex above. insert reports true only the first time a template and control
    // pair appears, so each pair prints once.
    static std::set<std::pair<unsigned, unsigned>> logged;
    std::lock_guard<std::mutex> lock(mutex);
    if (logged.insert({templateId, controlId}).second)
        std::fprintf(stderr, "dialog %u has no control %u\n", templateId, controlId);
}

Rect Backend::WorkArea(const Rect&) const {
    // A fixed area, whatever `near` is.
    return {0, 0, 1280, 1024};
}

void Backend::UnknownControl(Dialog& dialog, unsigned controlId) {
    LogUnknownControlOnce(dialog.TemplateId(), controlId);
}

Backend& GetBackend() {
    return g_backend ? *g_backend : DefaultBackend();
}

void SetBackend(Backend* backend) {
    g_backend = backend;
}

void SetCursor(Cursor cursor) {
    g_cursor = cursor;
    // Stored before forwarding, so GetCursor returns the last value set without asking the
    // backend.
    GetBackend().SetCursor(cursor);
}

Cursor GetCursor() {
    return g_cursor;
}

}  // namespace ui
