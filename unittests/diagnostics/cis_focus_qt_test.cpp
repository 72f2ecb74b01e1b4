// The sensor-line tool with real Qt widgets on the offscreen platform, running on an
// emulated Lumifold 2992: the graph drawn into the frame, at the dialog's size and enlarged,
// saved as PNG files, and the replayed display list probed at computed pixels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "diagnostics/cis_focus_dlg.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/level_records.h"
#include "scanner/scanner_context.h"
#include "scsi/scanner_lock.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/qt_application.h"

namespace {

std::string OutputFolder() {
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    return folder;
}

// Real Qt widgets, virtual time, one emulated scanner and the tool open on it.
class QtCisFocus : public ::testing::Test {
protected:
    void TearDown() override {
        if (dlg_ && dlg_->IsCreated())
            dlg_->DestroyWindow();
        dlg_.reset();
        ReleaseScanner();
        testsupport::CloseEmulated();
        ui::SetBackend(nullptr);
    }
    // `preset` sets up the scanner before the tool reads it.
    CDlgCisFocus& Open(const char* vendor, const char* product, int focusMode,
                       const std::function<void(emu::EmulatedScanner&)>& preset = {}) {
        ui::SetBackend(&backend_);
        emu::EmulateEntry entry;
        EXPECT_TRUE(emu::FindModel(vendor, product, &entry.profile)) << product;
        emulated_ = testsupport::OpenEmulated({entry});
        if (preset)
            preset(*emulated_.scanners.at(0));
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        EXPECT_EQ(selection.count, 1);
        EXPECT_EQ(ctx_.Attach(&selection.record, 0), 1);
        focus_.SetScannerContext(&ctx_);
        reader_.SetScannerContext(&ctx_);
        dlg_ = std::make_unique<CDlgCisFocus>(&ctx_);
        dlg_->m_pFocusTest = &focus_;
        dlg_->m_pReferenceReader = &reader_;
        dlg_->m_FocusMode = focusMode;
        EXPECT_TRUE(dlg_->Create());
        return *dlg_;
    }

    apptest::TempFolders folders_;
    os::ScopedVirtualClock clock_;
    ui::qt::QtBackend backend_;
    emu::EmulatedScanners emulated_;
    CScannerContext ctx_;
    CFocusTest focus_;
    CReferenceReader reader_;
    std::unique_ptr<CDlgCisFocus> dlg_;
};

TEST_F(QtCisFocus, RunsOnAnEmulatedLumifold2992AndDrawsTheLine) {
    CDlgCisFocus& dlg = Open("Dapne", "Lumifold 2992", 0);
    ASSERT_TRUE(dlg.IsCreated());
    dlg.InputClick(1042);
    ASSERT_EQ(dlg.m_Running, 1);
    ui::EventLoop::Get().AdvanceVirtualTime(*clock_, 100);
    QApplication::processEvents();

    QWidget* window = backend_.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    QWidget* frame = backend_.ControlWidget(dlg, line_graph::kFrame);
    ASSERT_NE(frame, nullptr);
    const std::string folder = OutputFolder();
    EXPECT_TRUE(window->grab().save(QString::fromStdString(folder + "/cis_focus_dialog.png")));

    // The red trace of front channel 0 at its computed pixel in the middle of the line.
    QImage plot = frame->grab().toImage();
    const int w = dlg.GetItemClientRect(line_graph::kFrame).Width();
    const int h = dlg.GetItemClientRect(line_graph::kFrame).Height();
    const int n = dlg.PixelCount();
    const int k = n / 2;
    const int v = dlg.m_Lines->samples[CisLineIndex(0, 0)][k];
    ASSERT_GT(v, 0);
    const int x = k * w / n;
    const int y = h - v * h / 255;
    QColor seen = plot.pixelColor(x, y);
    EXPECT_EQ(seen, QColor(255, 0, 0)) << "at " << x << "," << y;
    // Off the traces and grid the plot is white.
    EXPECT_EQ(plot.pixelColor(x, h - 1 - (h - 1 - y) / 2 + 1), QColor(255, 255, 255));

    const ui::Rect before = dlg.GetWindowRect();
    dlg.InputResize(before.Width() + 200, before.Height() + 120);
    QApplication::processEvents();
    EXPECT_EQ(dlg.GetItemClientRect(line_graph::kFrame).Width(), w + 200);
    EXPECT_TRUE(
        window->grab().save(QString::fromStdString(folder + "/cis_focus_dialog_enlarged.png")));

    dlg.InputClick(1043);
    EXPECT_EQ(IsScannerHeld(), 0);
}

TEST_F(QtCisFocus, TheBackSideShowsItsOwnGain) {
    // Front gains in the even bytes (smallest 80), back gains in the odd ones (smallest 71).
    CDlgCisFocus& dlg = Open("VORDANIX", "QT-R7532C", 1, [](emu::EmulatedScanner& scanner) {
        std::vector<uint8_t> levels(12, 0);
        const uint8_t six[6] = {90, 75, 80, 71, 85, 72};
        std::copy(six, six + 6, levels.begin());
        scanner.Inspect([&](auto& state) { return state.blocks.SetBlock(0x43, 0, levels); });
    });
    ASSERT_TRUE(dlg.IsCreated());
    auto* gain = qobject_cast<QLineEdit*>(backend_.ControlWidget(dlg, 1180));
    ASSERT_NE(gain, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(gain->text(), "80");
    dlg.InputClick(line_graph::kBack);
    QApplication::processEvents();
    EXPECT_EQ(gain->text(), "71");
    QWidget* window = backend_.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(
        window->grab().save(QString::fromStdString(OutputFolder() + "/cis_focus_back_gain.png")));
}

// The arrows move within a radio group, round from its end to its start, and check the
// button they reach, whose handler then runs as for a click. A group ends where the next
// one starts: the sides and the resolutions lie side by side, parted only by the template's
// group mark. Tab leaves a group for the next one's checked button, and Shift+Tab comes back.
TEST_F(QtCisFocus, ArrowsCheckWithinARadioGroupAndTabLeavesIt) {
    constexpr unsigned k300 = 1200, k600 = 1201;
    CDlgCisFocus& dlg = Open("Dapne", "Lumifold 2992", 0);
    ASSERT_TRUE(dlg.IsCreated());
    QWidget* window = backend_.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::setActiveWindow(window);
    dlg.InputClick(k300);
    dlg.InputClick(line_graph::kFront);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), backend_.ControlWidget(dlg, line_graph::kFront));
    ASSERT_EQ(dlg.m_Files.resolution, 0);

    struct Step {
        const char* what;
        int key;
        unsigned focus;  // focused and, for an arrow, checked in its group
        int side;        // as the handlers took them from the buttons
        int resolution;
    };
    const Step steps[] = {
        {"Right from Front", Qt::Key_Right, line_graph::kBack, 1, 0},
        {"Down from Back, the group's last", Qt::Key_Down, line_graph::kFront, 0, 0},
        {"Up from Front, the group's first", Qt::Key_Up, line_graph::kBack, 1, 0},
        {"Left from Back", Qt::Key_Left, line_graph::kFront, 0, 0},
        {"Tab from Front", Qt::Key_Tab, k300, 0, 0},
        {"Down from 300dpi", Qt::Key_Down, k600, 0, 1},
        {"Right from 600dpi, the group's last", Qt::Key_Right, k300, 0, 0},
        {"Left from 300dpi, the group's first", Qt::Key_Left, k600, 0, 1},
        {"Shift+Tab from 600dpi", Qt::Key_Backtab, line_graph::kFront, 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, step.key, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
        QApplication::sendEvent(focused, &release);
        QApplication::processEvents();
        EXPECT_EQ(dlg.GetFocus(), step.focus);
        EXPECT_EQ(QApplication::focusWidget(), backend_.ControlWidget(dlg, step.focus));
        const unsigned checked[] = {step.side ? line_graph::kBack : line_graph::kFront,
                                    step.resolution ? k600 : k300};
        for (unsigned id : {line_graph::kFront, line_graph::kBack, k300, k600}) {
            const bool on = id == checked[0] || id == checked[1];
            EXPECT_EQ(dlg.IsDlgButtonChecked(id), on ? ui::BST_CHECKED : ui::BST_UNCHECKED) << id;
            auto* button = qobject_cast<QAbstractButton*>(backend_.ControlWidget(dlg, id));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isChecked(), on) << id;
        }
        EXPECT_EQ(dlg.m_View.m_Side, step.side);
        EXPECT_EQ(dlg.m_Files.resolution, step.resolution);
    }

    // Tab comes into the resolutions at their checked button while it can take the focus,
    // else at the group's first button that can.
    struct Stop {
        const char* what;
        unsigned checked;
        unsigned greyed;  // 0: none
        unsigned stop;
    };
    const Stop stops[] = {
        {"300dpi checked", k300, 0, k300},
        {"600dpi checked", k600, 0, k600},
        {"300dpi checked and greyed", k300, k300, k600},
        {"600dpi checked and greyed", k600, k600, k300},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.what);
        dlg.CheckRadioButton(k300, k600, s.checked);
        for (unsigned id : {k300, k600})
            dlg.EnableItem(id, id != s.greyed);
        dlg.InputFocus(line_graph::kFront);
        QApplication::processEvents();
        QWidget* front = backend_.ControlWidget(dlg, line_graph::kFront);
        ASSERT_EQ(QApplication::focusWidget(), front);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(front, &press);
        QApplication::sendEvent(front, &release);
        QApplication::processEvents();
        EXPECT_EQ(dlg.GetFocus(), s.stop);
        EXPECT_EQ(QApplication::focusWidget(), backend_.ControlWidget(dlg, s.stop));
    }
}

}  // namespace
