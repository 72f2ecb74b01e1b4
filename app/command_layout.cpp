// The command buttons of the main dialog: which exist for the connected model and edition,
// where the condition group stacks them, which are enabled, and the user and display-only
// arrangements of the window.
#include <algorithm>
#include <span>
#include <vector>

#include "app/calverin_dlg.h"
#include "app/main_controls.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"

using ui::Rect;

namespace {

// --- condition group ---------------------------------------------------------------

// A button that takes the next slot when the code is in `only` (0: any) and not in `except`.
struct ConditionEntry {
    unsigned id;
    ModelSet only = 0;
    ModelSet except = 0;
    // Entries with serviceOnly are skipped unless m_ServiceFlag is set, so their button falls into
    // the hidden pass instead of taking a slot.
    bool serviceOnly = false;
};

struct Caption {
    unsigned id;
    unsigned stringId;
    // When set, the caption is applied only if the button is visible after placement;
    // kCaptionsOther uses it so a hidden 1070 keeps its old text.
    bool onlyWhenShown = false;
};

// Per-code recipe for the condition group; the entries are stacked below IDC_SLEEP_MODE in list
// order, and every button in kConditionButtons that no entry placed is hidden.
struct ConditionLayout {
    ModelSet codes;
    std::span<const ConditionEntry> entries;
    std::span<const Caption> captions;
    bool hideSleepMode;
    bool hideGroupInService;
    bool keepHiddenEnabled;  // hidden, not disabled
};

// Every button the condition group can hold; the hidden pass walks this list, so a button missing
// here would keep whatever state it had before.
constexpr unsigned kConditionButtons[] = {1066, 1067, 1069, 1070, 1010, 1023};
// Added to the sleep-mode button height to give the slot spacing; a 20-high button gives a pitch
// of 26.
constexpr int kConditionPitchExtra = 6;

// For code 15 the 1069 entry is excluded, so 1066, 1067, 1070 and 1010 take slots 1 to 4, and 1023
// takes slot 5 only in service mode.
constexpr ConditionEntry kConditionA[] = {
    {1066}, {1067}, {1069, 0, Codes({15, 25, 26, 27, 32})}, {1070}, {1010}, {1023, 0, 0, true},
};
constexpr ConditionEntry kConditionB[] = {{1066}, {1067}, {1070}, {1010}, {1023, 0, 0, true}};
constexpr ConditionEntry kConditionD[] = {{1070}, {1010}, {1023, 0, 0, true}};
constexpr ConditionEntry kConditionOther[] = {
    {1066, 0, Codes({1, 2, 6, 7, 8})},
    {1070, Codes({5, 6, 8, 10})},
    {1010},
    {1023, 0, 0, true},
};

constexpr Caption kCaptionsA[] = {{1070, 3234}, {1067, 3237}};
constexpr Caption kCaptionsB[] = {{1070, 3234}, {1067, 3236}};
constexpr Caption kCaptionsD[] = {{1070, 3204}, {1067, 3237}};
constexpr Caption kCaptionsOther[] = {{1070, 3234, true}, {1067, 3237}};

// Searched in order and the first row whose set holds the code wins, so the final kAllCodes row
// applies only to codes no earlier row claimed. The flatbed row has no entries, so all condition
// buttons are hidden, yet left enabled. The 33–35 row also hides the sleep-mode button and, in
// service mode, the whole group.
constexpr ConditionLayout kConditionLayouts[] = {
    {kFlatbedUnit, {}, {}, false, false, true},
    {Codes({12, 14, 15, 16, 25, 26, 27, 32}), kConditionA, kCaptionsA, false, false, false},
    {Codes({13, 17, 18, 19, 20, 21, 22, 23, 24, 28, 29}), kConditionB, kCaptionsB, false, false,
     false},
    {Codes({33, 34, 35}), {}, {}, true, true, false},
    {Range(37, 43), kConditionD, kCaptionsD, false, false, false},
    {kAllCodes, kConditionOther, kCaptionsOther, false, false, false},
};

// --- test group ----------------------------------------------------------------------

enum class Switch {
    None,
    ShipmentOrFactory,
    NotShipmentOrFactory,
    AgingOrFactory,
    NotAgingOrFactory,
    SimpleShadingOrFactory,
    InitEepromOrFactory,
};

enum class Action { Show, Hide, Caption };

// Applied after the shown and hidden lists, in order, to the codes it names.
struct Override {
    unsigned id;
    ModelSet codes;
    Action action;
    unsigned stringId = 0;
    Switch when = Switch::None;
};

struct TestLayout {
    ModelSet codes;
    std::span<const unsigned> shown;
    std::span<const unsigned> hidden;
    std::span<const Override> overrides;
    // When true the test group box is explicitly shown; other layouts leave it in whatever state
    // it already had.
    bool showGroupBox;
};

constexpr unsigned kTestButtons[] = {1030, 1025, 1009, 1038, 1037, 1064, 1043, 1029, 1072, 1026,
                                     1035, 1048, 1036, 1055, 1065, 1044, 1039, 1054, 1288, 1289};
constexpr Caption kTestCaptions[] = {{1043, 3275}, {1048, 3222}, {1055, 3224}, {1072, 3244}};

constexpr unsigned kTest1Shown[] = {1030, 1025, 1009, 1038, 1037, 1043,
                                    1029, 1026, 1048, 1044, 1039, 1055};
constexpr unsigned kTest1Hidden[] = {1035, 1036, 1072, 1064, 1065, 1289, 1288};
// For code 32, button 1072 gets caption 3242 and is then shown despite being in the hidden list;
// codes 13, 28 and 29 also get 1065 back.
constexpr Override kTest1Overrides[] = {
    {1072, Codes({32}), Action::Caption, 3242},
    {1072, Codes({32}), Action::Show},
    {1065, Codes({13, 28, 29}), Action::Show},
};

constexpr unsigned kTest2Shown[] = {1030, 1025, 1009, 1038, 1037, 1029, 1043, 1072,
                                    1055, 1289, 1026, 1048, 1044, 1039, 1064, 1065};
constexpr unsigned kTest2Hidden[] = {1035, 1036, 1288};
// Overrides run in list order, so for code 23 button 1072 is first hidden, then recaptioned and
// shown again; for code 22 it stays hidden. 1055 is recaptioned when the shipment switch holds and
// hidden when it does not, since the two switches are exact complements.
constexpr Override kTest2Overrides[] = {
    {1289, Codes({22, 23}), Action::Caption, 3280},
    {1072, Codes({22, 23}), Action::Hide},
    {1048, Codes({22, 23}), Action::Caption, 3221},
    {1043, Codes({22, 23}), Action::Caption, 3273},
    {1055, Codes({22, 23}), Action::Caption, 3223, Switch::ShipmentOrFactory},
    {1055, Codes({22, 23}), Action::Hide, 0, Switch::NotShipmentOrFactory},
    {1072, Codes({23}), Action::Caption, 3242},
    {1072, Codes({23}), Action::Show},
};

constexpr unsigned kTest3Shown[] = {1055};
constexpr unsigned kTest3Hidden[] = {1030, 1025, 1009, 1038, 1037, 1043, 1029, 1026, 1035,
                                     1048, 1036, 1044, 1039, 1288, 1072, 1064, 1065, 1289};
constexpr Override kTest3Overrides[] = {{1055, kAllCodes, Action::Caption, 3223}};

constexpr unsigned kTest4Shown[] = {1030, 1025, 1037, 1029, 1026, 1048, 1039, 1055};
constexpr unsigned kTest4Hidden[] = {1009, 1038, 1043, 1035, 1036, 1065, 1054, 1072, 1064, 1289};
// 1044 starts neither shown nor hidden here; the overrides show it for 39–43 and hide it for 37
// and 38, and 1288 follows the aging switch.
constexpr Override kTest4Overrides[] = {
    {1055, kAllCodes, Action::Caption, 3223},
    {1048, Codes({37, 38, 39}), Action::Caption, 3221},
    {1044, Range(39, 43), Action::Show},
    {1044, Codes({37, 38}), Action::Hide},
    {1288, kAllCodes, Action::Show, 0, Switch::AgingOrFactory},
    {1288, kAllCodes, Action::Hide, 0, Switch::NotAgingOrFactory},
};

constexpr unsigned kTest5Shown[] = {1030, 1025, 1009, 1038, 1037, 1029, 1026, 1035, 1036, 1039};
constexpr unsigned kTest5Hidden[] = {1043, 1048, 1055, 1288, 1072, 1064, 1065, 1289};
// The two sets are complements, so 1044 is always settled one way or the other for this fallback
// layout.
constexpr Override kTest5Overrides[] = {
    {1044, Codes({5, 6, 8, 10}), Action::Show},
    {1044, ~Codes({5, 6, 8, 10}), Action::Hide},
};

constexpr TestLayout kTestLayouts[] = {
    {Range(12, 16) | Range(25, 29) | Codes({32}), kTest1Shown, kTest1Hidden, kTest1Overrides,
     false},
    {Range(17, 24), kTest2Shown, kTest2Hidden, kTest2Overrides, false},
    {Codes({33, 34, 35}), kTest3Shown, kTest3Hidden, kTest3Overrides, true},
    {Range(37, 43), kTest4Shown, kTest4Hidden, kTest4Overrides, false},
    {kAllCodes, kTest5Shown, kTest5Hidden, kTest5Overrides, false},
};

// --- adjust group ----------------------------------------------------------------------

constexpr unsigned kFlatbedUnitHides[] = {1004, 1057, 1058, 1060, 1027, 1006, 1050,
                                          1071, 1024, 1056, 1059, 1063, 1041, 1005,
                                          1076, 1158, 1150, 1008, 1078, 1079};
// In user mode these are hidden and disabled, leaving only the adjust buttons the user may see.
constexpr unsigned kUserAdjustHides[] = {1078, 1079, 1057, 1058, 1006, 1050,
                                         1024, 1041, 1056, 1059, 1063, 1071};
// Hidden in service mode before the rules run; the rules and later steps can show some of these
// again.
constexpr unsigned kServiceBottomHides[] = {1078, 1079, 1158, 1150};
constexpr unsigned kServiceAdjustShown[] = {1008, 1004, 1057, 1027, 1006};
// Applied last for codes 33–35, so it overrides any show from kAdjustRules; for example, 1058
// matches ~Range(37, 43) for code 33 but still ends hidden.
constexpr unsigned kFamilyCAdjustHides[] = {1057, 1058, 1027, 1006, 1050, 1041};

// Shown when the code is in the set and the switch holds, else hidden.
constexpr Override kAdjustRules[] = {
    {1050, Codes({5, 6, 8, 10}) | Range(12, 29) | Codes({32}) | Range(39, 43), Action::Show},
    {1071, Range(17, 24), Action::Show},
    {1058, ~Range(37, 43), Action::Show, 0, Switch::SimpleShadingOrFactory},
    {1041, kAllCodes, Action::Show, 0, Switch::InitEepromOrFactory},
    {1054, Range(12, 29) | Range(32, 35) | Range(37, 41), Action::Show, 0,
     Switch::ShipmentOrFactory},
    {1060, Codes({13}) | Range(17, 24) | Codes({28, 29}) | Range(37, 43), Action::Show, 0,
     Switch::SimpleShadingOrFactory},
    {1056, Range(12, 35), Action::Show},
};

// --- enabling ------------------------------------------------------------------------

constexpr unsigned kAlwaysFollowConnection[] = {1021, 1022, 1042};
// Enabled or disabled with the connection only while visible, so buttons hidden by the layout
// functions keep the disabled state those functions gave them.
constexpr unsigned kVisibleFollowConnection[] = {
    1062, 1000, 1007, 1005, 1010, 1023, 1070, 1067, 1069, 1001, 1030, 1025, 1009, 1038, 1037,
    1029, 1026, 1035, 1036, 1039, 1043, 1048, 1044, 1054, 1055, 1288, 1072, 1064, 1065, 1289,
    1004, 1058, 1060, 1057, 1027, 1006, 1024, 1041, 1076, 1050, 1056, 1059, 1014, 1071};
// Disabled in user mode after the connection pass, so user mode wins even when connected.
constexpr unsigned kUserDisabled[] = {1030, 1025, 1009, 1038, 1037, 1029, 1026, 1035, 1036,
                                      1039, 1043, 1048, 1044, 1054, 1288, 1055, 1072, 1064,
                                      1065, 1289, 1003, 1058, 1060, 1057, 1027, 1006, 1024,
                                      1041, 1050, 1056, 1059, 1063, 1071};

// --- arrangements ----------------------------------------------------------------------

constexpr unsigned kUserMovedButtons[] = {1005, 1150, 1158, 1014, 1008, IDC_CLOSE};
constexpr unsigned kShortenedGroups[] = {IDC_INFO_GROUP, IDC_CONDITION_GROUP};
constexpr unsigned kCounterGroupControls[] = {1153, 1154, 1018, 1139, 1047, 1155, 1019, 1156,
                                              1020, 1157, 1061, 1062, 1042, 1021, 1022};
// User-mode shift upward in pixels; kUserGroupCut is both the amount cut from the shortened groups
// and how far the counter-group controls move up to follow them.
constexpr int kUserShiftUp = 90;
constexpr int kUserGroupCut = 70;
// Display-only margins: the window ends this far below the sleep-mode button, and Close sits these
// distances from the right and bottom of the new size.
constexpr int kDisplayOnlyBottomMargin = 5;
constexpr int kDisplayOnlyCloseRight = 15;
constexpr int kDisplayOnlyCloseBottom = 30;
constexpr unsigned kDisplayOnlyHidden[] = {1151, 1152, 1012, 1116, 1017, 1117, 1011, 1000,
                                           1007, 1066, 1067, 1069, 1070, 1010, 1023};
constexpr unsigned kDisplayOnlyDisabled[] = {1007, 1066, 1067, 1069, 1070, 1010, 1023, 1042,
                                             1021, 1022, 1062, 1008, 1005, 1158, 1150, 1014};

}  // namespace

namespace {

// A nonzero factory value makes every "OrFactory" switch hold and both "Not" switches fail; with
// factory 1 and shipment 0, ShipmentOrFactory is true and NotShipmentOrFactory false. A value
// outside the enum returns false.
bool SwitchHolds(Switch s, const CDebugSettings& debug, int factory) {
    bool shipment = debug.shipment != 0 || factory != 0;
    bool aging = debug.aging != 0 || factory != 0;
    switch (s) {
        case Switch::None:
            return true;
        case Switch::ShipmentOrFactory:
            return shipment;
        case Switch::NotShipmentOrFactory:
            return !shipment;
        case Switch::AgingOrFactory:
            return aging;
        case Switch::NotAgingOrFactory:
            return !aging;
        case Switch::SimpleShadingOrFactory:
            return debug.simpleShading != 0 || factory != 0;
        case Switch::InitEepromOrFactory:
            return debug.initEeprom != 0 || factory != 0;
    }
    return false;
}

}  // namespace

// layout is dereferenced without a check, so kConditionLayouts must hold a row for every code this
// runs with.
void CCalverinDlg::LayoutConditionGroup() {
    const int code = m_Context.modelCode;
    const ConditionLayout* layout = nullptr;
    for (const ConditionLayout& l : kConditionLayouts) {
        if (InSet(l.codes, code)) {
            layout = &l;
            break;
        }
    }
    // Showing always enables; hiding disables only when asked, which lets the flatbed layout hide
    // buttons while leaving them enabled.
    auto showButton = [this](unsigned id, bool show, bool disableWhenHidden) {
        ShowItem(id, show);
        if (show) {
            EnableItem(id, true);
        } else if (disableWhenHidden) {
            EnableItem(id, false);
        }
    };
    // The sleep-mode button is slot 0 and gives both the left edge and the pitch for every stacked
    // button; each keeps its own width and height.
    const Rect first = GetDlgItem(IDC_SLEEP_MODE)->rect;
    const int pitch = first.Height() + kConditionPitchExtra;
    showButton(IDC_SLEEP_MODE, true, true);

    std::vector<unsigned> placed;
    int slot = 1;
    // Slots count only placed buttons, so a skipped entry leaves no gap; for code 15, 1070 lands
    // at first.top + 3 * pitch.
    for (const ConditionEntry& e : layout->entries) {
        if (e.only != 0 && !InSet(e.only, code))
            continue;
        if (InSet(e.except, code))
            continue;
        if (e.serviceOnly && !m_ServiceFlag)
            continue;
        Rect r = GetDlgItem(e.id)->rect;
        int top = first.top + slot * pitch;
        MoveItem(e.id, {first.left, top, first.left + r.Width(), top + r.Height()});
        showButton(e.id, true, true);
        placed.push_back(e.id);
        ++slot;
    }
    for (unsigned id : kConditionButtons) {
        if (std::find(placed.begin(), placed.end(), id) == placed.end()) {
            // Runs after placement so it can hide only what no entry claimed; for code 15 this
            // hides and disables 1069.
            showButton(id, false, !layout->keepHiddenEnabled);
        }
    }
    if (layout->hideSleepMode)
        showButton(IDC_SLEEP_MODE, false, true);
    if (layout->hideGroupInService && m_ServiceFlag)
        ShowItem(IDC_CONDITION_GROUP, false);
    // Captions come after the show and hide passes because onlyWhenShown checks the visibility
    // they set.
    for (const Caption& c : layout->captions) {
        if (c.onlyWhenShown && !IsItemVisible(c.id))
            continue;
        SetDlgItemText(c.id, ui::LoadString(c.stringId));
    }
}

// Shows and hides the test buttons for the model; unlike the condition group, it enables and
// disables each button together with its visibility.
void CCalverinDlg::LayoutTestGroup() {
    const int code = m_Context.modelCode;
    auto show = [this](unsigned id, bool on) {
        ShowItem(id, on);
        EnableItem(id, on);
    };
    // The flatbed unit shows only its own test button, enabled when an option unit is reported,
    // and hides the others without changing whether they are enabled.
    if (code == kModelFlatbedUnit) {
        ShowItem(IDC_FLATBED_TEST, true);
        EnableItem(IDC_FLATBED_TEST, m_Context.optionUnit != 0);
        for (unsigned id : kTestButtons)
            ShowItem(id, false);
        return;
    }
    // Outside service mode every test button and the group box are hidden, and the buttons are
    // disabled.
    if (!m_ServiceFlag) {
        for (unsigned id : kTestButtons)
            show(id, false);
        ShowItem(IDC_TEST_GROUP, false);
        return;
    }
    for (const Caption& c : kTestCaptions)
        SetDlgItemText(c.id, ui::LoadString(c.stringId));
    const TestLayout* layout = nullptr;
    for (const TestLayout& l : kTestLayouts) {
        if (InSet(l.codes, code)) {
            layout = &l;
            break;
        }
    }
    // layout is dereferenced without a check, so some row of kTestLayouts must match the code.
    if (layout->showGroupBox)
        ShowItem(IDC_TEST_GROUP, true);
    for (unsigned id : layout->shown)
        show(id, true);
    for (unsigned id : layout->hidden)
        show(id, false);
    // Overrides run after both lists, so they can undo them; each acts only when its set holds the
    // code and its switch holds.
    for (const Override& o : layout->overrides) {
        if (!InSet(o.codes, code) || !SwitchHolds(o.when, m_Debug, m_FactorySwitch))
            continue;
        switch (o.action) {
            case Action::Show:
                show(o.id, true);
                break;
            case Action::Hide:
                show(o.id, false);
                break;
            case Action::Caption:
                SetDlgItemText(o.id, ui::LoadString(o.stringId));
                break;
        }
    }
    // Outside the flatbed case the flatbed test button is always hidden and disabled.
    show(IDC_FLATBED_TEST, false);
}

void CCalverinDlg::LayoutAdjustGroup() {
    const int code = m_Context.modelCode;
    auto show = [this](unsigned id, bool on) {
        ShowItem(id, on);
        EnableItem(id, on);
    };
    // The flatbed unit hides these without disabling them and shows only IDC_SELECT_SCANNER.
    if (code == kModelFlatbedUnit) {
        for (unsigned id : kFlatbedUnitHides)
            ShowItem(id, false);
        show(IDC_SELECT_SCANNER, true);
        return;
    }
    // Hidden and disabled in both user and service mode before the split.
    show(IDC_ADJUST_SCAN_POSITION, false);
    show(1076, false);
    if (!m_ServiceFlag) {
        for (unsigned id : kUserAdjustHides)
            show(id, false);
        show(IDC_SAVE_INFO, true);
        return;
    }
    for (unsigned id : kServiceBottomHides)
        show(id, false);
    for (unsigned id : kServiceAdjustShown)
        show(id, true);
    // Each rule both shows and hides, unlike the test overrides, so its button's state depends
    // only on the rule; 1071 is shown for 17–24 and hidden and disabled for every other code.
    for (const Override& rule : kAdjustRules) {
        show(rule.id, InSet(rule.codes, code) && SwitchHolds(rule.when, m_Debug, m_FactorySwitch));
    }

    const bool shipment = ShipmentOrFactory();
    // With the shipment switch the caption is restored from the dialog template's own text, so the
    // caption set by the last branch on an earlier run does not linger.
    if (shipment) {
        show(IDC_INIT_SHIPPING, true);
        const ui::DialogTemplate* t = ui::FindDialogTemplate(IDD_CALVERIN_DIALOG);
        if (t) {
            for (const ui::ControlTemplate& c : t->controls) {
                if (c.id == static_cast<int>(IDC_INIT_SHIPPING))
                    SetDlgItemText(c.id, c.text);
            }
        }
    } else if (code == 1 || code == 3) {
        // Codes 1 and 3 lose this button outside shipment mode; the remaining codes keep it,
        // captioned 3106.
        show(IDC_INIT_SHIPPING, false);
    } else {
        show(IDC_INIT_SHIPPING, true);
        SetDlgItemText(IDC_INIT_SHIPPING, ui::LoadString(3106));
    }

    // Without shipment the button is hidden. With shipment it is shown and enabled when special
    // functions are supported, hidden for 22 and 23, and otherwise shown but disabled.
    if (!shipment) {
        show(IDC_INDIVIDUAL_SETTING, false);
    } else if (m_Context.specialFunctionSupport) {
        show(IDC_INDIVIDUAL_SETTING, true);
    } else if (code == 22 || code == 23) {
        show(IDC_INDIVIDUAL_SETTING, false);
    } else {
        // Left visible but disabled; EnableCommandButtons also keeps it disabled because
        // specialFunctionSupport is false here.
        ShowItem(IDC_INDIVIDUAL_SETTING, true);
        EnableItem(IDC_INDIVIDUAL_SETTING, false);
    }

    const int edition = m_Context.edition;
    bool counterSetting = m_Context.counterSettingEnabled != 0;
    // Editions 2, 3, 5 and 6 allow the counter setting unless the factory switch is on; the others
    // need the edition-firm switch. Edition 4 with the context flag set but no edition-firm switch
    // hides 1059.
    if (edition == 2 || edition == 3 || edition == 5 || edition == 6) {
        counterSetting = counterSetting && !m_FactorySwitch;
    } else {
        counterSetting = counterSetting && m_EditionFirmSwitch;
    }
    show(1059, counterSetting);

    if (InSet(Codes({33, 34, 35}), code)) {
        for (unsigned id : kFamilyCAdjustHides)
            show(id, false);
    }
}

// Runs after the layout functions, since it reads visibility from them and enables only visible
// buttons.
void CCalverinDlg::EnableCommandButtons() {
    const bool connected = m_Context.connected != 0;
    for (unsigned id : kAlwaysFollowConnection)
        EnableItem(id, connected);
    for (unsigned id : kVisibleFollowConnection) {
        if (IsItemVisible(id))
            EnableItem(id, connected);
    }
    if (IsItemVisible(IDC_FLATBED_TEST)) {
        EnableItem(IDC_FLATBED_TEST, connected && m_Context.optionUnit);
    }
    if (IsItemVisible(IDC_INDIVIDUAL_SETTING)) {
        EnableItem(IDC_INDIVIDUAL_SETTING, connected && m_Context.specialFunctionSupport);
    }
    if (IsItemVisible(IDC_CLEAN_IMPRINTER)) {
        EnableItem(IDC_CLEAN_IMPRINTER,
                   connected && (m_Context.preImprinter || m_Context.postImprinter));
    }
    // Runs after the connection passes so user mode keeps these disabled even when connected.
    if (!m_ServiceFlag) {
        for (unsigned id : kUserDisabled)
            EnableItem(id, false);
    }
    // Focus is set only if nothing has it: sleep mode when connected, Close otherwise.
    if (GetFocus() == 0)
        SetFocus(connected ? IDC_SLEEP_MODE : IDC_CLOSE);
}

void CCalverinDlg::ApplyUserLayout() {
    SetWindowText(ui::LoadString(3141));
    const Rect window = GetWindowRect();
    const Rect status = GetDlgItem(IDC_STATUS_TEXT)->rect;
    // With a 600-wide window and a status box from 10 to 400, shift is 190, so the moved buttons
    // go 190 left and 90 up.
    const int shift = window.Width() - status.right - status.left;
    auto moveBy = [this](unsigned id, int dx, int dy) {
        if (ui::Control* c = GetDlgItem(id))
            MoveItem(id, c->rect.Offset(dx, dy));
    };
    for (unsigned id : kUserMovedButtons)
        moveBy(id, -shift, -kUserShiftUp);
    // GetDlgItem is used here without the null check that moveBy makes, so these controls must
    // exist.
    for (unsigned id : kShortenedGroups) {
        Rect r = GetDlgItem(id)->rect;
        MoveItem(id, {r.left, r.top, r.right, r.bottom - kUserGroupCut});
    }
    for (unsigned id : kCounterGroupControls)
        moveBy(id, 0, -kUserGroupCut);

    const Rect help = GetDlgItem(IDC_HELP)->rect;
    const Rect select = GetDlgItem(IDC_SELECT_SCANNER)->rect;
    // The two buttons are lined up right of IDC_ABOUT using the help-to-select spacing: with gap
    // 8, About ending at 200 and an 80-wide download button, save log starts at 296.
    const int gap = select.left - help.right;
    int left = GetDlgItem(IDC_ABOUT)->rect.right + gap;
    const int top = GetDlgItem(IDC_ABOUT)->rect.top;
    for (unsigned id : {IDC_DOWNLOAD_LATEST, IDC_SAVE_LOG}) {
        Rect r = GetDlgItem(id)->rect;
        MoveItem(id, {left, top, left + r.Width(), top + r.Height()});
        left += r.Width() + gap;
    }

    const Rect statusScreen = GetItemWindowRect(IDC_STATUS_TEXT);
    const int margin = statusScreen.left - window.left;
    // The window width leaves the same margin on both sides of the status box, and the height ends
    // one margin below IDC_SELECT_SCANNER.
    const int width = 2 * margin + statusScreen.Width();
    const int height = GetItemWindowRect(IDC_SELECT_SCANNER).bottom - window.top + margin;
    MoveWindow({window.left, window.top, window.left + width, window.top + height});
}

// Turns the dialog into a compact view. It first resizes the window to the status box and the
// sleep-mode button, then repositions Close, and only then limits the controls.
void CCalverinDlg::ApplyDisplayOnlyLayout() {
    SetWindowText(ui::LoadString(3141));
    const Rect window = GetWindowRect();
    const Rect statusScreen = GetItemWindowRect(IDC_STATUS_TEXT);
    const int width = 2 * (statusScreen.left - window.left) + statusScreen.Width();
    const int height =
        GetItemWindowRect(IDC_SLEEP_MODE).bottom - window.top + kDisplayOnlyBottomMargin;
    MoveWindow({window.left, window.top, window.left + width, window.top + height});

    const Rect close = GetDlgItem(IDC_CLOSE)->rect;
    // Close is placed from the new window size: with width 500, height 200 and a 75-by-23 button,
    // it moves to (410, 147).
    const int x = width - close.Width() - kDisplayOnlyCloseRight;
    const int y = height - close.Height() - kDisplayOnlyCloseBottom;
    MoveItem(IDC_CLOSE, {x, y, x + close.Width(), y + close.Height()});

    LimitToDisplayOnly();
    SetMinimizeBox(false);
    PlaceDisplayOnlyWindow();
}

void CCalverinDlg::LimitToDisplayOnly() {
    // Called first so the hides and disables below are not undone by its connection-based
    // enabling; it may also set focus.
    EnableCommandButtons();
    for (unsigned id : kDisplayOnlyHidden)
        ShowItem(id, false);
    for (unsigned id : kDisplayOnlyDisabled)
        EnableItem(id, false);
    for (unsigned id : {IDC_DOWNLOAD_LATEST, IDC_SAVE_LOG}) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
}
