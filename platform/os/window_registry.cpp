#include "platform/os/window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/os/folders.h"

namespace os {
namespace {

constexpr uint32_t kMagic = 0x4F4D5752;  // identifies our datagrams

// One message on the wire, in host order: both ends run on this machine.
struct __attribute__((packed)) Datagram {
    uint32_t magic;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};
static_assert(sizeof(Datagram) == 24);

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a program still holds the socket at `socketPath`. It goes with the program's
// last descriptor of it, so a program ended by a kill or a crash, a zombie not yet reaped
// and a pid given since to another process all answer no (the pid alone would not tell
// the last two). A registration binds its socket before it writes its description.
bool SocketBound(const std::string& socketPath) {
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;  // cannot tell: keep it
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int error = errno;
    ::close(fd);
    return connected == 0 || (error != ECONNREFUSED && error != ENOENT);
}

void RemoveRegistrationFiles(const std::string& base) {
    ::unlink((base + ".win").c_str());
    ::unlink((base + ".sock").c_str());
}

// This program's registrations, for RemoveOwnWindowRegistrations.
std::mutex ownRegistrationsMutex;
std::set<std::string> ownRegistrations;

struct Entry {
    std::string base;
    WindowHandle handle;
    std::map<std::string, long long> props;
    std::optional<ScreenRect> rect;
};

// "left,top,right,bottom", each a whole number within the screen coordinate limit, with
// right at or beyond left and bottom at or below top; anything else tells no place.
std::optional<ScreenRect> ParseRect(const std::string& text) {
    int values[4] = {};
    const char* at = text.data();
    const char* end = at + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != ',')
                return std::nullopt;
            ++at;
        }
        auto [next, error] = std::from_chars(at, end, values[i]);
        if (error != std::errc() || !IsScreenCoordinate(values[i]))
            return std::nullopt;
        at = next;
    }
    if (at != end || values[2] < values[0] || values[3] < values[1])
        return std::nullopt;
    return ScreenRect{values[0], values[1], values[2], values[3]};
}

bool ReadEntry(const std::string& base, Entry& entry) {
    std::ifstream in(base + ".win");
    if (!in)
        return false;
    entry.base = base;
    entry.handle.socketPath = base + ".sock";
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("class=", 0) == 0) {
            entry.handle.className = line.substr(6);
        } else if (line.rfind("pid=", 0) == 0) {
            entry.handle.pid = std::atoi(line.c_str() + 4);
        } else if (line.rfind("rect=", 0) == 0) {
            entry.rect = ParseRect(line.substr(5));
        } else if (line.rfind("prop=", 0) == 0) {
            size_t eq = line.rfind('=');
            if (eq > 5)
                entry.props[line.substr(5, eq - 5)] = std::atoll(line.c_str() + eq + 1);
        }
    }
    return !entry.handle.className.empty();
}

// The live windows, the most recently registered first; leftovers of ended programs go.
std::vector<Entry> ListWindows() {
    std::vector<Entry> entries;
    std::string folder = WindowRegistryFolder();
    if (folder.empty())
        return entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return entries;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".win") == 0) {
            names.push_back(name.substr(0, name.size() - 4));
        }
    }
    ::closedir(dir);
    std::sort(names.rbegin(), names.rend());
    for (const std::string& name : names) {
        Entry entry;
        std::string base = folder + "/" + name;
        if (!ReadEntry(base, entry))
            continue;
        if (!SocketBound(entry.handle.socketPath)) {
            RemoveRegistrationFiles(base);
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

std::string WindowRegistryFolder() {
    if (const char* over = std::getenv("OMBRELAY_WINDOW_REGISTRY"); over && *over) {
        return EnsurePrivateFolder(over) ? std::string(over) : std::string();
    }
    std::string runtime = GetRuntimeFolder();
    if (runtime.empty())
        return {};
    std::string folder = runtime + "/windows";
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

WindowRegistration::WindowRegistration(std::string className, std::string base, int fd)
    : className_(std::move(className)), base_(std::move(base)), fd_(fd) {}

std::unique_ptr<WindowRegistration> WindowRegistration::Create(const std::string& className) {
    if (className.empty() || className.find('\n') != std::string::npos)
        return nullptr;
    std::string folder = WindowRegistryFolder();
    if (folder.empty())
        return nullptr;
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%d-%u",
                  static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(now.tv_nsec),
                  static_cast<int>(::getpid()), counter.fetch_add(1));
    std::string base = folder + "/" + name;
    sockaddr_un addr;
    if (!FillAddress(base + ".sock", addr))
        return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<WindowRegistration> r(new WindowRegistration(className, base, fd));
    {
        std::lock_guard lock(ownRegistrationsMutex);
        ownRegistrations.insert(base);
    }
    if (!r->WriteDescription())
        return nullptr;
    return r;
}

WindowRegistration::~WindowRegistration() {
    {
        std::lock_guard lock(ownRegistrationsMutex);
        ownRegistrations.erase(base_);
    }
    RemoveRegistrationFiles(base_);
    ::close(fd_);
}

void RemoveOwnWindowRegistrations() {
    std::lock_guard lock(ownRegistrationsMutex);
    for (const std::string& base : ownRegistrations)
        RemoveRegistrationFiles(base);
}

WindowHandle WindowRegistration::Handle() const {
    return {base_ + ".sock", className_, static_cast<int>(::getpid())};
}

bool WindowRegistration::WriteDescription() {
    std::string tmp = base_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        out << "class=" << className_ << "\npid=" << ::getpid() << "\n";
        for (const auto& [name, value] : props_)
            out << "prop=" << name << "=" << value << "\n";
        if (rect_) {
            out << "rect=" << rect_->left << "," << rect_->top << "," << rect_->right << ","
                << rect_->bottom << "\n";
        }
        if (!out.flush())
            return false;
    }
    return ::rename(tmp.c_str(), (base_ + ".win").c_str()) == 0;
}

bool WindowRegistration::SetProp(const std::string& name, intptr_t value) {
    if (name.empty() || name.find_first_of("=\n") != std::string::npos)
        return false;
    props_[name] = value;
    return WriteDescription();
}

bool WindowRegistration::RemoveProp(const std::string& name) {
    props_.erase(name);
    return WriteDescription();
}

bool WindowRegistration::SetRect(const ScreenRect& rect) {
    if (rect_ == rect)
        return true;
    rect_ = rect;
    return WriteDescription();
}

bool WindowRegistration::Receive(WindowMessage& message) {
    while (true) {
        Datagram d{};
        ssize_t got = ::recv(fd_, &d, sizeof d, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0)
            return false;
        // Anything of another size or without our mark is not one of our messages.
        if (got != static_cast<ssize_t>(sizeof d) || d.magic != kMagic)
            continue;
        message.message = d.message;
        message.wParam = static_cast<uintptr_t>(d.wParam);
        message.lParam = static_cast<intptr_t>(d.lParam);
        return true;
    }
}

WindowHandle FindWindowWithProp(const std::string& name) {
    for (const Entry& e : ListWindows()) {
        auto it = e.props.find(name);
        if (it != e.props.end() && it->second != 0)
            return e.handle;
    }
    return {};
}

WindowHandle FindWindowByClass(const std::string& className) {
    for (const Entry& e : ListWindows()) {
        if (e.handle.className == className)
            return e.handle;
    }
    return {};
}

std::vector<ScreenRect> WindowRectsOfClass(const std::string& className) {
    std::vector<ScreenRect> rects;
    for (const Entry& e : ListWindows()) {
        if (e.handle.className == className && e.rect)
            rects.push_back(*e.rect);
    }
    return rects;
}

bool PostMessage(const WindowHandle& window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    sockaddr_un addr;
    if (!window || !FillAddress(window.socketPath, addr))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    Datagram d{kMagic, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    ssize_t sent =
        ::sendto(fd, &d, sizeof d, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    return sent == static_cast<ssize_t>(sizeof d);
}

bool SendCloseCommand(const WindowHandle& window) {
    return PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool BringWindowToFront(const WindowHandle& window) {
    return PostMessage(window, kMessageBringToFront, 0, 0);
}

}  // namespace os
