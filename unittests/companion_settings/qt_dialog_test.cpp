// Dialog 102 in real Qt widgets on the offscreen platform: each control at its resource
// rectangle, and a screenshot.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include "companion_settings/halvoset_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/companion_settings/fenwarde_fixture.h"
#include "unittests/support/qt_application.h"

namespace fenwardetest {
namespace {

// Pixels from the dialog units of the resource with the base units 6 by 13 per 4 by 8:
// x px = (x * 6 + 2) / 4, y px = (y * 13 + 4) / 8, worked out for both edges.
struct Expected {
    unsigned id;
    QRect rect;  // left, top, width, height
};
const Expected kExpected[] = {
    {1002, QRect(11, 11, 240, 17)},  {1006, QRect(11, 36, 354, 200)},
    {1000, QRect(26, 59, 180, 16)},  {1008, QRect(26, 81, 180, 17)},
    {1001, QRect(26, 104, 180, 16)}, {1011, QRect(44, 128, 180, 13)},
    {1012, QRect(44, 146, 228, 20)}, {1013, QRect(278, 145, 75, 22)},
    {1005, QRect(26, 177, 180, 13)}, {1003, QRect(26, 195, 246, 20)},
    {1004, QRect(278, 193, 75, 23)}, {1, QRect(206, 247, 75, 23)},
    {2, QRect(290, 247, 75, 23)},
};

TEST(QtFenwarde, Dialog102ShowsEachControlAtItsResourceRectangle) {
    TempFolders folders;
    StoreDword("swResident", 1);
    StoreText("warnSoundFile", "/usr/share/sounds/alert.wav");
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    {
        CHalvosetDlg dlg;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Ombrelay Operation Setup");
        EXPECT_EQ(window->size(), QSize(375, 281));
        // The window carries the program's own icon 128, not the platform's stand-in.
        QImage icon = window->windowIcon().pixmap(32, 32).toImage();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);     // transparent corner
        EXPECT_EQ(icon.pixelColor(16, 16).alpha(), 255);  // the body
        for (const Expected& e : kExpected) {
            QWidget* w = backend.ControlWidget(dlg, e.id);
            ASSERT_NE(w, nullptr) << e.id;
            EXPECT_EQ(w->geometry(), e.rect) << "control " << e.id;
            EXPECT_TRUE(w->isVisible()) << e.id;
        }
        EXPECT_FALSE(backend.ControlWidget(dlg, IDC_HALVOSET_HELP)->isVisible());
        auto* tray = qobject_cast<QAbstractButton*>(backend.ControlWidget(dlg, IDC_RESIDENT));
        ASSERT_NE(tray, nullptr);
        EXPECT_EQ(tray->text(), "Load \"&Ombrelay\" to task tray");
        EXPECT_TRUE(tray->isChecked());
        auto* sound = qobject_cast<QLineEdit*>(backend.ControlWidget(dlg, IDC_SOUND_FILE));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->text(), "/usr/share/sounds/alert.wav");

        QPixmap shot = window->grab();
        const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
        std::string folder = out ? out : ".";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/fenwarde_dialog.png")));
        dlg.DestroyWindow();
    }
    ui::SetBackend(nullptr);
}

}  // namespace
}  // namespace fenwardetest
