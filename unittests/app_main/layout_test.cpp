// The per-model layout as tables of cases: model code, edition and switches give the
// visible, enabled and caption state of buttons and rows, and the slot of each row.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "app/main_controls.h"
#include "unittests/app_main/app_fixture.h"

namespace ui {
// Rectangles show as such in a failure.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace ui

namespace apptest {
namespace {

// A dialog with no scanner found; each case then poses as a connected scanner.
class LayoutTest : public MainWindowTest {
protected:
    CCalverinDlg& Pose(int code, int service, uint8_t interfaceKind = kInterfaceAspiScsi,
                       int factory = 0) {
        if (!dlg_) {
            Attach({});
            Open(service, factory);
        }
        CCalverinDlg& dlg = *dlg_;
        dlg.m_Context.connected = 1;
        dlg.m_Context.modelCode = static_cast<uint8_t>(code);
        dlg.m_Context.interfaceKind = interfaceKind;
        dlg.m_Context.preImprinter = 1;
        dlg.m_Context.postImprinter = 0;
        dlg.m_Context.edition = kEditionCode;
        dlg.FillScannerInformation();
        return dlg;
    }
    // The slot a row's label sits in, counted from the Firmware row; -1 when hidden.
    int Slot(unsigned label) {
        if (!dlg_->IsItemVisible(label))
            return -1;
        ui::Rect first = dlg_->GetDlgItem(IDC_FIRMWARE_LABEL)->rect;
        int pitch = first.bottom - dlg_->GetDlgItem(IDC_MODEL_LABEL)->rect.bottom;
        return (dlg_->GetDlgItem(label)->rect.top - first.top) / pitch;
    }
    int ButtonSlot(unsigned id) {
        if (!dlg_->IsItemVisible(id))
            return -1;
        ui::Rect first = dlg_->GetDlgItem(IDC_SLEEP_MODE)->rect;
        return (dlg_->GetDlgItem(id)->rect.top - first.top) / (first.Height() + 6);
    }
};

struct RowCase {
    int code;
    int service;
    uint8_t interfaceKind;
    std::vector<std::pair<unsigned, int>> slots;  // label id, slot (-1 hidden)
};

TEST_F(LayoutTest, InformationRowsTakeTheirSlots) {
    const RowCase cases[] = {
        // User edition, code 40 over USB: Model, Firmware and Interface only.
        {40, 0, kInterfaceStiUsb20, {{1116, 0}, {1125, 1}, {1099, -1}, {1032, -1}, {1117, -1}}},
        // Over SCSI the Terminator takes slot 2.
        {40, 0, kInterfaceAspiScsi, {{1125, 1}, {1099, 2}}},
        // Code 17: front and back memory, interface, both imprinters.
        {17, 0, kInterfaceAspiScsi, {{1123, 1}, {1124, 2}, {1125, 3}, {1032, 4}, {1052, 5}}},
        {12, 0, kInterfaceAspiScsi, {{1123, 1}, {1125, 2}, {1032, 3}, {1052, -1}, {1126, 4}}},
        {35, 0, kInterfaceAspiScsi, {{1116, 0}, {1125, -1}, {1123, -1}}},
        // Service edition shows the boards.
        {17, 1, kInterfaceAspiScsi, {{1117, 1}, {1119, 2}, {1120, 3}, {1122, 5}, {1052, 10}}},
        {23, 1, kInterfaceAspiScsi, {{1118, 2}, {1127, 3}, {1122, 7}, {1032, 11}}},
        {7, 1, kInterfaceAspiScsi, {{1117, 1}, {1120, 2}, {1125, 3}, {1099, 4}, {1032, -1}}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " service " << c.service);
        Pose(c.code, c.service, c.interfaceKind);
        for (auto [label, slot] : c.slots)
            EXPECT_EQ(Slot(label), slot) << "label " << label;
        TearDown();
        SetUp();
    }
}

TEST_F(LayoutTest, UserLabelsAndGroups) {
    CCalverinDlg& dlg = Pose(17, 0);
    EXPECT_EQ(dlg.GetDlgItemText(1123), "Front Memory:");
    EXPECT_TRUE(dlg.IsItemVisible(IDC_CONDITION_GROUP));
    Pose(34, 0);
    EXPECT_FALSE(dlg.IsItemVisible(IDC_CONDITION_GROUP));  // models 33 to 35
    Pose(40, 0);
    EXPECT_TRUE(dlg.IsItemVisible(IDC_CONDITION_GROUP));
}

struct ButtonCase {
    int code;
    int service;
    int factory;
    std::vector<std::pair<unsigned, int>> slots;  // button, slot (-1 hidden)
    std::vector<std::pair<unsigned, const char*>> captions;
};

TEST_F(LayoutTest, ConditionGroupStacksItsButtons) {
    const ButtonCase cases[] = {
        {17,
         0,
         0,
         {{1007, 0}, {1066, 1}, {1067, 2}, {1070, 3}, {1010, 4}, {1023, -1}, {1069, -1}},
         {{1067, "&Buzzer Setting..."}}},
        {40,
         0,
         0,
         {{1007, 0}, {1070, 1}, {1010, 2}, {1066, -1}, {1023, -1}},
         {{1070, "Vertical Line Reduction(&E)..."}}},
        {40, 1, 0, {{1070, 1}, {1010, 2}, {1023, 3}}, {}},
        {15,
         1,
         0,
         {{1066, 1}, {1067, 2}, {1069, -1}, {1070, 3}, {1010, 4}, {1023, 5}},
         {{1067, "Paper Mode / &Buzzer Setting..."}}},
        {2, 1, 0, {{1066, -1}, {1070, -1}, {1010, 1}, {1023, 2}}, {}},
        {34, 1, 0, {{1007, -1}, {1010, -1}}, {}},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " service " << c.service);
        Pose(c.code, c.service);
        for (auto [id, slot] : c.slots)
            EXPECT_EQ(ButtonSlot(id), slot) << "button " << id;
        for (auto [id, text] : c.captions)
            EXPECT_EQ(dlg_->GetDlgItemText(id), text);
        TearDown();
        SetUp();
    }
}

struct VisibleCase {
    int code;
    int service;
    int factory;
    std::vector<unsigned> shown;
    std::vector<unsigned> hidden;
};

TEST_F(LayoutTest, TestAndAdjustGroupsByModelAndSwitches) {
    const VisibleCase cases[] = {
        {17, 0, 0, {1008, 1150, 1158, 1014}, {1030, 1001, 1057, 1078, 1079, 1005, 1076}},
        {12,
         1,
         0,
         {1030, 1044, 1055, 1057, 1027, 1006, 1050, 1056, 1024},
         {1035, 1065, 1058, 1041, 1054, 1150, 1158, 1063}},
        {13, 1, 0, {1065}, {}},
        // The first test row does not name DMA: the adjust rules show it.
        {12, 1, 1, {1054}, {}},
        {25, 1, 1, {1054}, {}},
        {22, 1, 0, {1289, 1064}, {1072, 1055}},
        {22, 1, 1, {1055, 1058, 1041, 1054, 1060}, {1072, 1063}},
        {23, 1, 0, {1072}, {}},
        {40, 1, 0, {1044, 1055, 1048}, {1009, 1288, 1058}},
        {38, 1, 1, {1288}, {1044}},
        {34, 1, 0, {1001, 1055, 1056}, {1030, 1057, 1027, 1006}},
        {1, 1, 0, {1030}, {1024, 1044}},
    };
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << " service " << c.service << " factory " << c.factory);
        Attach({});
        Open(c.service, c.factory);
        Pose(c.code, c.service, kInterfaceAspiScsi, c.factory);
        for (unsigned id : c.shown)
            EXPECT_TRUE(dlg_->IsItemVisible(id)) << id;
        for (unsigned id : c.hidden)
            EXPECT_FALSE(dlg_->IsItemVisible(id)) << id;
        TearDown();
        SetUp();
    }
}

TEST_F(LayoutTest, CaptionsOfTheServiceTestGroup) {
    CCalverinDlg& dlg = Pose(22, 1);
    EXPECT_EQ(dlg.GetDlgItemText(1289), "Ionizer...");
    EXPECT_EQ(dlg.GetDlgItemText(1048), "CCD Level(&4)...");
    EXPECT_EQ(dlg.GetDlgItemText(1043), "Gate Drive(&3)...");
    EXPECT_EQ(dlg.GetDlgItemText(1024), "USB ID(&Z)...");
    Pose(12, 1);
    EXPECT_EQ(dlg.GetDlgItemText(1043), "Hopper Drive(&3)...");
    EXPECT_EQ(dlg.GetDlgItemText(1048), "CIS Level(&4)...");
}

TEST_F(LayoutTest, EnablingFollowsTheConnection) {
    CCalverinDlg& dlg = Pose(17, 0);
    EXPECT_TRUE(dlg.IsItemEnabled(1007));
    EXPECT_TRUE(dlg.IsItemEnabled(1066));  // a pre-imprinter is fitted
    EXPECT_TRUE(dlg.IsItemEnabled(1042));
    EXPECT_FALSE(dlg.IsItemEnabled(1030));  // user edition: tests disabled
    dlg.m_Context.preImprinter = 0;
    dlg.m_Context.connected = 0;
    dlg.EnableCommandButtons();
    for (unsigned id : {1007u, 1066u, 1010u, 1014u, 1021u, 1042u}) {
        EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
    }
    for (unsigned id : {IDC_HELP, IDC_ABOUT, IDC_SAVE_INFO, IDC_CLOSE}) {
        EXPECT_TRUE(dlg.IsItemEnabled(id)) << id;
    }
    dlg.m_Context.connected = 1;
    dlg.EnableCommandButtons();
    EXPECT_FALSE(dlg.IsItemEnabled(1066));  // no imprinter unit
}

TEST_F(LayoutTest, CounterRowsByModel) {
    CCalverinDlg& dlg = Pose(12, 0);
    EXPECT_TRUE(dlg.IsItemVisible(1139));
    EXPECT_FALSE(dlg.IsItemVisible(1157));
    EXPECT_FALSE(dlg.IsItemEnabled(1062));
    dlg.m_Context.paperFeedRollerCounter = 1;
    Pose(37, 0);
    EXPECT_TRUE(dlg.IsItemVisible(1157));
    EXPECT_EQ(dlg.GetDlgItemText(1156), "After Replace \"Double-feed Prevention Roller\":");
    Pose(41, 0);
    EXPECT_EQ(dlg.GetDlgItemText(1156), "After Replace Roller:");
    EXPECT_FALSE(dlg.IsItemVisible(1157));
    Pose(34, 0);
    EXPECT_FALSE(dlg.IsItemVisible(1155));
    EXPECT_TRUE(dlg.IsItemVisible(1154));
}

TEST_F(LayoutTest, FlatbedUnitShowsModelAndFlatbedOnly) {
    CCalverinDlg& dlg = Pose(kModelFlatbedUnit, 1);
    EXPECT_TRUE(dlg.IsItemVisible(IDC_MODEL_LABEL));
    EXPECT_TRUE(dlg.IsItemVisible(1073));
    EXPECT_EQ(dlg.GetDlgItemText(1074), "Enable");
    EXPECT_EQ(dlg.GetDlgItem(1073)->rect.top, dlg.GetDlgItem(IDC_FIRMWARE_LABEL)->rect.top);
    for (unsigned id : {1116u, 1117u, 1125u, 1153u, 1066u, 1004u, 1008u}) {
        EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
    }
    EXPECT_TRUE(dlg.IsItemVisible(IDC_SELECT_SCANNER));
    EXPECT_TRUE(dlg.IsItemVisible(IDC_SLEEP_MODE));
}

TEST_F(LayoutTest, SequencesKeepWhatNoBranchNames) {
    // Code 40 gives User Shading its own caption; code 1 hides the button, which keeps it.
    CCalverinDlg& dlg = Pose(40, 1);
    Pose(1, 1);
    EXPECT_FALSE(dlg.IsItemVisible(1070));
    EXPECT_EQ(dlg.GetDlgItemText(1070), "Vertical Line Reduction(&E)...");
    // A scanner after the flatbed unit shows its Firmware row again.
    Pose(kModelFlatbedUnit, 1);
    EXPECT_FALSE(dlg.IsItemVisible(IDC_FIRMWARE_LABEL));
    Pose(17, 1);
    EXPECT_TRUE(dlg.IsItemVisible(IDC_FIRMWARE_LABEL));
    EXPECT_FALSE(dlg.IsItemVisible(1073));
    // The flatbed unit hides the test buttons without disabling them.
    Pose(kModelFlatbedUnit, 1);
    EXPECT_FALSE(dlg.IsItemVisible(1030));
}

TEST_F(LayoutTest, ShipmentButtonsOfTheServiceEdition) {
    struct Case {
        int code;
        int factory;
        int special;      // the special-function support flag
        int edition;      // the context's edition code
        int editionFirm;  // the command line's edition-firm switch
        bool shipping, shippingEnabled;
        const char* shippingCaption;
        bool individual, individualEnabled;
        bool counterSetting;
    };
    const Case cases[] = {
        {17, 0, 0, 3, 0, true, true, "USB ID(&Z)...", false, false, true},
        {1, 0, 0, 3, 0, false, false, "", false, false, true},
        {17, 1, 1, 3, 0, true, true, "Initiali&ze For Shipping...", true, true, false},
        {17, 1, 0, 3, 0, true, true, "Initiali&ze For Shipping...", true, false, false},
        {22, 1, 0, 3, 0, true, true, "Initiali&ze For Shipping...", false, false, false},
        {17, 0, 0, 1, 0, true, true, "USB ID(&Z)...", false, false, false},
        {17, 0, 0, 1, 1, true, true, "USB ID(&Z)...", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << " factory " << c.factory << " edition " << c.edition);
        Attach({});
        CCalverinDlg& dlg = Open(1, c.factory);
        dlg.m_EditionFirmSwitch = c.editionFirm;
        dlg.m_Context.specialFunctionSupport = static_cast<uint8_t>(c.special);
        dlg.m_Context.counterSettingEnabled = 1;
        Pose(c.code, 1, kInterfaceAspiScsi, c.factory);
        dlg.m_Context.edition = c.edition;
        dlg.FillScannerInformation();
        EXPECT_EQ(dlg.IsItemVisible(IDC_INIT_SHIPPING), c.shipping);
        EXPECT_EQ(dlg.IsItemEnabled(IDC_INIT_SHIPPING), c.shippingEnabled);
        if (c.shipping) {
            EXPECT_EQ(dlg.GetDlgItemText(IDC_INIT_SHIPPING), c.shippingCaption);
        }
        EXPECT_EQ(dlg.IsItemVisible(IDC_INDIVIDUAL_SETTING), c.individual);
        EXPECT_EQ(dlg.IsItemEnabled(IDC_INDIVIDUAL_SETTING), c.individualEnabled);
        EXPECT_EQ(dlg.IsItemVisible(1059), c.counterSetting);
        TearDown();
        SetUp();
    }
}

TEST_F(LayoutTest, TheFlatbedUnitLeavesHelpAndAboutHiddenForTheNextScanner) {
    // No branch of the user edition names Help and About again.
    CCalverinDlg& dlg = Pose(kModelFlatbedUnit, 0);
    Pose(41, 0);
    EXPECT_FALSE(dlg.IsItemVisible(IDC_HELP));
    EXPECT_FALSE(dlg.IsItemVisible(IDC_ABOUT));
    EXPECT_TRUE(dlg.IsItemVisible(IDC_SAVE_INFO));
    EXPECT_TRUE(dlg.IsItemVisible(IDC_COUNTER_GROUP));
    EXPECT_TRUE(dlg.IsItemVisible(1021));
}

TEST_F(LayoutTest, DisplayOnlyArrangement) {
    theApp.m_IndicatorStart = 1;
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open();
    const ui::Rect window = dlg.GetWindowRect();
    const ui::Rect status = dlg.GetItemWindowRect(IDC_STATUS_TEXT);
    EXPECT_EQ(window.Width(), 2 * (status.left - window.left) + status.Width());
    EXPECT_EQ(window.Height(), dlg.GetItemWindowRect(IDC_SLEEP_MODE).bottom - window.top + 5);
    const ui::Rect close = dlg.GetDlgItem(IDC_CLOSE)->rect;
    EXPECT_EQ(close.left, window.Width() - close.Width() - 15);
    EXPECT_EQ(close.top, window.Height() - close.Height() - 30);
    EXPECT_LE(close.bottom, dlg.GetClientRect().bottom);
    EXPECT_GE(close.top, dlg.GetDlgItem(IDC_STATUS_TEXT)->rect.bottom);
    EXPECT_FALSE(dlg.HasMinimizeBox());
    EXPECT_EQ(dlg.GetWindowText(), "Ombrelay");
    for (unsigned id : {1151u, 1012u, 1000u, 1007u}) {
        EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
    }
    // Close is the only working button.
    for (const ui::Control& c : dlg.Controls()) {
        const bool inside =
            c.rect.left < dlg.GetClientRect().right && c.rect.top < dlg.GetClientRect().bottom;
        if (c.kind == ui::ControlKind::PushButton && c.id != IDC_CLOSE && c.visible && inside) {
            EXPECT_FALSE(c.enabled) << c.id;
        }
    }
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_CLOSE));
}

TEST_F(LayoutTest, UserArrangementNarrowsTheWindow) {
    Attach({{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 2992"}});
    CCalverinDlg& dlg = Open();
    ui::Rect status = dlg.GetItemWindowRect(IDC_STATUS_TEXT);
    ui::Rect window = dlg.GetWindowRect();
    EXPECT_EQ(window.Width(), 2 * (status.left - window.left) + status.Width());
    ui::Rect client = dlg.GetClientRect();
    for (unsigned id : {IDC_HELP, IDC_ABOUT, IDC_SELECT_SCANNER, IDC_SAVE_INFO, IDC_CLOSE}) {
        ui::Rect r = dlg.GetDlgItem(id)->rect;
        EXPECT_GE(r.left, 0) << id;
        EXPECT_LE(r.right, client.right) << id;
        EXPECT_LE(r.bottom, client.bottom) << id;
        EXPECT_GE(r.top, dlg.GetDlgItem(IDC_COUNTER_GROUP)->rect.bottom) << id;
    }
    EXPECT_GE(dlg.GetDlgItem(IDC_TEST_GROUP)->rect.left, client.right);
}

bool Overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Within(const ui::Rect& r, const ui::Rect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom;
}

ui::Rect Centred(const ui::Rect& r, const ui::Rect& area) {
    const int left = area.left + (area.Width() - r.Width()) / 2;
    const int top = area.top + (area.Height() - r.Height()) / 2;
    return {left, top, left + r.Width(), top + r.Height()};
}

// The display-only window started beside a running main window (`ombrelay Indicator`, a
// program of its own) opens where it covers no window of the program: centred on the
// screen when that is clear, else beside the main window. Where the screen has no clear
// place it covers the least it can, never the status area and the groups of information.
TEST_F(LayoutTest, TheDisplayOnlyWindowOpensWhereItCoversNoWindowOfTheProgram) {
    Attach({});
    CCalverinDlg& main = Open();
    const ui::Rect area = ui::GetBackend().WorkArea(main.GetWindowRect());
    const ui::Rect opened = main.GetWindowRect();
    enum class Expect { Centred, Clear, ClearOfTheGroups };
    struct Case {
        const char* what;
        ui::Rect mainAt;
        Expect expect;
    };
    const Case cases[] = {
        {"main window in the middle, higher up", opened.Offset(0, area.top + 100 - opened.top),
         Expect::Clear},
        {"main window at the top left",
         opened.Offset(area.left - opened.left, area.top - opened.top), Expect::Clear},
        {"main window low, partly below the screen",
         opened.Offset(0, area.bottom - opened.Height() / 2 - opened.top), Expect::Centred},
        // The screen leaves less than the display-only window's height above and below it.
        {"main window where it opened, in the middle", opened, Expect::ClearOfTheGroups},
        {"main window over the whole screen", area, Expect::Centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.MoveWindow(c.mainAt);
        theApp.m_IndicatorStart = 1;
        CCalverinDlg indicator;
        ASSERT_TRUE(indicator.Create());
        const ui::Rect at = indicator.GetWindowRect();
        EXPECT_TRUE(Within(at, area));
        switch (c.expect) {
            case Expect::Centred:
                EXPECT_EQ(at, Centred(at, area));
                break;
            case Expect::Clear:
                EXPECT_FALSE(Overlap(at, main.GetWindowRect()));
                break;
            case Expect::ClearOfTheGroups:
                for (unsigned id : {IDC_STATUS_TEXT, 1151u, 1000u})
                    EXPECT_FALSE(Overlap(at, main.GetItemWindowRect(id))) << id;
                break;
        }
        indicator.DestroyWindow();
        theApp.m_IndicatorStart = 0;
    }
}

// The display-only window remembers where the user put it, in the settings store, and
// opens there again, also over the main window, brought onto the screen where the screen
// has changed; one the user left where it opened keeps what the store had.
TEST_F(LayoutTest, TheDisplayOnlyWindowOpensWhereTheUserLastPutIt) {
    Attach({});
    CCalverinDlg& main = Open();
    const ui::Rect area = ui::GetBackend().WorkArea(main.GetWindowRect());
    auto openIndicator = [] {
        theApp.m_IndicatorStart = 1;
        auto indicator = std::make_unique<CCalverinDlg>();
        EXPECT_TRUE(indicator->Create());
        return indicator;
    };
    auto close = [](std::unique_ptr<CCalverinDlg> indicator) {
        indicator->DestroyWindow();
        theApp.m_IndicatorStart = 0;
    };
    // The user drags it by (dx, dy).
    auto drag = [](CCalverinDlg& d, int dx, int dy) {
        const ui::Point origin = d.ClientOrigin();
        d.InputMove(d.GetWindowRect().Offset(dx, dy), {origin.x + dx, origin.y + dy});
        return d.GetWindowRect();
    };

    std::unique_ptr<CCalverinDlg> indicator = openIndicator();
    const ui::Rect first = indicator->GetWindowRect();
    // Onto the main window's information groups.
    const ui::Rect put = drag(*indicator, main.GetWindowRect().left + 30 - first.left,
                              main.GetWindowRect().top + 200 - first.top);
    close(std::move(indicator));

    indicator = openIndicator();
    EXPECT_EQ(indicator->GetWindowRect(), put);
    close(std::move(indicator));  // left where it opened

    indicator = openIndicator();
    EXPECT_EQ(indicator->GetWindowRect(), put);
    // Past the bottom right corner, as on a screen larger than this one.
    const ui::Rect pastTheCorner =
        drag(*indicator, area.right - put.left - 10, area.bottom - put.top - 10);
    close(std::move(indicator));
    indicator = openIndicator();
    EXPECT_TRUE(Within(indicator->GetWindowRect(), area));
    EXPECT_EQ(indicator->GetWindowRect().right, area.right);
    EXPECT_EQ(indicator->GetWindowRect().bottom, area.bottom);
    // The window system frames it a little off where it was pulled in; closed unmoved,
    // the place the user chose stays, and it is pulled in again at the next start.
    const ui::Rect framed = indicator->GetWindowRect().Offset(-2, -3);
    indicator->InputMove(framed, {framed.left + 3, framed.top + 26}, false);
    close(std::move(indicator));
    EXPECT_EQ(StoredDisplayOnlyPlace(),
              std::optional(ui::Point{pastTheCorner.left, pastTheCorner.top}));
    indicator = openIndicator();
    EXPECT_EQ(indicator->GetWindowRect().right, area.right);
    close(std::move(indicator));
}

// A hand-edited place far off any screen is refused: the window opens as on a first start.
// A far place within reason is pulled onto the screen.
TEST_F(LayoutTest, AStoredPlaceFarOffEveryScreenIsRefused) {
    Attach({});
    CCalverinDlg& main = Open();
    main.MoveWindow(ui::GetBackend().WorkArea(main.GetWindowRect()));  // nothing is clear
    const ui::Rect area = ui::GetBackend().WorkArea(main.GetWindowRect());
    struct Case {
        int32_t left;
        int32_t top;
        bool refused;
    };
    const Case cases[] = {
        {INT_MAX, INT_MAX, true},
        {INT_MAX - 5, 0, true},
        {0, INT_MIN, true},
        {INT_MIN, INT_MIN, true},
        {(1 << 20) + 1, 0, true},
        {0, -(1 << 20) - 1, true},
        {1 << 20, 1 << 20, false},
        {-(1 << 20), -(1 << 20), false},
        {area.right + 500, area.top, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        ASSERT_TRUE(StoreDisplayOnlyPlace({c.left, c.top}));
        theApp.m_IndicatorStart = 1;
        CCalverinDlg indicator;
        ASSERT_TRUE(indicator.Create());
        const ui::Rect at = indicator.GetWindowRect();
        EXPECT_TRUE(Within(at, area));
        if (c.refused) {
            EXPECT_EQ(at, Centred(at, area));
        } else {
            EXPECT_EQ(at.right == area.right || at.left == area.left, true);
            EXPECT_EQ(at.bottom == area.bottom || at.top == area.top, true);
        }
        indicator.DestroyWindow();
        theApp.m_IndicatorStart = 0;
    }
}

// Rectangles at the ends of the int range, as another program's description could tell
// them: the place is still worked out, on the screen, at the window's size.
TEST(PlaceClearOfTest, RectanglesAtTheEndsOfTheRange) {
    const ui::Rect area{0, 0, 1280, 1024};
    const ui::Rect window{0, 0, 300, 120};
    const ui::Rect centred = Centred(window, area);
    struct Case {
        const char* what;
        std::vector<ui::Rect> taken;
        std::optional<ui::Rect> expect;  // none: anywhere on the screen
    };
    const Case cases[] = {
        {"the whole range", {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}}, std::nullopt},
        {"far right", {{INT_MAX - 10, 0, INT_MAX, 100}}, centred},
        {"far left", {{INT_MIN, 0, INT_MIN + 10, 100}}, centred},
        {"far below", {{0, INT_MAX - 5, 100, INT_MAX}}, centred},
        {"far above", {{0, INT_MIN, 100, INT_MIN + 5}}, centred},
        {"over the middle, reaching both ends",
         {{INT_MIN, centred.top, INT_MAX, centred.bottom}},
         std::nullopt},
        {"one far off, one over the middle",
         {{INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1}, centred},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::Rect at = PlaceClearOf(window, c.taken, area);
        EXPECT_TRUE(Within(at, area));
        EXPECT_EQ(at.Width(), window.Width());
        EXPECT_EQ(at.Height(), window.Height());
        if (c.expect) {
            EXPECT_EQ(at, *c.expect);
        }
    }
    // A window far off the screen is brought onto it.
    const ui::Rect far{INT_MAX - 300, INT_MAX - 120, INT_MAX, INT_MAX};
    const ui::Rect at = PlaceClearOf(far, {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}}, area);
    EXPECT_TRUE(Within(at, area));
    EXPECT_EQ(at.Width(), 300);
}

}  // namespace
}  // namespace apptest
