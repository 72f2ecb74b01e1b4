#include "platform/ui/dialog.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "unittests/ui/sample_dialog.h"

namespace {

using ui::headless::DialogDriver;
using ui::headless::TestDriver;

class DialogTest : public ::testing::Test {
protected:
    sample::ScopedSampleResources resources;
    os::ScopedVirtualClock clock;
    TestDriver driver;
};

TEST_F(DialogTest, ModelFollowsTheResource) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetWindowText(), "Sample Settings");
    EXPECT_EQ(dlg.GetClientRect(), (ui::Rect{0, 0, 330, 260}));
    EXPECT_TRUE(dlg.HasMinimizeBox());
    EXPECT_FALSE(dlg.IsItemVisible(1014));
    EXPECT_EQ(dlg.GetDlgItem(1003)->buddy, 1002u);
    EXPECT_EQ(dlg.GetDlgItemText(1001), "0");  // exchanged in by OnInitDialog
    EXPECT_EQ(dlg.GetDlgItemText(1002), "100");
    EXPECT_EQ(dlg.IsDlgButtonChecked(1008), 1);
    EXPECT_EQ(dlg.GetCurSel(1010), 0);
    EXPECT_EQ(dlg.GetFocus(), 1001u);  // the first control that takes the focus
    // Client and screen coordinates agree.
    ui::Rect screen = dlg.GetItemWindowRect(1012);
    EXPECT_EQ(dlg.ScreenToClient(screen), dlg.GetDlgItem(1012)->rect);
    EXPECT_EQ(dlg.GetItemClientRect(1012), (ui::Rect{0, 0, 150, 65}));
}

TEST_F(DialogTest, OkTakesTheValuesAndEndsTheDialog) {
    driver.ExpectDialog(900, [](DialogDriver& d) {
        d.SetText(1001, "-12");
        d.SetText(1002, "250");
        d.SetText(1004, "2.25");
        d.SetText(1005, "abcdefgh");
        d.Click(1006);
        d.Click(1009);
        d.Select(1010, 1);
        d.Click(ui::IDOK);
    });
    sample::SampleDialog dlg;
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.offset, -12);
    EXPECT_EQ(dlg.count, 250u);
    EXPECT_DOUBLE_EQ(dlg.factor, 2.25);
    EXPECT_EQ(dlg.name, "abcdefgh");
    EXPECT_EQ(dlg.enabled, 0);
    EXPECT_EQ(dlg.paper, 2);
    EXPECT_EQ(dlg.choice, 1);
    EXPECT_FALSE(dlg.IsCreated());
}

TEST_F(DialogTest, DataExchangeFailureShowsTheMessageAndKeepsTheFocusOnTheField) {
    struct Case {
        unsigned id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {1001, "12x", "Please enter an integer."},
        {1001, "", "Please enter an integer."},
        {1001, "51", "Please enter an integer between -50 and 50."},
        {1001, "99999999999", "Please enter an integer."},
        {1002, "5", "Please enter an integer between 10 and 1000."},
        {1002, "", "Please enter a positive integer."},
        {1002, "4294967296", "Please enter a positive integer."},
        {1004, "1,5", "Please enter a number."},
        {1004, "3", "Please enter a number between 0.5 and 2.5."},
        {1005, "abcdefghi", "Please enter no more than 8 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.SetDlgItemText(c.id, c.text);  // as pasted: the digits-only filter is for typing
        driver.ExpectBox(c.message, ui::MB_OK | ui::MB_ICONEXCLAMATION, ui::IDOK);
        dlg.InputClick(ui::IDOK);
        EXPECT_FALSE(dlg.IsEnded());
        EXPECT_EQ(dlg.GetFocus(), c.id);
        EXPECT_EQ(driver.Boxes().back().caption, "Sample Application");
        // The refused text is selected whole: what the user types next replaces it.
        const ui::Control& field = *dlg.GetDlgItem(c.id);
        EXPECT_EQ(field.selStart, 0u);
        EXPECT_EQ(field.selEnd, std::string(c.text).size());
        DialogDriver(dlg).Type("7");
        EXPECT_EQ(dlg.GetDlgItemText(c.id), "7");
        dlg.DestroyWindow();
    }
}

TEST_F(DialogTest, EditsKeepTheirLimitsWhileTyping) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    DialogDriver d(dlg);
    d.SetText(1002, "12a");  // digits only: refused
    EXPECT_EQ(d.Text(1002), "100");
    d.SetText(1005, "0123456789");  // limited to 8 by the exchange in
    EXPECT_EQ(d.Text(1005), "01234567");
    dlg.SetReadOnly(1001, true);
    d.SetText(1001, "7");
    EXPECT_EQ(d.Text(1001), "0");
}

TEST_F(DialogTest, EditNotificationsAndKillFocus) {
    sample::SampleDialog dlg;
    std::vector<std::string> seen;
    dlg.OnCommand(1001, ui::EN_UPDATE, [&] { seen.push_back("update"); });
    dlg.OnCommand(1001, ui::EN_CHANGE, [&] {
        seen.push_back("change " + dlg.GetDlgItemText(1001));
        dlg.SetDlgItemText(1001, "5");  // a handler that rewrites its edit is not re-entered
    });
    dlg.OnCommand(1001, ui::EN_KILLFOCUS, [&] { seen.push_back("killfocus"); });
    ASSERT_TRUE(dlg.Create());
    seen.clear();
    DialogDriver d(dlg);
    d.SetText(1001, "3");
    d.Click(1006);
    EXPECT_EQ(seen, (std::vector<std::string>{"update", "change 3", "killfocus"}));
    EXPECT_EQ(d.Text(1001), "5");
}

// An edit that takes the focus as the dialog's first focus, by Tab or by a label's mnemonic
// has its whole text selected: the digit typed replaces it. Tab goes round from the last
// control to the first, and a mnemonic's search from the focused control on.
TEST_F(DialogTest, AnEditTheKeyboardFocusesIsSelectedWholeAndTypingReplacesIt) {
    struct Case {
        const char* how;
        std::function<void(DialogDriver&)> act;
        unsigned field;
    };
    const Case cases[] = {
        {"first focus", [](DialogDriver&) {}, 1001},
        {"Tab", [](DialogDriver& d) { d.Key(ui::VK_TAB); }, 1002},
        {"Tab past the last control",
         [](DialogDriver& d) {
             d.Focus(ui::IDCANCEL);
             d.Key(ui::VK_TAB);
         },
         1001},
        {"the label of the field", [](DialogDriver& d) { d.Mnemonic('c'); }, 1002},
        {"the label of the field from a button",
         [](DialogDriver& d) {
             d.Focus(ui::IDOK);
             d.Mnemonic('O');
         },
         1001},
        {"a field the user typed in, by Tab and back by its label",
         [](DialogDriver& d) {
             d.Type("55");
             d.Key(ui::VK_TAB);
             d.Mnemonic('o');
         },
         1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        DialogDriver d(dlg);
        c.act(d);
        EXPECT_EQ(dlg.GetFocus(), c.field);
        d.Type("7");
        EXPECT_EQ(d.Text(c.field), "7");
        dlg.DestroyWindow();
    }
}

// The selection of an edit: what the program sets, bounded by the text; a new text puts the
// caret at its start, the same text leaves it, typing leaves it after what was typed. Keys
// typed go to the focused edit and replace its selection, within its limit.
TEST_F(DialogTest, EditSelectionFollowsTheProgramAndTyping) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    DialogDriver d(dlg);
    const ui::Control& edit = *dlg.GetDlgItem(1005);
    struct Step {
        std::function<void()> act;
        size_t start, end;
        const char* text;
    } steps[] = {
        {[&] { dlg.SetDlgItemText(1005, "abcdef"); }, 0, 0, "abcdef"},
        {[&] { dlg.SetSel(1005, 1, 4); }, 1, 4, "abcdef"},
        {[&] { dlg.SetSel(1005, 5, 2); }, 5, 2, "abcdef"},  // the caret before the anchor
        {[&] { dlg.SetSel(1005, 2, std::string::npos); }, 2, 6, "abcdef"},
        {[&] { dlg.SetSel(1005, 10, 10); }, 6, 6, "abcdef"},
        {[&] { dlg.SetDlgItemText(1005, "abcdef"); }, 6, 6, "abcdef"},
        {[&] { dlg.SetDlgItemText(1005, "ab"); }, 0, 0, "ab"},
        {[&] { d.SetText(1005, "xyz"); }, 3, 3, "xyz"},
        {[&] {
             dlg.SetSel(1005, 1, 2);
             d.Type("AB");
         },
         3, 3, "xABz"},
        {[&] {
             dlg.SetSel(1005, 5, 1);
             d.Type("-");
         },
         2, 2, "x-"},
        {[&] { d.Type("0123456789"); }, 8, 8, "x-012345"},  // at most 8 characters
        {[&] {
             dlg.SetFocus(1006);
             d.Type("q");
         },
         8, 8, "x-012345"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(edit.selStart, steps[i].start) << "step " << i;
        EXPECT_EQ(edit.selEnd, steps[i].end) << "step " << i;
        EXPECT_EQ(edit.text, steps[i].text) << "step " << i;
    }
    // Only an edit has a selection.
    const unsigned sets = dlg.GetDlgItem(1006)->selectionSets;
    dlg.SetSel(1006, 0, 1);
    EXPECT_EQ(dlg.GetDlgItem(1006)->selectionSets, sets);
}

TEST_F(DialogTest, SpinDefaultRangeProposesMinusOneForTheUpArrow) {
    sample::SampleDialog dlg;
    std::vector<int> proposed;
    intptr_t refuse = 0;
    dlg.OnDeltaPos(1003, [&](ui::NMUPDOWN& nm) {
        proposed.push_back(nm.iDelta);
        return refuse;
    });
    ASSERT_TRUE(dlg.Create());
    const ui::Control* spin = dlg.GetDlgItem(1003);
    EXPECT_EQ(spin->spinMin, 100);
    EXPECT_EQ(spin->spinMax, 0);
    DialogDriver d(dlg);
    d.SpinDown(1003);
    d.SpinDown(1003);
    d.SpinUp(1003);
    EXPECT_EQ(proposed, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(dlg.GetPos(1003), 1);
    refuse = 1;
    d.SpinDown(1003);
    EXPECT_EQ(dlg.GetPos(1003), 1);  // refused
    dlg.SetRange(1003, 0, 10);
    refuse = 0;
    d.SpinUp(1003);
    EXPECT_EQ(proposed.back(), 1);  // a normal range counts up
    EXPECT_EQ(dlg.GetPos(1003), 2);
}

// The bent-paper levels (153 .. 255) are exchanged into their edits without a SetPos: the
// arrow must move on from the number shown, not from the spin's own stale position.
TEST_F(DialogTest, SpinThatSetsItsBuddyMovesOnFromTheBuddysNumber) {
    struct Case {
        bool setBuddyInt;
        const char* shown;
        bool up;
        int proposedPos;
        std::string after;
    };
    const Case cases[] = {
        {true, "155", true, 155, "156"},  {true, "155", false, 155, "154"},
        {true, "255", true, 255, "255"},  {true, "", true, 160, "161"},
        {true, "15x", true, 160, "161"},  {true, "100", true, 160, "161"},
        {true, "-154", true, 160, "161"}, {false, "155", true, 160, "155"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + (c.setBuddyInt ? " buddy int" : " plain"));
        sample::SampleDialog dlg;
        int proposed = -1;
        dlg.OnDeltaPos(1003, [&](ui::NMUPDOWN& nm) {
            proposed = nm.iPos;
            return intptr_t{0};
        });
        ASSERT_TRUE(dlg.Create());
        dlg.GetDlgItem(1003)->setBuddyInt = c.setBuddyInt;
        dlg.SetRange(1003, 153, 255);
        dlg.SetPos(1003, 160);  // the position the spin last had
        dlg.SetDlgItemText(1002, c.shown);
        DialogDriver d(dlg);
        if (c.up) {
            d.SpinUp(1003);
        } else {
            d.SpinDown(1003);
        }
        EXPECT_EQ(proposed, c.proposedPos);
        EXPECT_EQ(dlg.GetDlgItemText(1002), c.after);
    }
}

TEST_F(DialogTest, ScrollBarPositionIsClampedToMaxMinusPagePlusOne) {
    struct Case {
        int min, max;
        unsigned page;
        int pos, expected;
    };
    const Case cases[] = {
        {1, 100, 10, 95, 91}, {1, 100, 10, 91, 91}, {1, 100, 0, 150, 100},
        {1, 100, 10, -3, 1},  {0, 5, 20, 3, 0},     {0, 100, 1, 100, 100},
    };
    sample::SampleDialog dlg;
    std::vector<std::pair<unsigned, int>> scrolled;
    dlg.OnHScroll([&](unsigned code, int pos, unsigned id) {
        EXPECT_EQ(id, 1011u);
        scrolled.emplace_back(code, pos);
    });
    ASSERT_TRUE(dlg.Create());
    for (const Case& c : cases) {
        dlg.SetScrollInfo(1011, {c.min, c.max, c.page, c.pos});
        EXPECT_EQ(dlg.GetScrollInfo(1011).pos, c.expected)
            << c.max << " " << c.page << " " << c.pos;
    }
    DialogDriver(dlg).Scroll(1011, ui::SB_THUMBTRACK, 42);
    EXPECT_EQ(scrolled, (std::vector<std::pair<unsigned, int>>{{ui::SB_THUMBTRACK, 42}}));
}

// Outer (901) opens inner (902) from a button; inner asks a question from a button.
class InnerDialog : public ui::Dialog {
public:
    InnerDialog() : ui::Dialog(902) {
        OnClicked(1201, [this] {
            answer = ui::MessageBox("Continue?", ui::MB_YESNO | ui::MB_ICONQUESTION);
        });
    }
    int answer = 0;
};

class OuterDialog : public ui::Dialog {
public:
    OuterDialog() : ui::Dialog(901) {
        OnClicked(1101, [this] {
            InnerDialog inner;
            innerResult = inner.DoModal();
            innerAnswer = inner.answer;
        });
    }
    intptr_t innerResult = 0;
    int innerAnswer = 0;
};

TEST_F(DialogTest, NestedModalDialogsAreDrivenByTheirScripts) {
    driver.ExpectDialog(901, [](DialogDriver& outer) {
        outer.Click(1101);
        outer.Click(ui::IDCANCEL);
    });
    driver.ExpectDialog(902, [&](DialogDriver& inner) {
        EXPECT_EQ(driver.Backend().OpenDialogs().size(), 2u);
        inner.Click(1201);
        inner.Click(ui::IDOK);
    });
    driver.ExpectBox("Continue?", ui::MB_YESNO | ui::MB_ICONQUESTION, ui::IDYES);
    OuterDialog outer;
    EXPECT_EQ(outer.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(outer.innerResult, ui::IDOK);
    EXPECT_EQ(outer.innerAnswer, ui::IDYES);
    EXPECT_TRUE(driver.Backend().OpenDialogs().empty());
}

// Return goes to the focused push button; from any other control to the default button.
TEST_F(DialogTest, ReturnPressesTheFocusedPushButtonElseTheDefaultButton) {
    struct Case {
        unsigned focus;
        intptr_t endCode;
    };
    for (const Case c : {Case{1001, ui::IDOK}, Case{1006, ui::IDOK},
                         Case{static_cast<unsigned>(ui::IDCANCEL), ui::IDCANCEL},
                         Case{static_cast<unsigned>(ui::IDOK), ui::IDOK}}) {
        SCOPED_TRACE(c.focus);
        driver.ExpectDialog(900, [&](DialogDriver& d) {
            d.Focus(c.focus);
            d.Key(0x0D);
        });
        sample::SampleDialog dlg;
        EXPECT_EQ(dlg.DoModal(), c.endCode);
        EXPECT_TRUE(driver.AllMet());
    }
    // A focused button that is no default button runs its own handler.
    driver.ExpectDialog(902, [](DialogDriver& inner) {
        inner.Focus(1201);
        inner.Key(0x0D);
        EXPECT_FALSE(inner.dialog().IsEnded());
        inner.Click(ui::IDOK);
    });
    driver.ExpectBox("Continue?", ui::MB_YESNO | ui::MB_ICONQUESTION, ui::IDNO);
    InnerDialog inner;
    EXPECT_EQ(inner.DoModal(), ui::IDOK);
    EXPECT_EQ(inner.answer, ui::IDNO);
}

// An arrow on a radio button goes on to the next shown, enabled button of its group, round
// from its end, and clicks it there: it is checked and its handler runs. On a control that
// is no radio button the arrows do nothing.
TEST_F(DialogTest, ArrowsMoveToTheNextUsableRadioButtonOfTheGroupAndCheckIt) {
    struct Case {
        const char* what;
        unsigned from;
        unsigned key;
        unsigned greyed;  // 0: none
        unsigned hidden;  // 0: none
        unsigned to;      // focused, checked and clicked; 0: nothing moved
    };
    const Case cases[] = {
        {"down to the next", 1007, ui::VK_DOWN, 0, 0, 1008},
        {"right to the next", 1007, ui::VK_RIGHT, 0, 0, 1008},
        {"down from the last round to the first", 1009, ui::VK_DOWN, 0, 0, 1007},
        {"up from the first round to the last", 1007, ui::VK_UP, 0, 0, 1009},
        {"left to the previous", 1009, ui::VK_LEFT, 0, 0, 1008},
        {"past a greyed button", 1007, ui::VK_DOWN, 1008, 0, 1009},
        {"past a hidden button, round", 1008, ui::VK_DOWN, 0, 1009, 1007},
        {"alone in its group", 1007, ui::VK_DOWN, 1008, 1009, 0},
        {"on a check box", 1006, ui::VK_DOWN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        std::vector<unsigned> clicked;
        for (unsigned id : {1006u, 1007u, 1008u, 1009u})
            dlg.OnClicked(id, [&clicked, id] { clicked.push_back(id); });
        dlg.CheckRadioButton(1007, 1009, c.from == 1006 ? 1008 : c.from);
        if (c.greyed)
            dlg.EnableItem(c.greyed, false);
        if (c.hidden)
            dlg.ShowItem(c.hidden, false);
        dlg.SetFocus(c.from);
        const int checkBox = dlg.IsDlgButtonChecked(1006);
        dlg.InputKey(c.key);
        const unsigned checked = c.to ? c.to : c.from == 1006 ? 1008 : c.from;
        EXPECT_EQ(dlg.GetFocus(), c.to ? c.to : c.from);
        for (unsigned id : {1007u, 1008u, 1009u})
            EXPECT_EQ(dlg.IsDlgButtonChecked(id), id == checked ? 1 : 0) << id;
        EXPECT_EQ(dlg.IsDlgButtonChecked(1006), checkBox);
        EXPECT_EQ(clicked, c.to ? std::vector<unsigned>{c.to} : std::vector<unsigned>{});
    }
}

// The Paper dialog of the sample with the buttons of its radio group checked, greyed and
// hidden as its initialisation leaves them.
class PaperDialog : public ui::Dialog {
public:
    PaperDialog(unsigned checked, std::vector<unsigned> greyed, unsigned hidden)
        : ui::Dialog(904), checked_(checked), greyed_(std::move(greyed)), hidden_(hidden) {}

protected:
    bool OnInitDialog() override {
        CheckRadioButton(1401, 1403, checked_);
        for (unsigned id : greyed_)
            EnableItem(id, false);
        if (hidden_)
            ShowItem(hidden_, false);
        return true;
    }

private:
    unsigned checked_;
    std::vector<unsigned> greyed_;
    unsigned hidden_;
};

// A dialog whose first focus falls in a radio group puts it on the group's stop: the checked
// button while it is shown and enabled, else the group's first such button, whichever holds
// the group's tab stop. An arrow then goes on from there.
TEST_F(DialogTest, AFirstFocusInARadioGroupIsOnItsCheckedUsableButton) {
    struct Case {
        const char* what;
        unsigned checked;  // 0: none
        std::vector<unsigned> greyed;
        unsigned hidden;  // 0: none
        unsigned focus;
        unsigned afterDown;  // focused and checked after the down arrow
    };
    const Case cases[] = {
        {"none checked: the first", 0, {}, 0, 1401, 1402},
        {"the checked one", 1402, {}, 0, 1402, 1403},
        {"the checked last", 1403, {}, 0, 1403, 1401},
        {"the checked one greyed: the first", 1402, {1402}, 0, 1401, 1403},
        {"the checked one hidden: the first", 1403, {}, 1403, 1401, 1402},
        {"the checked first greyed: the next", 1401, {1401}, 0, 1402, 1403},
        {"the tab stop greyed, none checked", 0, {1401}, 0, 1402, 1403},
        {"none usable: past the group", 1402, {1401, 1402}, 1403, ui::IDOK, ui::IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaperDialog dlg(c.checked, c.greyed, c.hidden);
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.GetFocus(), c.focus);
        dlg.InputKey(ui::VK_DOWN);
        EXPECT_EQ(dlg.GetFocus(), c.afterDown);
        if (c.afterDown != static_cast<unsigned>(ui::IDOK)) {
            EXPECT_EQ(dlg.IsDlgButtonChecked(c.afterDown), ui::BST_CHECKED);
        }
    }
}

// A dialog opened from a handler of another, with no parent given (as the scanner choice
// is), opens centred on the window it belongs to; with none open, on the screen.
TEST_F(DialogTest, DialogsOpenCentredOnTheirOwner) {
    ui::Rect outerRect;
    ui::Rect innerRect;
    ui::Dialog* innerOwner = nullptr;
    OuterDialog outer;
    driver.ExpectDialog(901, [&](DialogDriver& d) {
        outerRect = d.dialog().GetWindowRect();
        d.Click(1101);
        d.Click(ui::IDCANCEL);
    });
    driver.ExpectDialog(902, [&](DialogDriver& d) {
        innerRect = d.dialog().GetWindowRect();
        innerOwner = d.dialog().Owner();
        d.Click(ui::IDOK);
    });
    outer.DoModal();
    EXPECT_EQ(innerOwner, &outer);
    // 901 has no owner: the middle of the screen.
    EXPECT_EQ(outerRect.left + outerRect.Width() / 2, 640);
    EXPECT_EQ(outerRect.top + outerRect.Height() / 2, 512);
    EXPECT_EQ(innerRect.left + innerRect.Width() / 2, outerRect.left + outerRect.Width() / 2);
    EXPECT_EQ(innerRect.top + innerRect.Height() / 2, outerRect.top + outerRect.Height() / 2);
}

// A dialog centred on an owner near the screen's edge opens wholly on the screen, frame
// included; a window its initialisation resizes opens centred with its final size, and one
// its initialisation moves stays where it was put.
TEST_F(DialogTest, WindowsOpenWhollyOnTheScreen) {
    const ui::Rect screen{0, 0, 1280, 1024};
    struct Case {
        const char* name;
        ui::Point ownerAt;
        ui::Point innerAt;
    };
    const Case cases[] = {
        {"owner past the bottom right", {1200, 1000}, {1280 - 186, 1024 - 94}},
        {"owner past the top left", {-150, -60}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Dialog outer(901);
        ASSERT_TRUE(outer.Create());
        const ui::Rect o = outer.GetWindowRect();
        outer.MoveWindow(o.Offset(c.ownerAt.x - o.left, c.ownerAt.y - o.top));
        ui::Dialog inner(902);
        ASSERT_TRUE(inner.Create());
        const ui::Rect r = inner.GetWindowRect();
        EXPECT_EQ(r.Width(), 186);  // 120 by 40 DLU and the model's frame
        EXPECT_EQ(r.Height(), 94);
        EXPECT_EQ((ui::Point{r.left, r.top}), c.innerAt);
        EXPECT_EQ(ui::KeepWithin(r, screen), r);
        inner.DestroyWindow();
        outer.DestroyWindow();
    }

    class Arranged : public ui::Dialog {
    public:
        explicit Arranged(bool moves) : ui::Dialog(902), moves_(moves) {}

    protected:
        bool OnInitDialog() override {
            const ui::Rect r = GetWindowRect();
            const int left = moves_ ? 10 : r.left;
            const int top = moves_ ? 20 : r.top;
            MoveWindow({left, top, left + 600, top + 400});
            return true;
        }
        bool moves_;
    };
    Arranged resized(false);
    ASSERT_TRUE(resized.Create());
    EXPECT_EQ(resized.GetWindowRect(), (ui::Rect{340, 312, 940, 712}));
    Arranged moved(true);
    ASSERT_TRUE(moved.Create());
    EXPECT_EQ(moved.GetWindowRect(), (ui::Rect{10, 20, 610, 420}));
}

// Nothing shows half-initialised: a window is hidden until its initialisation is over,
// unless the initialisation shows it itself (the main window does before it connects).
TEST_F(DialogTest, WindowsShowOnceInitialised) {
    struct Case {
        const char* name;
        bool showsItself;
    };
    for (const Case& c : {Case{"waits", false}, Case{"shows itself", true}}) {
        class Probe : public sample::SampleDialog {
        public:
            bool showsItself = false;
            bool visibleBeforeShow = true;
            bool visibleAfterShow = false;

        protected:
            bool OnInitDialog() override {
                visibleBeforeShow = IsWindowVisible();
                if (showsItself) {
                    ShowWindow(true);
                    visibleAfterShow = IsWindowVisible();
                }
                return sample::SampleDialog::OnInitDialog();
            }
        } dlg;
        dlg.showsItself = c.showsItself;
        ASSERT_TRUE(dlg.Create());
        EXPECT_FALSE(dlg.visibleBeforeShow) << c.name;
        EXPECT_EQ(dlg.visibleAfterShow, c.showsItself) << c.name;
        EXPECT_TRUE(dlg.IsWindowVisible()) << c.name;
        dlg.DestroyWindow();
    }
}

TEST_F(DialogTest, UnexpectedBoxOrDialogFailsTheTestQuotingItsText) {
    EXPECT_NONFATAL_FAILURE(ui::MessageBox("Scanner Door is open!"),
                            "unexpected message box: \"Scanner Door is open!\"");
    OuterDialog outer;
    intptr_t result = 0;
    EXPECT_NONFATAL_FAILURE(result = outer.DoModal(), "unexpected dialog 901 \"Outer\"");
    EXPECT_EQ(result, ui::IDCANCEL);
    driver.ExpectDialog(902, [](DialogDriver&) {});
    InnerDialog inner;
    EXPECT_NONFATAL_FAILURE(inner.DoModal(), "still open when its script ended");
}

// Code that asks for a control its resource lacks fails the test; without a test's script
// (the programs) the backend writes one line per dialog and id.
TEST_F(DialogTest, AControlTheResourceLacksFailsTheTest) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_NONFATAL_FAILURE(dlg.SetDlgItemText(4242, "x"),
                            "asked for control 4242, which its resource does not define");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(dlg.IsItemVisible(4243)), "control 4243");
    // 0 stands for "no control" and a known id is fine.
    dlg.SetFocus(0);
    EXPECT_NE(dlg.GetDlgItem(1001), nullptr);

    ui::headless::HeadlessBackend unscripted;
    ui::SetBackend(&unscripted);
    testing::internal::CaptureStderr();
    dlg.ShowItem(4244, true);
    dlg.EnableItem(4244, false);
    const std::string logged = testing::internal::GetCapturedStderr();
    ui::SetBackend(&driver.Backend());
    EXPECT_EQ(logged, "dialog " + std::to_string(dlg.TemplateId()) + " has no control 4244\n");
}

TEST_F(DialogTest, MissingResourceGivesMinusOne) {
    ui::Dialog dlg(12345);
    EXPECT_FALSE(dlg.HasTemplate());
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(DialogTest, BoxCaptionIsTheApplicationNameUnlessGiven) {
    driver.ExpectBox("one", ui::IDOK).ExpectBox("two", ui::MB_RETRYCANCEL, ui::IDRETRY);
    EXPECT_EQ(ui::MessageBox("one"), ui::IDOK);
    EXPECT_EQ(ui::MessageBox("two", ui::MB_RETRYCANCEL, "Busy"), ui::IDRETRY);
    EXPECT_EQ(driver.Boxes()[0].caption, "Sample Application");
    EXPECT_EQ(driver.Boxes()[1].caption, "Busy");
}

TEST_F(DialogTest, SystemMenuCloseCanBeDisabled) {
    sample::SampleDialog dlg;
    std::vector<unsigned> commands;
    dlg.OnSysCommand([&](unsigned id) {
        commands.push_back(id);
        return id == ui::IDM_ABOUTBOX;
    });
    ASSERT_TRUE(dlg.Create());
    dlg.AppendSystemMenuItem(ui::IDM_ABOUTBOX, "&About...");
    DialogDriver d(dlg);
    d.SysCommand(ui::IDM_ABOUTBOX);
    EXPECT_FALSE(dlg.IsEnded());
    dlg.EnableSystemMenuClose(false);
    d.Close();
    EXPECT_FALSE(dlg.IsEnded());
    dlg.EnableSystemMenuClose(true);
    d.Close();
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.EndCode(), ui::IDCANCEL);
    EXPECT_EQ(commands.size(), 3u);
}

// A running job disables Close (id 2) or the system menu's Close; Escape must not end the
// dialog behind its back then.
TEST_F(DialogTest, EscapeEndsTheDialogOnlyWhileItsCloseIsEnabled) {
    struct Case {
        const char* name;
        bool closeButton;
        bool systemClose;
        bool ends;
    };
    const Case cases[] = {
        {"both enabled", true, true, true},
        {"Close button disabled", false, true, false},
        {"system Close disabled", true, false, false},
    };
    for (const Case& c : cases) {
        sample::SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.EnableItem(ui::IDCANCEL, c.closeButton);
        dlg.EnableSystemMenuClose(c.systemClose);
        DialogDriver(dlg).Key(0x1B);
        EXPECT_EQ(dlg.IsEnded(), c.ends) << c.name;
        if (c.ends) {
            EXPECT_EQ(dlg.EndCode(), ui::IDCANCEL) << c.name;
        }
        dlg.DestroyWindow();
    }
}

// Dialog 902 has no control 2: Escape still reaches its cancel handling, which decides,
// and nothing reports a missing control.
TEST_F(DialogTest, EscapeReachesTheCancelHandlingOfADialogWithoutControl2) {
    class Refusing : public ui::Dialog {
    public:
        Refusing() : ui::Dialog(902) {}
        bool refuse = false;
        int cancels = 0;

    protected:
        void OnCancel() override {
            ++cancels;
            if (!refuse)
                ui::Dialog::OnCancel();
        }
    };
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "accepted");
        Refusing dlg;
        dlg.refuse = refuse;
        ASSERT_TRUE(dlg.Create());
        DialogDriver(dlg).Key(0x1B);
        EXPECT_EQ(dlg.cancels, 1);
        EXPECT_EQ(dlg.IsEnded(), !refuse);
        if (!refuse) {
            EXPECT_EQ(dlg.EndCode(), ui::IDCANCEL);
        }
        dlg.DestroyWindow();
    }
}

TEST_F(DialogTest, GroupBoxSendsACommandWhenClicked) {
    sample::SampleDialog dlg;
    int clicks = 0;
    dlg.OnClicked(1013, [&] { ++clicks; });
    ASSERT_TRUE(dlg.Create());
    DialogDriver(dlg).Click(1013);
    dlg.EnableItem(1013, false);
    DialogDriver(dlg).Click(1013);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DialogTest, ResizeKeepsTheMinimumTrackingSize) {
    ui::Dialog dlg(901);
    std::vector<std::pair<int, int>> sizes;
    dlg.OnGetMinMaxInfo([](ui::MinMaxInfo& info) { info.minTrackSize = {200, 100}; });
    dlg.OnSize([&](unsigned, int cx, int cy) { sizes.emplace_back(cx, cy); });
    ASSERT_TRUE(dlg.Create());
    DialogDriver(dlg).Resize(150, 300);
    EXPECT_EQ(dlg.GetWindowRect().Width(), 200);
    EXPECT_EQ(dlg.GetWindowRect().Height(), 300);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{194, 271}}));
}

// The window system's sizes stand as they come, with the frame it drew: a bottom edge
// thicker than the sides stays out of the client area, a maximised window's frame without
// borders is taken too, and only a size below the smallest one is asked back.
TEST_F(DialogTest, AResizeOfTheWindowSystemIsTakenAsItComes) {
    ui::Dialog dlg(901);
    std::vector<std::pair<int, int>> sizes;
    dlg.OnGetMinMaxInfo([](ui::MinMaxInfo& info) { info.minTrackSize = {200, 100}; });
    dlg.OnSize([&](unsigned, int cx, int cy) { sizes.emplace_back(cx, cy); });
    ASSERT_TRUE(dlg.Create());
    const ui::Rect client0 = dlg.GetClientRect();
    // 1 pixel sides, a 19 pixel caption and a 5 pixel resize handle.
    const ui::Rect framed{100, 50, 100 + client0.Width() + 2, 50 + client0.Height() + 25};
    dlg.InputMove(framed, {101, 70});
    EXPECT_EQ(dlg.GetWindowRect(), framed);
    // The program moves the window: its client area keeps its size.
    dlg.MoveWindow(framed.Offset(30, 0));
    EXPECT_EQ(dlg.GetClientRect(), client0);

    dlg.InputResize(ui::Rect{0, 0, 1600, 1200}, ui::Rect{0, 19, 1600, 1200});
    EXPECT_EQ(dlg.GetWindowRect(), (ui::Rect{0, 0, 1600, 1200}));
    EXPECT_EQ(dlg.ClientOrigin(), (ui::Point{0, 19}));
    dlg.InputResize(ui::Rect{130, 50, 430, 250}, ui::Rect{131, 70, 429, 245});
    EXPECT_EQ(dlg.GetWindowRect(), (ui::Rect{130, 50, 430, 250}));
    dlg.InputResize(ui::Rect{130, 50, 280, 110}, ui::Rect{131, 70, 279, 105});
    EXPECT_EQ(dlg.GetWindowRect(), (ui::Rect{130, 50, 330, 150})) << "asked back";
    EXPECT_EQ(dlg.ClientOrigin(), (ui::Point{131, 70}));
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1600, 1181}, {298, 175}, {198, 75}}));
}

TEST_F(DialogTest, PaintRecordsADisplayList) {
    sample::SampleDialog dlg;
    dlg.OnPaint([&] {
        dlg.Draw(1012, [](ui::Painter& p) {
            p.FillRect({0, 0, 150, 65}, ui::RGB(255, 255, 255));
            p.Line({0, 6}, {150, 6}, {ui::PenStyle::Dot, 0, ui::RGB(109, 158, 232)});
            p.Polyline({{0, 60}, {75, 30}, {150, 0}}, {ui::PenStyle::Solid, 0, ui::RGB(255, 0, 0)});
        });
    });
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.Surface(1012).empty());  // painted when the loop gets to it
    DialogDriver(dlg).Pump();
    const ui::DisplayList& list = dlg.Surface(1012);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].pen.style, ui::PenStyle::Dot);
    EXPECT_EQ(list[2].points.size(), 3u);
}

TEST_F(DialogTest, ImagesAreRecordedWithoutRowPaddingAndBadBuffersDrawNothing) {
    // Two rows of three gray pixels in rows of four bytes; the last row is not padded.
    const std::vector<uint8_t> gray = {10, 20, 30, 0, 40, 50, 60};
    ui::DisplayList list;
    ui::Painter painter(list);
    EXPECT_TRUE(painter.Image({0, 0, 30, 20}, gray, 3, 2, 8, 4));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, ui::PaintOp::Kind::Image);
    EXPECT_EQ(list[0].rect, (ui::Rect{0, 0, 30, 20}));
    EXPECT_EQ(list[0].image,
              (ui::PaintImage{3, 2, 8, std::vector<uint8_t>{10, 20, 30, 40, 50, 60}}));

    const std::vector<uint8_t> colour(2 * 6, 0x7F);
    struct Case {
        const char* name;
        size_t bytes;
        int width, height, depth;
        size_t stride;
        bool drawn;
    };
    const Case cases[] = {
        {"24-bit, exact", 12, 2, 2, 24, 6, true},
        {"24-bit, last row short", 11, 2, 2, 24, 6, false},
        {"stride shorter than a row", 12, 2, 2, 24, 5, false},
        {"depth 1", 12, 2, 2, 1, 6, false},
        {"no width", 12, 0, 2, 24, 6, false},
        {"negative height", 12, 2, -1, 24, 6, false},
        {"stride overflowing", 12, 2, 2, 24, SIZE_MAX, false},
        {"empty buffer", 0, 1, 1, 8, 1, false},
    };
    for (const Case& c : cases) {
        ui::DisplayList drawn;
        ui::Painter p(drawn);
        EXPECT_EQ(p.Image({0, 0, 4, 4}, std::span(colour.data(), c.bytes), c.width, c.height,
                          c.depth, c.stride),
                  c.drawn)
            << c.name;
        EXPECT_EQ(drawn.size(), c.drawn ? 1u : 0u) << c.name;
    }
}

TEST_F(DialogTest, CommonDialogsGoThroughThePresenter) {
    driver.ExpectFileDialog([](const ui::FileDialogRequest& r, std::string& path) {
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.fileName, "Scanner.txt");
        path = "/tmp/report";
        return true;
    });
    driver.ExpectFolderBrowser([](std::string_view start, std::string&) {
        EXPECT_EQ(start, "/srv");
        return false;
    });
    ui::FileDialogRequest save;
    save.open = false;
    save.fileName = "Scanner.txt";
    save.defaultExtension = "txt";
    std::string path;
    ASSERT_TRUE(ui::GetFileName(save, path));
    EXPECT_EQ(path, "/tmp/report.txt");
    std::string folder = "unchanged";
    EXPECT_FALSE(ui::BrowseForFolder("Pick", "/srv", folder));
    EXPECT_EQ(folder, "unchanged");
}

// --- the event loop -------------------------------------------------------------

TEST_F(DialogTest, TimersFireInOrderOnVirtualTime) {
    sample::SampleDialog dlg;
    std::vector<std::pair<unsigned, uint32_t>> fired;
    uint32_t start = os::GetTickCount();
    dlg.OnTimer([&](unsigned id) {
        fired.emplace_back(id, os::GetTickCount() - start);
        if (id == 3)
            dlg.KillTimer(3);  // a one-shot
    });
    ASSERT_TRUE(dlg.Create());
    dlg.SetTimer(1, 5000);
    dlg.SetTimer(2, 2000);
    dlg.SetTimer(3, 10);
    driver.AdvanceTime(10000);
    EXPECT_EQ(fired, (std::vector<std::pair<unsigned, uint32_t>>{{3, 10},
                                                                 {2, 2000},
                                                                 {2, 4000},
                                                                 {1, 5000},
                                                                 {2, 6000},
                                                                 {2, 8000},
                                                                 {1, 10000},
                                                                 {2, 10000}}));
    fired.clear();
    dlg.SetTimer(1, 100);  // setting it again restarts it
    driver.AdvanceTime(100);
    EXPECT_EQ(fired.front().first, 1u);
    dlg.DestroyWindow();  // a destroyed dialog's timers are gone
    fired.clear();
    driver.AdvanceTime(5000);
    EXPECT_TRUE(fired.empty());
}

TEST_F(DialogTest, PumpTakesMessagesUpTo0x380AndDropsNonClientRightButton) {
    sample::SampleDialog dlg;
    std::vector<unsigned> seen;
    for (unsigned m : {0x0200u, os::WM_NCRBUTTONDOWN, 0x0380u, 0x0400u, 0x0501u}) {
        dlg.OnMessage(m, [&seen, m](uintptr_t, intptr_t) {
            seen.push_back(m);
            return 0;
        });
    }
    ASSERT_TRUE(dlg.Create());
    DialogDriver(dlg).Pump();
    seen.clear();
    dlg.PostMessage(0x0400);
    dlg.PostMessage(os::WM_NCRBUTTONDOWN);
    dlg.PostMessage(0x0200);
    dlg.PostMessage(0x0501);
    dlg.PostMessage(0x0380);
    ui::PumpMessages();
    EXPECT_EQ(seen, (std::vector<unsigned>{0x0200, 0x0380}));
    ui::PumpMessages();
    EXPECT_EQ(seen.size(), 2u);  // the rest waits for the modal loop
    DialogDriver(dlg).Pump();
    EXPECT_EQ(seen, (std::vector<unsigned>{0x0200, 0x0380, 0x0400, 0x0501}));
}

TEST_F(DialogTest, PumpRunsDueTimersAndMessagesPostedFromHandlersWait) {
    sample::SampleDialog dlg;
    int ticks = 0, posted = 0;
    dlg.OnTimer([&](unsigned) { ++ticks; });
    dlg.OnMessage(0x0300, [&](uintptr_t, intptr_t) {
        ++posted;
        dlg.PostMessage(0x0300);  // keeps posting itself
        return 0;
    });
    ASSERT_TRUE(dlg.Create());
    dlg.SetTimer(1, 50);
    dlg.PostMessage(0x0300);
    ui::PumpMessages();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(ticks, 0);
    clock->Advance(50);
    ui::PumpMessages();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(posted, 2);
}

TEST_F(DialogTest, WaitCursorAndFlashReachTheBackend) {
    sample::SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    ui::SetCursor(ui::Cursor::Wait);
    EXPECT_EQ(driver.Backend().CurrentCursor(), ui::Cursor::Wait);
    ui::SetCursor(ui::Cursor::Arrow);
    dlg.FlashWindow(3);
    EXPECT_EQ(dlg.FlashCount(), 3u);
}

}  // namespace

TEST_F(DialogTest, ForegroundIsTheNewestWindowUntilItGoesOrTheTestSaysOtherwise) {
    sample::SampleDialog outer;
    sample::SampleDialog inner;
    EXPECT_FALSE(outer.IsForeground());  // no window yet
    ASSERT_TRUE(outer.Create());
    EXPECT_TRUE(outer.IsForeground());
    ASSERT_TRUE(inner.Create());
    EXPECT_TRUE(inner.IsForeground());
    EXPECT_FALSE(outer.IsForeground());
    inner.DestroyWindow();
    EXPECT_TRUE(outer.IsForeground());  // the owner comes back to the front
    driver.SetForeground(nullptr);      // another program's window in front
    EXPECT_FALSE(outer.IsForeground());
    outer.BringWindowToTop();
    EXPECT_TRUE(outer.IsForeground());
}

// A registration made before the window or outliving it must not leave its socket in the
// loop: the descriptor's number is soon another file's.
TEST_F(DialogTest, AGoneRegistrationIsNoLongerRead) {
    const std::string folder = ::testing::TempDir() + "/windows-gone-" + std::to_string(::getpid());
    ::setenv("OMBRELAY_WINDOW_REGISTRY", folder.c_str(), 1);
    for (bool created : {true, false}) {
        SCOPED_TRACE(created);
        {
            sample::SampleDialog dlg;
            if (created) {
                ASSERT_TRUE(dlg.Create());
            }
            ASSERT_TRUE(dlg.RegisterWindow("SampleClass"));
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);  // takes the lowest free number: the socket's
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        ui::EventLoop::Get().PollInput();  // must not call into the gone registration
        ::close(fds[0]);
        ::close(fds[1]);
    }
    ::unsetenv("OMBRELAY_WINDOW_REGISTRY");
    std::filesystem::remove_all(folder);
}
