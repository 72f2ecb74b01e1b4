// The sample dialog with real Qt widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstdlib>

#include "platform/os/clock.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/ui/sample_dialog.h"

namespace {

// Pixel rectangles of the sample resource, worked out by hand from its dialog units with
// the base units 6 by 13 per 4 by 8 (rounded): x px = (x * 6 + 2) / 4, y px = (y * 13 + 4) / 8.
struct Expected {
    unsigned id;
    QRect rect;  // left, top, width, height
};
const Expected kExpected[] = {
    {1001, QRect(75, 11, 60, 23)},   {1002, QRect(75, 41, 60, 22)},
    {1003, QRect(135, 41, 15, 22)},  {1004, QRect(75, 70, 60, 23)},
    {1005, QRect(75, 99, 90, 23)},   {1006, QRect(180, 11, 90, 17)},
    {1007, QRect(180, 36, 60, 16)},  {1008, QRect(180, 55, 60, 17)},
    {1009, QRect(180, 75, 60, 16)},  {1011, QRect(11, 133, 304, 17)},
    {1012, QRect(11, 156, 150, 65)}, {1013, QRect(168, 156, 147, 65)},
    {1, QRect(158, 228, 75, 22)},    {2, QRect(240, 228, 75, 22)},
};

TEST(QtDialog, ControlsSitAtTheirResourceRectanglesAndTheDialogIsShown) {
    int argc = 1;
    char name[] = "ui_qt_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    sample::ScopedSampleResources resources;
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    {
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.SetScrollInfo(1011, {0, 100, 10, 30});
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Sample Settings");
        EXPECT_EQ(window->size(), QSize(330, 260));
        for (const Expected& e : kExpected) {
            QWidget* w = backend.ControlWidget(dlg, e.id);
            ASSERT_NE(w, nullptr) << e.id;
            EXPECT_EQ(w->geometry(), e.rect) << "control " << e.id;
            EXPECT_EQ(dlg.GetDlgItem(e.id)->rect,
                      (ui::Rect{e.rect.left(), e.rect.top(), e.rect.left() + e.rect.width(),
                                e.rect.top() + e.rect.height()}))
                << "model of " << e.id;
        }
        EXPECT_FALSE(backend.ControlWidget(dlg, 1014)->isVisibleTo(window));

        // The model mirrored both ways.
        auto* edit = qobject_cast<QLineEdit*>(backend.ControlWidget(dlg, 1001));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "0");
        dlg.SetDlgItemText(1001, "-7");
        EXPECT_EQ(edit->text(), "-7");
        edit->setText("12");
        emit edit->textEdited("12");
        EXPECT_EQ(dlg.GetDlgItemText(1001), "12");
        qobject_cast<QPushButton*>(backend.ControlWidget(dlg, 1))->click();
        EXPECT_TRUE(dlg.IsEnded());
        EXPECT_EQ(dlg.offset, 12);

        QApplication::processEvents();
        QPixmap shot = window->grab();
        EXPECT_EQ(shot.size(), QSize(330, 260));
        const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
        QString folder = out && *out ? QString(out) : QDir::tempPath();
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + "/sample_dialog.png"));
    }
    ui::SetBackend(nullptr);
}

}  // namespace
