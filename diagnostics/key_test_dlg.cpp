/*
 * Shows the live state of the scanner's keys and sensors, laid out by model through tables applied
 * in order, where a later matching entry overrides an earlier one. kLabels renames or hides
 * labels, kOptionalRows and kEnables disable rows and then re-enable them, and kValues picks which
 * bit or byte each value control shows. Opening applies the labels, hides the second size row
 * where needed, clears the values, reads once and sets the enabled rows. It starts the 500 ms
 * one-shot poll only if that read worked. Each tick rereads and rearms only on success, so the
 * first failed read ends polling.
 */
#include "diagnostics/key_test_dlg.h"

#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"
#include "diagnostics/key_texts.h"

namespace {

// The rows: value control and label control (0 where the label has no id).
namespace row {
// The enumerators index kRows, so their order must match that table's entries; kRowCount sets its
// size.
enum Id : uint8_t {
    HopperUp,
    HopperDown,
    AdfSelect,
    PaperThickness,
    StopStart,
    Paper,
    Waiting,
    Slip,
    Starting,
    SkewR,
    SkewL,
    EndingFront,
    EndingRear,
    Door,
    PreImprinterDoor,
    PostImprinterDoor,
    PaperJam,
    DocumentCover,
    Pointer,
    Retard,
    HopperHome,
    CarriageHome,
    Size,
    Size2,
    kRowCount
};
}  // namespace row
struct RowIds {
    unsigned value;
    unsigned label;
};
// One entry per row::Id, in enum order: HopperUp is {1056, 1276}. Starting has no label id, so
// only its value control can be switched.
constexpr RowIds kRows[row::kRowCount] = {
    {1056, 1276}, {1057, 1284}, {1058, 1201}, {1059, 1285}, {1049, 1275}, {1050, 1350},
    {1051, 1200}, {1071, 1334}, {1052, 0},    {1055, 1112}, {1114, 1113}, {1053, 1128},
    {1054, 1127}, {1060, 1286}, {1069, 1175}, {1070, 1176}, {1066, 1134}, {1061, 1129},
    {1062, 1130}, {1063, 1131}, {1064, 1132}, {1067, 1135}, {1065, 1133}, {1068, 1136},
};

// Label texts by model, applied in order (a later row wins).
struct LabelRow {
    ModelSet models;
    unsigned label;
    unsigned stringId;  // 0: the label is hidden
};
constexpr ModelSet k37to39 = Range(37, 39);
constexpr ModelSet k40to41 = Range(40, 41);
constexpr ModelSet k42to43 = Range(42, 43);
constexpr ModelSet k22 = Codes({22});
constexpr ModelSet k23 = Codes({23});
// Model 22, for instance, relabels 1275 with string 3208 and 1131 with 3277. Model 21 only hides
// labels 1127 and 1129, the labels of EndingRear and DocumentCover, and leaves their value
// controls shown.
constexpr LabelRow kLabels[] = {
    {k37to39, 1275, 3208},
    {k37to39, 1286, 3225},
    {k40to41, 1285, 3208},
    {k40to41, 1275, 2009},
    {k40to41, 1286, 3225},
    {k42to43, 1276, 2049},
    {k42to43, 1284, 2015},
    {k42to43, 1201, 2031},
    {k42to43, 1285, 2032},
    {k42to43, 1275, 2040},
    {k42to43, 1350, 2014},
    {k42to43, 1200, 206},
    {k42to43, 1286, 3225},
    {kFamilyB2, 1275, 3208},
    {kFamilyB2, 1286, 3209},
    {kFamilyB2, 1131, 3210},
    {kFamilyB2, 1135, 3211},
    {kFamilyB2, 1133, 3212},
    {Codes({21}), 1127, 0},
    {Codes({21}), 1129, 0},
    {k22, 1275, 3208},
    {k22, 1128, 3276},
    {k22, 1285, 3271},
    {k22, 1131, 3277},
    {k22, 1132, 3210},
    {k22, 1133, 3212},
    {k22, 1135, 3211},
    {k23, 1128, 3276},
    {k23, 1276, 2005},
    {k23, 1284, 2006},
    {k23, 1201, 2007},
    {k23, 1285, 2008},
    {k23, 1275, 3271},
    {k23, 1131, 3277},
    {k23, 1132, 3210},
    {k23, 1135, 3211},
    {k23, 1133, 3212},
    {k23, 1127, 0},
    {k23, 1129, 0},
    {kFrequencyModels, 1275, 3208},
    {kFrequencyModels, 1133, 3247},
};

// Rows switched on (or off) by model after the optional rows have all been switched off.
struct EnableRow {
    ModelSet models;
    row::Id row;
    bool enable;
};
// Model codes 12 to 16, 25 to 29 and 32.
constexpr ModelSet kSkewModels = Range(12, 16) | Range(25, 29) | Codes({32});
// These seventeen rows start disabled. The other seven (StopStart, Paper, Waiting, Starting,
// EndingFront, Door, Size2) keep the state the dialog gives them unless a false entry in kEnables
// touches them.
constexpr row::Id kOptionalRows[] = {
    row::SkewR,         row::SkewL,        row::Pointer,          row::Retard,
    row::HopperHome,    row::Size,         row::EndingRear,       row::PaperJam,
    row::DocumentCover, row::CarriageHome, row::PreImprinterDoor, row::PostImprinterDoor,
    row::HopperUp,      row::HopperDown,   row::AdfSelect,        row::PaperThickness,
    row::Slip};
// Applied after kOptionalRows, in order. Model 42's entries enable PaperThickness, HopperUp,
// HopperDown and AdfSelect and disable EndingFront; model 43's do the same except HopperDown.
// Models 37 to 41 lose Waiting and EndingFront.
constexpr EnableRow kEnables[] = {
    {kFamilyB2, row::HopperUp, true},
    {kFamilyB2, row::HopperDown, true},
    {kFamilyB2, row::AdfSelect, true},
    {kFamilyB2, row::PaperThickness, true},
    {kFamilyB2, row::SkewR, true},
    {kFamilyB2, row::SkewL, true},
    {kFamilyB2, row::Retard, true},
    {kFamilyB2, row::HopperHome, true},
    {kFamilyB2, row::Size, true},
    {kFamilyB2, row::PaperJam, true},
    {kFamilyB2, row::Pointer, true},
    {kFamilyB2, row::PreImprinterDoor, true},
    {kFamilyB2, row::PostImprinterDoor, true},
    {kFamilyB2, row::CarriageHome, true},
    {kFamilyBColor, row::PaperThickness, true},
    {kFamilyBColor, row::Slip, true},
    {kFamilyBColor, row::Retard, true},
    {kFamilyBColor, row::HopperHome, true},
    {kFamilyBColor, row::Size, true},
    {k23, row::HopperUp, true},
    {k23, row::HopperDown, true},
    {k23, row::AdfSelect, true},
    {kSkewModels, row::SkewR, true},
    {kSkewModels, row::SkewL, true},
    {kSkewModels, row::Retard, true},
    {kSkewModels, row::HopperHome, true},
    {kSkewModels, row::Size, true},
    {Range(14, 16), row::EndingRear, true},
    {Range(14, 16), row::PaperJam, true},
    {Range(14, 16), row::Pointer, true},
    {Range(14, 16), row::PreImprinterDoor, true},
    {Range(14, 16), row::PostImprinterDoor, true},
    {Codes({12, 13, 25, 28}), row::DocumentCover, true},
    {Codes({12, 13, 25, 28}), row::CarriageHome, true},
    {Codes({29}), row::CarriageHome, true},
    {k37to39, row::Waiting, false},
    {k37to39, row::EndingFront, false},
    {k40to41, row::PaperThickness, true},
    {k40to41, row::Waiting, false},
    {k40to41, row::EndingFront, false},
    {Codes({42}), row::PaperThickness, true},
    {Codes({42}), row::HopperUp, true},
    {Codes({42}), row::HopperDown, true},
    {Codes({42}), row::AdfSelect, true},
    {Codes({42}), row::EndingFront, false},
    {Codes({43}), row::PaperThickness, true},
    {Codes({43}), row::HopperUp, true},
    {Codes({43}), row::AdfSelect, true},
    {Codes({43}), row::EndingFront, false},
};

// The values by model, in order (a later row overwrites an earlier one). Bytes: 0 to 3 the
// sensor status bytes S0 to S3, 4 the fifth S4, 5 the key byte K.
struct ValueRow {
    ModelSet models;
    KeyValue value;
};
namespace read_byte {
// Indexes into the six-byte array that UpdateStatus builds, in the same order.
constexpr uint8_t S0 = 0, S1 = 1, S2 = 2, S3 = 3, S4 = 4, K = 5;
}
// Every code except 40 to 43 and 23, whose own entries set controls 1049 and 1050.
constexpr ModelSet kOthersStep1 = kAllCodes & ~(Range(40, 43) | Codes({23}));
// Every code except 37 to 43.
constexpr ModelSet kStep4 = kAllCodes & ~Range(37, 43);
constexpr KeySource kSize = KeySource::SizeName;
constexpr KeySource kBits = KeySource::BitList;
// For control 1049, model 12 matches only kOthersStep1 and shows bit 0 of S1. Model 23 is kept out
// of that set and shows bit 1 of S1 from its own row, as do models 40 and 41.
constexpr ValueRow kValues[] = {
    {k42to43, {1056, read_byte::K, 0}},
    {k42to43, {1057, read_byte::S1, 1}},
    {k42to43, {1058, read_byte::S1, 4}},
    {k42to43, {1059, read_byte::S1, 3}},
    {k42to43, {1049, read_byte::S1, 2}},
    {k42to43, {1050, read_byte::S1, 0}},
    {k42to43, {1051, read_byte::S0, 7}},
    {k40to41, {1059, read_byte::S1, 0}},
    {k40to41, {1049, read_byte::S1, 1}},
    {k40to41, {1050, read_byte::S0, 7}},
    {k23, {1050, read_byte::S0, 7}},
    {kOthersStep1, {1049, read_byte::S1, 0}},
    {kOthersStep1, {1050, read_byte::S0, 7}},
    {kAllCodes, {1052, read_byte::S0, 5}},
    {kAllCodes, {1060, read_byte::S1, 7}},
    {kFamilyB2, {1069, read_byte::S1, 5}},
    {kFamilyB2, {1070, read_byte::S1, 6}},
    {kFamilyB2, {1056, read_byte::S1, 4}},
    {kFamilyB2, {1057, read_byte::S1, 3}},
    {kFamilyB2, {1058, read_byte::S1, 2}},
    {kFamilyB2, {1059, read_byte::S1, 1}},
    {kFamilyB2, {1055, read_byte::S0, 0}},
    {kFamilyB2, {1114, read_byte::S0, 1}},
    {kFamilyB2, {1066, read_byte::S0, 4}},
    {kFamilyB2, {1062, read_byte::S2, 7}},
    {kFamilyB2, {1063, read_byte::S2, 6}},
    {kFamilyB2, {1064, read_byte::S2, 5}},
    {kFamilyB2, {1067, read_byte::S2, 3}},
    {kFamilyB2, {1065, read_byte::S4, 0, kBits}},
    {k22, {1059, read_byte::S1, 1}},
    {k22, {1071, read_byte::S0, 2}},
    {k22, {1063, read_byte::S2, 7}},
    {k22, {1064, read_byte::S2, 6}},
    {k22, {1065, read_byte::S4, 0, kBits}},
    {k23, {1056, read_byte::S1, 5}},
    {k23, {1057, read_byte::S1, 4}},
    {k23, {1058, read_byte::S1, 3}},
    {k23, {1059, read_byte::S1, 2}},
    {k23, {1049, read_byte::S1, 1}},
    {k23, {1071, read_byte::S0, 2}},
    {k23, {1063, read_byte::S2, 7}},
    {k23, {1064, read_byte::S2, 6}},
    {k23, {1065, read_byte::S4, 0, kBits}},
    {kStep4, {1051, read_byte::S0, 6}},
    {kStep4, {1053, read_byte::S0, 3}},
    {kSkewModels, {1055, read_byte::S0, 0}},
    {kSkewModels, {1114, read_byte::S0, 1}},
    {kSkewModels, {1063, read_byte::S2, 6}},
    {kSkewModels, {1064, read_byte::S2, 5}},
    {Range(14, 16), {1066, read_byte::S0, 4}},
    {Range(14, 16), {1062, read_byte::S2, 7}},
    {Range(14, 16), {1054, read_byte::S0, 2}},
    {Range(14, 16), {1065, read_byte::S3, 0, kSize}},
    {Range(14, 16), {1069, read_byte::S1, 5}},
    {Range(14, 16), {1070, read_byte::S1, 6}},
    {Codes({29}), {1067, read_byte::S2, 4}},
    {Codes({29}), {1065, read_byte::S3, 0}},
    {Codes({29}), {1068, read_byte::S3, 1}},
    {Codes({13, 28}), {1061, read_byte::S1, 4}},
    {Codes({13, 28}), {1067, read_byte::S2, 4}},
    {Codes({13, 28}), {1065, read_byte::S3, 0}},
    {Codes({13, 28}), {1068, read_byte::S3, 1}},
    {Codes({12, 25}), {1061, read_byte::S1, 4}},
    {Codes({12, 25}), {1067, read_byte::S2, 4}},
    {Codes({12, 25}), {1065, read_byte::S3, 0, kSize}},
    {Codes({26, 27, 32}), {1065, read_byte::S3, 0, kSize}},
};

// The six-byte read (which wakes the scanner) and the key read by model.
constexpr ModelSet kReadsSixBytes = kFamilyB;
// The key byte is read only on the four-byte path, for models 42 and 43. For every other model m_K
// keeps its earlier value, which is 0 from construction.
constexpr ModelSet kReadsKeys = k42to43;

}  // namespace

CUDlgKeyTest::CUDlgKeyTest(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

bool CUDlgKeyTest::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const uint8_t model = m_pContext->modelCode;
    for (const LabelRow& l : kLabels) {
        if (!InSet(l.models, model))
            continue;
        // A string id of 0 hides the label instead of setting its text. When several entries match
        // one label, the last one applied wins.
        if (l.stringId == 0) {
            ShowItem(l.label, false);
        } else {
            SetDlgItemText(l.label, ui::LoadString(l.stringId));
        }
    }
    // The Size2 row, value and label both, is hidden for every model outside kFrequencyModels.
    if (!InSet(kFrequencyModels, model)) {
        ShowItem(kRows[row::Size2].label, false);
        ShowItem(kRows[row::Size2].value, false);
    }
    // The values are cleared first, so a value control that no kValues entry covers for this model
    // stays empty.
    for (const RowIds& r : kRows)
        SetDlgItemText(r.value, "");
    // A first read that fails has shown its error: no polling, as after any failed read.
    const int first = UpdateStatus();
    // Rows are enabled by model even when the first read failed.
    EnableItemsByModel();
    if (first)
        SetTimer(kTimerId, kPeriodMs);
    m_TimerId = kTimerId;
    return true;
}

void CUDlgKeyTest::EnableItemsByModel() {
    auto enableRow = [this](row::Id row, bool enable) {
        EnableItem(kRows[row].value, enable);
        if (kRows[row].label != 0)
            EnableItem(kRows[row].label, enable);
    };
    // Because every optional row is switched off first, a row ends up on only when a matching true
    // entry in kEnables comes after any matching false one, as PaperThickness does for model 40.
    for (row::Id row : kOptionalRows)
        enableRow(row, false);
    for (const EnableRow& e : kEnables) {
        if (InSet(e.models, m_pContext->modelCode))
            enableRow(e.row, e.enable);
    }
}

int CUDlgKeyTest::UpdateStatus() {
    const uint8_t model = m_pContext->modelCode;
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    // Zeroed so that S4 reads as 0 for models that read only four bytes.
    uint8_t status[5] = {};
    // kFamilyB models use the six-byte read; the others read four bytes and, for models 42 and 43,
    // the key byte as well. Any failed read returns 0 before S0 to S4 change, so the display keeps
    // its last values.
    if (InSet(kReadsSixBytes, model)) {
        if (!ReadSensorStatus6(ha, target, status, 0))
            return 0;
    } else {
        if (!ReadSensorStatus4(ha, target, status, 0))
            return 0;
        if (InSet(kReadsKeys, model) && !ReadKeyStatus(ha, target, &m_K, 0))
            return 0;
    }
    m_S0 = status[0];
    m_S1 = status[1];
    m_S2 = status[2];
    m_S3 = status[3];
    m_S4 = status[4];
    // Laid out to match read_byte: S0 to S4 at 0 to 4 and K at 5.
    const uint8_t bytes[6] = {m_S0, m_S1, m_S2, m_S3, m_S4, m_K};
    // Every matching row writes its control, so when several rows name one control, the last one
    // in kValues is what shows.
    for (const ValueRow& v : kValues) {
        if (InSet(v.models, model))
            SetDlgItemText(v.value.control, KeyValueText(v.value, bytes, model));
    }
    return 1;
}

void CUDlgKeyTest::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    // The timer is killed on each tick and armed again only after a successful read.
    KillTimer(kTimerId);
    // A failed read leaves the values as they were and the poll off.
    if (UpdateStatus())
        SetTimer(kTimerId, kPeriodMs);
}
