// The single-instance rules between real processes: the program itself is started several
// times on the offscreen platform, sharing one runtime folder and one window registry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/calverin_app.h"
#include "app/calverin_dlg.h"
#include "platform/os/hive_file.h"
#include "platform/os/registry.h"
#include "platform/os/window_registry.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/child_start.h"

extern char** environ;

namespace apptest {
namespace {

// Start-up under the sanitizers can take a while on a loaded machine; nothing waits this
// long unless the rule under test is broken.
constexpr auto kPatience = std::chrono::seconds(90);

struct Instance {
    pid_t pid = -1;
    int pidfd = -1;
    int status = -1;  // set once it ended
};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        setenv("OMBRELAY_EMULATE", "aspi:Dapne/Lumifold 2992", 1);
        unsetenv("OMBRELAY_SCREENSHOT");
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch_, 0);
        ASSERT_GE(inotify_add_watch(watch_, os::WindowRegistryFolder().c_str(),
                                    IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE),
                  0);
    }
    void TearDown() override {
        for (Instance& i : started_) {
            if (i.status == -1) {
                kill(i.pid, SIGKILL);
                waitpid(i.pid, nullptr, 0);
            }
            close(i.pidfd);
        }
        close(watch_);
        unsetenv("OMBRELAY_EMULATE");
        unsetenv("OMBRELAY_EMULATE_UNANSWERED");
    }

    // Starts the program; its standard error goes to `errorPath` where one is given.
    Instance* Start(std::vector<std::string> args, std::string program = OMBRELAY_PROGRAM_PATH,
                    const std::string& errorPath = {}) {
        std::vector<char*> argv;
        argv.push_back(program.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        Instance instance;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errorPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        EXPECT_EQ(posix_spawn(&instance.pid, program.c_str(), &actions,
                              testsupport::ChildSpawnAttributes().get(), argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        instance.pidfd = static_cast<int>(syscall(SYS_pidfd_open, instance.pid, 0));
        EXPECT_GE(instance.pidfd, 0);
        started_.push_back(instance);
        return &started_.back();
    }

    bool Ended(Instance* i) {
        if (i->status != -1)
            return true;
        int status = 0;
        if (waitpid(i->pid, &status, WNOHANG) != i->pid)
            return false;
        i->status = status;
        return true;
    }

    // Waits for the registry folder or the instances to change until `done` holds.
    bool WaitUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            std::vector<pollfd> fds = {{watch_, POLLIN, 0}};
            for (const Instance& i : started_) {
                if (i.status == -1)
                    fds.push_back({i.pidfd, POLLIN, 0});
            }
            poll(fds.data(), fds.size(), static_cast<int>(left.count()));
            char events[4096];
            while (read(watch_, events, sizeof events) > 0) {
            }
        }
        return true;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static bool EndedCleanly(const Instance* i) {
        return WIFEXITED(i->status) && WEXITSTATUS(i->status) == 0;
    }

    TempFolders folders_;
    int watch_ = -1;
    std::vector<Instance> started_;

public:
    InstanceTest() { started_.reserve(8); }
};

TEST_F(InstanceTest, NormalAndDisplayOnlyStartsBetweenProcesses) {
    auto windowWith = [](const char* prop) { return bool(os::FindWindowWithProp(prop)); };

    Instance* indicator = Start({"Indicator"});
    ASSERT_TRUE(
        WaitUntil([&] { return windowWith(kIndicatorWindowProperty) || Ended(indicator); }));
    ASSERT_FALSE(Ended(indicator));

    // A normal start closes the display-only instance and runs.
    Instance* normal = Start({});
    ASSERT_TRUE(WaitUntil([&] { return windowWith(kMainWindowProperty) && Ended(indicator); }));
    EXPECT_TRUE(EndedCleanly(indicator));
    EXPECT_FALSE(Ended(normal));

    // A second normal start, of either edition, brings the first forward and ends, saying
    // so on the terminal; no second window appears.
    for (const char* program : {OMBRELAY_PROGRAM_PATH, OMBRELAY_SERVICE_PROGRAM_PATH}) {
        SCOPED_TRACE(program);
        const std::string errorPath = folders_.Program() + "/second.txt";
        Instance* second = Start({"/ZUL"}, program, errorPath);
        ASSERT_TRUE(WaitUntil([&] { return Ended(second); }));
        EXPECT_TRUE(EndedCleanly(second));
        EXPECT_FALSE(Ended(normal));
        EXPECT_NE(ReadFile(errorPath).find(
                      "Ombrelay is already running; its window was brought to the front."),
                  std::string::npos)
            << ReadFile(errorPath);
    }

    // A display-only start runs beside the normal one.
    Instance* beside = Start({"-Indicator"});
    ASSERT_TRUE(WaitUntil([&] { return windowWith(kIndicatorWindowProperty) || Ended(beside); }));
    EXPECT_FALSE(Ended(beside));
    EXPECT_FALSE(Ended(normal));
    EXPECT_TRUE(windowWith(kMainWindowProperty));

    // Both close when asked, as from the window's close box.
    os::PostMessage(os::FindWindowWithProp(kIndicatorWindowProperty), os::WM_CLOSE, 0, 0);
    os::PostMessage(os::FindWindowWithProp(kMainWindowProperty), os::WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended(beside) && Ended(normal); }));
    EXPECT_TRUE(EndedCleanly(beside));
    EXPECT_TRUE(EndedCleanly(normal));
    EXPECT_FALSE(windowWith(kMainWindowProperty));
}

// The display-only program shows a damaged store's notice in a box, which it has claimed; a
// normal start closes it at once, box and all, and the notice it showed is told: nothing of it
// waits for the normal start.
TEST_F(InstanceTest, ANormalStartClosesTheDisplayOnlyProgramWhileItShowsANotice) {
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    std::ofstream(hive, std::ios::binary)
        << "ombrelay-hive 2\nkey Software\nvalue 4 9 00 Lost\nvalue 4 4 07000000 Kept\nend\n";
    ASSERT_GE(inotify_add_watch(watch_, std::filesystem::path(hive).parent_path().c_str(),
                                IN_MOVED_TO | IN_DELETE),
              0);
    // Claimed by the program that shows it: the record names its pid.
    auto claimedBy = [&](pid_t pid) {
        os::Hive record;
        os::ParseHive(ReadFile(hive + ".notices"), record, nullptr);
        for (auto& [path, key] : record.keys) {
            const os::HiveValue* claimer = key.FindValue("Claimer");
            uint32_t value = 0;
            if (claimer && claimer->data.size() == sizeof value) {
                std::memcpy(&value, claimer->data.data(), sizeof value);
            }
            if (value == static_cast<uint32_t>(pid))
                return true;
        }
        return false;
    };
    Instance* indicator = Start({"Indicator"});
    ASSERT_TRUE(WaitUntil([&] { return claimedBy(indicator->pid) || Ended(indicator); }));
    ASSERT_FALSE(Ended(indicator));

    Instance* normal = Start({});
    ASSERT_TRUE(WaitUntil([&] { return Ended(indicator) || Ended(normal); }));
    ASSERT_TRUE(Ended(indicator)) << "the display-only program waits for its box";
    EXPECT_TRUE(EndedCleanly(indicator));
    EXPECT_FALSE(std::filesystem::exists(hive + ".notices"));
    EXPECT_TRUE(
        WaitUntil([&] { return os::FindWindowWithProp(kMainWindowProperty) || Ended(normal); }));
    EXPECT_FALSE(Ended(normal));
}

// A program that finds no scanner tells a store cut short as soon as its window is up: one
// line on the terminal, and a box that counts as told when the window is closed over it.
// Nothing is left for a later start.
TEST_F(InstanceTest, AProgramThatFindsNoScannerTellsADamagedStoreAtOnce) {
    setenv("OMBRELAY_EMULATE", "", 1);
    const std::string hive = os::GetHiveFilePath(os::HKEY_CURRENT_USER);
    const std::string cut = "ombrelay-hive 2\nkey Software\nvalue 4 4 07000000 Kept\nvalue 4";
    std::ofstream(hive, std::ios::binary) << cut;
    const std::string errorPath = folders_.Program() + "/error.txt";
    ASSERT_GE(inotify_add_watch(watch_, folders_.Program().c_str(), IN_MODIFY), 0);
    const std::string line = "The settings file " + hive + " is damaged";
    auto lines = [&] {
        const std::string text = ReadFile(errorPath);
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    };
    Instance* normal = Start({}, OMBRELAY_PROGRAM_PATH, errorPath);
    // The line is written as the box is about to show, in the window's first message.
    ASSERT_TRUE(WaitUntil([&] { return lines() != 0 || Ended(normal); }))
        << "not told: " << ReadFile(errorPath);
    ASSERT_FALSE(Ended(normal)) << ReadFile(errorPath);
    EXPECT_EQ(ReadFile(hive + ".damaged"), cut);
    os::PostMessage(os::FindWindowWithProp(kMainWindowProperty), os::WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended(normal); }));
    EXPECT_TRUE(EndedCleanly(normal)) << ReadFile(errorPath);
    EXPECT_EQ(lines(), 1u) << ReadFile(errorPath);
    EXPECT_FALSE(std::filesystem::exists(hive + ".notices"));
}

// A program ended by a signal leaves no window that an Indicator started after it keeps
// clear of: one asked to end (SIGTERM) removes its registration itself before it ends, and
// that of one killed outright (SIGKILL) is no longer taken for a window.
TEST_F(InstanceTest, AnIndicatorStartedAfterAProgramEndedBySignalTakesItsOwnPlace) {
    const std::string registry = os::WindowRegistryFolder();
    auto described = [&] {
        size_t count = 0;
        for (const auto& e : std::filesystem::directory_iterator(registry))
            count += e.path().extension() == ".win";
        return count;
    };
    auto exited = [](const Instance* i) {
        pollfd fd{i->pidfd, POLLIN, 0};
        return poll(&fd, 1, 0) == 1;
    };
    // The one window of the program there is, once it has told where it is.
    auto onlyRect = [] {
        const std::vector<os::ScreenRect> rects = os::WindowRectsOfClass(kMainWindowClass);
        return rects.size() == 1 ? std::optional(rects.front()) : std::nullopt;
    };
    auto openIndicator = [&]() -> std::optional<os::ScreenRect> {
        Instance* indicator = Start({"Indicator"});
        if (!WaitUntil([&] {
                return (os::FindWindowWithProp(kIndicatorWindowProperty) && onlyRect()) ||
                       Ended(indicator);
            }) ||
            Ended(indicator))
            return std::nullopt;
        const std::optional<os::ScreenRect> at = onlyRect();
        os::PostMessage(os::FindWindowWithProp(kIndicatorWindowProperty), os::WM_CLOSE, 0, 0);
        if (!WaitUntil([&] { return Ended(indicator); }) || !EndedCleanly(indicator))
            return std::nullopt;
        return at;
    };

    // Where it opens with no other window of the program.
    const std::optional<os::ScreenRect> alone = openIndicator();
    ASSERT_TRUE(alone);
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        Instance* normal = Start({});
        ASSERT_TRUE(WaitUntil([&] {
            return (os::FindWindowWithProp(kMainWindowProperty) && onlyRect()) || Ended(normal);
        }));
        ASSERT_FALSE(Ended(normal));
        const os::ScreenRect mainAt = *onlyRect();
        EXPECT_TRUE(mainAt.left < alone->right && alone->left < mainAt.right &&
                    mainAt.top < alone->bottom && alone->top < mainAt.bottom)
            << "the main window does not cover where the Indicator opens alone";
        kill(normal->pid, signal);
        ASSERT_TRUE(WaitUntil([&] { return exited(normal); }));
        if (signal != SIGKILL) {
            EXPECT_EQ(described(), 0u);
        }
        ASSERT_TRUE(Ended(normal));

        EXPECT_EQ(openIndicator(), alone);
        EXPECT_TRUE(WIFSIGNALED(normal->status) && WTERMSIG(normal->status) == signal)
            << normal->status;
    }
}

// Asked to end while it waits for a scanner that never answers (a request waited for without
// a time-out, no window loop running), the program ends by that signal all the same and
// leaves no registration of its window behind.
TEST_F(InstanceTest, AnEndSignalEndsTheProgramInsideARequestTheScannerNeverAnswers) {
    const std::string registry = os::WindowRegistryFolder();
    const std::string unanswered = folders_.Program() + "/unanswered";
    setenv("OMBRELAY_EMULATE_UNANSWERED", unanswered.c_str(), 1);
    ASSERT_GE(inotify_add_watch(watch_, folders_.Program().c_str(), IN_DELETE), 0);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Instance* normal = Start({});
        ASSERT_TRUE(WaitUntil(
            [&] { return bool(os::FindWindowWithProp(kMainWindowProperty)) || Ended(normal); }));
        ASSERT_FALSE(Ended(normal));
        // The next poll's first command finds the file, takes it away and is never answered.
        std::ofstream(unanswered).put('x');
        ASSERT_TRUE(
            WaitUntil([&] { return !std::filesystem::exists(unanswered) || Ended(normal); }));
        ASSERT_FALSE(Ended(normal));
        kill(normal->pid, signal);
        ASSERT_TRUE(WaitUntil([&] { return Ended(normal); })) << "still waiting for the scanner";
        EXPECT_TRUE(WIFSIGNALED(normal->status) && WTERMSIG(normal->status) == signal)
            << normal->status;
        EXPECT_TRUE(std::filesystem::is_empty(registry));
    }
}

// A malformed OMBRELAY_EMULATE ends the program with the variable's message, named once.
TEST_F(InstanceTest, AMalformedEmulatedScannerListEndsTheProgramWithItsMessage) {
    setenv("OMBRELAY_EMULATE", "floppy:Dapne/Lumifold 2992", 1);
    const std::string errorPath = folders_.Program() + "/stderr.txt";
    Instance* instance = Start({}, OMBRELAY_PROGRAM_PATH, errorPath);
    ASSERT_TRUE(WaitUntil([&] { return Ended(instance); }));
    EXPECT_TRUE(WIFEXITED(instance->status) && WEXITSTATUS(instance->status) != 0);
    std::ifstream in(errorPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string message = "OMBRELAY_EMULATE: unknown interface \"floppy\"";
    EXPECT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(text.find("OMBRELAY_EMULATE:"), text.rfind("OMBRELAY_EMULATE:")) << text;
}

// The width and height of a PNG file, from its header; 0 by 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[1] != 'P')
        return {0, 0};
    auto be32 = [&](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 |
               uint32_t(header[at + 2]) << 8 | header[at + 3];
    };
    return {be32(16), be32(20)};
}

// Each edition is a program of its own: it starts, polls and shows its window. The user
// edition cuts the window down to the status area, the panel and the counters; the service
// edition keeps the whole dialog (588 by 423 dialog units, 882 by 687 pixels).
TEST_F(InstanceTest, BothEditionsStartAndShowTheirWindows) {
    struct Edition {
        const char* program;
        const char* shot;
        bool fullDialog;
    };
    const Edition editions[] = {
        {OMBRELAY_PROGRAM_PATH, "user.png", false},
        {OMBRELAY_SERVICE_PROGRAM_PATH, "service.png", true},
    };
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = std::string(out && *out ? out : "/tmp") + "/editions";
    std::filesystem::create_directories(folder);
    ASSERT_GE(inotify_add_watch(watch_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    for (const Edition& e : editions) {
        const std::string shot = folder + "/" + e.shot;
        std::filesystem::remove(shot);
        setenv("OMBRELAY_SCREENSHOT", shot.c_str(), 1);
        Instance* instance = Start({}, e.program);
        unsetenv("OMBRELAY_SCREENSHOT");
        ASSERT_TRUE(WaitUntil([&] { return PngSize(shot).first != 0 || Ended(instance); }))
            << e.program;
        ASSERT_FALSE(Ended(instance)) << e.program << " ended before its first poll";
        auto [width, height] = PngSize(shot);
        if (e.fullDialog) {
            EXPECT_EQ(width, 882u) << e.program;
            EXPECT_EQ(height, 687u) << e.program;
        } else {
            EXPECT_LT(width, 882u) << e.program;
            EXPECT_LT(height, 687u) << e.program;
        }
        // The next edition takes the same single-instance mutex: this one goes first.
        kill(instance->pid, SIGKILL);
        ASSERT_TRUE(WaitUntil([&] { return Ended(instance); }));
    }
}

}  // namespace
}  // namespace apptest
