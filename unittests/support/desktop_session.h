// A desktop of the test's own: an X server (Xvfb) on a display it finds free and a window
// manager (openbox) on it, so that real windows get frames, titles and placement as a user's
// do. Qt is pointed at it (xcb) before the test creates its QApplication.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/support/child_start.h"

extern char** environ;

// The session bus connection that Qt opens on an X display is kept for the life of the
// program. Defined here for the one file of each test program that includes this header.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// Positions show as such in a failure.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace testsupport {

class DesktopSession {
public:
    // Starts both; Ready() tells whether they run, Why() why not.
    DesktopSession() {
        const std::string xvfb = FindProgram("Xvfb");
        const std::string openbox = FindProgram("openbox");
        if (xvfb.empty() || openbox.empty()) {
            why_ = "needs Xvfb and openbox (scripts/setup installs them)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe";
            return;
        }
        // Xvfb takes the first free display and writes its number to the pipe when ready.
        const std::string fd = std::to_string(fds[1]);
        server_ = Spawn(
            {xvfb, "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, fds[0]);
        close(fds[1]);
        std::string number = ReadLine(fds[0], std::chrono::seconds(20));
        close(fds[0]);
        if (server_ <= 0 || number.empty()) {
            why_ = "Xvfb did not start";
            return;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);

        char pattern[] = "/tmp/ombrelay-desktop-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_ = "no temporary folder";
            return;
        }
        folder_ = pattern;
        const std::string started = folder_ + "/started";
        // openbox runs its start command once it manages the screen.
        manager_ = Spawn({openbox, "--sm-disable", "--startup", "touch " + started}, -1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (manager_ <= 0 || !std::filesystem::exists(started)) {
            why_ = "openbox did not start";
            return;
        }
        ready_ = true;
    }
    ~DesktopSession() {
        for (pid_t pid : {manager_, server_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Why() const { return why_; }
    const std::string& Display() const { return display_; }

private:
    static std::string FindProgram(const std::string& name) {
        const char* path = getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
        return {};
    }
    // Starts `argv` with its output discarded; `closeInChild` is a descriptor it must not keep.
    static pid_t Spawn(const std::vector<std::string>& argv, int closeInChild) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (closeInChild >= 0)
            posix_spawn_file_actions_addclose(&actions, closeInChild);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, args[0], &actions, ChildSpawnAttributes().get(),
                                       args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed ? 0 : pid;
    }
    static std::string ReadLine(int fd, std::chrono::seconds within) {
        const auto until = std::chrono::steady_clock::now() + within;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::string line;
        while (std::chrono::steady_clock::now() < until) {
            char c = 0;
            const ssize_t n = read(fd, &c, 1);
            if (n == 1 && c == '\n')
                return line;
            if (n == 1) {
                line += c;
            } else if (n == 0) {
                return {};  // the server ended
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return {};
    }

    pid_t server_ = 0;
    pid_t manager_ = 0;
    bool ready_ = false;
    std::string why_;
    std::string display_;
    std::string folder_;
};

// Lets the X server and the window manager answer until `done` holds, at most 15 s: a busy
// machine can take seconds over what an idle one does at once.
inline bool WaitForWindowSystem(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 15000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets the X server and the window manager answer whatever the program just told them.
inline void Settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window with the frame the window manager drew round it, as the window system tells it
// now. A widget's frameGeometry() is brought up to date only when the window moves or is
// resized, and the window manager may set the frame after both: a box that stays where it
// was placed then keeps a frameGeometry() without a frame however long one waits.
inline QRect FrameOf(const QWidget* w) {
    const QWindow* window = w->windowHandle();
    return window ? w->geometry().marginsAdded(window->frameMargins()) : w->geometry();
}

// The window is shown and the window manager has drawn its frame. A minimised window keeps
// both its visibility and its frame extents while nothing of it is on the screen.
inline bool IsFramed(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized() && FrameOf(w) != w->geometry();
}

// Saves the whole screen, as the user sees it, in OMBRELAY_TEST_OUTPUT (else the current
// folder) under `name`.
inline void SaveScreen(const std::string& name) {
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(folder + "/" + name)));
}

inline QRect AvailableScreen() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The message boxes a test answered: how many were shown, and the first one's text.
struct AnsweredBoxes {
    int count = 0;
    std::string text;
};

// Answers, from the event loop, the box the test's next action shows: once the window manager
// has framed it and made it active, and it lies wholly on the screen, the screen is saved as
// `png` and the box is accepted. A box shown after it is counted and accepted too.
inline void AnswerNextBox(const std::string& png, AnsweredBoxes& seen) {
    QTimer::singleShot(0, [png, &seen] {
        QMessageBox* box = nullptr;
        WaitForWindowSystem([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<QMessageBox*>(w); b && IsFramed(b))
                    box = b;
            }
            return box != nullptr;
        });
        if (box) {
            ++seen.count;
            seen.text = box->text().toStdString();
            WaitForWindowSystem([&] { return box->isActiveWindow(); });
            EXPECT_TRUE(AvailableScreen().contains(FrameOf(box)));
            SaveScreen(png);
            box->accept();
        }
        QTimer::singleShot(0, [&seen] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    ++seen.count;
                    b->accept();
                }
            }
        });
    });
}

// A suite whose tests share one desktop and one application on it; each test is skipped,
// saying why, where the desktop cannot be had.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new DesktopSession;
        if (!desktop_->Ready())
            return;
        static int argc = 1;
        static char name[] = "desktop_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override {
        if (!app_)
            GTEST_SKIP() << "no desktop for real windows: " << desktop_->Why();
    }

    inline static DesktopSession* desktop_ = nullptr;
    inline static QApplication* app_ = nullptr;
};

// Each test's windows through the Qt backend on the desktop, on a virtual clock. `Setting`
// is what the test's program needs made first (its resources or its folders); it outlives
// the clock and the backend.
template <class Setting>
class QtDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        backend_ = std::make_unique<ui::qt::QtBackend>();
        ui::SetBackend(backend_.get());
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        backend_.reset();
    }

    Setting setting_;
    os::ScopedVirtualClock clock_;
    std::unique_ptr<ui::qt::QtBackend> backend_;
};

}  // namespace testsupport
