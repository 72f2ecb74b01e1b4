// The per-user window registry: how programs find each other's windows and post them
// messages. Each registered window is a Unix datagram socket in a private folder of the
// user, with a small description beside it (class name and window properties). The event
// loop reads the socket like any other input.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/messages.h"

namespace os {

// A window of this or another program, as found in the registry.
struct WindowHandle {
    std::string socketPath;
    std::string className;
    int pid = 0;
    explicit operator bool() const { return !socketPath.empty(); }
};

// Screen coordinates are refused beyond this either way when read from outside (another
// program's description, a stored place): no desktop is that large, and sums of a few of
// them stay well inside an int.
constexpr int kScreenCoordinateLimit = 1 << 20;
constexpr bool IsScreenCoordinate(long long value) {
    return value >= -kScreenCoordinateLimit && value <= kScreenCoordinateLimit;
}

// Where a window is on the screen, as its program last told: right and bottom exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

class WindowRegistration {
public:
    // Registers a window of `className`; null when the registry folder cannot be used.
    static std::unique_ptr<WindowRegistration> Create(const std::string& className);
    ~WindowRegistration();
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    const std::string& ClassName() const { return className_; }
    WindowHandle Handle() const;
    bool SetProp(const std::string& name, intptr_t value);
    bool RemoveProp(const std::string& name);
    // Tells other programs where the window is.
    bool SetRect(const ScreenRect& rect);

    // Readable when messages wait.
    int Fd() const { return fd_; }
    // Takes one waiting message; false when none waits.
    bool Receive(WindowMessage& message);

private:
    WindowRegistration(std::string className, std::string base, int fd);
    bool WriteDescription();

    std::string className_;
    std::string base_;  // path without extension
    int fd_;
    std::map<std::string, intptr_t> props_;
    std::optional<ScreenRect> rect_;
};

// The folder of the registry: OMBRELAY_WINDOW_REGISTRY when set (tests), else a folder in
// the user's runtime folder. Created private to the user; empty when that cannot be had.
std::string WindowRegistryFolder();

// The first window (the most recently registered first, like the top of the window order)
// that carries property `name` with a non-null value, or whose class is `className`.
WindowHandle FindWindowWithProp(const std::string& name);
WindowHandle FindWindowByClass(const std::string& className);
// Where the live windows of `className` are, of those that told it (the most recently
// registered first). A window is live while its socket is bound: a program that ended,
// however it ended, left none, and what it left behind is removed.
std::vector<ScreenRect> WindowRectsOfClass(const std::string& className);

// Removes the files of every registration of this program at once, for the end-signal
// handler: async-signal-safe. The program must end right after: from then on a registration
// that is made, changed or destroyed waits for good.
void RemoveOwnWindowRegistrations();

bool PostMessage(const WindowHandle& window, unsigned message, uintptr_t wParam, intptr_t lParam);
// WM_SYSCOMMAND with SC_CLOSE.
bool SendCloseCommand(const WindowHandle& window);
bool BringWindowToFront(const WindowHandle& window);

}  // namespace os
