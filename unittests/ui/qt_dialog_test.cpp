// The sample dialog with real Qt widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include "platform/os/clock.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/qt_backend.h"
#include "unittests/support/qt_application.h"
#include "unittests/support/underlined_letter.h"
#include "unittests/ui/sample_dialog.h"

namespace {

// One application for the program; each test installs the Qt backend over the sample
// resources on virtual time.
class QtDialog : public ::testing::Test {
protected:
    void SetUp() override { ui::SetBackend(&backend); }
    void TearDown() override { ui::SetBackend(nullptr); }

    // Runs `act` on the modal widget that the next call opens, once Qt's loop runs.
    template <typename Widget>
    static void OnNextModal(std::function<void(Widget&)> act) {
        QTimer::singleShot(0, [act] {
            auto* w = qobject_cast<Widget*>(QApplication::activeModalWidget());
            if (!w) {
                ADD_FAILURE() << "no modal " << Widget::staticMetaObject.className();
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            act(*w);
        });
    }

    sample::ScopedSampleResources resources;
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
};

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

TEST_F(QtDialog, ControlsSitAtTheirResourceRectanglesAndTheDialogIsShown) {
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
}

// Disabled, a static or an edit greys its text as the desktop draws it, also when the
// dialog gave it a colour of its own; enabled, it shows that colour.
TEST_F(QtDialog, DisabledTextGreysWhateverColourTheControlHas) {
    struct Case {
        unsigned id;
        QPalette::ColorRole role;
    };
    const Case cases[] = {{1014, QPalette::WindowText}, {1004, QPalette::Text}};
    const QColor red(255, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.SetItemTextColor(c.id, ui::RGB(255, 0, 0));
        QWidget* w = backend.ControlWidget(dlg, c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->palette().color(QPalette::Active, c.role), red);
        dlg.EnableItem(c.id, false);
        EXPECT_FALSE(w->isEnabled());
        EXPECT_EQ(w->palette().color(QPalette::Disabled, c.role),
                  QApplication::palette(w).color(QPalette::Disabled, c.role));
        EXPECT_NE(w->palette().color(QPalette::Disabled, c.role), red);
        EXPECT_NE(w->palette().color(QPalette::Disabled, c.role), QColor(Qt::black));
    }
}

// The resources were laid out for letters 6 pixels wide on average and lines 13 high; a
// wider font cuts the captions off.
TEST_F(QtDialog, TheFontFitsTheBaseUnits) {
    QFont font = QApplication::font();
    QFontMetricsF metrics(font);
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    double average = metrics.horizontalAdvance(alphabet) / alphabet.size();
    EXPECT_LE(metrics.height(), 13.0) << font.family().toStdString();
    EXPECT_LE(average, 6.05) << font.family().toStdString();
    EXPECT_GE(average, 4.5) << font.family().toStdString();

    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    for (unsigned id : {1006u, 1007u, 1008u, 1009u, 1u, 2u}) {
        QWidget* w = backend.ControlWidget(dlg, id);
        auto* button = qobject_cast<QAbstractButton*>(w);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), w->width())
            << "caption of " << id;
    }
}

TEST_F(QtDialog, MessageBoxesMapTextButtonsAndIconToTheQtBox) {
    struct Case {
        unsigned type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int result;
    };
    const Case cases[] = {
        {ui::MB_OK | ui::MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::Ok, ui::IDOK},
        {ui::MB_OKCANCEL | ui::MB_ICONQUESTION, QMessageBox::Question,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, ui::IDCANCEL},
        {ui::MB_RETRYCANCEL | ui::MB_ICONWARNING, QMessageBox::Warning,
         QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, ui::IDRETRY},
        {ui::MB_YESNO | ui::MB_ICONSTOP, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, ui::IDNO},
        {ui::MB_ABORTRETRYIGNORE, QMessageBox::NoIcon,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Ignore,
         ui::IDIGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        OnNextModal<QMessageBox>([&c](QMessageBox& box) {
            EXPECT_EQ(box.text(), "Scanner is busy.");
            EXPECT_EQ(box.windowTitle(), "Sample Application");  // string 3141
            EXPECT_EQ(box.icon(), c.icon);
            EXPECT_EQ(box.standardButtons(), c.buttons);
            if (QAbstractButton* b = box.button(c.press)) {
                b->click();
            } else {
                box.reject();
            }
        });
        EXPECT_EQ(ui::MessageBox("Scanner is busy.", c.type), c.result);
    }
}

// A running dialog is application-modal, and a box shown from it belongs to it, so that it
// opens over that window.
TEST_F(QtDialog, ARunningDialogIsModalAndOwnsItsBoxes) {
    ui::Dialog dlg(901);
    QWidget* owner = nullptr;
    dlg.OnClicked(1101, [&] {
        OnNextModal<QMessageBox>([&owner](QMessageBox& box) {
            owner = box.parentWidget();
            box.accept();
        });
        ui::MessageBox("Scanner is busy.", ui::MB_OK);
        dlg.EndDialog(ui::IDOK);
    });
    QWidget* window = nullptr;
    QWidget* modal = nullptr;
    QTimer::singleShot(0, [this, &dlg, &window, &modal] {
        window = backend.WindowOf(dlg);
        modal = QApplication::activeModalWidget();
    });
    QTimer::singleShot(0, [this, &dlg] {
        if (auto* b = qobject_cast<QPushButton*>(backend.ControlWidget(dlg, 1101)))
            b->click();
        else
            dlg.EndDialog(-2);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(modal, window);
    EXPECT_EQ(owner, window);
}

// A window hidden and shown again at once can be lost by a window manager: it stays
// unmanaged and never appears while its modal loop holds the program. A running dialog is
// shown once, modal from the start, and stays shown until it ends.
TEST_F(QtDialog, ARunningDialogIsShownOnceAndModalFromItsFirstShow) {
    struct Recorder : QObject {
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->isWindow() && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
                seen.push_back({w, e->type(), w->windowModality()});
            return false;
        }
        struct Seen {
            QWidget* window;
            QEvent::Type type;
            Qt::WindowModality modality;
        };
        std::vector<Seen> seen;
    } recorder;
    qApp->installEventFilter(&recorder);
    ui::Dialog dlg(901);
    QWidget* window = nullptr;
    QTimer::singleShot(0, [this, &dlg, &window] {
        window = backend.WindowOf(dlg);
        dlg.EndDialog(ui::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    qApp->removeEventFilter(&recorder);
    ASSERT_NE(window, nullptr);
    std::vector<QEvent::Type> events;
    for (const Recorder::Seen& s : recorder.seen) {
        if (s.window != window)
            continue;
        events.push_back(s.type);
        if (s.type == QEvent::Show) {
            EXPECT_EQ(s.modality, Qt::ApplicationModal);
        }
    }
    // Shown once; the one hide is the window's end.
    EXPECT_EQ(events, (std::vector<QEvent::Type>{QEvent::Show, QEvent::Hide}));
}

TEST_F(QtDialog, NestedModalLoopsReturnTheirEndCodes) {
    ui::Dialog outer(901);
    ui::Dialog inner(902);
    intptr_t innerResult = 0;
    bool outerOpenMeanwhile = false;
    auto click = [this](ui::Dialog& d, unsigned id) {
        QTimer::singleShot(0, [this, &d, id] {
            auto* b = qobject_cast<QPushButton*>(backend.ControlWidget(d, id));
            if (b) {
                b->click();
            } else {
                ADD_FAILURE() << "no button " << id << " in dialog " << d.TemplateId();
                d.EndDialog(-2);
            }
        });
    };
    outer.OnClicked(1101, [&] {
        click(inner, ui::IDOK);
        innerResult = inner.DoModal();
        outerOpenMeanwhile = outer.IsCreated() && !outer.IsEnded();
        outer.EndDialog(7);
    });
    click(outer, 1101);
    EXPECT_EQ(outer.DoModal(), 7);
    EXPECT_EQ(innerResult, ui::IDOK);
    EXPECT_TRUE(outerOpenMeanwhile);
    EXPECT_EQ(backend.WindowOf(outer), nullptr);
}

// The file types a file dialog lists, as the user reads them.
QStringList FileTypes(const QFileDialog& dialog) {
    QStringList types;
    if (auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo")) {
        for (int i = 0; i < combo->count(); ++i)
            types << combo->itemText(i);
    }
    return types;
}

TEST_F(QtDialog, SaveDialogTakesFilterAndDefaultExtensionAndAsksBeforeReplacing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::ofstream(folder.filePath("report.csv").toStdString()) << "kept\n";
    ui::FileDialogRequest request;
    request.open = false;
    request.title = "Save Sensor Data";
    request.filter = "CSV (comma separated)|*.csv|All Files (*.*)|*.*||";
    request.defaultExtension = "csv";
    request.folder = folder.path().toStdString();
    request.fileName = "Sensor.csv";
    QString replacePrompt;
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save Sensor Data");
        // The user reads the resource's labels; the resource's patterns filter.
        EXPECT_EQ(dialog.nameFilters(),
                  QStringList({"CSV (comma separated) (*.csv)", "All Files (*.*) (*.*)"}));
        EXPECT_EQ(FileTypes(dialog), QStringList({"CSV (comma separated)", "All Files (*.*)"}));
        EXPECT_EQ(dialog.defaultSuffix(), "csv");
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        // The user types a name without the extension; the file with it exists.
        OnNextModal<QMessageBox>([&](QMessageBox& box) {
            replacePrompt = box.text();
            box.button(QMessageBox::Yes)->click();
        });
        dialog.selectFile("report");
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    });
    std::string path;
    ASSERT_TRUE(ui::GetFileName(request, path));
    EXPECT_EQ(path, folder.filePath("report.csv").toStdString());
    EXPECT_TRUE(replacePrompt.contains("report.csv")) << replacePrompt.toStdString();
}

TEST_F(QtDialog, ForegroundAndControlIconsReachTheWindow) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.BringWindowToTop();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.IsForeground());
    EXPECT_TRUE(backend.WindowOf(dlg)->isActiveWindow());

    auto* icon = qobject_cast<QLabel*>(backend.ControlWidget(dlg, 1015));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());  // icon 1 of the resources
    dlg.SetControlIcon(1015, "");
    EXPECT_TRUE(icon->pixmap().isNull());
    dlg.SetControlIcon(1015, "sample.ico");
    EXPECT_EQ(dlg.GetDlgItem(1015)->iconName, "sample.ico");
    EXPECT_FALSE(icon->pixmap().isNull());
}

// A gray and a colour image scaled into the frame 1012 (150 by 65): each source pixel
// covers its share of the frame, and colour bytes are blue, green, red.
TEST_F(QtDialog, ImagesAreDrawnScaledIntoTheirSurface) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const std::vector<uint8_t> gray = {0, 255, 255, 0};                // 2 by 2 checkerboard
    const std::vector<uint8_t> colour = {255, 0, 0, 0, 0, 255, 0, 0};  // blue, red; padded
    dlg.Draw(1012, [&](ui::Painter& p) {
        EXPECT_TRUE(p.Image({0, 0, 100, 40}, gray, 2, 2, 8, 2));
        EXPECT_TRUE(p.Image({100, 0, 150, 65}, colour, 2, 1, 24, 8));
    });
    QApplication::processEvents();
    QImage shot = backend.ControlWidget(dlg, 1012)->grab().toImage();
    struct Probe {
        int x, y;
        QColor expected;
    };
    const Probe probes[] = {
        {25, 10, Qt::black}, {75, 10, Qt::white}, {25, 30, Qt::white},
        {75, 30, Qt::black}, {112, 32, Qt::blue}, {137, 32, Qt::red},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(shot.pixelColor(p.x, p.y), p.expected) << p.x << "," << p.y;
    }
}

// The default border follows the focus as Return does, and Tab passes over an up-down
// control from its buddy to the next field, so that the buddy's focus loss reaches the model.
TEST_F(QtDialog, DefaultBorderFollowsTheFocusAndTabSkipsTheSpin) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    QWidget* window = backend.WindowOf(dlg);
    window->show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    auto* ok = qobject_cast<QPushButton*>(backend.ControlWidget(dlg, 1));
    auto* cancel = qobject_cast<QPushButton*>(backend.ControlWidget(dlg, 2));
    ASSERT_TRUE(ok && cancel);
    struct Case {
        unsigned focus;
        bool okDefault;
    };
    for (const Case c : {Case{2, false}, Case{1001, true}, Case{1, true}}) {
        SCOPED_TRACE(c.focus);
        backend.ControlWidget(dlg, c.focus)->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dlg.GetFocus(), c.focus);
        EXPECT_EQ(ok->isDefault(), c.okDefault);
        EXPECT_EQ(cancel->isDefault(), !c.okDefault);
    }
    backend.ControlWidget(dlg, 1002)->setFocus();
    QApplication::processEvents();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(backend.ControlWidget(dlg, 1002), &tab);
    QApplication::processEvents();
    EXPECT_EQ(dlg.GetFocus(), 1004u);
    dlg.DestroyWindow();
}

// An edit shows the selection the program sets, a multi-line one scrolled to its caret,
// once: the user's own caret stays where the user put it through later changes of the
// model, and a new text opens at its start.
TEST_F(QtDialog, EditsShowTheSelectionTheProgramSets) {
    ui::Dialog dlg(903);
    ASSERT_TRUE(dlg.Create());
    auto* edit = qobject_cast<QPlainTextEdit*>(backend.ControlWidget(dlg, 1301));
    ASSERT_NE(edit, nullptr);
    QScrollBar* bar = edit->verticalScrollBar();
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    text += "the end";
    dlg.SetDlgItemText(1301, text);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    dlg.SetSel(1301, text.size(), text.size());
    dlg.SetItemTextColor(1301, ui::RGB(255, 0, 0));  // the same text is not put in again
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect()));
    EXPECT_EQ(edit->textCursor().position(), edit->document()->characterCount() - 1);

    edit->moveCursor(QTextCursor::Start);
    dlg.SetItemTextColor(1301, ui::RGB(0, 0, 255));
    QApplication::processEvents();
    EXPECT_EQ(edit->textCursor().position(), 0);
    EXPECT_EQ(bar->value(), 0);

    dlg.SetSel(1301, 5, 12);  // a line break is one character of the widget
    QApplication::processEvents();
    EXPECT_EQ(edit->textCursor().selectedText(), QString("1") + QChar::ParagraphSeparator + "line");

    dlg.SetDlgItemText(1301, text + "\r\nmore");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    dlg.DestroyWindow();

    sample::SampleDialog settings;
    ASSERT_TRUE(settings.Create());
    auto* line = qobject_cast<QLineEdit*>(backend.ControlWidget(settings, 1005));
    ASSERT_NE(line, nullptr);
    settings.SetDlgItemText(1005, "abcdef");
    settings.SetSel(1005, 1, 4);
    QApplication::processEvents();
    EXPECT_EQ(line->selectedText(), "bcd");
    EXPECT_EQ(line->cursorPosition(), 4);
    settings.DestroyWindow();
}

}  // namespace

// After a check refused a field, the field has the focus with its whole text selected, so
// that a key typed replaces the refused value, whichever check refused it.
TEST_F(QtDialog, ARefusedFieldIsSelectedWholeAndTypingReplacesIt) {
    struct Case {
        unsigned id;
        const char* text;
    };
    for (const Case c : {Case{1001, "51"}, Case{1001, "12x"}, Case{1002, "5"}, Case{1004, "3"}}) {
        SCOPED_TRACE(c.text);
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        window->show();
        QApplication::setActiveWindow(window);
        dlg.SetDlgItemText(c.id, c.text);
        auto* edit = qobject_cast<QLineEdit*>(backend.ControlWidget(dlg, c.id));
        auto* ok = qobject_cast<QPushButton*>(backend.ControlWidget(dlg, ui::IDOK));
        ASSERT_TRUE(edit && ok);
        ok->setFocus(Qt::MouseFocusReason);  // as the click on it puts it there
        QApplication::processEvents();
        bool answered = false;
        OnNextModal<QMessageBox>([&answered](QMessageBox& box) {
            answered = true;
            box.accept();
        });
        ok->click();
        QApplication::processEvents();
        ASSERT_TRUE(answered);
        EXPECT_FALSE(dlg.IsEnded());
        EXPECT_EQ(dlg.GetFocus(), c.id);
        // The window takes the focus back from the box when the window system activates it.
        EXPECT_EQ(window->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText().toStdString(), c.text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, "7");
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), "7");
        EXPECT_EQ(dlg.GetDlgItemText(c.id), "7");
        dlg.DestroyWindow();
    }
}

// An edit that takes the focus as the dialog's first focus, by Tab or by its label's
// mnemonic has its whole text selected in its widget: the digit typed replaces it.
TEST_F(QtDialog, AnEditTheKeyboardFocusesIsSelectedWholeAndTypingReplacesIt) {
    struct Case {
        const char* how;
        std::function<void(ui::qt::QtBackend&, ui::Dialog&)> act;
        unsigned field;
    };
    const Case cases[] = {
        {"first focus", [](ui::qt::QtBackend&, ui::Dialog&) {}, 1001},
        {"Tab",
         [](ui::qt::QtBackend& b, ui::Dialog& d) {
             QTest::keyClick(b.ControlWidget(d, 1001), Qt::Key_Tab);
         },
         1002},
        {"the label of the field",
         [](ui::qt::QtBackend& b, ui::Dialog& d) {
             QTest::keyClick(b.ControlWidget(d, 1001), Qt::Key_C, Qt::AltModifier);
         },
         1002},
        {"the label of the field from a button",
         [](ui::qt::QtBackend& b, ui::Dialog& d) {
             QWidget* ok = b.ControlWidget(d, ui::IDOK);
             ok->setFocus(Qt::MouseFocusReason);
             QTest::keyClick(ok, Qt::Key_O, Qt::AltModifier);
         },
         1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        c.act(backend, dlg);
        QApplication::processEvents();
        auto* edit = qobject_cast<QLineEdit*>(backend.ControlWidget(dlg, c.field));
        ASSERT_TRUE(edit);
        EXPECT_EQ(dlg.GetFocus(), c.field);
        EXPECT_EQ(window->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), edit->text());
        QTest::keyClick(edit, Qt::Key_7, Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), "7");
        EXPECT_EQ(dlg.GetDlgItemText(c.field), "7");
        dlg.DestroyWindow();
    }
}

// The widgets of a dialog whose window went wait to be deleted; input queued for them
// before then reaches no dialog: neither the one whose window went, which may be created
// again, nor one that is gone altogether.
TEST_F(QtDialog, InputQueuedForTheWidgetsOfAClosedDialogReachesNoDialog) {
    using Queue = std::function<void(QWidget * window, QWidget * ok, QWidget * check)>;
    const std::pair<const char*, Queue> cases[] = {
        {"a click on OK",
         [](QWidget*, QWidget* ok, QWidget*) {
             QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
         }},
        {"a click on a check box",
         [](QWidget*, QWidget*, QWidget* check) {
             QMetaObject::invokeMethod(check, "click", Qt::QueuedConnection);
         }},
        {"Escape",
         [](QWidget* window, QWidget*, QWidget*) {
             QCoreApplication::postEvent(
                 window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         }},
        {"the close box", [](QWidget* window, QWidget*,
                             QWidget*) { QCoreApplication::postEvent(window, new QCloseEvent); }},
    };
    auto queue = [this](const Queue& q, ui::Dialog& d) {
        q(backend.WindowOf(d), backend.ControlWidget(d, ui::IDOK), backend.ControlWidget(d, 1006));
    };
    for (const auto& [what, q] : cases) {
        SCOPED_TRACE(what);
        sample::SampleDialog dlg;
        int reached = 0;
        for (unsigned id : {unsigned(ui::IDOK), unsigned(ui::IDCANCEL), 1006u})
            dlg.OnClicked(id, [&reached] { ++reached; });
        ASSERT_TRUE(dlg.Create());
        const int checked = dlg.IsDlgButtonChecked(1006);
        queue(q, dlg);
        dlg.DestroyWindow();
        QApplication::processEvents();
        EXPECT_EQ(reached, 0);
        EXPECT_FALSE(dlg.IsEnded());
        EXPECT_EQ(dlg.IsDlgButtonChecked(1006), checked);

        auto gone = std::make_unique<sample::SampleDialog>();
        ASSERT_TRUE(gone->Create());
        queue(q, *gone);
        gone.reset();
        QApplication::processEvents();  // the sanitizers catch a use of the dialog's memory
    }
}

// A dialog opened over another is that window's own; when the other window goes first, the
// dialog stays on the screen as a window of its own and goes on showing its model.
TEST_F(QtDialog, ADialogOutlivesTheWindowItWasOpenedOver) {
    auto outer = std::make_unique<ui::Dialog>(901);
    ASSERT_TRUE(outer->Create());
    ui::Dialog inner(902);
    ASSERT_TRUE(inner.Create());
    QPointer<QWidget> window = backend.WindowOf(inner);
    ASSERT_EQ(window->parentWidget(), backend.WindowOf(*outer));
    outer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull()) << "deleted with the window it was opened over";
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
    inner.SetWindowText("On its own");
    EXPECT_EQ(window->windowTitle(), "On its own");
}

// A box or a file dialog opens over a window the backend still holds. The window system
// tells late that the focus left a window that went, so Qt may still take a dialog that
// just closed for the active window: a box made that window's own would be deleted with it,
// inside its own loop. It opens over the window left instead, or over none.
TEST_F(QtDialog, BoxesOpenOverAWindowStillOpenNotOneThatJustWent) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a message box", [] { ui::MessageBox("Scanner is busy.", ui::MB_OK); }},
        {"an open dialog",
         [] {
             ui::FileDialogRequest request;
             request.open = true;
             request.title = "Open";
             std::string path;
             ui::GetFileName(request, path);
         }},
        {"a folder browser",
         [] {
             std::string path;
             ui::BrowseForFolder("Folder", "", path);
         }},
    };
    for (bool outerOpen : {true, false}) {
        ui::Dialog outer(901);
        ASSERT_TRUE(outer.Create());
        QWidget* left = outerOpen ? backend.WindowOf(outer) : nullptr;
        if (!outerOpen)
            outer.DestroyWindow();
        for (const auto& [what, show] : cases) {
            SCOPED_TRACE(std::string(what) + (outerOpen ? " over a window" : " over none"));
            ui::Dialog inner(902);
            ASSERT_TRUE(inner.Create());
            QWidget* gone = backend.WindowOf(inner);
            QApplication::setActiveWindow(gone);
            QApplication::processEvents();
            inner.DestroyWindow();
            QApplication::setActiveWindow(gone);  // as the window system has not told yet
            bool opened = false;
            QWidget* owner = nullptr;
            OnNextModal<QDialog>([&](QDialog& box) {
                opened = true;
                owner = box.parentWidget();
                box.reject();
            });
            show();  // the sanitizers catch a box deleted under its own loop
            EXPECT_TRUE(opened);
            EXPECT_EQ(owner, left);
        }
    }
}

namespace {

// Opens the keys dialog shown and active, Letter and OFF checked and "15" in Waiting Time.
void OpenKeysDialog(ui::qt::QtBackend& backend, ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.Create());
    dlg.CheckRadioButton(1502, 1503, 1503);
    dlg.CheckRadioButton(1505, 1506, 1506);
    dlg.SetDlgItemText(1509, "15");
    QWidget* window = backend.WindowOf(dlg);
    window->show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

}  // namespace

// Alt and the letter a control marks reach the dialog as they do headless: a group's caption
// takes the focus into its group, to the button checked there; a label's to its field, its
// text selected; a check box's toggles it, once. The widgets show the dialog's focus.
TEST_F(QtDialog, MarkedLettersOfGroupsLabelsAndButtonsGoThroughTheDialog) {
    struct Case {
        unsigned from;
        Qt::Key key;
        unsigned focus;  // 0: wherever the dialog puts it
        int disableChecked;
    };
    const Case cases[] = {
        {ui::IDOK, Qt::Key_P, 1503, ui::BST_UNCHECKED}, {1503, Qt::Key_B, 1506, ui::BST_UNCHECKED},
        {1506, Qt::Key_P, 1503, ui::BST_UNCHECKED},     {1503, Qt::Key_W, 1509, ui::BST_UNCHECKED},
        {1509, Qt::Key_D, 0, ui::BST_CHECKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " from " +
                     std::to_string(c.from));
        ui::Dialog dlg(905);
        OpenKeysDialog(backend, dlg);
        QWidget* from = backend.ControlWidget(dlg, c.from);
        from->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(dlg.GetFocus(), c.from);
        QTest::keyClick(from, c.key, Qt::AltModifier);
        QApplication::processEvents();
        if (c.focus != 0) {
            EXPECT_EQ(dlg.GetFocus(), c.focus);
        }
        EXPECT_EQ(QApplication::focusWidget(), backend.ControlWidget(dlg, dlg.GetFocus()));
        // The style draws the focus that the keyboard moved.
        EXPECT_TRUE(backend.WindowOf(dlg)->testAttribute(Qt::WA_KeyboardFocusChange));
        EXPECT_EQ(dlg.IsDlgButtonChecked(1507), c.disableChecked);
        EXPECT_EQ(dlg.IsDlgButtonChecked(1503), ui::BST_CHECKED);
        EXPECT_EQ(dlg.IsDlgButtonChecked(1506), ui::BST_CHECKED);
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            EXPECT_EQ(edit->selectedText(), "15");
        }
        dlg.DestroyWindow();
    }
}

// Labels, group captions and buttons show the letter they mark underlined, as the style
// shows a mnemonic: a line that the same text unmarked does not have.
TEST_F(QtDialog, MarkedLettersAreUnderlined) {
    struct Case {
        unsigned id;
        const char* unmarked;
    };
    const Case cases[] = {
        {1501, "Paper Mode"}, {1504, "Buzzer Setting"}, {1508, "Waiting Time:"}, {1507, "Disable"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unmarked);
        ui::Dialog dlg(905);
        OpenKeysDialog(backend, dlg);
        EXPECT_TRUE(
            testsupport::ShowsMarkedLetterUnderlined(backend.ControlWidget(dlg, c.id), c.unmarked));
        dlg.DestroyWindow();
    }
}

// A read-only edit shows the dialog's face where an editable one shows the field's white, so
// that it does not look as if it took typing; made editable, it shows the white again.
TEST_F(QtDialog, AReadOnlyEditLooksReadOnly) {
    ui::Dialog dlg(905);
    OpenKeysDialog(backend, dlg);
    QWidget* window = backend.WindowOf(dlg);
    // A point inside the field's frame, right of its text.
    auto inside = [&](unsigned id) {
        QWidget* w = backend.ControlWidget(dlg, id);
        return w->grab().toImage().pixelColor(w->width() - 5, w->height() / 2);
    };
    const QColor face = window->palette().color(QPalette::Window);
    const QColor field = QApplication::palette("QLineEdit").color(QPalette::Base);
    ASSERT_NE(face, field);
    EXPECT_EQ(inside(1510), face);
    EXPECT_EQ(inside(1509), field);
    dlg.SetReadOnly(1510, false);
    QApplication::processEvents();
    EXPECT_EQ(inside(1510), field);
    dlg.DestroyWindow();

    ui::Dialog log(903);
    ASSERT_TRUE(log.Create());
    auto* multiLine = qobject_cast<QPlainTextEdit*>(backend.ControlWidget(log, 1301));
    ASSERT_NE(multiLine, nullptr);
    QWidget* view = multiLine->viewport();
    EXPECT_EQ(view->grab().toImage().pixelColor(view->width() - 5, view->height() - 5), face);
    log.DestroyWindow();
}
