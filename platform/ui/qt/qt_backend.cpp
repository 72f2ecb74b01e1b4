#include "platform/ui/qt/qt_backend.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/os/folders.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

namespace ui::qt {
namespace {

QColor ToQColor(Color c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
Rect ToRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
// The window with the frame that the window system tells now. A widget's frameGeometry()
// keeps the frame it last learnt, and a maximised window's frame loses borders and handle.
QRect FrameOf(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle ? w->geometry().marginsAdded(handle->frameMargins()) : w->geometry();
}

// "Text (*.txt)|*.*|All (*.*)|*.*||" becomes {"Text (*.txt) (*.*)", "All (*.*) (*.*)"}.
// Qt filters by the patterns in a label's last parentheses and, with the details hidden,
// shows the label without them: the user reads the resource's label, and the resource's
// pattern decides which files are listed, also where the label names another.
QStringList NameFilters(const std::string& filter) {
    QStringList filters;
    QStringList parts = ToQString(filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << parts[i].trimmed() + " (" + patterns + ")";
    }
    return filters;
}

double AverageCharWidth(const QFont& font) {
    static const QString kAlphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(kAlphabet) / kAlphabet.size();
}

// The resources were laid out for a font whose letters average kBaseUnitX pixels and whose
// lines are kBaseUnitY high. Of the sans-serif faces present, take the largest pixel size
// whose lines fit that height, narrowed where needed so that its letters fit the width.
QFont ChooseDialogFont() {
    const QStringList kFaces = {"MS Sans Serif", "DejaVu Sans Condensed", "Liberation Sans",
                                "DejaVu Sans"};
    QStringList installed = QFontDatabase::families();
    for (const QString& face : kFaces) {
        if (!installed.contains(face))
            continue;
        for (int pixels = kBaseUnitY; pixels >= kBaseUnitY / 2; --pixels) {
            QFont font(face);
            font.setPixelSize(pixels);
            if (QFontMetricsF(font).height() > kBaseUnitY)
                continue;
            double average = AverageCharWidth(font);
            if (average > kBaseUnitX) {
                font.setStretch(static_cast<int>(100.0 * kBaseUnitX / average));
                if (AverageCharWidth(font) > kBaseUnitX + 0.05)
                    continue;  // this face cannot be narrowed: a smaller size
            }
            return font;
        }
    }
    QFont font = QApplication::font();
    font.setPixelSize(kBaseUnitY * 3 / 4);
    return font;
}

// An icon control's picture: the icon file of the resources when it can be read, else the
// platform's information icon, so that the place of the icon shows.
QPixmap IconPixmap(const std::string& iconName, int size) {
    if (iconName.empty())
        return {};
    std::string file = iconName;
    if (std::all_of(iconName.begin(), iconName.end(),
                    [](char ch) { return ch >= '0' && ch <= '9'; }) &&
        iconName.size() <= 5) {
        file = FindIcon(static_cast<unsigned>(std::stoul(iconName)));
    }
    QPixmap picture;
    std::span<const unsigned char> embedded = FindIconFile(file);
    bool loaded = !embedded.empty() &&
                  picture.loadFromData(embedded.data(), static_cast<unsigned>(embedded.size()));
    // Other icon files lie beside the program.
    if (!loaded && !file.empty() && file.front() != '/')
        file = os::GetProgramFolder() + "/" + file;
    if (!loaded && (file.empty() || !picture.load(ToQString(file))))
        return QApplication::style()
            ->standardIcon(QStyle::SP_MessageBoxInformation)
            .pixmap(size, size);
    return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void Replay(QPainter& painter, const DisplayList& list) {
    for (const PaintOp& op : list) {
        QPen pen(ToQColor(op.pen.color));
        pen.setWidth(op.pen.width);
        pen.setStyle(op.pen.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
        switch (op.kind) {
            case PaintOp::Kind::Fill:
                painter.fillRect(ToQRect(op.rect), ToQColor(op.color));
                break;
            case PaintOp::Kind::Line:
                painter.setPen(pen);
                painter.drawLine(op.points[0].x, op.points[0].y, op.points[1].x, op.points[1].y);
                break;
            case PaintOp::Kind::Polyline: {
                painter.setPen(pen);
                QPolygon poly;
                for (const Point& p : op.points)
                    poly << QPoint(p.x, p.y);
                painter.drawPolyline(poly);
                break;
            }
            case PaintOp::Kind::Text:
                painter.setPen(ToQColor(op.color));
                painter.drawText(op.points[0].x, op.points[0].y, ToQString(op.text));
                break;
            case PaintOp::Kind::Icon:
                painter.drawPixmap(op.points[0].x, op.points[0].y, IconPixmap(op.text, 32));
                break;
            case PaintOp::Kind::Image: {
                const PaintImage& image = op.image;
                QImage picture(
                    image.pixels.data(), image.width, image.height,
                    static_cast<qsizetype>(image.width) * (image.depth / 8),
                    image.depth == 8 ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
                // A preview shrunk from a scan is smoothed; a map blown up keeps its pixels.
                const bool shrinks =
                    op.rect.Width() < image.width || op.rect.Height() < image.height;
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform, shrinks);
                painter.drawImage(ToQRect(op.rect), picture);
                painter.restore();
                break;
            }
        }
    }
}

// The dialog a window's widgets feed their input to. It is emptied when the dialog's window
// goes: the widgets wait a while for their deletion, and input queued for them meanwhile
// reaches no dialog, neither one that is gone nor one created again.
struct DialogLink {
    Dialog* dialog = nullptr;
};
using Link = std::shared_ptr<DialogLink>;

// The dialog's client area: paints surface 0 and turns window events into model input.
class DialogWidget : public QWidget {
public:
    // A window with an owner is one of the owner's windows: the window manager keeps it
    // above the owner and minimises and restores the two together.
    DialogWidget(Link link, QWidget* owner) : QWidget(owner, Qt::Window), link_(std::move(link)) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
    }
    bool syncing = false;
    // The window system moved or sized the window.
    std::function<void()> moved;
    std::function<void()> resized;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (Dialog* d = link_->dialog)
            Replay(painter, d->Surface(0));
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (!syncing && moved)
            moved();
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (Dialog* d = link_->dialog)
            d->InputSysCommand(static_cast<unsigned>(os::SC_CLOSE));
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!syncing && resized)
            resized();
    }
    void keyPressEvent(QKeyEvent* e) override {
        Dialog* d = link_->dialog;
        if (d && e->key() == Qt::Key_Escape) {
            d->InputKey(VK_ESCAPE);
        } else if (d && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            d->InputKey(VK_RETURN);
        } else {
            QWidget::keyPressEvent(e);
        }
    }

private:
    Link link_;
};

// The window manager tells a window's frame in a property of the window, and may set it
// after it has moved and sized the window (a maximised frame loses its borders): Qt reads
// the property but tells the widget nothing, so a property change of a window is passed on.
class PropertyWatch : public QAbstractNativeEventFilter {
public:
    explicit PropertyWatch(std::function<void(uint32_t window)> changed)
        : changed_(std::move(changed)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        // An X event: its code in the first byte (the top bit marks one sent by a client),
        // a property notification's window in bytes 4 to 7.
        constexpr uint8_t kPropertyNotify = 28;
        const auto* bytes = static_cast<const uint8_t*>(message);
        if ((bytes[0] & 0x7f) == kPropertyNotify) {
            uint32_t window = 0;
            std::memcpy(&window, bytes + 4, sizeof window);
            changed_(window);
        }
        return false;
    }

private:
    std::function<void(uint32_t)> changed_;
};

// Custom-painted frames show their control's surface.
class FrameWidget : public QWidget {
public:
    FrameWidget(Link link, unsigned id, QWidget* parent)
        : QWidget(parent), link_(std::move(link)), id_(id) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, width() - 1, height() - 1);
        if (Dialog* d = link_->dialog)
            Replay(painter, d->Surface(id_));
    }

private:
    Link link_;
    unsigned id_;
};

// A radio button whose arrows are the dialog's: they move within the button's group and
// check the button they reach (Qt's own would pass to the next control, checking none).
class RadioWidget : public QRadioButton {
public:
    RadioWidget(Link link, QWidget* parent) : QRadioButton(parent), link_(std::move(link)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        static constexpr std::pair<int, unsigned> kArrows[] = {{Qt::Key_Left, VK_LEFT},
                                                               {Qt::Key_Up, VK_UP},
                                                               {Qt::Key_Right, VK_RIGHT},
                                                               {Qt::Key_Down, VK_DOWN}};
        for (const auto& [key, virtualKey] : kArrows) {
            if (e->key() == key) {
                if (Dialog* d = link_->dialog)
                    d->InputKey(virtualKey);
                return;
            }
        }
        QRadioButton::keyPressEvent(e);
    }

private:
    Link link_;
};

// Tells the dialog of a focus that an edit took from Tab or Shift+Tab: the dialog selects
// its whole text, as it does for a mnemonic. A click or the program leaves it as it is.
class KeyboardFocusWatch : public QObject {
public:
    KeyboardFocusWatch(Link link, unsigned id, QObject* parent)
        : QObject(parent), link_(std::move(link)), id_(id) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            if (Dialog* d = link_->dialog)
                d->InputFocus(id_, true);
        }
        return false;
    }

private:
    Link link_;
    unsigned id_;
};

// Labels, group boxes and buttons keep the '&' of their text, so that the style underlines
// the letter it marks, and Qt grabs Alt and that letter for them. The key goes to the
// dialog, which moves the focus or clicks as its controls say, Qt's own handling never:
// a letter that two controls share goes to the dialog either way.
class MnemonicWatch : public QObject {
public:
    // Watches `widget`, and goes with it.
    MnemonicWatch(Link link, QWidget* widget) : QObject(widget), link_(std::move(link)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Shortcut)
            return false;
        // The focus moves by the keyboard: the style shows where it went, as after a Tab.
        static_cast<QWidget*>(parent())->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        const QKeySequence& keys = static_cast<QShortcutEvent*>(e)->key();
        const int key = keys.isEmpty() ? 0 : keys[0].key();
        // The dialog knows the letters and digits of ASCII only (MnemonicOf).
        const bool known =
            (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
        if (Dialog* d = link_->dialog; d && known)
            d->InputMnemonic(static_cast<char>(key));
        return true;
    }

private:
    Link link_;
};

class ClickableGroupBox : public QGroupBox {
public:
    ClickableGroupBox(Link link, unsigned id, QWidget* parent)
        : QGroupBox(parent), link_(std::move(link)), id_(id) {}

protected:
    // The resources place a group's first controls just below its caption, as on a frame
    // whose top line runs through the middle of the caption's letters; the styles draw the
    // caption above the frame instead, so the group draws itself.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFontMetrics metrics(font());
        const int line = metrics.ascent() - metrics.capHeight() / 2;
        QStyleOption option;
        option.initFrom(this);
        const int mnemonic =
            Qt::TextShowMnemonic | (style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                                        ? 0
                                        : Qt::TextHideMnemonic);
        const QPalette& colours = palette();
        // An etched frame: a dark line with a light one inside it.
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(0, line, width() - 2, height() - line - 2);
        painter.setPen(colours.color(QPalette::Light));
        painter.drawRect(1, line + 1, width() - 2, height() - line - 2);
        if (title().isEmpty())
            return;
        const int left = kBaseUnitX + kBaseUnitX / 2;
        QRect caption(left, 0, metrics.size(mnemonic, title()).width() + 4, metrics.height());
        painter.fillRect(caption, colours.color(QPalette::Window));
        painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                     QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter | mnemonic, title());
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        QGroupBox::mouseReleaseEvent(e);
        if (Dialog* d = link_->dialog)
            d->InputClick(id_);
    }

private:
    Link link_;
    unsigned id_;
};

}  // namespace

struct QtBackend::Impl {
    struct Window {
        DialogWidget* top = nullptr;
        std::vector<QWidget*> widgets;  // one per control, in the dialog's order
        bool placed = false;            // placed at its first show
        bool frameKept = false;         // its frame, once drawn, brought onto the screen
        Point origin;                   // the model's client origin the window is at
        QPoint asked;                   // the frame corner the window was last moved to
        uint64_t serial = 0;            // the order windows were created in
        Link link;                      // the dialog its widgets' input goes to
    };
    std::map<const Dialog*, Window> windows;
    uint64_t created = 0;
    bool waitCursor = false;
    QMetaObject::Connection focusConnection;
    std::unique_ptr<PropertyWatch> propertyWatch;
    FrameMetrics lastFrame{0, 0};  // the frame a window was last drawn with

    QWidget* MakeControl(const Link& link, const Control& c, QWidget* parent);
    void Sync(Dialog& d, unsigned id);
    void SyncAt(Dialog& d, size_t index);
    void SyncWindow(Dialog& d);
    void Moved(Dialog& d);
    void Resized(Dialog& d);
    // A property of a window changed: its frame is read again once Qt has taken it in.
    void PropertyChanged(uint32_t windowId);
    // The window a box or a file dialog opens over.
    QWidget* BoxOwner() const;
};

QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {
    QApplication::setFont(ChooseDialogFont());
    // Disconnected by the destructor: the application outlives a backend.
    impl_->focusConnection =
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
            for (auto& [dialog, window] : impl_->windows) {
                for (size_t i = 0; i < window.widgets.size(); ++i) {
                    QWidget* widget = window.widgets[i];
                    if (widget == now || (now && widget->isAncestorOf(now))) {
                        const_cast<Dialog*>(dialog)->InputFocus(dialog->Controls()[i].id);
                        return;
                    }
                }
            }
        });
    impl_->propertyWatch = std::make_unique<PropertyWatch>(
        [impl = impl_.get()](uint32_t window) { impl->PropertyChanged(window); });
    qApp->installNativeEventFilter(impl_->propertyWatch.get());
}

QtBackend::~QtBackend() {
    QObject::disconnect(impl_->focusConnection);
    qApp->removeNativeEventFilter(impl_->propertyWatch.get());
    // An owner takes the windows it owns along when it goes.
    std::vector<QPointer<DialogWidget>> tops;
    for (auto& [dialog, window] : impl_->windows)
        tops.emplace_back(window.top);
    for (QPointer<DialogWidget>& top : tops)
        delete top.data();
}

QWidget* QtBackend::WindowOf(const Dialog& dialog) const {
    auto it = impl_->windows.find(&dialog);
    return it == impl_->windows.end() ? nullptr : it->second.top;
}

QWidget* QtBackend::ControlWidget(const Dialog& dialog, unsigned id) const {
    auto it = impl_->windows.find(&dialog);
    if (it == impl_->windows.end())
        return nullptr;
    const auto& controls = dialog.Controls();
    for (size_t i = 0; i < controls.size() && i < it->second.widgets.size(); ++i) {
        if (controls[i].id == id)
            return it->second.widgets[i];
    }
    return nullptr;
}

QWidget* QtBackend::Impl::MakeControl(const Link& link, const Control& c, QWidget* parent) {
    unsigned id = c.id;
    // After any input the control shows the model again: the handlers have the last word.
    auto resync = [this, link, id] {
        if (Dialog* d = link->dialog)
            Sync(*d, id);
    };
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* b = new QPushButton(parent);
            new MnemonicWatch(link, b);
            b->setDefault(c.kind == ControlKind::DefPushButton);
            QObject::connect(b, &QPushButton::clicked, b, [link, id] {
                if (Dialog* d = link->dialog)
                    d->InputClick(id);
            });
            return b;
        }
        case ControlKind::Static: {
            auto* l = new QLabel(parent);
            // Qt shows a label's marked letter, and grabs its key, only for a label with a
            // buddy; the dialog chooses where the focus goes, so the label is its own buddy.
            l->setBuddy(l);
            new MnemonicWatch(link, l);
            return l;
        }
        case ControlKind::GroupBox: {
            auto* g = new ClickableGroupBox(link, id, parent);
            new MnemonicWatch(link, g);
            return g;
        }
        case ControlKind::Edit: {
            if (c.multiline) {
                auto* e = new QPlainTextEdit(parent);
                e->installEventFilter(new KeyboardFocusWatch(link, id, e));
                // In a dialog Tab goes on to the next control, also from a multi-line edit.
                e->setTabChangesFocus(true);
                QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, link, id, resync] {
                    Dialog* d = link->dialog;
                    if (!d || e->property("syncing").toBool())
                        return;
                    d->InputText(id, e->toPlainText().toStdString());
                    resync();
                });
                return e;
            }
            auto* e = new QLineEdit(parent);
            e->installEventFilter(new KeyboardFocusWatch(link, id, e));
            QObject::connect(e, &QLineEdit::textEdited, e, [link, id](const QString& text) {
                if (Dialog* d = link->dialog)
                    d->InputText(id, text.toStdString());
            });
            QObject::connect(e, &QLineEdit::editingFinished, e, resync);
            return e;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            QAbstractButton* b = c.kind == ControlKind::CheckBox
                                     ? static_cast<QAbstractButton*>(new QCheckBox(parent))
                                     : new RadioWidget(link, parent);
            new MnemonicWatch(link, b);
            b->setAutoExclusive(false);
            QObject::connect(b, &QAbstractButton::clicked, b, [link, id, resync] {
                if (Dialog* d = link->dialog)
                    d->InputClick(id);
                resync();
            });
            return b;
        }
        case ControlKind::ComboBox: {
            auto* cb = new QComboBox(parent);
            QObject::connect(cb, &QComboBox::activated, cb, [link, id](int index) {
                if (Dialog* d = link->dialog)
                    d->InputSelect(id, index);
            });
            return cb;
        }
        case ControlKind::ListBox: {
            auto* l = new QListWidget(parent);
            QObject::connect(l, &QListWidget::currentRowChanged, l, [l, link, id](int row) {
                Dialog* d = link->dialog;
                if (d && !l->property("syncing").toBool())
                    d->InputSelect(id, row);
            });
            return l;
        }
        case ControlKind::Spin: {
            auto* w = new QWidget(parent);
            auto* layout = new QVBoxLayout(w);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* up = new QToolButton(w);
            auto* down = new QToolButton(w);
            up->setArrowType(Qt::UpArrow);
            down->setArrowType(Qt::DownArrow);
            // An up-down control is no tab stop: Tab goes from its buddy to the next field.
            up->setFocusPolicy(Qt::NoFocus);
            down->setFocusPolicy(Qt::NoFocus);
            up->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            down->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(up);
            layout->addWidget(down);
            QObject::connect(up, &QToolButton::clicked, w, [link, id] {
                if (Dialog* d = link->dialog)
                    d->InputSpin(id, true);
            });
            QObject::connect(down, &QToolButton::clicked, w, [link, id] {
                if (Dialog* d = link->dialog)
                    d->InputSpin(id, false);
            });
            return w;
        }
        case ControlKind::ScrollBar: {
            auto* s = new QScrollBar(Qt::Horizontal, parent);
            QObject::connect(s, &QScrollBar::actionTriggered, s, [s, link, id, resync](int action) {
                Dialog* d = link->dialog;
                if (!d)
                    return;
                unsigned code = SB_ENDSCROLL;
                switch (action) {
                    case QAbstractSlider::SliderSingleStepAdd:
                        code = SB_LINERIGHT;
                        break;
                    case QAbstractSlider::SliderSingleStepSub:
                        code = SB_LINELEFT;
                        break;
                    case QAbstractSlider::SliderPageStepAdd:
                        code = SB_PAGERIGHT;
                        break;
                    case QAbstractSlider::SliderPageStepSub:
                        code = SB_PAGELEFT;
                        break;
                    case QAbstractSlider::SliderToMinimum:
                        code = SB_LEFT;
                        break;
                    case QAbstractSlider::SliderToMaximum:
                        code = SB_RIGHT;
                        break;
                    case QAbstractSlider::SliderMove:
                        code = SB_THUMBTRACK;
                        break;
                    default:
                        return;
                }
                d->InputScroll(id, code, s->sliderPosition());
                // The slider moves itself after this signal; put it back where the model is.
                QTimer::singleShot(0, s, resync);
            });
            QObject::connect(s, &QScrollBar::sliderReleased, s, [s, link, id, resync] {
                Dialog* d = link->dialog;
                if (!d)
                    return;
                d->InputScroll(id, SB_THUMBPOSITION, s->sliderPosition());
                d->InputScroll(id, SB_ENDSCROLL, 0);
                resync();
            });
            return s;
        }
        case ControlKind::Frame:
            return new FrameWidget(link, id, parent);
        case ControlKind::Icon:
            return new QLabel(parent);
    }
    return new QWidget(parent);
}

void QtBackend::Impl::Sync(Dialog& d, unsigned id) {
    const auto& controls = d.Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id == id)
            SyncAt(d, i);
    }
}

// Controls without an id share 0xFFFF, so widgets are matched by position.
namespace {

// A control's own text colour is for its enabled look; disabled, its text greys as the
// desktop draws a disabled static or edit, whatever colour it was given.
void SetEnabledTextColor(QWidget& w, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = w.palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    w.setPalette(p);
}

// A read-only edit shows the dialog's face, as the desktop draws one, so that it does not
// look as if it took typing; an editable one shows the field's own base.
void SetReadOnlyLook(QWidget& w, bool readOnly) {
    const QPalette standard = QApplication::palette(&w);
    const QPalette::ColorRole role = readOnly ? QPalette::Window : QPalette::Base;
    QPalette p = w.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setBrush(group, QPalette::Base, standard.brush(group, role));
    w.setPalette(p);
}

// A multi-line edit's text as its widget holds it: a line break is one character there.
QString PlainText(std::string_view text) {
    return ToQString(text).replace("\r\n", "\n");
}

// A byte position of the model's text as a position of the widget's text.
int QtPosition(const Control& c, size_t position) {
    const std::string_view before = std::string_view(c.text).substr(0, position);
    return static_cast<int>((c.multiline ? PlainText(before) : ToQString(before)).size());
}

// Shows a selection the program set since the last one shown, its caret scrolled into view.
template <typename Apply>
void ShowNewSelection(QWidget& w, const Control& c, Apply apply) {
    if (w.property("selectionSets").toUInt() == c.selectionSets)
        return;
    w.setProperty("selectionSets", c.selectionSets);
    apply(QtPosition(c, c.selStart), QtPosition(c, c.selEnd));
}

// Tab comes into a radio group at the dialog's stop of the group and goes on past the
// group's others, which take the focus by a click or an arrow.
void SetGroupTabStop(const Dialog& d, const std::vector<QWidget*>& widgets,
                     Dialog::IndexRange group) {
    const size_t stop = d.RadioGroupStop(group);
    for (size_t i = group.first; i < group.last && i < widgets.size(); ++i)
        widgets[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace

void QtBackend::Impl::SyncAt(Dialog& d, size_t index) {
    auto wit = windows.find(&d);
    if (wit == windows.end() || index >= wit->second.widgets.size())
        return;
    const Control* c = &d.Controls()[index];
    QWidget* w = wit->second.widgets[index];
    QSignalBlocker block(w);
    w->setGeometry(ToQRect(c->rect));
    w->setVisible(c->visible);
    w->setEnabled(c->enabled);
    QString text = ToQString(c->text);
    switch (c->kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            static_cast<QPushButton*>(w)->setText(text);
            break;
        case ControlKind::Static: {
            auto* l = static_cast<QLabel*>(w);
            l->setText(text);
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
            if (c->alignment == "RTEXT")
                align = Qt::AlignRight | Qt::AlignTop;
            if (c->alignment == "CTEXT")
                align = Qt::AlignHCenter | Qt::AlignTop;
            l->setAlignment(align);
            l->setWordWrap(true);
            SetEnabledTextColor(*l, QPalette::WindowText, ToQColor(c->EffectiveTextColor()));
            break;
        }
        case ControlKind::GroupBox:
            static_cast<QGroupBox*>(w)->setTitle(text);
            break;
        case ControlKind::Edit: {
            SetEnabledTextColor(*w, QPalette::Text, ToQColor(c->EffectiveTextColor()));
            SetReadOnlyLook(*w, c->readOnly);
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                if (e->text() != text)
                    e->setText(text);
                e->setReadOnly(c->readOnly);
                // Qt sets the text again when the limit is set, which drops the selection
                // and the caret: only a new limit is set.
                const int limit = c->limit ? static_cast<int>(c->limit) : 32767;
                if (e->maxLength() != limit)
                    e->setMaxLength(limit);
                if (c->digitsOnly && !e->validator()) {
                    e->setValidator(
                        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
                }
                ShowNewSelection(*e, *c,
                                 [e](int start, int end) { e->setSelection(start, end - start); });
            } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
                if (m->toPlainText() != PlainText(c->text)) {
                    m->setProperty("syncing", true);
                    m->setPlainText(text);
                    m->setProperty("syncing", false);
                }
                m->setReadOnly(c->readOnly);
                ShowNewSelection(*m, *c, [m](int start, int end) {
                    QTextCursor cursor = m->textCursor();
                    cursor.setPosition(start);
                    cursor.setPosition(end, QTextCursor::KeepAnchor);
                    m->setTextCursor(cursor);
                    m->ensureCursorVisible();
                });
            }
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            auto* b = static_cast<QAbstractButton*>(w);
            b->setText(text);
            b->setChecked(c->check == BST_CHECKED);
            if (c->kind == ControlKind::RadioButton)
                SetGroupTabStop(d, wit->second.widgets, d.RadioGroupAt(index));
            break;
        }
        case ControlKind::ComboBox: {
            auto* cb = static_cast<QComboBox*>(w);
            cb->clear();
            for (const std::string& item : c->items)
                cb->addItem(ToQString(item));
            cb->setCurrentIndex(c->selection);
            // The resource's height is that of the open list; the closed box is one line.
            w->setGeometry(c->rect.left, c->rect.top, c->rect.Width(), cb->sizeHint().height());
            break;
        }
        case ControlKind::ListBox: {
            auto* l = static_cast<QListWidget*>(w);
            l->setProperty("syncing", true);
            l->clear();
            for (const std::string& item : c->items)
                l->addItem(ToQString(item));
            l->setCurrentRow(c->selection);
            l->setProperty("syncing", false);
            break;
        }
        case ControlKind::ScrollBar: {
            auto* s = static_cast<QScrollBar*>(w);
            int page = static_cast<int>(c->scroll.page);
            s->setRange(c->scroll.min,
                        std::max(c->scroll.min, c->scroll.max - (page ? page - 1 : 0)));
            s->setPageStep(std::max(page, 1));
            s->setValue(c->scroll.pos);
            break;
        }
        case ControlKind::Frame:
            w->update();
            break;
        case ControlKind::Icon:
            static_cast<QLabel*>(w)->setPixmap(
                IconPixmap(c->iconName, std::min(c->rect.Width(), c->rect.Height())));
            break;
        case ControlKind::Spin:
            break;
    }
}

void QtBackend::Impl::SyncWindow(Dialog& d) {
    auto it = windows.find(&d);
    if (it == windows.end())
        return;
    DialogWidget* top = it->second.top;
    top->syncing = true;
    top->setWindowTitle(ToQString(d.GetWindowText()));
    if (d.GetIcon() != top->property("iconId").toUInt()) {
        top->setProperty("iconId", d.GetIcon());
        QIcon icon = d.GetIcon() ? QIcon(IconPixmap(std::to_string(d.GetIcon()), 32)) : QIcon();
        top->setWindowIcon(icon);
        // The first window's icon is the program's: boxes and dialogs without one of their
        // own show it too.
        if (QApplication::windowIcon().isNull() && !icon.isNull())
            QApplication::setWindowIcon(icon);
    }
    Rect client = d.GetClientRect();
    if (top->size() != QSize(client.Width(), client.Height()))
        top->resize(client.Width(), client.Height());
    // Placed at its first show, then moved only when the program moves it: the window
    // stays where the user or the window manager puts it.
    Impl::Window& window = it->second;
    if (d.IsWindowVisible() && (!window.placed || d.ClientOrigin() != window.origin)) {
        window.placed = true;
        window.origin = d.ClientOrigin();
        window.asked = {d.GetWindowRect().left, d.GetWindowRect().top};
        top->move(window.asked);  // the frame's corner
    }
    // A window of an owner is its dialog, with no minimise or maximise button of its own.
    // The close button stays in the hints whether Close is grey or not: the model refuses
    // a grey Close, and hints without it would offer the window manager every function.
    const bool owned = top->parentWidget() != nullptr;
    Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                            Qt::WindowCloseButtonHint;
    if (!owned && d.HasMinimizeBox())
        flags |= Qt::WindowMinimizeButtonHint;
    if (top->windowFlags() != flags) {
        // A shown window is told in place: setting the widget's flags would take it down
        // and show it anew, where the window system puts its client area at its frame.
        if (top->isVisible() && top->windowHandle()) {
            top->overrideWindowFlags(flags);
            top->windowHandle()->setFlags(flags);
        } else {
            top->setWindowFlags(flags);
        }
    }
    if (!d.IsResizable()) {
        top->setFixedSize(client.Width(), client.Height());
    } else {
        // The window manager keeps the smallest size itself while an edge is dragged.
        const Size min = d.MinTrackSize();
        const Rect frame = d.GetWindowRect();
        top->setMinimumSize(std::max(0, min.cx - frame.Width() + client.Width()),
                            std::max(0, min.cy - frame.Height() + client.Height()));
    }
    // The focused push button shows the default border, since it takes Return; with the
    // focus elsewhere the resource's default button has it.
    const Control* focused = d.GetFocus() ? d.GetDlgItem(d.GetFocus()) : nullptr;
    const bool buttonFocused = focused && (focused->kind == ControlKind::PushButton ||
                                           focused->kind == ControlKind::DefPushButton);
    const std::vector<Control>& controls = d.Controls();
    for (size_t i = 0; i < controls.size() && i < it->second.widgets.size(); ++i) {
        if (auto* b = qobject_cast<QPushButton*>(it->second.widgets[i])) {
            b->setDefault(buttonFocused ? &controls[i] == focused
                                        : controls[i].kind == ControlKind::DefPushButton);
        }
    }
    top->syncing = false;
}

void QtBackend::Impl::Moved(Dialog& d) {
    auto it = windows.find(&d);
    if (it == windows.end() || !it->second.placed)
        return;
    Window& window = it->second;
    const QRect frame = FrameOf(window.top);
    const QRect client = window.top->geometry();
    // The first window is placed before any frame is known: once the window manager has
    // drawn its frame, the frame is brought wholly onto the screen.
    const bool framed = window.frameKept;
    if (!window.frameKept && frame != client) {
        window.frameKept = true;
        const Rect kept = KeepWithin(ToRect(frame), GetBackend().WorkArea(ToRect(frame)));
        if (kept.left != frame.left() || kept.top != frame.top()) {
            window.asked = {kept.left, kept.top};
            window.top->move(window.asked);
            return;  // its own move event follows
        }
    }
    // Once framed, a corner other than the one asked for is where the user dragged it.
    d.InputMove(ToRect(frame), {client.left(), client.top()},
                framed && frame.topLeft() != window.asked);
    window.origin = d.ClientOrigin();
    const int border = client.left() - frame.left();
    lastFrame = {border, client.top() - frame.top() - border};
}

void QtBackend::Impl::Resized(Dialog& d) {
    auto it = windows.find(&d);
    if (it == windows.end() || !it->second.placed)
        return;
    Window& window = it->second;
    const QRect client = window.top->geometry();
    const Rect model = d.GetClientRect();
    if (client.width() == model.Width() && client.height() == model.Height())
        return;  // not sized: where it went, its move tells
    // The window manager's size and place stand as they are, frame included (the frame
    // of a maximised window has neither borders nor handle): the model takes them, and
    // the window goes nowhere but where the dialog itself then asks.
    window.origin = {client.left(), client.top()};
    d.InputResize(ToRect(FrameOf(window.top)), ToRect(client));
}

void QtBackend::Impl::PropertyChanged(uint32_t windowId) {
    for (auto& [dialog, window] : windows) {
        if (window.top->internalWinId() != windowId)
            continue;
        // Read once Qt has handled the notification; a window gone by then is left alone.
        QTimer::singleShot(0, window.top, [this, link = window.link] {
            Dialog* d = link->dialog;
            auto it = d ? windows.find(d) : windows.end();
            if (it == windows.end())
                return;
            const Rect model = d->GetClientRect();
            // A window whose size the model has yet to take is read when it does.
            if (it->second.top->size() == QSize(model.Width(), model.Height()))
                Moved(*d);
        });
        return;
    }
}

Rect QtBackend::WorkArea(const Rect& near) const {
    QScreen* screen = nullptr;
    if (near.Width() > 0 && near.Height() > 0)
        screen = QGuiApplication::screenAt(ToQRect(near).center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? ToRect(screen->availableGeometry()) : Backend::WorkArea(near);
}

FrameMetrics QtBackend::WindowFrame() const {
    for (const auto& [dialog, window] : impl_->windows) {
        if (!window.top->isVisible())
            continue;
        QRect frame = window.top->frameGeometry();
        QRect client = window.top->geometry();
        int border = client.left() - frame.left();
        return {border, client.top() - frame.top() - border};
    }
    return impl_->lastFrame;
}

void QtBackend::Created(Dialog& dialog) {
    Impl::Window window;
    window.link = std::make_shared<DialogLink>(DialogLink{&dialog});
    window.top =
        new DialogWidget(window.link, dialog.Owner() ? WindowOf(*dialog.Owner()) : nullptr);
    window.serial = ++impl_->created;
    window.top->moved = [this, &dialog] { impl_->Moved(dialog); };
    window.top->resized = [this, &dialog] { impl_->Resized(dialog); };
    // Qt takes a modality only before the window is shown, and a window hidden and shown
    // again at once can be lost by the window manager, never to appear.
    if (dialog.IsModal())
        window.top->setWindowModality(Qt::ApplicationModal);
    for (const Control& c : dialog.Controls()) {
        window.widgets.push_back(impl_->MakeControl(window.link, c, window.top));
    }
    impl_->windows[&dialog] = window;
    impl_->SyncWindow(dialog);
    for (size_t i = 0; i < dialog.Controls().size(); ++i)
        impl_->SyncAt(dialog, i);
    if (dialog.IsWindowVisible())
        window.top->show();
}

void QtBackend::Destroyed(Dialog& dialog) {
    auto it = impl_->windows.find(&dialog);
    if (it == impl_->windows.end())
        return;
    DialogWidget* top = it->second.top;
    it->second.link->dialog = nullptr;
    top->moved = nullptr;  // its last events may outlive the backend
    top->resized = nullptr;
    top->hide();
    // The windows it owns stay: they become windows of their own.
    for (auto& [other, window] : impl_->windows) {
        if (window.top->parentWidget() == top) {
            const bool shown = window.top->isVisible();
            window.top->setParent(nullptr, window.top->windowFlags());
            impl_->SyncWindow(*const_cast<Dialog*>(other));
            window.top->setVisible(shown);
        }
    }
    top->deleteLater();
    impl_->windows.erase(it);
}

void QtBackend::Changed(Dialog& dialog, unsigned controlId) {
    if (controlId == 0) {
        impl_->SyncWindow(dialog);
        auto it = impl_->windows.find(&dialog);
        if (it != impl_->windows.end()) {
            it->second.top->setVisible(dialog.IsWindowVisible());
            if (dialog.IsIconic())
                it->second.top->showMinimized();
            QWidget* focus = dialog.GetFocus() ? ControlWidget(dialog, dialog.GetFocus()) : nullptr;
            if (focus && !focus->hasFocus()) {
                QSignalBlocker block(qApp);
                focus->setFocus();
            }
        }
    } else {
        impl_->Sync(dialog, controlId);
    }
}

void QtBackend::Repaint(Dialog& dialog) {
    auto it = impl_->windows.find(&dialog);
    if (it == impl_->windows.end())
        return;
    it->second.top->update();
    for (QWidget* w : it->second.widgets) {
        if (dynamic_cast<FrameWidget*>(w))
            w->update();
    }
}

void QtBackend::Flash(Dialog& dialog, unsigned) {
    if (QWidget* w = WindowOf(dialog))
        QApplication::alert(w);
}

void QtBackend::BringToFront(Dialog& dialog) {
    if (QWidget* w = WindowOf(dialog)) {
        // A minimised window comes back as it was before, a maximised one stays maximised.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->activateWindow();
    }
}

bool QtBackend::IsForeground(const Dialog& dialog) const {
    QWidget* w = WindowOf(dialog);
    return w && w->isActiveWindow();
}

void QtBackend::SetCursor(Cursor cursor) {
    bool wait = cursor == Cursor::Wait;
    if (wait == impl_->waitCursor)
        return;
    impl_->waitCursor = wait;
    if (wait) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void QtBackend::RunModal(Dialog& dialog) {
    if (QWidget* w = WindowOf(dialog))
        w->show();
    EventLoop& loop = EventLoop::Get();
    while (!dialog.IsEnded()) {
        loop.PollInput();
        loop.ProcessPending(0, UINT32_MAX, false);
        if (dialog.IsEnded())
            break;
        WaitInput(loop.NextTimerDelay());
    }
}

// Boxes and file dialogs belong to the window the user works in: modal over it and
// centred on it, as the desktop shows an owned box. Only a shown window of the backend's
// own will do: the window system tells late that the focus left a window, so Qt may still
// take a dialog that has just gone (its widget waiting to be deleted) for the active one,
// and a box of that window would be deleted with it. Without one in front (the window
// manager has not activated one yet, or there is none) the program's newest shown window.
QWidget* QtBackend::Impl::BoxOwner() const {
    const Window* newest = nullptr;
    for (const auto& [dialog, window] : windows) {
        if (window.top->isVisible() && (!newest || window.serial > newest->serial))
            newest = &window;
    }
    for (const QWidget* front : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        for (const auto& [dialog, window] : windows) {
            if (front && window.top == front && window.top->isVisible())
                return window.top;
        }
    }
    return newest ? newest->top : nullptr;
}

void QtBackend::PollInput() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtBackend::WaitInput(uint32_t milliseconds) {
    // Messages from other programs arrive on sockets Qt does not watch: look again soon.
    constexpr uint32_t kLongestWait = 50;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(std::min(milliseconds, kLongestWait)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

namespace {

// A box text whose lines hold "label<tabs>value" pairs, as the information boxes build
// them, as a table of two columns: the values start beyond the widest label, however many
// tabs each label took to reach them in the system's own font. Empty for a text without.
QString TabbedBoxText(const QString& text) {
    if (!text.contains(u'\t'))
        return {};
    auto cell = [](const QString& t, const char* attributes) {
        return QString("<td %1>%2</td>")
            .arg(QString(attributes), t.isEmpty() ? QString("&nbsp;") : t.toHtmlEscaped());
    };
    QString html = "<table cellspacing=\"0\" cellpadding=\"0\">";
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0) {
            html += "<tr>" + cell(line, "colspan=\"2\" style=\"white-space:pre\"") + "</tr>";
            continue;
        }
        qsizetype value = tab;
        while (value < line.size() && line[value] == u'\t')
            ++value;
        html += "<tr>" + cell(line.left(tab), "style=\"white-space:pre\"") +
                cell(line.mid(value), "style=\"white-space:pre; padding-left:12px\"") + "</tr>";
    }
    return html + "</table>";
}

}  // namespace

int QtBackend::MessageBox(std::string_view text, unsigned type, std::string_view caption) {
    QMessageBox box(impl_->BoxOwner());
    box.setWindowTitle(ToQString(caption));
    const QString plain = ToQString(text);
    const QString tabbed = TabbedBoxText(plain);
    box.setTextFormat(tabbed.isEmpty() ? Qt::PlainText : Qt::RichText);
    box.setText(tabbed.isEmpty() ? plain : tabbed);
    switch (type & MB_ICONMASK) {
        case MB_ICONSTOP:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{QMessageBox::Abort, IDABORT},
                       {QMessageBox::Retry, IDRETRY},
                       {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES},
                       {QMessageBox::No, IDNO},
                       {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        default:
            buttons = {{QMessageBox::Ok, IDOK}};
            break;
    }
    QMessageBox::StandardButtons set;
    for (const Button& b : buttons)
        set |= b.qt;
    box.setStandardButtons(set);
    // Window managers centre the caption over the whole title bar, between the bar's icon
    // and buttons on one side and as much room on the other; some draw minimise and maximise
    // on every dialog, whatever it asks for. The box is made wide enough for its whole
    // caption beside four such elements on each side, each about as wide as the bar is high.
    constexpr int kTitleBarElements = 4;
    const FrameMetrics frame = WindowFrame();
    const int bar = frame.caption > 0 ? frame.caption : FrameMetrics{}.caption;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleRoom =
        QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 2 * kTitleBarElements * bar;
    const QScreen* screen = box.screen();
    const int widest = screen ? screen->availableGeometry().width() - 2 * frame.border : titleRoom;
    // A row of no height across the box's layout holds it at that width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid && !box.windowTitle().isEmpty()) {
        grid->addItem(new QSpacerItem(std::min(titleRoom, widest), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Minimum),
                      0, 0, 1, grid->columnCount());
    }
    // Another program's request to close a window ends the box at once.
    std::vector<std::unique_ptr<QSocketNotifier>> requests;
    for (int fd : EventLoop::Get().BoxOpenSources()) {
        requests.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
        QObject::connect(requests.back().get(), &QSocketNotifier::activated, &box, [&box] {
            EventLoop::Get().ReadBoxOpenSources();
            if (EventLoop::Get().CloseRequested())
                box.reject();
        });
    }
    int pressed = box.exec();
    for (const Button& b : buttons) {
        if (pressed == b.qt)
            return b.id;
    }
    return buttons.size() == 1 ? IDOK : IDCANCEL;
}

bool QtBackend::FileDialog(const FileDialogRequest& request, std::string& path) {
    QFileDialog dialog(impl_->BoxOwner(), ToQString(request.title), ToQString(request.folder));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open && request.fileMustExist ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    QStringList filters = NameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(filters);
    }
    // Qt adds the extension before it asks about replacing a file, so the prompt is about
    // the name that will be written.
    if (!request.open && !request.defaultExtension.empty())
        dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.fileName.empty())
        dialog.selectFile(ToQString(request.fileName));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return false;
    path = chosen.front().toStdString();
    return true;
}

bool QtBackend::BrowseForFolder(std::string_view title, std::string_view startFolder,
                                std::string& path) {
    QString chosen = QFileDialog::getExistingDirectory(impl_->BoxOwner(), ToQString(title),
                                                       ToQString(startFolder));
    if (chosen.isEmpty())
        return false;
    path = chosen.toStdString();
    return true;
}

void ReplayDisplayList(QPainter& painter, const DisplayList& list) {
    Replay(painter, list);
}

}  // namespace ui::qt
