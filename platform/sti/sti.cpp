/*
 * Keeps two pieces of process-wide state: a table that maps 32-bit handles to registered buffers,
 * and the Service that LoadService hands out; it also narrows and widens text to plain ASCII. A
 * buffer registered with RegisterHandle can be found through ResolveHandle until UnregisterHandle
 * erases it, and every table access holds the table's mutex. LoadService builds an EmulatedService
 * on first use unless InstallService ran first, and ResetService returns to that lazy state.
 */
#include "platform/sti/sti.h"

#include <map>
#include <mutex>

#include "platform/sti/emulated_service.h"

namespace sti {

namespace {

struct Registered {
    void* object;
    size_t size;
};

struct HandleTable {
    std::mutex mutex;
    std::map<uint32_t, Registered> handles;
    // Advanced by 4 before each use, so the first handle given out is 0x104.
    uint32_t next = 0x100;
};

// Never destroyed: a thread that a static destructor stops still gives its handles back.
HandleTable& Handles() {
    static HandleTable* const table = new HandleTable;
    return *table;
}

std::mutex g_serviceMutex;
bool g_serviceInstalled = false;
std::shared_ptr<Service> g_service;

}  // namespace

uint32_t RegisterHandle(void* object, size_t size) {
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    // Handles are never 0 and are not reused while the table still holds them.
    do {
        table.next += 4;
        // When the counter wraps, it drops below 0x100 and restarts there. For example, 0xFFFFFFFC
        // plus 4 gives 0, which becomes 0x100.
        if (table.next < 0x100) {
            table.next = 0x100;
        }
    } while (table.handles.contains(table.next));
    table.handles[table.next] = {object, size};
    return table.next;
}

void UnregisterHandle(uint32_t handle) {
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    table.handles.erase(handle);
}

void* ResolveHandle(uint32_t handle, size_t size) {
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.handles.find(handle);
    // An unknown handle and an entry registered with fewer bytes than asked for both give nullptr.
    if (it == table.handles.end() || it->second.size < size) {
        return nullptr;
    }
    return it->second.object;
}

std::shared_ptr<Service> LoadService() {
    std::lock_guard lock(g_serviceMutex);
    // The flag is kept apart from the pointer, so InstallService(nullptr) stays installed.
    // LoadService then returns nullptr instead of building an emulated service.
    if (!g_serviceInstalled) {
        g_service = std::make_shared<EmulatedService>();
        g_serviceInstalled = true;
    }
    return g_service;
}

void InstallService(std::shared_ptr<Service> service) {
    std::lock_guard lock(g_serviceMutex);
    g_service = std::move(service);
    g_serviceInstalled = true;
}

void ResetService() {
    std::lock_guard lock(g_serviceMutex);
    // Clearing both lets the next LoadService build a fresh EmulatedService.
    g_service.reset();
    g_serviceInstalled = false;
}

std::string ToAnsi(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::u16string FromAnsi(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        // Read as unsigned so that bytes 0x80..0xFF test as high rather than negative.
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : u'?');
    }
    return out;
}

}  // namespace sti
