// The main window with real Qt widgets on the offscreen platform against emulated scanners:
// what a new user sees first, as screenshots and as the texts and geometry of the widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/main_controls.h"
#include "app/select_scanner_dialog.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/resources.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/qt_application.h"

namespace apptest {
namespace {

QString OutputPath(const std::string& name) {
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    return QString::fromStdString(folder + "/" + name);
}

// One application for the program; each test has its own folders, virtual clock and scanners.
class QtMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetBackend(&backend);
        theApp.m_IndicatorStart = 0;
        SetScannerChooser(ChooseScannerForced);  // as the program installs it at start-up
    }
    void TearDown() override {
        SetScannerChooser(nullptr);
        ReleaseScanner();
        testsupport::CloseEmulated();
        ui::SetBackend(nullptr);
    }
    void Attach(std::initializer_list<const char*> products) {
        std::vector<emu::EmulateEntry> entries;
        for (const char* product : products) {
            emu::EmulateEntry entry;
            ASSERT_TRUE(emu::FindModel("Dapne", product, &entry.profile)) << product;
            entries.push_back(entry);
        }
        emulated = testsupport::OpenEmulated(entries);
    }

    TempFolders folders;
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    emu::EmulatedScanners emulated;
};

TEST_F(QtMainWindow, ShowsTheEmulatedLumifold2992WithItsIcon) {
    Attach({"Lumifold 2992"});
    CCalverinDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ui::EventLoop::Get().AdvanceVirtualTime(*clock, kPollPeriodMs);
    ASSERT_EQ(dlg.m_Context.connected, 1);

    QWidget* window = backend.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    QPixmap shot = window->grab();
    EXPECT_EQ(shot.width(), dlg.GetClientRect().Width());
    EXPECT_TRUE(shot.save(OutputPath("ombrelay_main_window.png")));

    EXPECT_TRUE(dlg.GetDlgItemText(IDC_MODEL_VALUE).starts_with("Lumifold 2992"));
    EXPECT_FALSE(dlg.GetDlgItemText(IDC_FIRMWARE_VALUE).empty());
    EXPECT_EQ(dlg.GetDlgItemText(1018), dlg.m_Counters.GetSystemCountText());
    EXPECT_FALSE(dlg.GetDlgItemText(1019).empty());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT), "Scanner has no error.\r\n ");
    // What the widgets show is what the model holds.
    auto* model = qobject_cast<QLabel*>(backend.ControlWidget(dlg, IDC_MODEL_VALUE));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->text().startsWith("Lumifold 2992"));
    EXPECT_TRUE(backend.ControlWidget(dlg, IDC_CLOSE)->isVisible());
    EXPECT_FALSE(backend.ControlWidget(dlg, 1030)->isVisible());

    // The user edition's icon, from the icon file the resources name.
    ASSERT_FALSE(ui::FindIconFile(ui::FindIcon(130)).empty());
    QImage icon = window->windowIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);      // transparent corner
    EXPECT_EQ(icon.pixelColor(16, 20).alpha(), 255);  // the scanner's body
    dlg.DestroyWindow();
}

// Every icon the resources name is an image file of the program's own.
TEST_F(QtMainWindow, EveryIconOfTheResourcesLoads) {
    for (unsigned id : {128u, 130u}) {
        std::string file = ui::FindIcon(id);
        std::span<const unsigned char> bytes = ui::FindIconFile(file);
        ASSERT_FALSE(bytes.empty()) << "icon " << id << " \"" << file << "\"";
        QImage image;
        EXPECT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) << file;
        EXPECT_EQ(image.size(), QSize(32, 32)) << file;
    }
}

// Two scanners and no scanner saved yet: the user must choose one before the first poll.
// The choice opens over the window the user will work with, centred on it, not over the
// raw resource window.
TEST_F(QtMainWindow, TheForcedScannerChoiceOpensOverTheArrangedWindow) {
    Attach({"Lumifold 2992", "Lumifold 9100"});
    CCalverinDlg dlg;
    bool asked = false;
    // Looks for the choice whenever Qt's loop runs; the OK button ends it.
    QTimer look;
    int looks = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* main = backend.WindowOf(dlg);
        QWidget* choice = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != main && w->isVisible())
                choice = w;
        }
        if (!choice || !main) {
            if (++looks > 1000) {
                look.stop();
                ADD_FAILURE() << "the scanner choice never showed";
            }
            return;
        }
        look.stop();
        asked = true;
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(main->windowTitle(), "Ombrelay");
        EXPECT_LT(main->width(), 882);  // the user arrangement, not the resource's size
        EXPECT_EQ(main->size(), QSize(dlg.GetClientRect().Width(), dlg.GetClientRect().Height()));
        // No label of the window lies over another.
        std::vector<QWidget*> labels;
        for (QLabel* label : main->findChildren<QLabel*>()) {
            if (label->isVisibleTo(main) && !label->text().isEmpty())
                labels.push_back(label);
        }
        for (size_t i = 0; i < labels.size(); ++i) {
            for (size_t j = i + 1; j < labels.size(); ++j) {
                EXPECT_FALSE(labels[i]->geometry().intersects(labels[j]->geometry()))
                    << qobject_cast<QLabel*>(labels[i])->text().toStdString() << " / "
                    << qobject_cast<QLabel*>(labels[j])->text().toStdString();
            }
        }
        QPoint offset = choice->geometry().center() - main->geometry().center();
        // Within the rounding of halved sizes and of the frame around the choice.
        EXPECT_TRUE(std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2)
            << "choice at " << offset.x() << "," << offset.y() << " from the centre";

        // The screen as the user sees it: the choice over the main window.
        QPixmap screen = main->grab();
        QPainter painter(&screen);
        const QRect at(choice->geometry().topLeft() - main->geometry().topLeft(), choice->size());
        painter.drawPixmap(at.topLeft(), choice->grab());
        painter.setPen(Qt::darkGray);  // where the window system's frame would be
        painter.drawRect(at.adjusted(-1, -1, 0, 0));
        painter.end();
        EXPECT_TRUE(screen.save(OutputPath("ombrelay_forced_choice.png")));

        for (QPushButton* button : choice->findChildren<QPushButton*>()) {
            if (button->text() == "OK")
                button->click();
        }
    });
    look.start(1);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(asked) << "no scanner choice was offered";
    EXPECT_EQ(dlg.m_Context.connected, 1);
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_MODEL_VALUE).starts_with("Lumifold 2992"));
    dlg.DestroyWindow();
}

// The display-only window's rule takes its size from outer (frame-included) measures and
// places Close 15 and 30 pixels in from that outer size in client coordinates. Measured
// with the frame the window system really draws, the margins inside the window are what
// the rule gives for that frame: the status box centred, Close 15 - 2 borders from the
// right and 30 - caption - 2 borders from the bottom (15 and 30 without a frame).
TEST_F(QtMainWindow, TheIndicatorWindowKeepsTheMarginsOfItsRule) {
    Attach({"Lumifold 2992"});
    {
        // The frame is known once a window has been drawn.
        ui::Dialog about(100);
        ASSERT_TRUE(about.Create());
        QApplication::processEvents();
    }
    theApp.m_IndicatorStart = 1;
    const ui::FrameMetrics frame = backend.WindowFrame();
    CCalverinDlg dlg;
    ASSERT_TRUE(dlg.Create());
    QApplication::processEvents();
    QWidget* window = backend.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->grab().save(OutputPath("ombrelay_indicator.png")));
    const QRect close = backend.ControlWidget(dlg, IDC_CLOSE)->geometry();
    const QRect status = backend.ControlWidget(dlg, IDC_STATUS_TEXT)->geometry();
    const ui::Rect outer = dlg.GetWindowRect();
    const ui::Rect client = dlg.GetClientRect();
    EXPECT_EQ(outer.Width() - client.Width(), 2 * frame.border);
    EXPECT_EQ(outer.Height() - client.Height(), frame.caption + 2 * frame.border);
    EXPECT_EQ(window->width() - (close.right() + 1), 15 - 2 * frame.border);
    EXPECT_EQ(window->height() - (close.bottom() + 1), 30 - frame.caption - 2 * frame.border);
    EXPECT_EQ(status.left(), window->width() - (status.right() + 1));
    EXPECT_TRUE(close.top() >= status.bottom()) << "Close over the status box";
    theApp.m_IndicatorStart = 0;
    dlg.DestroyWindow();
}

// Frame line and caption of each group, as they show: the caption's letters are centred on
// the top line of the frame (the resources put the first control of a group just below).
TEST_F(QtMainWindow, GroupCaptionsSitOnTheFrameLine) {
    Attach({"Lumifold 2992"});
    CCalverinDlg dlg;
    dlg.m_ServiceFlag = 1;  // every group shows
    ASSERT_TRUE(dlg.Create());
    QApplication::processEvents();
    QWidget* window = backend.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(OutputPath("ombrelay_group_captions.png")));
    const int background = window->palette().color(QPalette::Window).lightness();

    for (unsigned id : {IDC_INFO_GROUP, 1000u, IDC_COUNTER_GROUP, 1001u, 1004u}) {
        const ui::Rect r = dlg.GetDlgItem(id)->rect;
        const std::string caption = dlg.GetDlgItemText(id);
        // The frame's top edge, at a column right of any caption.
        const int column = r.right - 6;
        int frameTop = -1;
        for (int y = r.top; y < r.bottom && frameTop < 0; ++y) {
            if (background - shot.pixelColor(column, y).lightness() > 20)
                frameTop = y;
        }
        // The caption's ink, between the left edge and the middle of the group.
        int inkTop = -1;
        int inkBottom = -1;
        for (int y = r.top; y < r.top + 20; ++y) {
            for (int x = r.left + 2; x < r.left + r.Width() / 2; ++x) {
                if (shot.pixelColor(x, y).lightness() < 100) {
                    if (inkTop < 0)
                        inkTop = y;
                    inkBottom = y;
                }
            }
        }
        ASSERT_GE(frameTop, 0) << caption;
        ASSERT_GE(inkTop, 0) << caption;
        const double centre = (inkTop + inkBottom) / 2.0;
        EXPECT_LE(std::abs(centre - frameTop), 2.0)
            << caption << ": caption centre " << centre << ", frame top " << frameTop;
    }
    dlg.DestroyWindow();
}

// Tab goes from the status text to the next control, and from control to control through
// every enabled one that the window shows, in the resource's order, coming round to the
// first; in both editions.
TEST_F(QtMainWindow, TabRunsThroughEveryEnabledControlAndComesRound) {
    Attach({"Lumifold 2992"});
    for (int service : {0, 1}) {
        SCOPED_TRACE(service ? "service edition" : "user edition");
        CCalverinDlg dlg;
        dlg.m_ServiceFlag = service;
        ASSERT_TRUE(dlg.Create());
        ui::EventLoop::Get().AdvanceVirtualTime(*clock, kPollPeriodMs);
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        QApplication::processEvents();

        std::vector<unsigned> stops;
        const ui::Rect client = dlg.GetClientRect();
        for (const ui::Control& c : dlg.Controls()) {
            const bool takesTab =
                c.kind == ui::ControlKind::Edit || c.kind == ui::ControlKind::PushButton ||
                c.kind == ui::ControlKind::DefPushButton || c.kind == ui::ControlKind::CheckBox ||
                c.kind == ui::ControlKind::ComboBox || c.kind == ui::ControlKind::ListBox;
            if (takesTab && c.visible && c.enabled) {
                EXPECT_TRUE(c.rect.right <= client.right && c.rect.bottom <= client.bottom)
                    << "control " << c.id << " takes Tab outside the window";
                stops.push_back(c.id);
            }
        }
        const auto status = std::find(stops.begin(), stops.end(), IDC_STATUS_TEXT);
        ASSERT_NE(status, stops.end());
        std::rotate(stops.begin(), status + 1, stops.end());  // from the one after it, round

        backend.ControlWidget(dlg, IDC_STATUS_TEXT)->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(dlg.GetFocus(), IDC_STATUS_TEXT);
        std::vector<unsigned> reached;
        for (size_t i = 0; i < stops.size(); ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &tab);
            QApplication::processEvents();
            reached.push_back(dlg.GetFocus());
        }
        EXPECT_EQ(reached, stops);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS_TEXT).find('\t'), std::string::npos);
        dlg.DestroyWindow();
    }
}

}  // namespace
}  // namespace apptest
