// The sensor-line tool as a real window under a window manager (openbox on the test's own
// Xvfb), the program's first window: maximised, restored and sized at an edge by the window
// manager, it ends in the size asked, the model reads its frame back as the window system
// has it, and the controls are laid out for the client area. Screenshots show the maximised
// and the restored dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "diagnostics/cis_focus_dlg.h"
#include "diagnostics/line_graph_view.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/diagnostics/line_file_text.h"
#include "unittests/support/desktop_session.h"
#include "unittests/support/x_window_props.h"

// Rectangles show as such in a failure.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
namespace ui {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace ui

namespace {

using CisFocusWindowManager = testsupport::QtDesktopTest<apptest::TempFolders>;
using namespace line_graph;

constexpr unsigned kStart = 1042;  // START, at the right, below the graph

QRect ToQRect(const ui::Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The smallest client size the window tells the window manager (WM_NORMAL_HINTS).
QSize MinimumSizeHint(const QWidget* w) {
    constexpr uint32_t kMinimumGiven = 1u << 4;
    const std::vector<uint32_t> hints = testsupport::XProperty(w, "WM_NORMAL_HINTS");
    if (hints.size() < 7 || !(hints[0] & kMinimumGiven))
        return {};
    return QSize(static_cast<int>(hints[5]), static_cast<int>(hints[6]));
}

// The tool open on an emulated scanner.
struct Tool {
    emu::EmulatedScanners emulated;
    CScannerContext ctx;
    CFocusTest focus;
    CReferenceReader reader;
    std::unique_ptr<CDlgCisFocus> dlg;

    ~Tool() {
        if (dlg && dlg->IsCreated())
            dlg->DestroyWindow();
        dlg.reset();
        ReleaseScanner();
        testsupport::CloseEmulated();
    }
    bool Open(const char* product, int focusMode) {
        emu::EmulateEntry entry;
        if (!emu::FindModel("VORDANIX", product, &entry.profile))
            return false;
        emulated = testsupport::OpenEmulated({entry});
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        if (selection.count != 1 || ctx.Attach(&selection.record, 0) != 1)
            return false;
        focus.SetScannerContext(&ctx);
        reader.SetScannerContext(&ctx);
        dlg = std::make_unique<CDlgCisFocus>(&ctx);
        dlg->m_pFocusTest = &focus;
        dlg->m_pReferenceReader = &reader;
        dlg->m_FocusMode = focusMode;
        return dlg->Create();
    }
    // The model holds the window as the window system has it: frame, client area and place.
    bool ModelReadsBack(const QWidget* window) const {
        const ui::Rect client = dlg->GetClientRect();
        const ui::Point origin = dlg->ClientOrigin();
        return ToQRect(dlg->GetWindowRect()) == testsupport::FrameOf(window) &&
               QRect(origin.x, origin.y, client.Width(), client.Height()) == window->geometry();
    }
    // Waits until the window's client area has `size` and the model has read it back.
    bool SettlesAt(const QWidget* window, const QSize& size) const {
        return testsupport::WaitForWindowSystem(
            [&] { return window->size() == size && ModelReadsBack(window); });
    }
};

// Where the layout rules put the controls for a client area `dW` wider and `dH` taller than at
// the start, checked in the model and on the screen.
struct Layout {
    ui::Rect frame, bar, first, last, start;

    void ExpectFor(const CDlgCisFocus& dlg, ui::qt::QtBackend& backend, int dW, int dH) const {
        auto rect = [&](unsigned id) { return dlg.GetDlgItem(id)->rect; };
        EXPECT_EQ(rect(kFrame),
                  (ui::Rect{frame.left, frame.top, frame.right + dW, frame.bottom + dH}));
        EXPECT_EQ(rect(kScrollBar),
                  (ui::Rect{bar.left, bar.top + dH, bar.right + dW, bar.bottom + dH}));
        EXPECT_EQ(rect(kFirstPixelLabel), first.Offset(0, dH));
        EXPECT_EQ(rect(kLastPixelLabel), last.Offset(dW, dH));
        EXPECT_EQ(rect(kStart), start.Offset(dW, dH));
        for (unsigned id : {kFrame, kLastPixelLabel, kStart})
            EXPECT_EQ(backend.ControlWidget(dlg, id)->geometry(), ToQRect(rect(id))) << id;
    }
};

TEST_F(CisFocusWindowManager, MaximiseRestoreAndEdgeDragEndInTheSizesAsked) {
    struct Case {
        const char* product;
        int focusMode;
        const char* caption;
        const char* png;
    };
    for (const Case& c : {Case{"QT-R7532C", 1, "Focus", "cis_focus_focus"},
                          Case{"QT-R8542CL", 1, "CIS Focus", "cis_focus_cis_focus"},
                          Case{"QT-R7532C", 0, "Image Sensor Output", "cis_focus_image_sensor"}}) {
        SCOPED_TRACE(c.caption);
        // Each case is the first window of a backend of its own, as in a fresh instance.
        ui::SetBackend(nullptr);
        backend_ = std::make_unique<ui::qt::QtBackend>();
        ui::SetBackend(backend_.get());
        Tool tool;
        ASSERT_TRUE(tool.Open(c.product, c.focusMode)) << c.product;
        QWidget* window = backend_->WindowOf(*tool.dlg);
        ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }))
            << "never framed";
        EXPECT_EQ(tool.dlg->GetWindowText(), c.caption);
        const QSize client0 = window->size();
        ASSERT_TRUE(tool.SettlesAt(window, client0));
        const QRect frame0 = testsupport::FrameOf(window);
        auto rect = [&](unsigned id) { return tool.dlg->GetDlgItem(id)->rect; };
        const Layout layout{rect(kFrame), rect(kScrollBar), rect(kFirstPixelLabel),
                            rect(kLastPixelLabel), rect(kStart)};

        // Maximised, the frame covers the screen's work area and no more.
        window->showMaximized();
        const QRect area = testsupport::AvailableScreen();
        EXPECT_TRUE(testsupport::WaitForWindowSystem([&] {
            return window->isMaximized() && testsupport::FrameOf(window) == area &&
                   tool.ModelReadsBack(window);
        })) << "frame "
            << testsupport::FrameOf(window).width() << "x" << testsupport::FrameOf(window).height();
        testsupport::Settle();
        EXPECT_EQ(testsupport::FrameOf(window), area);
        EXPECT_TRUE(tool.ModelReadsBack(window));
        layout.ExpectFor(*tool.dlg, *backend_, window->width() - client0.width(),
                         window->height() - client0.height());
        // Brought to the front (a second start asks so), it stays maximised.
        tool.dlg->BringWindowToTop();
        testsupport::Settle();
        EXPECT_TRUE(window->isMaximized());
        EXPECT_EQ(testsupport::FrameOf(window), area);
        testsupport::SaveScreen(std::string(c.png) + "_maximised.png");

        // Restored, it is where and as large as it was.
        window->showNormal();
        EXPECT_TRUE(tool.SettlesAt(window, client0));
        testsupport::Settle();
        EXPECT_FALSE(window->isMaximized());
        EXPECT_EQ(testsupport::FrameOf(window), frame0);
        EXPECT_TRUE(tool.ModelReadsBack(window));
        layout.ExpectFor(*tool.dlg, *backend_, 0, 0);
        testsupport::SaveScreen(std::string(c.png) + "_restored.png");

        // Right on the focused Front moves to Back and checks it, as a user sees it.
        tool.dlg->InputClick(kFront);
        ASSERT_TRUE(testsupport::WaitForWindowSystem([&] {
            return QApplication::focusWidget() == backend_->ControlWidget(*tool.dlg, kFront);
        })) << "Front never took the focus";
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        testsupport::Settle();
        auto* back = qobject_cast<QAbstractButton*>(backend_->ControlWidget(*tool.dlg, kBack));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isChecked());
        EXPECT_TRUE(back->hasFocus());
        EXPECT_EQ(tool.dlg->IsDlgButtonChecked(kFront), 0);
        testsupport::SaveScreen(std::string(c.png) + "_back_by_arrow.png");
        tool.dlg->InputClick(kFront);

        // An edge dragged: the window manager sizes the window, its corner stays.
        const QSize larger = client0 + QSize(160, 100);
        testsupport::AskWindowManagerToResize(window, larger);
        EXPECT_TRUE(tool.SettlesAt(window, larger));
        EXPECT_EQ(testsupport::FrameOf(window),
                  QRect(frame0.topLeft(), frame0.size() + QSize(160, 100)));
        layout.ExpectFor(*tool.dlg, *backend_, 160, 100);

        // The window manager keeps the initial size as the smallest: asked for less, the
        // window takes that size, in the same place.
        EXPECT_EQ(MinimumSizeHint(window), client0);
        testsupport::AskWindowManagerToResize(window, client0 - QSize(60, 40));
        EXPECT_TRUE(tool.SettlesAt(window, client0));
        testsupport::Settle();
        EXPECT_EQ(testsupport::FrameOf(window), frame0);
        EXPECT_TRUE(tool.ModelReadsBack(window));
        layout.ExpectFor(*tool.dlg, *backend_, 0, 0);
    }
}

// What a user sees of a capture and of references, as the window manager shows the tool: a
// Gray capture after a colour one draws channel 0 alone, in dark grey; two 600 dpi white
// references averaged while 300 dpi was chosen show their resolution checked and their
// 5184 pixels on the axis.
TEST_F(CisFocusWindowManager, AGrayCaptureAndTheReferencesResolutionAsShown) {
    {
        Tool tool;
        ASSERT_TRUE(tool.Open("QT-R7534C", 0));
        QWidget* window = backend_->WindowOf(*tool.dlg);
        ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }))
            << "never framed";
        const auto capture = [&] {
            tool.dlg->InputClick(kStart);
            ui::EventLoop::Get().AdvanceVirtualTime(*clock_, 100);
            tool.dlg->InputClick(1043);
        };
        capture();
        tool.dlg->InputClick(1023);  // Gray
        capture();
        const int middle = tool.dlg->PixelCount() / 2;
        EXPECT_NE(tool.dlg->m_Lines->samples[CisLineIndex(0, 0)][middle], 0);
        for (int channel : {1, 2})
            EXPECT_EQ(tool.dlg->m_Lines->samples[CisLineIndex(0, channel)][middle], 0);
        testsupport::Settle();
        testsupport::SaveScreen("cis_focus_gray_after_colour.png");
    }
    {
        const std::string revise = setting_.Program() + "/revise/";
        std::filesystem::create_directories(revise);
        for (const char* name : {"R0000.csv", "R0001.csv"})
            std::ofstream(revise + name, std::ios::binary)
                << LineFileText("QT-R7594C 600DPI", 5184, [](int face, int channel, int i) {
                       return 60 + (i / 40 + 30 * channel + 10 * face) % 150;
                   });
        setting_.WriteIni("[Setup]\r\nCISReviceDataPath=" + revise + "\r\n");
        Tool tool;
        ASSERT_TRUE(tool.Open("QT-R7594C", 0));
        QWidget* window = backend_->WindowOf(*tool.dlg);
        ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }))
            << "never framed";
        tool.dlg->InputClick(1200);  // 300dpi
        for (unsigned id : {1221u, 1222u}) {
            tool.dlg->ShowItem(id, true);
            tool.dlg->EnableItem(id, true);
        }
        tool.dlg->InputClick(1222);  // White revise: the averaged references are drawn
        testsupport::Settle();
        auto* at600 = qobject_cast<QAbstractButton*>(backend_->ControlWidget(*tool.dlg, 1201));
        ASSERT_NE(at600, nullptr);
        EXPECT_TRUE(at600->isChecked());
        EXPECT_EQ(tool.dlg->GetDlgItemText(kLastPixelLabel), "5184");
        testsupport::SaveScreen("cis_focus_references_600dpi.png");
    }
}

}  // namespace
