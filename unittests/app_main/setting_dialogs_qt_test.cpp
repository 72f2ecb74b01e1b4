// The setting dialogs with real Qt widgets on the offscreen platform: a screenshot of
// each, every control where the model puts it, at its resource rectangle where nothing
// moved it; the sleep dialogs also with the groups a scanner lacks taken out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/compatible_mode_dlg.h"
#include "app/feed_speed_dlg.h"
#include "app/paper_size_dlg.h"
#include "app/set_default_dlg.h"
#include "app/sleep_mode_dlg.h"
#include "app/sleep_mode_zb_dlg.h"
#include "platform/os/clock.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/resources.h"
#include "scanner/counter_records.h"
#include "scanner/scanner_context.h"
#include "unittests/support/qt_application.h"

namespace {

// One screenshot case: the factory builds the dialog on a context that already carries the case's
// model code and timer capabilities, and shrunk says whether the client area must come out shorter
// than the template and at least one control must leave its resource place.
struct Shot {
    const char* file;
    std::function<std::unique_ptr<ui::Dialog>(CScannerContext&)> make;
    uint8_t modelCode;
    int powerOff, standby;
    bool shrunk;  // groups went: only what stayed above them keeps its resource place
};

// Converts a control template's dialog-unit box (x, y, cx, cy) into a pixel rectangle of left,
// top, right and bottom, so it compares directly with the control's rect; any difference counts
// the control as moved.
ui::Rect ResourceRect(const ui::ControlTemplate& t) {
    return {ui::DluToPixelsX(t.x), ui::DluToPixelsY(t.y), ui::DluToPixelsX(t.x + t.cx),
            ui::DluToPixelsY(t.y + t.cy)};
}

// The flag goes into both m_FlatbedUnit and m_Simulation: 1 gives the full dialog and 0 gives the
// shrunk shot, where the groups the scanner lacks are taken out.
std::unique_ptr<ui::Dialog> SleepMode(CScannerContext& c, int flatbed) {
    auto dlg = std::make_unique<CDlgSleepMode>();
    dlg->m_pContext = &c;
    dlg->m_FlatbedUnit = flatbed;
    dlg->m_Simulation = flatbed;
    return dlg;
}

// The 2 h 30 min power-off time is preset here; the three long shots differ only in the context's
// model code and capabilities.
std::unique_ptr<ui::Dialog> LongSleepMode(CScannerContext& c) {
    auto dlg = std::make_unique<CDlgSleepModeZbR7542C>();
    dlg->SetContext(&c);
    dlg->m_PowerOffHours = 2;
    dlg->m_PowerOffMinutes = 30;
    return dlg;
}

// The virtual clock and the Qt backend live for the whole test; the backend is a stack local, so
// it is unset at the end to keep later tests from reaching it.
TEST(QtSettingDialogs, EachControlAtItsPlace) {
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    // Counters and timers sit outside the array because the set-default factory captures them by
    // reference, so they must outlive every dialog it makes.
    CRollerCounters counters;
    CSleepTimerSettings timers;

    const Shot shots[] = {
        // The flatbed unit of the simulation shows every group the dialog has.
        {"ombrelay_sleep_mode", [](auto& c) { return SleepMode(c, 1); }, 42, 1, 0, false},
        {"ombrelay_sleep_mode_shrunk", [](auto& c) { return SleepMode(c, 0); }, 38, 0, 0, true},
        {"ombrelay_sleep_mode_long", LongSleepMode, 40, 1, 0, false},
        {"ombrelay_sleep_mode_long_standby", LongSleepMode, 21, 0, 1, false},
        {"ombrelay_sleep_mode_long_shrunk", LongSleepMode, 32, 0, 0, true},
        {"ombrelay_compatible_mode",
         [](auto&) {
             auto dlg = std::make_unique<CDlgCompatibleMode>();
             dlg->m_NativeSubCode = 17;
             dlg->m_CompatibleMode = 17;
             return dlg;
         },
         14, 0, 0, false},
        {"ombrelay_paper_mode",
         [](auto&) {
             auto dlg = std::make_unique<CDlgSetPaperSize>();
             dlg->m_nPaper = 0;
             dlg->m_nBuzzer = 1;
             return dlg;
         },
         12, 0, 0, false},
        {"ombrelay_buzzer",
         [](auto&) {
             auto dlg = std::make_unique<CUDlgSetBuzzerSetting>();
             dlg->m_nBuzzer = 0;
             return dlg;
         },
         21, 0, 1, false},
        {"ombrelay_feed_speed",
         [](auto& c) {
             auto dlg = std::make_unique<CDlgFeedSpeed>();
             dlg->m_pContext = &c;
             dlg->m_Result = 1750;
             return dlg;
         },
         33, 0, 0, false},
        {"ombrelay_set_default",
         [&](auto& c) {
             auto dlg = std::make_unique<CUDlgSetDefault>();
             dlg->m_pContext = &c;
             dlg->m_pCounters = &counters;
             dlg->m_pTimers = &timers;
             return dlg;
         },
         21, 0, 1, false},
    };
    // An unset or empty variable falls back to the current directory; create_directories does
    // nothing when the folder already exists.
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        // Each shot gets a fresh context, so one case's capabilities never leak into the next.
        CScannerContext context;
        context.connected = 1;
        context.modelCode = s.modelCode;
        context.powerOffTimerCapability = s.powerOff;
        context.standbyTimerCapability = s.standby;
        std::unique_ptr<ui::Dialog> dlg = s.make(context);
        ASSERT_TRUE(dlg->Create());
        QWidget* window = backend.WindowOf(*dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->grab().save(QString::fromStdString(folder + "/" + s.file + ".png")));
        // Only a dialog that took groups out ends above the template's pixel height; a full
        // dialog's client bottom must equal or pass it.
        const ui::DialogTemplate* t = ui::FindDialogTemplate(dlg->TemplateId());
        ASSERT_NE(t, nullptr);
        const ui::Rect client = dlg->GetClientRect();
        EXPECT_EQ(client.bottom < ui::DluToPixelsY(t->cy), s.shrunk);
        int moved = 0;
        for (const ui::ControlTemplate& ct : t->controls) {
            // A negative id cannot be looked up as a control, so such template entries are
            // skipped.
            if (ct.id < 0)
                continue;
            const unsigned id = static_cast<unsigned>(ct.id);
            const ui::Control* c = dlg->GetDlgItem(id);
            QWidget* widget = backend.ControlWidget(*dlg, id);
            ASSERT_NE(widget, nullptr) << id;
            // Qt visibility must match the model's flag; hidden controls have no geometry worth
            // checking.
            EXPECT_EQ(widget->isVisibleTo(window), c->visible) << id;
            if (!c->visible)
                continue;
            const ui::Rect r = c->rect;
            // A drop-down list's resource height is that of its open list.
            const bool dropDown = c->kind == ui::ControlKind::ComboBox;
            // Left, top and width still come from the model rect; only the height is the widget's
            // own.
            const int height = dropDown ? widget->height() : r.Height();
            EXPECT_EQ(widget->geometry(), QRect(r.left, r.top, r.Width(), height)) << id;
            // Each visible control must end at or above the client bottom, so shrinking never
            // clips a control.
            EXPECT_LE(r.top + height, client.bottom) << id;
            if (!(r == ResourceRect(ct)))
                ++moved;
        }
        // Only a dialog that lost groups, or the minutes that took the hours' place, move.
        const bool minutesMoved = s.standby && dlg->TemplateId() == CDlgSleepModeZbR7542C::IDD;
        EXPECT_EQ(moved > 0, s.shrunk || minutesMoved);
        // The window is torn down while the context it points at is still alive.
        dlg->DestroyWindow();
    }
    ui::SetBackend(nullptr);
}

// Paper Mode opens with Letter checked: the focus is on Letter, so that an arrow goes on
// from there and Space leaves Letter checked.
TEST(QtSettingDialogs, PaperModeOpensWithTheFocusOnTheCheckedPaperSize) {
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    struct Case {
        const char* what;
        int key;
        unsigned focus;  // focused and checked after the key
    };
    const Case cases[] = {
        {"Space", Qt::Key_Space, CDlgSetPaperSize::IDC_LETTER},
        {"Left", Qt::Key_Left, CDlgSetPaperSize::IDC_A4},
        {"Right, round to the first", Qt::Key_Right, CDlgSetPaperSize::IDC_A4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgSetPaperSize dlg;
        // Paper index 1 is Letter, the size expected to hold the focus on open.
        dlg.m_nPaper = 1;
        dlg.m_nBuzzer = 0;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        // Activating the window and processing events lets Qt hand the focus to the dialog's first
        // control before it is checked.
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        QWidget* letter = backend.ControlWidget(dlg, CDlgSetPaperSize::IDC_LETTER);
        EXPECT_EQ(dlg.GetFocus(), CDlgSetPaperSize::IDC_LETTER);
        ASSERT_EQ(QApplication::focusWidget(), letter);
        // Space carries its text so Qt treats it as a real space press; the arrows carry none.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "");
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier,
                          c.key == Qt::Key_Space ? " " : "");
        // Both press and release are sent because a Qt button acts on Space only when it is
        // released.
        QApplication::sendEvent(letter, &press);
        QApplication::sendEvent(letter, &release);
        QApplication::processEvents();
        EXPECT_EQ(dlg.GetFocus(), c.focus);
        EXPECT_EQ(QApplication::focusWidget(), backend.ControlWidget(dlg, c.focus));
        // Model and widget must agree: only the focused button is checked, and with two buttons
        // Left and Right both land on A4.
        for (unsigned id : {CDlgSetPaperSize::IDC_A4, CDlgSetPaperSize::IDC_LETTER}) {
            const bool on = id == c.focus;
            EXPECT_EQ(dlg.IsDlgButtonChecked(id), on ? ui::BST_CHECKED : ui::BST_UNCHECKED) << id;
            auto* button = qobject_cast<QAbstractButton*>(backend.ControlWidget(dlg, id));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isChecked(), on) << id;
        }
        dlg.DestroyWindow();
    }
    ui::SetBackend(nullptr);
}

}  // namespace
