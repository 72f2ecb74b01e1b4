/*
 * Runs the initialize-for-shipping dialog for one scanner. OnInitDialog reads debug switches from
 * the INI file, lays out the value rows and the paper or destination choice by model code, and
 * then ShowCurrentValues reads counters, timers, the USB ID and model bytes from the scanner into
 * those rows. The USB ID and Clear check boxes fill the edit with a generated ID, kNoUsbId, or
 * nothing for the user to type. OnInitialize validates the input, checks the front imprinter on
 * model 35, sends the shipment EEPROM command, writes the USB ID, model settings and timers, and
 * then re-reads everything. Cancel may prompt for a missing USB ID and saves the model choice.
 */
#include "app/shipment_dlg.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/usb_id_dlg.h"
#include "common/model_names.h"
#include "common/remembered_settings.h"
#include "platform/os/ini.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/factory_defaults.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_strings.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/debug_settings.h"
#include "scsi/scsi_request.h"
#include "scsi/vendor_commands.h"

namespace {

constexpr unsigned IDC_SHIPMENT_CLOSE = 2;
// Put in the edit, and later written, when Clear is checked, in place of a generated ID.
constexpr const char* kNoUsbId = "0000000000000000";

constexpr unsigned kStringEurope = 205;
constexpr unsigned kStringStandbyRowLabel = 207;
constexpr unsigned kStringDestination = 2010;
constexpr unsigned kStringOthers = 2012;
constexpr unsigned kStringNoDestination = 2013;
constexpr unsigned kStringLetter = 3090;
constexpr unsigned kStringA4 = 3092;
constexpr unsigned kStringFrontVersion = 3187;
constexpr unsigned kStringDoubleFeedReplaceTiming = 3230;
constexpr unsigned kStringNoFrontImprinter = 5141;
constexpr unsigned kStringFrontFirmware = 5142;
constexpr unsigned kStringShipmentFailed = 5143;

// The current-value rows: label and value.
struct Row {
    // Control IDs of one row; the "off" state greys the label and hides the value, while "hide"
    // hides both.
    unsigned label, value;
};
constexpr Row kSystemRow{1207, 1077}, kFlatbedRow{1138, 1090}, kPaperRow{1139, 1091},
    kBuzzerRow{1140, 1092}, kCompatibleRow{1141, 1093}, kSleepRow{1208, 1078},
    kPowerOffRow{1213, 1082}, kCleanRow{1209, 1079}, kReplaceRow{1210, 1080},
    kFeedRollerRow{1212, 1085}, kFeedSpeedRow{1233, 1234};
constexpr unsigned IDC_USB_ID_VALUE = 1081;

// The model codes whose rows and settings differ.
constexpr ModelSet kNoBuzzerModels = Range(1, 10) | Range(37, 43);
// Outside family C, these models get the Compatible row greyed: family B, every no-buzzer model,
// and six listed codes.
constexpr ModelSet kNoCompatibleModels =
    kFamilyB | kNoBuzzerModels | Codes({15, 25, 26, 27, 32, 35});
constexpr ModelSet kReadsCompatibleModel = Codes({33, 34});
constexpr ModelSet kFeedSpeedModels = Range(12, 29) | Range(32, 35);
constexpr ModelSet kFrontImprinterModel = Codes({35});
constexpr ModelSet kNoCompatibleWriteModels = Codes({15});
// Standby-timer models that ship without a destination choice.
constexpr ModelSet kStandbyWithoutDestination = Codes({21, 23});

// Only the first 13 characters are compared, so any product ID that begins with the name matches.
bool ProductBegins(const CScannerContext& ctx, const char* name) {
    return std::strncmp(ctx.productId, name, 13) == 0;
}

// Power-off models among these products get no destination choice, and their users type the USB
// ID.
bool IsPartnerPowerOffProduct(const CScannerContext& ctx) {
    return ProductBegins(ctx, model_names::kLumifold2992) ||
           ProductBegins(ctx, model_names::kLumifold2945);
}

}  // namespace

CUDlgSetShipment::CUDlgSetShipment(CScannerContext* context, CRollerCounters* counters,
                                   const CSleepTimerSettings& timers, std::string factoryPrefix,
                                   ui::Dialog* parent)
    : ui::Dialog(IDD, parent),
      m_pContext(context),
      m_pCounters(counters),
      m_Timers(timers),
      m_FactoryPrefix(std::move(factoryPrefix)) {
    // Points the copied timer settings at this dialog's scanner context.
    m_Timers.context = context;
    OnClicked(IDC_USB_ID_CHECK, [this] { OnUsbIdClicked(); });
    OnClicked(IDC_CLEAR, [this] { OnClearClicked(); });
    // Every text change in the USB ID edit reaches OnUsbIdEdited.
    OnCommand(IDC_USB_ID, ui::EN_CHANGE, [this] { OnUsbIdEdited(); });
    OnClicked(IDC_INITIALIZE, [this] { OnInitialize(); });
}

void CUDlgSetShipment::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, IDC_USB_ID, m_UsbId);
    // Rejects an ID longer than kUsbIdLength; LimitText in OnInitDialog also stops typing beyond
    // it.
    ui::DDV_MaxChars(dx, m_UsbId, kUsbIdLength);
    ui::DDX_Radio(dx, IDC_A4, m_PaperIndex);
    ui::DDX_Check(dx, IDC_CLEAR, m_ClearUsbId);
    ui::DDX_Radio(dx, IDC_MODEL_R8752, m_ShipmentModel);
}

// True when the ID must be typed rather than generated: in serial-number mode, or on four product
// prefixes. OnUsbIdClicked then leaves the edit empty, and OnInitialize refuses to run with it
// empty.
bool CUDlgSetShipment::TypesOwnUsbId() const {
    return m_SerialNoMode || IsPartnerPowerOffProduct(*m_pContext) ||
           ProductBegins(*m_pContext, model_names::kLumifold9100) ||
           ProductBegins(*m_pContext, model_names::kLumifold9105);
}

bool CUDlgSetShipment::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    LimitText(IDC_USB_ID, kUsbIdLength);
    // Cleared on each opening; it is set to 1 only after an initialisation succeeds.
    m_Done = 0;
    // Copied before ArrangeRows and ArrangePaperChoice, which test both through
    // HasTimerCapability.
    m_PowerOffCapability = m_pContext->powerOffTimerCapability;
    m_StandbyCapability = m_pContext->standbyTimerCapability;
    const uint8_t code = m_pContext->modelCode;
    const std::string ini = GetKpTremIniPath();

    ArrangeRows();
    // Also gates the feed-speed read in ShowCurrentValues.
    m_FeedSpeedShown = InSet(kFeedSpeedModels, code) ? 1 : 0;
    ShowItem(kFeedSpeedRow.label, m_FeedSpeedShown != 0);
    ShowItem(kFeedSpeedRow.value, m_FeedSpeedShown != 0);
    if (InSet(kFrontImprinterModel, code)) {
        // Restores the model radio saved by OnCancel, read as 0 when the key is absent.
        m_ShipmentModel = os::GetPrivateProfileInt("Setup", "ShipmentR8750CNF", 0, ini.c_str());
    } else {
        for (unsigned id : {IDC_MODEL_LABEL, IDC_MODEL_R8752, IDC_MODEL_R8750}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    ArrangePaperChoice();

    // Debug switches from the INI file. Clear and unchecking the USB ID box default to allowed;
    // the others default to off.
    m_SerialNoMode = os::GetPrivateProfileInt("Debug", "UsbIdSerialNoMode", 0, ini.c_str());
    m_InspectionMode = os::GetPrivateProfileInt("Debug", "InspectionMode", 0, ini.c_str());
    m_UsbIdClearEnable = os::GetPrivateProfileInt("Debug", "UsbIdClearEnable", 1, ini.c_str());
    m_UsbIdPreset = os::GetPrivateProfileInt("Debug", "UsbIdPreset", 0, ini.c_str());
    m_UsbIdCheckOffEnable =
        os::GetPrivateProfileInt("Debug", "UsbIdCheckOffEnable", 1, ini.c_str());
    // In inspection mode OnInitialize writes back what the scanner already holds, so the paper
    // choice and USB ID controls are frozen.
    if (m_InspectionMode) {
        for (unsigned id : {IDC_PAPER_LABEL, IDC_A4, IDC_LETTER, IDC_USB_ID_CHECK, IDC_CLEAR})
            EnableItem(id, false);
    }
    if (!m_UsbIdClearEnable)
        EnableItem(IDC_CLEAR, false);

    // Runs before the final UpdateData because, on family A, it sets m_PaperIndex from the
    // scanner's paper size, which the radio must then show.
    ShowCurrentValues();
    m_ClearUsbId = 0;
    UpdateData(false);
    // With a preset, the box is checked and OnUsbIdClicked fills the edit as though the user had
    // clicked it. Otherwise the edit stays disabled until the box is checked.
    if (m_UsbIdPreset && !m_InspectionMode) {
        CheckDlgButton(IDC_USB_ID_CHECK, ui::BST_CHECKED);
        OnUsbIdClicked();
    } else {
        CheckDlgButton(IDC_USB_ID_CHECK, ui::BST_UNCHECKED);
        EnableItem(IDC_USB_ID, false);
    }
    return true;
}

void CUDlgSetShipment::ArrangeRows() {
    const uint8_t code = m_pContext->modelCode;
    // A row that is off keeps its label, greyed, and shows no value.
    auto off = [this](const Row& row) {
        EnableItem(row.label, false);
        ShowItem(row.value, false);
    };
    auto hide = [this](const Row& row) {
        ShowItem(row.label, false);
        ShowItem(row.value, false);
    };
    // With no timer the power-off row is greyed. With a standby timer it is relabelled, and a
    // power-off-only timer keeps the original label.
    if (!HasTimerCapability())
        off(kPowerOffRow);
    else if (m_StandbyCapability)
        SetDlgItemText(kPowerOffRow.label, ui::LoadString(kStringStandbyRowLabel));
    // Family C hides the counter, sleep and buzzer rows outright; it keeps the Compatible row only
    // on the models that read it.
    if (InSet(kFamilyC, code)) {
        for (const Row& row : {kFlatbedRow, kBuzzerRow, kSleepRow, kCleanRow, kReplaceRow})
            hide(row);
        if (!InSet(kReadsCompatibleModel, code))
            hide(kCompatibleRow);
    } else {
        if (!InSet(kFlatbedCounterModels, code))
            off(kFlatbedRow);
        if (InSet(kNoBuzzerModels, code))
            off(kBuzzerRow);
        if (InSet(kNoCompatibleModels, code))
            off(kCompatibleRow);
    }
    // The feed roller row exists only when the model is in the set and the context's counter field
    // is nonzero. The replace row is then relabelled for double-feed replacement timing; otherwise
    // the feed roller row is hidden and disabled.
    const bool feedRoller =
        InSet(kPaperFeedRollerModels, code) && m_pContext->paperFeedRollerCounter != 0;
    if (feedRoller) {
        SetDlgItemText(kReplaceRow.label, ui::LoadString(kStringDoubleFeedReplaceTiming));
    } else {
        hide(kFeedRollerRow);
        EnableItem(kFeedRollerRow.label, false);
        EnableItem(kFeedRollerRow.value, false);
    }
}

// Family A keeps the A4/Letter choice and the paper row, and m_PaperBySize marks that OnInitialize
// writes a paper size rather than timers. On other models the radios become a destination choice
// or disappear, and the paper row goes off either way.
void CUDlgSetShipment::ArrangePaperChoice() {
    const uint8_t code = m_pContext->modelCode;
    auto hideChoice = [this] {
        for (unsigned id : {IDC_PAPER_LABEL, IDC_A4, IDC_LETTER}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    };
    auto paperRowOff = [this] {
        EnableItem(kPaperRow.label, false);
        ShowItem(kPaperRow.value, false);
    };
    if (InSet(kFamilyA, code)) {
        m_PaperBySize = 1;
        return;
    }
    const bool partner = IsPartnerPowerOffProduct(*m_pContext);
    const bool standbyWithout = InSet(kStandbyWithoutDestination, code);
    // Example: a partner product with only power-off capability fails both tests, so the choice is
    // hidden and m_PaperIndex becomes 0, which WriteTimers turns into power-off on.
    if ((m_PowerOffCapability && !partner) || (m_StandbyCapability && !standbyWithout)) {
        // The choice is the destination, whose power-off rule differs.
        SetDlgItemText(IDC_PAPER_LABEL, ui::LoadString(kStringDestination));
        SetDlgItemText(IDC_A4, ui::LoadString(kStringEurope));
        SetDlgItemText(IDC_LETTER, ui::LoadString(kStringOthers));
    } else {
        hideChoice();
        // With a timer but no visible choice, the index is forced to 0 so that the -1 check in
        // OnInitialize passes. Without a timer it stays -1, which no path then tests.
        if (m_PowerOffCapability || m_StandbyCapability)
            m_PaperIndex = 0;
    }
    paperRowOff();
}

void CUDlgSetShipment::ShowCurrentValues() {
    CScannerContext& ctx = *m_pContext;
    const uint8_t code = ctx.modelCode;
    const uint8_t ha = ctx.hostAdapterId, id = ctx.targetId;
    char usbId[kUsbIdLength + 1] = {};
    // The USB ID read does not depend on the counter read. The buffer is zeroed and one byte
    // longer, and strnlen caps the shown text at kUsbIdLength.
    const int usbIdRead = ctx.ReadUsbId(usbId, 0);
    // ok chains the counter read and, outside family C, the timer read. When it is 0, the value
    // rows and every later model read are skipped and those rows stay blank.
    int ok = m_pCounters->Read(0);
    if (ok && !InSet(kFamilyC, code))
        ok = m_Timers.Read();
    if (ok) {
        SetDlgItemText(kSystemRow.value, m_pCounters->GetSystemCountText());
        SetDlgItemText(kCleanRow.value, m_pCounters->GetCleanCautionText());
        SetDlgItemText(kReplaceRow.value, m_pCounters->GetReplaceCautionText());
        if (InSet(kPaperFeedRollerModels, code) && ctx.paperFeedRollerCounter)
            SetDlgItemText(kFeedRollerRow.value, m_pCounters->GetFeedRollerCautionText());
        SetDlgItemText(kSleepRow.value, m_Timers.GetSleepText());
        SetDlgItemText(kFlatbedRow.value, m_pCounters->GetFlatbedCountText());
    }
    if (usbIdRead)
        SetDlgItemText(IDC_USB_ID_VALUE, std::string(usbId, strnlen(usbId, kUsbIdLength)));

    // A read that failed (or was skipped) shows no value and stores nothing.
    auto showBuzzer = [&] {
        uint8_t buzzer = 0;
        // Short-circuits: when the earlier reads failed, no buzzer command is sent.
        const bool read = ok && ReadBuzzer(ha, id, &buzzer);
        SetDlgItemText(kBuzzerRow.value, !read ? "" : buzzer == 0 ? "OFF" : "ON");
    };
    auto showCompatible = [&] {
        uint8_t subCode = 0, emulated = 0;
        if (ok && ReadCompatibleMode(ha, id, &subCode, &emulated)) {
            // Stores the two bytes read in the context before its text is taken.
            ctx.SetCompatibleModeBytes(emulated, subCode);
            SetDlgItemText(kCompatibleRow.value, ctx.GetCompatibleModeText());
        } else {
            SetDlgItemText(kCompatibleRow.value, "");
        }
    };
    // Only the first matching set applies: family B shows the buzzer; the compatible-reading
    // models show that mode; family A shows paper, buzzer and compatible mode.
    if (InSet(kFamilyB, code)) {
        showBuzzer();
    } else if (InSet(kReadsCompatibleModel, code)) {
        showCompatible();
    } else if (InSet(kFamilyA, code)) {
        uint8_t size = 0;
        if (ok && ReadPaperDetectSize(ha, id, &size)) {
            SetDlgItemText(kPaperRow.value, ui::LoadString(size == 0 ? kStringLetter : kStringA4));
            // A size of 0 shows Letter and selects radio 1; any other size shows A4 and selects 0.
            // WriteModelSettings maps index 0 to size 2 and index 1 to 0, so a scanner reporting 2
            // is written back as 2.
            m_PaperIndex = size == 0 ? 1 : 0;
        } else {
            SetDlgItemText(kPaperRow.value, "");
        }
        showBuzzer();
        showCompatible();
    }
    if (m_FeedSpeedShown) {
        // Wakes the scanner first; this read is not gated by ok. The dummy device gets fixed text
        // by family, and a failed read leaves the row empty.
        ctx.WakeUp();
        uint16_t speed = 0;
        std::string text;
        if (g_bDummyDevice) {
            text = InSet(kFamilyA, code)                ? "800"
                   : InSet(kReadsCompatibleModel, code) ? "1750"
                                                        : "100";
        } else if (ReadFeedSpeed(ha, id, &speed, 0)) {
            text = std::to_string(speed);
        }
        SetDlgItemText(kFeedSpeedRow.value, text);
    }
    // The power-off text needs both a timer capability and a successful timer read.
    if (ok && HasTimerCapability())
        SetDlgItemText(kPowerOffRow.value, m_Timers.GetPowerOffText());
    UpdateData(false);
}

void CUDlgSetShipment::OnUsbIdClicked() {
    // Unchecking clears and disables the edit, unless the INI setting forbids unchecking, in which
    // case the box is re-checked and focus moves to the edit.
    if (!IsDlgButtonChecked(IDC_USB_ID_CHECK)) {
        if (m_UsbIdCheckOffEnable) {
            m_UsbId.clear();
            SetDlgItemText(IDC_USB_ID, m_UsbId);
            EnableItem(IDC_USB_ID, false);
        } else {
            // The box cannot be unchecked here: the scanner must leave with a USB ID.
            CheckDlgButton(IDC_USB_ID_CHECK, ui::BST_CHECKED);
            SetFocus(IDC_USB_ID);
        }
        return;
    }
    EnableItem(IDC_USB_ID, true);
    const bool clear = IsDlgButtonChecked(IDC_CLEAR) != 0;
    // Clear takes precedence. Otherwise an ID is built from the factory prefix, or from "K" when
    // the prefix is empty.
    m_UsbId = clear ? kNoUsbId : MakeUsbId(PrefixOrK());
    // On the typed-ID path any generated value is dropped, and the user fills the empty edit.
    if (!clear && TypesOwnUsbId()) {
        m_UsbId.clear();
        SetFocus(IDC_USB_ID);
    }
    SetDlgItemText(IDC_USB_ID, m_UsbId);
}

// Clear means an ID will be written, so the ID box is checked first; OnUsbIdClicked then refills
// the edit from the new Clear state, either unchecked or checked.
void CUDlgSetShipment::OnClearClicked() {
    CheckDlgButton(IDC_USB_ID_CHECK, ui::BST_CHECKED);
    OnUsbIdClicked();
}

// Acts only on the typed-ID path and replaces every '%' with 'X'. If rewriting the text fires this
// handler again, the find returns at once because no '%' remains.
void CUDlgSetShipment::OnUsbIdEdited() {
    if (!TypesOwnUsbId())
        return;
    std::string text = GetDlgItemText(IDC_USB_ID);
    if (text.find('%') == std::string::npos)
        return;
    for (char& c : text) {
        if (c == '%')
            c = 'X';
    }
    SetDlgItemText(IDC_USB_ID, text);
}

// Both reads must succeed; a failure returns false with no further message here. The content tests
// apply only when m_ShipmentModel is nonzero: byte 0 of the unit configuration must have bit 0x02
// set, and firmware bytes 4 and 5 must read "A.".
bool CUDlgSetShipment::PassesFrontImprinterChecks() {
    const CScannerContext& ctx = *m_pContext;
    uint8_t configuration[32] = {};
    // A check whose read failed has not passed: the command has shown its error.
    if (!scsi::FrameSucceeded(
            ScsiReadUnitConfiguration(ctx.hostAdapterId, ctx.targetId, configuration), 0))
        return false;
    if (m_ShipmentModel != 0 && (configuration[0] & 0x02) == 0) {
        ui::MessageBox(
            ui::LoadString(kStringNoFrontImprinter) + "\n" + ui::LoadString(kStringShipmentFailed),
            ui::MB_OK);
        return false;
    }
    uint8_t firmware[24] = {};
    if (!scsi::ReadBlock(kDataTypeFirmwareInfo, ctx.hostAdapterId, ctx.targetId, firmware,
                         sizeof firmware, 0))
        return false;
    if (m_ShipmentModel != 0 && !(firmware[4] == 'A' && firmware[5] == '.')) {
        // The version shown is at most four bytes from offset 4, shorter if a zero byte comes
        // earlier.
        const char* text = reinterpret_cast<const char*>(firmware + 4);
        ui::MessageBox(
            ui::LoadString(kStringFrontFirmware) + "\n" + ui::LoadString(kStringShipmentFailed) +
                "\n" + ui::LoadString(kStringFrontVersion) + std::string(text, strnlen(text, 4)),
            ui::MB_OK);
        return false;
    }
    return true;
}

void CUDlgSetShipment::OnInitialize() {
    // Stops when validation fails, for example when the ID is longer than kUsbIdLength.
    if (!UpdateData(true))
        return;
    CScannerContext& ctx = *m_pContext;
    const uint8_t code = ctx.modelCode;
    const uint8_t ha = ctx.hostAdapterId, id = ctx.targetId;
    const bool writeUsbId = IsDlgButtonChecked(IDC_USB_ID_CHECK) != 0;
    // An empty edit is refused only on the typed-ID path. On the generated path an empty edit is
    // filled with a fresh ID below.
    if (writeUsbId && m_UsbId.empty() && TypesOwnUsbId()) {
        ui::MessageBox(ui::LoadString(kStringShipmentFailed) + "\n No USB ID", ui::MB_OK);
        SetFocus(IDC_USB_ID);
        return;
    }
    // -1 means no destination radio is selected; this matters only with a timer and outside
    // inspection mode.
    if (HasTimerCapability() && !m_InspectionMode && m_PaperIndex == -1) {
        ui::MessageBox(ui::LoadString(kStringNoDestination), ui::MB_OK);
        return;
    }
    if (InSet(kFrontImprinterModel, code) && !PassesFrontImprinterChecks())
        return;

    ctx.WakeUp();
    // Inspection mode keeps the scanner's own values: what cannot be read is not
    // written back, so nothing is sent.
    uint8_t inspectedSize = 0;
    // Inspection values are read before the shipment command so they can be restored after it. A
    // failed read returns before anything is sent.
    CSleepTimerSettings inspected = m_Timers;
    if (m_InspectionMode) {
        if (m_PaperBySize) {
            if (!ReadPaperDetectSize(ha, id, &inspectedSize))
                return;
        } else if (HasTimerCapability() && !inspected.Read()) {
            return;
        }
    }
    // Family C sends 0xFF as the command argument; all other models send 0.
    int ok = SendEepromCommand(ha, id, kEepromShipment, InSet(kFamilyC, code) ? 0xFF : 0);
    if (ok && writeUsbId) {
        const std::string usbId =
            m_UsbId.empty() ? MakeUsbId(PrefixOrK()) : m_UsbId.substr(0, kUsbIdLength);
        ok = ctx.WriteUsbId(usbId.c_str());
    }
    if (ok)
        ok = WriteModelSettings(inspectedSize);
    // Set only for family A, which writes a paper size instead of timers.
    if (!m_PaperBySize)
        WriteTimers(inspected);
    // On success Initialize is disabled and focus moves to Close.
    if (ok) {
        m_Done = 1;
        EnableItem(IDC_INITIALIZE, false);
        SetFocus(IDC_SHIPMENT_CLOSE);
        SetDlgItemText(IDC_RESULT, ui::LoadString(kStringComplete));
    }
    // Re-reads the scanner whether or not the steps succeeded, so the rows show what it now holds.
    ShowCurrentValues();
}

// Writes the shipment defaults for each family. Family A gets the paper size, the buzzer on and
// its own identity (except code 15). Family B gets the buzzer on, and family C its own identity.
// Other models write nothing and succeed.
bool CUDlgSetShipment::WriteModelSettings(uint8_t inspectedSize) {
    CScannerContext& ctx = *m_pContext;
    const uint8_t code = ctx.modelCode;
    const uint8_t ha = ctx.hostAdapterId, id = ctx.targetId;
    auto buzzerOn = [&] {
        if (!WriteBuzzer(ha, id, 1))
            return false;
        ctx.SetBuzzer(1);
        return true;
    };
    // The scanner leaves as itself, not posing as another model.
    auto ownIdentity = [&] {
        // A native sub-code of 0 sends no command, but the context's bytes are still set to 0 and
        // 0.
        const uint8_t native = ctx.compatibleSubCode;
        if (native != 0 && !WriteCompatibleMode(ha, id, native))
            return false;
        ctx.SetCompatibleModeBytes(native, native);
        return true;
    };
    if (InSet(kFamilyA, code)) {
        // No paper chosen (its read failed): the shipment's own default stays.
        if (m_InspectionMode || m_PaperIndex >= 0) {
            // In inspection mode the size read earlier is restored; otherwise index 0 writes size
            // 2 and index 1 writes size 0.
            const uint8_t size = m_InspectionMode ? inspectedSize : m_PaperIndex == 0 ? 2 : 0;
            if (!WritePaperDetectSize(ha, id, size))
                return false;
            ctx.SetPaperDetectSize(size);
        }
        if (!buzzerOn())
            return false;
        return InSet(kNoCompatibleWriteModels, code) || ownIdentity();
    }
    if (InSet(kFamilyB, code))
        return buzzerOn();
    if (InSet(kFamilyC, code))
        return ownIdentity();
    return true;
}

void CUDlgSetShipment::WriteTimers(const CSleepTimerSettings& inspected) {
    if (!HasTimerCapability())
        return;
    // In inspection mode the copy read before the shipment command is written back unchanged.
    if (m_InspectionMode) {
        CSleepTimerSettings back = inspected;
        back.Write();
        return;
    }
    CSleepTimerSettings timers = m_Timers;
    if (!timers.Read())
        return;
    // Example: index 1 (Letter or Others) with the scanner reporting powerOffOn 1 writes 0 with
    // the factory default minutes. If the state already matches, nothing is sent.
    const int powerOff = m_PaperIndex == 0 ? 1 : 0;
    if (timers.powerOffOn == powerOff)
        return;
    timers.powerOffOn = powerOff;
    timers.powerOffMinutes = factory_defaults::kPowerOffMinutes;
    timers.Write();
}

void CUDlgSetShipment::OnCancel() {
    const CScannerContext& ctx = *m_pContext;
    // Codes 1 and 3, or a checked Clear box, skip the check. Otherwise an unset USB ID brings up
    // the serial-number dialog before closing.
    if (ctx.modelCode != 1 && ctx.modelCode != 3 && !IsDlgButtonChecked(IDC_CLEAR)) {
        char usbId[kUsbIdLength + 1] = {};
        if (m_pContext->ReadUsbId(usbId, 0) && IsUsbIdUnset(usbId)) {
            ui::MessageBox(ui::LoadString(kStringUsbIdNotSet), ui::MB_OK);
            CUDlgSetSeialNO dlg(m_pContext, PrefixOrK(), this);
            dlg.DoModal();
        }
    }
    if (InSet(kFrontImprinterModel, ctx.modelCode)) {
        // Saved as "0" or "1" and read back by OnInitDialog at the next opening.
        const std::string index = std::to_string(IsDlgButtonChecked(IDC_MODEL_R8750) ? 1 : 0);
        SaveRememberedValues({{"Setup", "ShipmentR8750CNF", index}}, GetKpTremIniPath());
    }
    ui::Dialog::OnCancel();
}
