// Real windows under a window manager (openbox on the test's own Xvfb): where they open,
// their frames and title bars on the screen, and windows that stay where the user put them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/message_box.h"
#include "unittests/support/desktop_session.h"
#include "unittests/support/x_window_props.h"
#include "unittests/ui/sample_dialog.h"

namespace {

class QtWindowManager : public testsupport::QtDesktopTest<sample::ScopedSampleResources> {
protected:
    // Creates the dialog's window; its widget once the window manager has framed it, else
    // null.
    QWidget* OpenFramed(ui::Dialog& dialog) {
        if (!dialog.Create())
            return nullptr;
        QWidget* window = backend_->WindowOf(dialog);
        return testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(window); })
                   ? window
                   : nullptr;
    }
};

// Counts the times a window was hidden: the window system takes a hidden window down and
// places it anew when it shows again.
class HideCounter : public QObject {
public:
    int hidden = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        hidden += e->type() == QEvent::Hide;
        return false;
    }
};

// The visible framed window other than those given, once the window manager framed it.
QWidget* NewWindowBesides(const std::vector<QWidget*>& known) {
    QWidget* found = nullptr;
    testsupport::WaitForWindowSystem([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (testsupport::IsFramed(w) && std::find(known.begin(), known.end(), w) == known.end())
                found = w;
        }
        return found != nullptr;
    });
    return found;
}

// A window of its own opens on the middle of the screen, frame and title bar on it; a
// dialog opened from it opens on its middle. The user moves the window: it stays there
// while the dialog opens and after it closes, and the model knows where it is.
TEST_F(QtWindowManager, WindowsOpenCentredWithTitleBarsOnTheScreenAndStayWhereMoved) {
    ui::Dialog outer(901);
    QWidget* window = OpenFramed(outer);
    ASSERT_NE(window, nullptr);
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
    QWidget* window = OpenFramed(outer);
    ASSERT_NE(window, nullptr);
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

// A test greys Close while it runs (START) and enables it again (STOP): the dialog stays
// where it is, where it opened as well as where the user put it at the top edge of the
// screen, and is never taken down and shown again. While Close is grey the title bar's
// close button closes nothing.
TEST_F(QtWindowManager, GreyingCloseLeavesTheDialogWhereItIs) {
    ui::Dialog outer(901);
    QWidget* window = OpenFramed(outer);
    ASSERT_NE(window, nullptr);

    const QRect area = testsupport::AvailableScreen();
    const std::optional<QPoint> kWhereOpened;
    for (std::optional<QPoint> movedTo :
         {kWhereOpened, std::optional(area.topLeft() + QPoint(60, 0))}) {
        SCOPED_TRACE(movedTo ? "moved to the top edge" : "where it opened");
        ui::Dialog test(903);
        std::vector<QPoint> frames;  // before, while running, after
        HideCounter hides;
        bool closedWhileRunning = true;
        QTimer::singleShot(0, [&] {
            QWidget* w = backend_->WindowOf(test);
            if (testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(w); })) {
                if (movedTo) {
                    w->move(*movedTo);  // as the user drags it
                    testsupport::WaitForWindowSystem(
                        [&] { return w->frameGeometry().topLeft() == *movedTo; });
                }
                testsupport::Settle();
                frames.push_back(w->frameGeometry().topLeft());
                w->installEventFilter(&hides);
                for (bool running : {true, false}) {
                    test.EnableSystemMenuClose(!running);
                    testsupport::Settle();
                    frames.push_back(w->frameGeometry().topLeft());
                    if (running) {
                        w->close();  // the title bar's close button
                        testsupport::Settle();
                        closedWhileRunning = test.IsEnded();
                    }
                }
                w->removeEventFilter(&hides);
            }
            test.EndDialog(ui::IDOK);
        });
        test.DoModal();
        ASSERT_EQ(frames.size(), 3u) << "the dialog never showed";
        if (movedTo) {
            EXPECT_EQ(frames[0], *movedTo);
        }
        EXPECT_EQ(frames[1], frames[0]) << "moved when Close greyed";
        EXPECT_EQ(frames[2], frames[0]) << "moved when Close came back";
        EXPECT_EQ(hides.hidden, 0) << "taken down and shown again";
        EXPECT_FALSE(closedWhileRunning);
    }
    outer.DestroyWindow();
}

// A dialog and a message box over it belong to their owners: each is transient for the
// window it opened over and asks for no minimise or maximise button, also where its
// resource has a minimise box; the window manager then offers no maximise, and minimising
// the dialog takes its owner along, as restoring the owner brings both back. Once the box
// is answered, the dialog is the active window again.
TEST_F(QtWindowManager, DialogsAndBoxesBelongToTheirOwners) {
    ui::Dialog outer(901);
    QWidget* window = OpenFramed(outer);
    ASSERT_NE(window, nullptr);

    sample::SampleDialog dialog;  // its resource has a minimise box
    struct Seen {
        uint32_t transientFor = 0;
        uint32_t expectedOwner = 0;
        bool noMinMaxAsked = false;
        bool maximiseOffered = true;
    };
    auto look = [](QWidget* w, QWidget* owner) {
        const std::vector<uint32_t> allowed = testsupport::XProperty(w, "_NET_WM_ALLOWED_ACTIONS");
        return Seen{testsupport::TransientFor(w), static_cast<uint32_t>(owner->winId()),
                    testsupport::MotifHintsOfferNoMinimiseOrMaximise(w),
                    allowed.empty() ||
                        testsupport::HasAtom(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ") ||
                        testsupport::HasAtom(allowed, "_NET_WM_ACTION_MAXIMIZE_VERT")};
    };
    Seen seenDialog, seenBox;
    bool activeAfterBox = false, ownerWentAlong = false, cameBack = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = backend_->WindowOf(dialog);
        if (testsupport::WaitForWindowSystem([&] { return testsupport::IsFramed(w); })) {
            testsupport::Settle();
            seenDialog = look(w, window);
            QTimer::singleShot(0, [&] {
                if (QWidget* box = NewWindowBesides({window, w})) {
                    testsupport::Settle();
                    seenBox = look(box, w);
                    testsupport::SaveScreen("box_over_its_dialog.png");
                }
                // Whatever the window manager did, the box goes: one never framed fails the
                // test below instead of holding it.
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                        box->done(QMessageBox::Ok);
                }
            });
            ui::MessageBox("Belongs to the dialog.", ui::MB_OK);
            // The box gone, the dialog takes the keyboard again.
            activeAfterBox = testsupport::WaitForWindowSystem([&] { return w->isActiveWindow(); });

            w->showMinimized();
            ownerWentAlong = testsupport::WaitForWindowSystem(
                [&] { return window->isMinimized() && w->isMinimized(); });
            window->showNormal();
            cameBack = testsupport::WaitForWindowSystem(
                [&] { return !window->isMinimized() && !w->isMinimized(); });
        }
        dialog.EndDialog(ui::IDOK);
    });
    dialog.DoModal();
    for (const auto& [what, seen] : {std::pair{"dialog", seenDialog}, {"box", seenBox}}) {
        SCOPED_TRACE(what);
        EXPECT_NE(seen.transientFor, 0u) << "no transient-for hint";
        EXPECT_EQ(seen.transientFor, seen.expectedOwner);
        EXPECT_TRUE(seen.noMinMaxAsked);
        EXPECT_FALSE(seen.maximiseOffered);
    }
    EXPECT_TRUE(activeAfterBox);
    EXPECT_TRUE(ownerWentAlong) << "the dialog went alone";
    EXPECT_TRUE(cameBack);
    outer.DestroyWindow();
}

// A window of its own whose resource has a minimise box, as the main window's has, asks for
// minimise and close and for no maximise, and the window manager offers minimise; once the
// program takes the box away, as the display-only arrangement does, the shown window asks for
// close alone and stays shown.
TEST_F(QtWindowManager, AWindowOfItsOwnKeepsItsMinimiseBoxUntilTheProgramTakesItAway) {
    sample::SampleDialog own;
    QWidget* window = OpenFramed(own);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(testsupport::TransientFor(window), 0u);
    auto asked = [&](uint32_t function) {
        const std::vector<uint32_t> hints = testsupport::XProperty(window, "_MOTIF_WM_HINTS");
        return hints.size() >= 3 && (hints[0] & testsupport::kMwmHintsFunctions) &&
               (hints[1] & function);
    };
    EXPECT_TRUE(asked(testsupport::kMwmFuncMinimize));
    EXPECT_FALSE(asked(testsupport::kMwmFuncMaximize));
    EXPECT_TRUE(testsupport::HasAtom(testsupport::XProperty(window, "_NET_WM_ALLOWED_ACTIONS"),
                                     "_NET_WM_ACTION_MINIMIZE"));

    HideCounter hides;
    window->installEventFilter(&hides);
    own.SetMinimizeBox(false);
    EXPECT_TRUE(testsupport::WaitForWindowSystem(
        [&] { return testsupport::MotifHintsOfferNoMinimiseOrMaximise(window); }));
    window->removeEventFilter(&hides);
    EXPECT_EQ(hides.hidden, 0) << "taken down and shown again";
    EXPECT_TRUE(testsupport::IsFramed(window));
    own.DestroyWindow();
}

// A box shown as soon as a dialog has closed, as the program tells what came of it, opens
// over the window left and stays until it is answered. The window system may tell only
// later that the focus has left the dialog that went: Qt then takes that dialog for the
// active window for a while.
TEST_F(QtWindowManager, ABoxRightAfterADialogClosedOpensOverTheWindowLeft) {
    ui::Dialog outer(900);
    QWidget* window = OpenFramed(outer);
    ASSERT_NE(window, nullptr);
    ui::Dialog inner(902);
    QWidget* gone = nullptr;
    inner.OnDestroy([&] { gone = backend_->WindowOf(inner); });
    bool innerActive = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = backend_->WindowOf(inner);
        innerActive = testsupport::WaitForWindowSystem(
            [&] { return testsupport::IsFramed(w) && w->isActiveWindow(); });
        inner.EndDialog(ui::IDOK);
    });
    ASSERT_EQ(inner.DoModal(), ui::IDOK);
    ASSERT_TRUE(innerActive) << "the dialog never took the focus";
    QApplication::setActiveWindow(gone);  // the focus the window system told late

    QWidget* owner = nullptr;
    uint32_t transientFor = 0;
    QRect boxFrame;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = NewWindowBesides({window})) {
            owner = box->parentWidget();
            transientFor = testsupport::TransientFor(box);
            testsupport::Settle();
            boxFrame = testsupport::FrameOf(box);
            testsupport::SaveScreen("box_over_its_owner_after_a_dialog_closed.png");
        }
        // Whatever the window manager did, the box goes: one never framed fails the test
        // below instead of holding it.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                box->done(QMessageBox::Ok);
        }
    });
    EXPECT_EQ(ui::MessageBox("The settings were saved.", ui::MB_OK | ui::MB_ICONINFORMATION),
              ui::IDOK);
    EXPECT_EQ(owner, window);
    EXPECT_EQ(transientFor, static_cast<uint32_t>(window->winId()));
    EXPECT_TRUE(testsupport::FrameOf(window).contains(boxFrame.center())) << "not over the window";
    outer.DestroyWindow();
}

// A box's title bar shows its whole caption, a short one and one longer than the box's
// text alike. Openbox centres the caption over the whole bar and keeps minimise, maximise and
// close on the right of every dialog (its default layout, NLIMC), each no wider than the bar
// is high: the caption fits where the frame leaves that much room on either side of it. The
// caption is measured in openbox's default title font, sans 8 bold.
TEST_F(QtWindowManager, ABoxIsWideEnoughForItsWholeCaption) {
    ui::Dialog outer(901);
    QWidget* window = OpenFramed(outer);
    ASSERT_NE(window, nullptr);
    QFont titleFont("sans");
    titleFont.setPointSize(8);
    titleFont.setBold(true);
    struct Case {
        const char* caption;
        const char* text;
        const char* png;
    };
    for (const Case& c :
         {Case{"Ombrelay", "Saved.", "box_with_a_short_caption.png"},
          {"Roller Pressure Sensor Level", "Done.", "box_with_a_long_caption.png"}}) {
        SCOPED_TRACE(c.caption);
        QRect frame, client;
        QTimer::singleShot(0, [&] {
            if (QWidget* box = NewWindowBesides({window})) {
                testsupport::Settle();
                frame = testsupport::FrameOf(box);
                client = box->geometry();
                testsupport::SaveScreen(c.png);
            }
            // Whatever the window manager did, the box goes: one never framed fails the test
            // below instead of holding it.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    box->done(QMessageBox::Ok);
            }
        });
        ui::MessageBox(c.text, ui::MB_OK, c.caption);
        ASSERT_FALSE(frame.isNull()) << "the box never showed";
        const int bar = client.top() - frame.top() - (client.left() - frame.left());
        ASSERT_GT(bar, 0) << "no title bar";
        const int caption = QFontMetrics(titleFont).horizontalAdvance(c.caption);
        EXPECT_GE((frame.width() - caption) / 2, 3 * bar)
            << "a frame " << frame.width() << " wide for a caption " << caption << " wide";
    }
    outer.DestroyWindow();
}

}  // namespace
