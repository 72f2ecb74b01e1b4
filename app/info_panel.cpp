// The information panel and counter rows of the main dialog: texts by model code, the rows
// placed by slot, the counter rows, and the information boxes of the two group captions.
#include <initializer_list>
#include <span>
#include <string>

#include "app/calverin_dlg.h"
#include "app/main_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scsi/scsi_request.h"

using ui::Rect;

namespace {

// The enumerator values index kInfoRows, so the enum and the table must keep the same order.
enum class InfoRow {
    Model,
    Firmware,
    ControlBoard,
    InterfaceBoard,
    DriveBoard,
    GateArray1,
    GateArray2,
    GateArray3,
    Memory,
    BackMemory,
    Interface,
    Terminator,
    PreImprinter,
    PostImprinter,
    Flatbed,
    CompatibleMode,
    BackCcdBoard,
    UsbId,
    PowerOff,
};

// One row's label and value control ids.
struct InfoRowControls {
    InfoRow row;
    unsigned label;
    unsigned value;
    bool ownLeftEdge;  // keeps its resource column when moved to a slot
};

// In the order the information box lists the rows.
constexpr InfoRowControls kInfoRows[] = {
    {InfoRow::Model, 1152, 1012, false},        {InfoRow::Firmware, 1116, 1017, false},
    {InfoRow::ControlBoard, 1117, 1011, false}, {InfoRow::InterfaceBoard, 1118, 1045, false},
    {InfoRow::DriveBoard, 1119, 1049, false},   {InfoRow::GateArray1, 1120, 1013, false},
    {InfoRow::GateArray2, 1121, 1028, false},   {InfoRow::GateArray3, 1122, 1033, false},
    {InfoRow::Memory, 1123, 1046, false},       {InfoRow::BackMemory, 1124, 1068, false},
    {InfoRow::Interface, 1125, 1015, false},    {InfoRow::Terminator, 1099, 1016, false},
    {InfoRow::PreImprinter, 1032, 1031, true},  {InfoRow::PostImprinter, 1052, 1053, true},
    {InfoRow::Flatbed, 1073, 1074, true},       {InfoRow::CompatibleMode, 1126, 1051, false},
    {InfoRow::BackCcdBoard, 1127, 1077, false}, {InfoRow::UsbId, 1128, 1080, false},
    {InfoRow::PowerOff, 1129, 1081, false},
};

// Rows the information box leaves out.
bool ListedInInfoBox(InfoRow row) {
    // True for every row except the USB id, power-off and back CCD board rows, which
    // OnScannerInformationClicked skips.
    return row != InfoRow::UsbId && row != InfoRow::PowerOff && row != InfoRow::BackCcdBoard;
}

const InfoRowControls& RowControls(InfoRow row) {
    // Relies on kInfoRows listing the rows in enum order. A row added to one but not the other
    // would shift every later lookup.
    return kInfoRows[static_cast<int>(row)];
}

// NotUsb holds for any interface other than the two USB kinds. The imprinter conditions also need
// the scanner connected.
enum class RowCondition { Always, NotUsb, PreImprinterConnected, PostImprinterConnected };
// Keep leaves the value text that FillScannerInformation wrote. The other two overwrite it with a
// post-imprinter version.
enum class RowValue { Keep, PostImprinterFront, PostImprinterBack };

// One row of a slot list: it takes the next slot when the model code is in `only` (0: any),
// not in `except`, and the condition holds; otherwise it is hidden.
struct PanelSlot {
    InfoRow row;
    ModelSet only = 0;
    ModelSet except = 0;
    RowCondition condition = RowCondition::Always;
    unsigned labelString = 0;  // the label's new text, 0 to keep it
    RowValue value = RowValue::Keep;
};

// What LayoutInformationPanel does with the counter and condition group captions after placing the
// rows.
enum class GroupRule { ShowCounterAndCondition, Unchanged, HideCondition };

// A layout applies to either the service or the user edition, and to the model codes in codes.
struct PanelLayout {
    bool service;
    ModelSet codes;
    std::span<const PanelSlot> slots;
    GroupRule groups;
};

using R = InfoRow;

// Models whose pre-imprinter row the two catch-all layouts leave out.
constexpr ModelSet kNoPreImprinter = Codes({1, 2, 6, 7, 8}) | Range(37, 43);

constexpr PanelSlot kServiceA[] = {
    {R::ControlBoard},
    {R::InterfaceBoard},
    {R::DriveBoard},
    {R::GateArray1},
    {R::GateArray2},
    {R::GateArray3},
    {R::Memory},
    {R::Interface},
    {R::PreImprinter},
    {R::PostImprinter, Codes({14, 15, 16})},
    {R::CompatibleMode, Codes({12, 14, 16})},
};
constexpr PanelSlot kServiceB1[] = {
    {R::ControlBoard},
    {R::InterfaceBoard},
    {R::BackCcdBoard, Codes({22, 23})},
    {R::DriveBoard},
    {R::GateArray1},
    {R::GateArray2},
    {R::GateArray3, Codes({22, 23})},
    {R::Memory},
    {R::BackMemory},
    {R::Interface},
    {R::PreImprinter},
};
constexpr PanelSlot kServiceB2[] = {
    {R::ControlBoard}, {R::DriveBoard}, {R::GateArray1}, {R::GateArray2},   {R::GateArray3},
    {R::Memory},       {R::BackMemory}, {R::Interface},  {R::PreImprinter}, {R::PostImprinter},
};
// Here the drive board row shows when a pre-imprinter is fitted and connected, and the first gate
// array row when a post-imprinter is. Both take their value text from the post-imprinter's front
// and back versions.
constexpr PanelSlot kServiceC[] = {
    {R::ControlBoard},
    {R::InterfaceBoard},
    {R::DriveBoard, 0, 0, RowCondition::PreImprinterConnected, 0, RowValue::PostImprinterFront},
    {R::GateArray1, 0, 0, RowCondition::PostImprinterConnected, 0, RowValue::PostImprinterBack},
    {R::Memory},
    {R::Interface},
    {R::PreImprinter, Codes({35})},
    {R::PostImprinter},
    {R::CompatibleMode, Codes({33, 34})},
};
constexpr PanelSlot kServiceD[] = {
    {R::ControlBoard}, {R::InterfaceBoard}, {R::DriveBoard},
    {R::GateArray1},   {R::Interface},      {R::Terminator, 0, 0, RowCondition::NotUsb},
};
constexpr PanelSlot kServiceOther[] = {
    {R::ControlBoard},
    {R::GateArray1},
    {R::Interface},
    {R::Terminator, 0, 0, RowCondition::NotUsb},
    {R::PreImprinter, 0, kNoPreImprinter},
};

// The memory row's label is replaced from a string resource; the family-A list below uses a
// different one.
constexpr PanelSlot kUserB[] = {
    {R::Memory, 0, 0, RowCondition::Always, 3240},
    {R::BackMemory},
    {R::Interface},
    {R::PreImprinter},
    {R::PostImprinter, 0, Codes({13, 22, 23, 28, 29})},
};
constexpr PanelSlot kUserA[] = {
    {R::Memory, 0, 0, RowCondition::Always, 3239},
    {R::Interface},
    {R::PreImprinter},
    {R::PostImprinter, 0, Codes({12, 25, 26, 27, 32})},
    {R::CompatibleMode, 0, Codes({15, 25, 26, 27, 32})},
};
constexpr PanelSlot kUserOther[] = {
    {R::Interface},
    {R::Terminator, 0, 0, RowCondition::NotUsb},
    {R::PreImprinter, 0, kNoPreImprinter},
};

// The first row whose edition and codes match decides (model code 44 is handled apart).
constexpr PanelLayout kPanelLayouts[] = {
    {true, kFamilyA, kServiceA, GroupRule::ShowCounterAndCondition},
    {true, Codes({13, 22, 23, 28, 29}), kServiceB1, GroupRule::ShowCounterAndCondition},
    {true, Codes({17, 18, 19, 20, 21, 24}), kServiceB2, GroupRule::ShowCounterAndCondition},
    {true, kFamilyC, kServiceC, GroupRule::Unchanged},
    {true, Codes({42, 43}), kServiceD, GroupRule::ShowCounterAndCondition},
    {true, kAllCodes, kServiceOther, GroupRule::ShowCounterAndCondition},
    {false, kFamilyB, kUserB, GroupRule::ShowCounterAndCondition},
    {false, kFamilyA, kUserA, GroupRule::ShowCounterAndCondition},
    {false, kFamilyC, {}, GroupRule::HideCondition},
    {false, kAllCodes, kUserOther, GroupRule::ShowCounterAndCondition},
};

bool IsUsb(const CScannerContext& ctx) {
    return ctx.interfaceKind == kInterfaceStiUsb20 || ctx.interfaceKind == kInterfaceStiUsb11;
}

// Counter rows: shown or hidden, never moved.
struct CounterLayout {
    ModelSet codes;
    bool needsPaperFeedFlag;
    bool group;
    bool flatbed;
    bool rollers;
    bool paperFeed;
    unsigned replaceLabel;  // 0: keep
};

// Order matters, and the first usable entry decides. Models 37 and 38 take the fourth entry only
// when they have the paper-feed flag. Otherwise they fall to a later matching entry, at the latest
// the catch-all, which shows the roller rows but not the paper-feed row.
constexpr CounterLayout kCounterLayouts[] = {
    {Codes({12, 13, 25, 28}), false, true, true, true, false, 3227},
    {Codes({26, 27, 29, 32}), false, true, false, true, false, 3227},
    {kFamilyC, false, true, false, false, false, 3227},
    {Codes({37, 38}), true, true, false, true, true, 3226},
    {kFlatbedUnit, false, false, false, false, false, 0},
    {kAllCodes, false, true, false, true, false, 3227},
};

struct CounterRow {
    unsigned label;
    unsigned value;
    unsigned button;  // 0: none
};

constexpr unsigned IDC_UPDATE_COUNTERS = 1042;
constexpr CounterRow kSystemCounterRow = {1154, 1018, 0};
constexpr CounterRow kFlatbedCounterRow = {1139, 1047, 0};
constexpr CounterRow kCleanCounterRow = {1155, 1019, 1021};
constexpr CounterRow kReplaceCounterRow = {1156, 1020, 1022};
constexpr CounterRow kPaperFeedCounterRow = {1157, 1061, 1062};

}  // namespace

// Writes the label and value texts for the model, then lays out the panel and enables the command
// buttons. A display-only dialog stops right after PushTexts.
void CCalverinDlg::FillScannerInformation() {
    PushTexts();
    if (IsDisplayOnly())
        return;

    const CScannerContext& ctx = m_Context;
    const int code = ctx.modelCode;
    const int suffix = m_ServiceFlag ? 1 : 0;
    auto text = [this](unsigned id, const std::string& value) { SetDlgItemText(id, value); };
    auto label = [this](unsigned id, unsigned stringId) {
        SetDlgItemText(id, ui::LoadString(stringId));
    };
    // In the service edition, the interface text is followed by the device id suffix.
    std::string interfaceText = ctx.GetInterfaceText();
    if (m_ServiceFlag)
        interfaceText += GetDeviceIdSuffix();

    // Family C has its own label set. For other models, labels are written first and later model
    // tests overwrite some of them, so the last matching write wins.
    if (InSet(kFamilyC, code)) {
        label(1117, 3182);
        label(1116, 3183);
        label(1118, 3184);
        label(1123, 3239);
        // Model 35 relabels the drive board row, the first gate array row and both imprinter rows.
        if (code == 35) {
            label(1119, 3187);
            label(1120, 3188);
            label(1032, 3196);
            label(1052, 3197);
        } else {
            label(1119, 3185);
            label(1120, 3186);
        }
        text(1012, ctx.GetModelText());
        text(1017, ctx.GetFirmwareVersionText(suffix));
        text(1011, ctx.GetIfBootVersionText(suffix));
        text(1045, ctx.GetMechaVersionText(suffix));
        text(1046, ctx.GetMemoryText(0));
        text(1015, interfaceText);
        text(1053, ctx.GetImprinterText(1));
        text(1018, m_Counters.GetSystemCountText());
        text(1051, ctx.GetCompatibleModeText());
    } else {
        label(1032, 3189);
        label(1052, 3190);
        label(1116, 3191);
        label(1117, 3192);
        label(1118, 3193);
        label(1119, 3194);
        label(1120, 3195);
        label(1123, 3239);
        text(1012, ctx.GetModelText());
        text(1015, interfaceText);
        text(1017, ctx.GetFirmwareVersionText(suffix));
        text(1011, ctx.GetControlBoardVersionText());
        // Models 42 and 43 put SoC and board-type texts into the interface board, drive board and
        // first gate array values. They relabel those three rows at the end of this branch.
        const bool socFamily = code == 42 || code == 43;
        if (socFamily) {
            text(1045, ctx.GetSocVersionText());
            text(1049, ctx.GetControlBoardTypeText());
            text(1013, ctx.GetPanelBoardTypeText());
        } else {
            text(1013, ctx.GetGateArrayVersionText(0));
        }
        if (InSet(kFamilyA, code)) {
            text(1028, ctx.GetGateArrayVersionText(1));
            text(1033, ctx.GetGateArrayVersionText(2));
            text(1045, ctx.GetIfBoardVersionText());
            text(1049, ctx.GetDriveBoardVersionText());
            text(1046, ctx.GetMemoryText(0));
            text(1051, ctx.GetCompatibleModeText());
        }
        if (InSet(kFamilyB, code)) {
            text(1028, ctx.GetGateArrayVersionText(1));
            text(1033, ctx.GetGateArrayVersionText(2));
            text(1049, ctx.GetDriveBoardVersionText());
            label(1123, 3240);
            text(1046, ctx.GetMemoryText(0));
            text(1068, ctx.GetMemoryText(1));
        }
        // These models show the interface board version under a replaced label. For 22 and 23
        // below, the interface board row shows one CCD board version and the back CCD board row
        // another.
        if (code == 13 || code == 28 || code == 29) {
            label(1118, 3246);
            text(1045, ctx.GetIfBoardVersionText());
        }
        if (code == 22 || code == 23) {
            label(1118, 2373);
            text(1045, ctx.GetCcdBoardVersionText(1));
            text(1077, ctx.GetCcdBoardVersionText(0));
        }
        text(1018, m_Counters.GetSystemCountText());
        if (code == 12 || code == 25) {
            text(1047, m_Counters.GetFlatbedCountText());
            text(1051, ctx.GetCompatibleModeText());
        }
        if (code == 13 || code == 28)
            text(1047, m_Counters.GetFlatbedCountText());
        text(1019, m_Counters.GetCleanRollerText());
        text(1020, m_Counters.GetReplaceRollerText());
        if (code == 37 || code == 38)
            text(1061, m_Counters.GetFeedRollerText());
        // The terminator value is blank unless the scanner is connected over a non-USB interface.
        text(1016, ctx.connected && !IsUsb(ctx) ? ctx.GetTerminatorText() : std::string());
        if (socFamily) {
            label(1118, 2045);
            label(1119, 208);
            label(1120, 2046);
        }
    }
    // The imprinter and flatbed texts are written for every model.
    text(1031, ctx.GetImprinterText(0));
    text(1053, ctx.GetImprinterText(1));
    text(1074, ctx.GetFlatbedText());

    // The layout runs after the texts, and the command buttons are enabled last.
    ApplyModelLayout();
    EnableCommandButtons();
}

void CCalverinDlg::ApplyModelLayout() {
    LayoutInformationPanel();
    LayoutConditionGroup();
    LayoutCounterGroup();
    LayoutTestGroup();
    LayoutAdjustGroup();
}

void CCalverinDlg::LayoutInformationPanel() {
    const CScannerContext& ctx = m_Context;
    const int code = ctx.modelCode;
    const Rect firmwareLabel = GetDlgItem(IDC_FIRMWARE_LABEL)->rect;
    const Rect modelLabel = GetDlgItem(IDC_MODEL_LABEL)->rect;
    const Rect firmwareValue = GetDlgItem(IDC_FIRMWARE_VALUE)->rect;
    const int firstSlotTop = firmwareLabel.top;
    // The pitch is the distance between the bottoms of the Model and Firmware rows, and slot n
    // sits n pitches below the Firmware row's top. Example: a Model bottom of 40 and a Firmware
    // top of 44 and bottom of 56 give a pitch of 16, so slot 1 starts at 60 and slot 2 at 76.
    const int pitch = firmwareLabel.bottom - modelLabel.bottom;

    auto showRow = [this](InfoRow row, bool show) {
        ShowItem(RowControls(row).label, show);
        ShowItem(RowControls(row).value, show);
    };
    auto moveTo = [this](unsigned id, int left, int top) {
        Rect r = GetDlgItem(id)->rect;
        MoveItem(id, {left, top, left + r.Width(), top + r.Height()});
    };
    auto placeRow = [&](InfoRow row, int slot) {
        const InfoRowControls& c = RowControls(row);
        int top = firstSlotTop + slot * pitch;
        // Rows marked ownLeftEdge keep their current left edge and take only the slot's top. All
        // other rows line up under the Firmware label and value.
        moveTo(c.label, c.ownLeftEdge ? GetDlgItem(c.label)->rect.left : firmwareLabel.left, top);
        moveTo(c.value, c.ownLeftEdge ? GetDlgItem(c.value)->rect.left : firmwareValue.left, top);
        showRow(row, true);
    };

    // The USB id and power-off rows are hidden first. They are placed again only at the end, in
    // the service edition with the shipment or factory switch.
    showRow(InfoRow::UsbId, false);
    showRow(InfoRow::PowerOff, false);
    if (code != kModelFlatbedUnit)
        showRow(InfoRow::BackCcdBoard, false);

    // The flatbed unit model shows only the Model row. When the context reports a flatbed unit, it
    // also shows the flatbed row in the Firmware row's place.
    if (code == kModelFlatbedUnit) {
        for (const InfoRowControls& c : kInfoRows) {
            if (c.row != InfoRow::Model)
                showRow(c.row, false);
        }
        if (ctx.IsFlatbedUnit()) {
            const InfoRowControls& c = RowControls(InfoRow::Flatbed);
            moveTo(c.label, firmwareLabel.left, firmwareLabel.top);
            moveTo(c.value, firmwareValue.left, firmwareLabel.top);
            showRow(InfoRow::Flatbed, true);
        }
        return;
    }

    const PanelLayout* layout = nullptr;
    for (const PanelLayout& l : kPanelLayouts) {
        // The first layout for the current edition whose codes hold the model decides. Each
        // edition ends with a catch-all kAllCodes entry.
        if (l.service == (m_ServiceFlag != 0) && InSet(l.codes, code)) {
            layout = &l;
            break;
        }
    }
    // Every row below the Firmware row is hidden unless the slot list places it. The
    // Firmware row itself comes back after the flatbed unit's layout hid it.
    for (const InfoRowControls& c : kInfoRows) {
        if (c.row != InfoRow::Model && c.row != InfoRow::Firmware)
            showRow(c.row, false);
    }
    showRow(InfoRow::Firmware, true);

    // Slot 0 is the Firmware row, so placed rows start at 1 and fill in list order, leaving no
    // gaps for skipped rows.
    int slot = 1;
    for (const PanelSlot& s : layout->slots) {
        // A row is skipped, and stays hidden, when its only set is given and lacks the model, when
        // the model is in except, or when its condition fails.
        if (s.only != 0 && !InSet(s.only, code))
            continue;
        if (InSet(s.except, code))
            continue;
        bool holds = true;
        switch (s.condition) {
            case RowCondition::Always:
                break;
            case RowCondition::NotUsb:
                holds = !IsUsb(ctx);
                break;
            case RowCondition::PreImprinterConnected:
                holds = ctx.preImprinter && ctx.connected;
                break;
            case RowCondition::PostImprinterConnected:
                holds = ctx.postImprinter && ctx.connected;
                break;
        }
        if (!holds)
            continue;
        // A slot may relabel its row, or give it a post-imprinter version as value, before the row
        // is placed.
        if (s.labelString)
            SetDlgItemText(RowControls(s.row).label, ui::LoadString(s.labelString));
        if (s.value == RowValue::PostImprinterFront) {
            SetDlgItemText(RowControls(s.row).value, ctx.postImprinterFrontVersion);
        } else if (s.value == RowValue::PostImprinterBack) {
            SetDlgItemText(RowControls(s.row).value, ctx.postImprinterBackVersion);
        }
        placeRow(s.row, slot++);
    }

    // ApplyModelLayout runs LayoutCounterGroup afterwards, which sets the counter caption again
    // from its own table.
    switch (layout->groups) {
        case GroupRule::ShowCounterAndCondition:
            ShowItem(IDC_COUNTER_GROUP, true);
            ShowItem(IDC_CONDITION_GROUP, true);
            break;
        case GroupRule::Unchanged:
            break;
        case GroupRule::HideCondition:
            ShowItem(IDC_COUNTER_GROUP, true);
            ShowItem(IDC_CONDITION_GROUP, false);
            break;
    }

    // These two extra rows follow the last placed slot.
    if (m_ServiceFlag && ShipmentOrFactory()) {
        SetDlgItemText(RowControls(InfoRow::UsbId).value, ctx.connected ? ctx.usbId : "");
        placeRow(InfoRow::UsbId, slot++);
        if (HasPowerOffRow()) {
            // A scanner with a standby timer gets a different label on the power-off row.
            if (ctx.standbyTimerCapability) {
                SetDlgItemText(RowControls(InfoRow::PowerOff).label, ui::LoadString(207));
            }
            ShowPowerOffTimer();
            placeRow(InfoRow::PowerOff, slot++);
        }
    }
}

// Also gates ReadPowerOffTimer, so the scanner is asked for its timers only when this row can
// show.
bool CCalverinDlg::HasPowerOffRow() const {
    const CScannerContext& ctx = m_Context;
    return m_ServiceFlag && ShipmentOrFactory() && !IsDisplayOnly() &&
           ctx.modelCode != kModelFlatbedUnit &&
           (ctx.powerOffTimerCapability || ctx.standbyTimerCapability);
}

void CCalverinDlg::ReadPowerOffTimer() {
    // Another scanner's minutes, or none read, show as the timer off.
    m_Context.powerOffMinutes = 0;
    if (m_Context.connected && HasPowerOffRow()) {
        CSleepTimerSettings timers = StartingTimers(&m_Context);
        timers.Read();
    }
}

void CCalverinDlg::ShowPowerOffTimer() {
    CSleepTimerSettings shown;
    shown.context = &m_Context;
    // A settings object built only to format the text; zero minutes shows as the timer off.
    shown.powerOffOn = m_Context.powerOffMinutes != 0;
    shown.powerOffMinutes = m_Context.powerOffMinutes;
    SetDlgItemText(RowControls(InfoRow::PowerOff).value, shown.GetPowerOffText());
}

void CCalverinDlg::LayoutCounterGroup() {
    const int code = m_Context.modelCode;
    const CounterLayout* layout = nullptr;
    for (const CounterLayout& l : kCounterLayouts) {
        if (!InSet(l.codes, code))
            continue;
        if (l.needsPaperFeedFlag && !m_Context.paperFeedRollerCounter)
            continue;
        layout = &l;
        break;
    }
    // Hiding a row also disables its button; showing a row does not enable it.
    auto showRow = [this](const CounterRow& row, bool show) {
        ShowItem(row.label, show);
        ShowItem(row.value, show);
        if (row.button) {
            ShowItem(row.button, show);
            if (!show)
                EnableItem(row.button, false);
        }
    };
    // The kFlatbedUnit entry is the only one with group false. It hides the whole group, the
    // system row and the update button, and disables that button.
    ShowItem(IDC_COUNTER_GROUP, layout->group);
    showRow(kSystemCounterRow, layout->group);
    ShowItem(IDC_UPDATE_COUNTERS, layout->group);
    if (!layout->group)
        EnableItem(IDC_UPDATE_COUNTERS, false);
    showRow(kFlatbedCounterRow, layout->flatbed);
    showRow(kCleanCounterRow, layout->rollers);
    showRow(kReplaceCounterRow, layout->rollers);
    showRow(kPaperFeedCounterRow, layout->paperFeed);
    // Only the replace row's label changes, and 0 keeps it.
    if (layout->replaceLabel)
        SetDlgItemText(kReplaceCounterRow.label, ui::LoadString(layout->replaceLabel));
}

void CCalverinDlg::OnScannerInformationClicked() {
    // Lists the visible rows in kInfoRows order, not in slot order, each as label, tab and value,
    // under the group caption.
    std::string text = GetDlgItemText(IDC_INFO_GROUP) + "\r\n";
    for (const InfoRowControls& c : kInfoRows) {
        // A row counts as shown when its label is visible.
        if (!ListedInInfoBox(c.row) || !IsItemVisible(c.label))
            continue;
        text += GetDlgItemText(c.label) + "\t" + GetDlgItemText(c.value) + "\r\n";
    }
    ui::MessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
}

void CCalverinDlg::OnScannerCounterClicked() {
    std::string text = GetDlgItemText(IDC_COUNTER_GROUP) + "\r\n";
    for (const CounterRow& row : {kSystemCounterRow, kFlatbedCounterRow, kCleanCounterRow,
                                  kReplaceCounterRow, kPaperFeedCounterRow}) {
        if (!IsItemVisible(row.label))
            continue;
        // The clean row's label is followed by two tabs; every other label is followed by one.
        const char* tabs = row.label == kCleanCounterRow.label ? "\t\t" : "\t";
        text += GetDlgItemText(row.label) + tabs + GetDlgItemText(row.value) + "\r\n";
    }
    ui::MessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
}
