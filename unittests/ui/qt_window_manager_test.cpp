// Real windows under a window manager (openbox on the test's own Xvfb): where they open,
// their frames and title bars on the screen, and windows that stay where the user put them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "platform/ui/message_box.h"
#include "unittests/support/desktop_session.h"
#include "unittests/ui/sample_dialog.h"

namespace {

using QtWindowManager = testsupport::QtDesktopTest<sample::ScopedSampleResources>;

// A window of its own opens on the middle of the screen, frame and title bar on it; a
// dialog opened from it opens on its middle. The user moves the window: it stays there
// while the dialog opens and after it closes, and the model knows where it is.
TEST_F(QtWindowManager, WindowsOpenCentredWithTitleBarsOnTheScreenAndStayWhereMoved) {
    ui::Dialog outer(901);
    ASSERT_TRUE(outer.Create());
    QWidget* window = backend_->WindowOf(outer);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(testsupport::AvailableScreen().contains(frame)) << "frame off the screen";
    const QPoint offCentre = frame.center() - testsupport::AvailableScreen().center();
    // The first window is placed before the window manager has told any frame.
    EXPECT_LE(std::abs(offCentre.x()), frame.width() - window->width());
    EXPECT_LE(std::abs(offCentre.y()), frame.height() - window->height());

    const QPoint movedTo(testsupport::AvailableScreen().left() + 40,
                         testsupport::AvailableScreen().top() + 30);
    window->move(movedTo);  // as the user drags it
    ASSERT_TRUE(testsupport::WaitForWindowSystem(
        [&] { return window->frameGeometry().topLeft() == movedTo; }));
    EXPECT_EQ(outer.GetWindowRect().left, movedTo.x());
    EXPECT_EQ(outer.GetWindowRect().top, movedTo.y());

    ui::Dialog inner(902);
    QRect innerFrame;
    QPoint outerWhileOpen;
    QTimer::singleShot(0, [&] {
        QWidget* w = backend_->WindowOf(inner);
        if (testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(w); })) {
            innerFrame = w->frameGeometry();
            outerWhileOpen = window->frameGeometry().topLeft();
        }
        inner.EndDialog(ui::IDOK);
    });
    EXPECT_EQ(inner.DoModal(), ui::IDOK);
    ASSERT_FALSE(innerFrame.isNull()) << "the dialog never showed";
    EXPECT_TRUE(testsupport::AvailableScreen().contains(innerFrame));
    const QPoint innerOff = innerFrame.center() - window->frameGeometry().center();
    EXPECT_LE(std::abs(innerOff.x()), 1);
    EXPECT_LE(std::abs(innerOff.y()), 1);
    EXPECT_EQ(outerWhileOpen, movedTo);

    // Whatever the program changes in it afterwards, it does not move.
    outer.SetWindowText("Outer again");
    outer.EnableItem(1101, false);
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(window->frameGeometry().topLeft(), movedTo);
    outer.DestroyWindow();
}

// A window that the program moves goes where it says, the frame's corner at the window
// rectangle's; one moved past the screen's edge opens wholly on the screen.
TEST_F(QtWindowManager, TheProgramMovesItsWindowAndDialogsStayOnTheScreen) {
    ui::Dialog outer(901);
    ASSERT_TRUE(outer.Create());
    QWidget* window = backend_->WindowOf(outer);
    ASSERT_TRUE(testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); }));
    const ui::Rect r = outer.GetWindowRect();
    const QRect area = testsupport::AvailableScreen();
    // Past the bottom-right corner: a dialog centred on it would stick out.
    const int left = area.right() - r.Width() / 2;
    const int top = area.bottom() - r.Height() / 3;
    outer.MoveWindow({left, top, left + r.Width(), top + r.Height()});
    ASSERT_TRUE(testsupport::WaitForWindowSystem(
        [&] { return window->frameGeometry().topLeft() == QPoint(left, top); }));

    ui::Dialog inner(902);
    QRect innerFrame;
    QTimer::singleShot(0, [&] {
        QWidget* w = backend_->WindowOf(inner);
        if (testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(w); }))
            innerFrame = w->frameGeometry();
        inner.EndDialog(ui::IDOK);
    });
    inner.DoModal();
    ASSERT_FALSE(innerFrame.isNull()) << "the dialog never showed";
    EXPECT_TRUE(area.contains(innerFrame)) << innerFrame.x() << "," << innerFrame.y();
    outer.DestroyWindow();
}

}  // namespace
