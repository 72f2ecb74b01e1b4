#include "platform/os/window_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/pump.h"
#include "unittests/support/child_start.h"
#include "unittests/ui/sample_dialog.h"

namespace {

class WindowRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ::testing::TempDir() + "/windows-" + std::to_string(::getpid());
        ::setenv("OMBRELAY_WINDOW_REGISTRY", folder_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("OMBRELAY_WINDOW_REGISTRY");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(WindowRegistryTest, FindsByPropertyAndClassAndDeliversMessages) {
    auto plain = os::WindowRegistration::Create("PlainClass");
    auto marked = os::WindowRegistration::Create("MarkedClass");
    ASSERT_TRUE(plain && marked);
    EXPECT_FALSE(os::FindWindowWithProp("Marker"));
    ASSERT_TRUE(marked->SetProp("Marker", 1));
    ASSERT_TRUE(plain->SetProp("Zero", 0));  // a null property does not count

    os::WindowHandle byProp = os::FindWindowWithProp("Marker");
    ASSERT_TRUE(byProp);
    EXPECT_EQ(byProp.className, "MarkedClass");
    EXPECT_FALSE(os::FindWindowWithProp("Zero"));
    EXPECT_EQ(os::FindWindowByClass("PlainClass").socketPath, plain->Handle().socketPath);

    ASSERT_TRUE(os::PostMessage(byProp, 0x501, 7, -3));
    ASSERT_TRUE(os::SendCloseCommand(byProp));
    os::WindowMessage m;
    ASSERT_TRUE(marked->Receive(m));
    EXPECT_EQ(m.message, 0x501u);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, -3);
    ASSERT_TRUE(marked->Receive(m));
    EXPECT_EQ(m.message, os::WM_SYSCOMMAND);
    EXPECT_EQ(m.wParam, os::SC_CLOSE);
    EXPECT_FALSE(marked->Receive(m));

    marked->RemoveProp("Marker");
    EXPECT_FALSE(os::FindWindowWithProp("Marker"));
    marked.reset();
    EXPECT_FALSE(os::PostMessage(byProp, 0x501, 0, 0));  // gone with its registration
}

TEST_F(WindowRegistryTest, RegisteredDialogGetsMessagesThroughTheLoop) {
    sample::ScopedSampleResources resources;
    os::ScopedVirtualClock clock;
    ui::headless::TestDriver driver;
    sample::SampleDialog dlg;
    std::vector<unsigned> seen;
    dlg.OnMessage(0x0100, [&](uintptr_t, intptr_t) {
        seen.push_back(0x0100);
        return 0;
    });
    ASSERT_TRUE(dlg.Create());
    dlg.SetProp("SampleMain", 1);
    ASSERT_TRUE(dlg.RegisterWindow("SampleClass"));
    os::WindowHandle w = os::FindWindowWithProp("SampleMain");
    ASSERT_TRUE(w);
    ASSERT_TRUE(os::PostMessage(w, 0x0100, 0, 0));
    ASSERT_TRUE(os::SendCloseCommand(w));
    driver.AdvanceTime(20);  // the loop looks at other programs' input every few ticks
    ui::PumpMessages();
    EXPECT_EQ(seen, std::vector<unsigned>{0x0100});
    EXPECT_TRUE(dlg.IsEnded());  // the close command reached it
    dlg.DestroyWindow();
    EXPECT_FALSE(os::FindWindowWithProp("SampleMain"));
}

// Other programs see where a registered window is, as it opens and as it moves; a place
// that is not four whole numbers tells none.
TEST_F(WindowRegistryTest, ARegisteredDialogTellsWhereItIs) {
    sample::ScopedSampleResources resources;
    os::ScopedVirtualClock clock;
    ui::headless::TestDriver driver;
    auto rects = [] { return os::WindowRectsOfClass("SampleClass"); };
    auto asScreen = [](const ui::Rect& r) {
        return os::ScreenRect{r.left, r.top, r.right, r.bottom};
    };
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.RegisterWindow("SampleClass"));
    EXPECT_EQ(rects(), std::vector{asScreen(dlg.GetWindowRect())});
    dlg.MoveWindow(dlg.GetWindowRect().Offset(-40, 25));
    EXPECT_EQ(rects(), std::vector{asScreen(dlg.GetWindowRect())});
    const ui::Rect dragged = dlg.GetWindowRect().Offset(300, -10);  // by the user
    dlg.InputMove(dragged, {dragged.left + 3, dragged.top + 26});
    EXPECT_EQ(rects(), std::vector{asScreen(dragged)});

    // A second window of the class whose description is written by hand, as another
    // program could write it.
    auto other = os::WindowRegistration::Create("SampleClass");
    ASSERT_TRUE(other);
    const std::string socketPath = other->Handle().socketPath;
    const std::string description = socketPath.substr(0, socketPath.size() - 5) + ".win";
    const os::ScreenRect good{-(1 << 20), -5, 1 << 20, 1 << 20};
    for (const char* bad :
         {"1,2,3", "1,2,3,4,5", "1,2,3,4x", "a,b,c,d", "1,2,3,99999999999", "1, 2,3,4", "",
          "-2147483648,0,2147483647,10", "2147483000,0,2147483647,10", "0,0,1048577,10",
          "-1048577,0,0,10", "10,0,5,10", "0,10,10,5"}) {
        SCOPED_TRACE(bad);
        std::ofstream(description)
            << "class=SampleClass\npid=" << ::getpid() << "\nrect=" << bad << "\n";
        EXPECT_EQ(rects(), std::vector{asScreen(dragged)});
    }
    std::ofstream(description) << "class=SampleClass\npid=" << ::getpid()
                               << "\nrect=-1048576,-5,1048576,1048576\n";
    EXPECT_EQ(rects(), (std::vector{good, asScreen(dragged)}));
    other.reset();
    dlg.DestroyWindow();
    EXPECT_TRUE(rects().empty());
}

// The files of the registry folder that describe windows or are their sockets.
std::vector<std::string> RegistryFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    return files;
}

// A program that ended, however it ended, leaves no window that others find: not while it
// is a zombie its parent has not reaped, and not when its pid went to a live process since.
// What it left behind is removed once seen.
TEST_F(WindowRegistryTest, AProgramThatEndedLeavesNoWindow) {
    struct Case {
        const char* what;
        int signal;  // 0: the description names a live pid whose socket is gone
    };
    const Case cases[] = {
        {"ended by SIGTERM", SIGTERM},
        {"ended by SIGKILL", SIGKILL},
        {"crashed", SIGABRT},
        {"its pid given to another process", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const os::ScreenRect at{100, 100, 400, 300};
        pid_t child = -1;
        if (c.signal != 0) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            child = testsupport::ForkChild();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                auto r = os::WindowRegistration::Create("EndedClass");
                const bool told = r && r->SetRect(at) && ::write(ready[1], "r", 1) == 1;
                if (told)
                    ::pause();
                ::_exit(1);
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            EXPECT_EQ(os::WindowRectsOfClass("EndedClass"), std::vector{at});
            ::kill(child, c.signal);
            // Ended, and left unreaped for now.
            siginfo_t info{};
            ASSERT_EQ(::waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
        } else {
            std::ofstream(folder_ + "/0-reused.win")
                << "class=EndedClass\npid=" << ::getpid() << "\nrect=100,100,400,300\n";
        }
        EXPECT_FALSE(RegistryFiles(folder_).empty());
        EXPECT_TRUE(os::WindowRectsOfClass("EndedClass").empty());
        EXPECT_FALSE(os::FindWindowByClass("EndedClass"));
        EXPECT_TRUE(RegistryFiles(folder_).empty());
        if (child > 0) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        }
    }
}

}  // namespace
