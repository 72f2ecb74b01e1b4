#include "platform/os/window_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/pump.h"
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

    for (const char* bad :
         {"1,2,3", "1,2,3,4,5", "1,2,3,4x", "a,b,c,d", "1,2,3,99999999999", "1, 2,3,4", ""}) {
        SCOPED_TRACE(bad);
        std::ofstream(folder_ + "/0-bad.win")
            << "class=SampleClass\npid=" << ::getpid() << "\nrect=" << bad << "\n";
        EXPECT_EQ(rects(), std::vector{asScreen(dragged)});
    }
    std::filesystem::remove(folder_ + "/0-bad.win");
    dlg.DestroyWindow();
    EXPECT_TRUE(rects().empty());
}

}  // namespace
