#include "platform/os/window_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/os/end_signals.h"
#include "platform/os/file_util.h"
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

// The files of a registration beside its base path: the socket, the description, and the
// description while it is written. The socket's suffix is the longest, so a base whose socket
// path fits has every path fit.
constexpr char kSocketSuffix[] = ".sock";
constexpr char kDescriptionSuffix[] = ".win";
constexpr char kDraftSuffix[] = ".tmp";
constexpr const char* kRegistrationSuffixes[] = {kSocketSuffix, kDescriptionSuffix, kDraftSuffix};
static_assert(sizeof kSocketSuffix >= sizeof kDescriptionSuffix &&
              sizeof kSocketSuffix >= sizeof kDraftSuffix);

void RemoveRegistrationFiles(const std::string& base) {
    for (const char* suffix : kRegistrationSuffixes)
        ::unlink((base + suffix).c_str());
}

// This program's registrations as the end-signal handler removes them: the paths of their
// files, made before each registration is, in a list the handler only reads. A registration
// binds its socket, links or unlinks its paths and writes its description under the lock, with
// the end signals blocked on its thread and with system calls alone (no allocation, no other
// lock). The handler marks the program as ending, then takes the lock at its holder's next
// release (the holder is on another thread and soon done) and keeps it: from the mark on, no
// thread takes the lock anew, so a thread that writes again and again cannot keep it from the
// handler, and nothing is written again behind it.
struct OwnFiles {
    char paths[std::size(kRegistrationSuffixes)][sizeof(sockaddr_un::sun_path)];
    OwnFiles* next = nullptr;
};

OwnFiles* ownFiles = nullptr;

// The lock is a futex word, 0 free and 1 held, so that the handler can sleep until it is given
// back with a system call alone.
std::atomic<uint32_t> ownFilesHeld{0};
std::atomic<bool> ownFilesEnding{false};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// Sleeps while the lock is held (at once back when it was given back meanwhile).
// Async-signal-safe: one system call.
void WaitForOwnFilesRelease() {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&ownFilesHeld), FUTEX_WAIT_PRIVATE, 1u,
              nullptr, nullptr, 0);
}

bool TryTakeOwnFiles() {
    uint32_t expected = 0;
    return ownFilesHeld.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                std::memory_order_relaxed);
}

class OwnFilesLock {
public:
    OwnFilesLock() {
        while (true) {
            // The program is ending by a signal: the handler is to have the lock next.
            if (ownFilesEnding.load(std::memory_order_acquire)) {
                while (true)
                    ::pause();
            }
            if (TryTakeOwnFiles())
                return;
            WaitForOwnFilesRelease();
        }
    }
    ~OwnFilesLock() {
        ownFilesHeld.store(0, std::memory_order_release);
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&ownFilesHeld), FUTEX_WAKE_PRIVATE,
                  INT_MAX, nullptr, nullptr, 0);
    }
    OwnFilesLock(const OwnFilesLock&) = delete;
    OwnFilesLock& operator=(const OwnFilesLock&) = delete;

private:
    EndSignalsBlocked blocked_;  // before the lock is taken, until it is given back
};

// `base` is one whose socket path fits.
std::unique_ptr<OwnFiles> MakeOwnFiles(const std::string& base) {
    auto files = std::make_unique<OwnFiles>();
    for (size_t i = 0; i < std::size(kRegistrationSuffixes); ++i) {
        std::snprintf(files->paths[i], sizeof files->paths[i], "%s%s", base.c_str(),
                      kRegistrationSuffixes[i]);
    }
    return files;
}

// Under the lock: takes the entry whose socket is at `socketPath` out of the list.
std::unique_ptr<OwnFiles> TakeFromOwnFilesList(const char* socketPath) {
    for (OwnFiles** at = &ownFiles; *at != nullptr; at = &(*at)->next) {
        if (std::strcmp((*at)->paths[0], socketPath) == 0) {
            std::unique_ptr<OwnFiles> found(*at);
            *at = found->next;
            return found;
        }
    }
    return nullptr;
}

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
    std::ifstream in(base + kDescriptionSuffix);
    if (!in)
        return false;
    entry.base = base;
    entry.handle.socketPath = base + kSocketSuffix;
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
        const std::string_view name = e->d_name;
        constexpr size_t suffix = sizeof kDescriptionSuffix - 1;
        if (name.size() > suffix && name.ends_with(kDescriptionSuffix)) {
            names.emplace_back(name.substr(0, name.size() - suffix));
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
    if (!FillAddress(base + kSocketSuffix, addr))
        return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<OwnFiles> files = MakeOwnFiles(base);
    {
        OwnFilesLock lock;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return nullptr;
        }
        files->next = ownFiles;
        ownFiles = files.release();
    }
    std::unique_ptr<WindowRegistration> r(new WindowRegistration(className, base, fd));
    if (!r->WriteDescription())
        return nullptr;
    return r;
}

WindowRegistration::~WindowRegistration() {
    const std::string socketPath = base_ + kSocketSuffix;
    std::unique_ptr<OwnFiles> files;
    {
        OwnFilesLock lock;
        files = TakeFromOwnFilesList(socketPath.c_str());
        for (const char* path : files->paths)
            ::unlink(path);
    }
    ::close(fd_);
}

void RemoveOwnWindowRegistrations() {
    ownFilesEnding.store(true, std::memory_order_release);
    while (!TryTakeOwnFiles())
        WaitForOwnFilesRelease();
    for (const OwnFiles* files = ownFiles; files != nullptr; files = files->next) {
        for (const char* path : files->paths)
            ::unlink(path);
    }
}

WindowHandle WindowRegistration::Handle() const {
    return {base_ + kSocketSuffix, className_, static_cast<int>(::getpid())};
}

bool WindowRegistration::WriteDescription() {
    std::ostringstream text;
    text << "class=" << className_ << "\npid=" << ::getpid() << "\n";
    for (const auto& [name, value] : props_)
        text << "prop=" << name << "=" << value << "\n";
    if (rect_) {
        text << "rect=" << rect_->left << "," << rect_->top << "," << rect_->right << ","
             << rect_->bottom << "\n";
    }
    const std::string bytes = text.str();
    const std::string tmp = base_ + kDraftSuffix;
    const std::string description = base_ + kDescriptionSuffix;
    OwnFilesLock lock;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes);
    if (::close(fd) != 0 || !written) {
        ::unlink(tmp.c_str());
        return false;
    }
    return ::rename(tmp.c_str(), description.c_str()) == 0;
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
