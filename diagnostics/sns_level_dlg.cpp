/*
 * Shows the sensitivity values of the paper sensors, two columns per row, in one of two layouts
 * chosen by model code. Models in kLevels36 read a CSensorLevels record only when the dialog
 * opens. All other models read a CSensorLevelsEx record every 800 ms and can run the scanner's
 * adjustment. Each tick kills the timer, and UpdateLevels re-arms it only after a successful read.
 * The first failed read therefore ends polling and leaves the last values on screen.
 */
#include "diagnostics/sns_level_dlg.h"

#include <string>

#include "diagnostics/key_texts.h"
#include "diagnostics/test_dialog.h"
#include "platform/os/clock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/level_records.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"

namespace {

// The sensors in their own namespace, as the key test names its rows alike.
namespace sensor {
// These values index kSensors, so this order must match that table's rows; every row lookup picks
// a row by its sensor.
enum Id : uint8_t { Waiting, Slip, Starting, SkewR, SkewL, EndingFront, EndingRear, PaperJam };
}
struct SensorRow {
    unsigned label;  // 0: the label has no id
    // first gets the offset or illuminating value; second gets the slice value, the response value
    // or, with the status column, the ON/OFF text.
    unsigned first;
    unsigned second;
    int place36;    // index of the slice in CSensorLevels (the offset follows 8 further on)
    int place18;    // index of the response in CSensorLevelsEx (illuminating 3 further), -1 none
    int statusBit;  // bit of S0 for the ON/OFF column, -1 none
};
// One row per sensor::Id, in enum order. Only Waiting, Starting and EndingFront have an 18-byte
// place and a status bit, so outside kLevels36 only those three rows are filled. Example:
// EndingFront in the 36 layout shows values[14] and then values[6].
constexpr SensorRow kSensors[] = {
    {1332, 1091, 1096, 0, 0, 6},   {1333, 1107, 1108, 5, -1, -1}, {0, 1094, 1099, 3, 1, 5},
    {1112, 1095, 1100, 1, -1, -1}, {1113, 1092, 1097, 2, -1, -1}, {1128, 1093, 1098, 6, 2, 3},
    {1127, 1101, 1102, 7, -1, -1}, {1134, 1103, 1104, 4, -1, -1},
};
constexpr unsigned kHeading1 = 1162, kHeading2 = 1163;
constexpr unsigned kStringOffset = 3150, kStringSlice = 3151, kStringSensorStatus = 3235;
constexpr unsigned kStringExitSensor = 3276;
constexpr unsigned kStringAdjustTimedOut = 5301;

// kReadOnce | kNoRearRow covers the same codes as kLevels36 (12 to 29 and 32). The 36 layout, the
// missing polling and the disabled Adjust button therefore always go together.
constexpr ModelSet kLevels36 = Range(12, 29) | Codes({32});
constexpr ModelSet kReadOnce = Range(12, 16) | Range(25, 29) | Codes({32});
constexpr ModelSet kNoRearRow = Range(17, 24);
constexpr ModelSet kStatusColumn = kFamilyE;

// Which rows UpdateLevels fills, by model.
struct FillRow {
    ModelSet models;
    sensor::Id sensor;
};
constexpr ModelSet kSkewRows = Range(12, 21) | Range(24, 29) | Codes({32});
// Each matching entry is filled independently, so a model in several sets gets every matching row.
// Codes 22 and 23 lie outside kSkewRows and show no skew values.
constexpr FillRow kFills[] = {
    {kAllCodes, sensor::Waiting},
    {kAllCodes, sensor::Starting},
    {kAllCodes, sensor::EndingFront},
    {kSkewRows, sensor::SkewL},
    {kSkewRows, sensor::SkewR},
    {Range(14, 16), sensor::EndingRear},
    {Range(14, 16) | kFamilyB2, sensor::PaperJam},
    {kFamilyBColor, sensor::Slip},
};

struct SensorEnableRow {
    ModelSet models;
    sensor::Id sensor;
    bool enable;
};
constexpr ModelSet kSkewOnly = Codes({12, 13}) | Range(25, 29) | Codes({32});
constexpr ModelSet kOthers = kAllCodes & ~(Range(12, 29) | Codes({32}));
// Applied in order, so when a model lies in two sets, the later entry for the same sensor wins. A
// sensor that no matching entry names keeps what OnInitDialog set, such as the rear row disabled
// for kNoRearRow.
constexpr SensorEnableRow kSensorEnables[] = {
    {kSkewOnly, sensor::SkewR, true},         {kSkewOnly, sensor::SkewL, true},
    {kSkewOnly, sensor::EndingRear, false},   {kSkewOnly, sensor::PaperJam, false},
    {kSkewOnly, sensor::Slip, false},         {Range(14, 16), sensor::SkewR, true},
    {Range(14, 16), sensor::SkewL, true},     {Range(14, 16), sensor::EndingRear, true},
    {Range(14, 16), sensor::PaperJam, true},  {Range(14, 16), sensor::Slip, false},
    {kFamilyB2, sensor::SkewR, true},         {kFamilyB2, sensor::SkewL, true},
    {kFamilyB2, sensor::PaperJam, true},      {kFamilyB2, sensor::Slip, false},
    {kFamilyBColor, sensor::Waiting, true},   {kFamilyBColor, sensor::SkewR, false},
    {kFamilyBColor, sensor::SkewL, false},    {kFamilyBColor, sensor::EndingRear, false},
    {kFamilyBColor, sensor::PaperJam, false}, {kOthers, sensor::SkewR, false},
    {kOthers, sensor::SkewL, false},          {kOthers, sensor::EndingRear, false},
    {kOthers, sensor::PaperJam, false},       {kOthers, sensor::Slip, false},
};

}  // namespace

CUDlgSnsLevel::CUDlgSnsLevel(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnTimer([this](unsigned id) { OnTimerTick(id); });
    OnClicked(IDC_ADJUST, [this] { OnAdjust(); });
}

bool CUDlgSnsLevel::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const uint8_t model = m_pContext->modelCode;
    if (InSet(kReadOnce | kNoRearRow, model)) {
        SetDlgItemText(kHeading1, ui::LoadString(kStringOffset));
        SetDlgItemText(kHeading2, ui::LoadString(kStringSlice));
        EnableItem(IDC_ADJUST, false);
    }
    if (InSet(kNoRearRow, model)) {
        const SensorRow& rear = kSensors[sensor::EndingRear];
        for (unsigned id : {rear.label, rear.first, rear.second})
            EnableItem(id, false);
        if (InSet(kFamilyBColor, model))
            SetDlgItemText(kSensors[sensor::EndingFront].label, ui::LoadString(kStringExitSensor));
        if (model == 21 || model == 23)
            ShowItem(rear.label, false);
    }
    // The timer starts before the first read, so the kill below can undo it when that read fails.
    if (!InSet(kReadOnce | kNoRearRow, model)) {
        SetTimer(kTimerId, kPeriodMs);
        m_TimerId = kTimerId;
        if (InSet(kStatusColumn, model))
            SetDlgItemText(kHeading2, ui::LoadString(kStringSensorStatus));
    }
    for (const SensorRow& row : kSensors) {
        SetDlgItemText(row.first, "");
        SetDlgItemText(row.second, "");
    }
    // A first read that fails has shown its error: no polling, as after any failed read.
    if (!UpdateLevels())
        KillTimer(kTimerId);
    // Runs after the reads, so its per-model states are the final ones for every row it names.
    EnableItemsByModel();
    return true;
}

int CUDlgSnsLevel::UpdateLevels() {
    const uint8_t model = m_pContext->modelCode;
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    auto number = [](int v) { return std::to_string(v); };
    // 36 layout: only the rows kFills picks for this model are written; the other rows keep the
    // empty text set at startup.
    if (InSet(kLevels36, model)) {
        CSensorLevels levels;
        levels.SetScannerContext(m_pContext);
        if (!levels.Read())
            return 0;
        for (const FillRow& f : kFills) {
            if (!InSet(f.models, model))
                continue;
            const SensorRow& row = kSensors[f.sensor];
            SetDlgItemText(row.first, number(levels.values[8 + row.place36]));
            SetDlgItemText(row.second, number(levels.values[row.place36]));
        }
        return 1;
    }
    CSensorLevelsEx levels;
    levels.SetScannerContext(m_pContext);
    if (!levels.Read())
        return 0;
    uint8_t status[4] = {};
    const bool statusColumn = InSet(kStatusColumn, model);
    // A failed status read fails the whole update, even though the levels were read.
    if (statusColumn && !ReadSensorStatus4(ha, target, status, 0))
        return 0;
    // Rows with no 18-byte place are skipped. Example: Starting (place18 1) shows values[4], then
    // values[1] or bit 5 of status byte 0.
    for (const SensorRow& row : kSensors) {
        if (row.place18 < 0)
            continue;
        SetDlgItemText(row.first, number(levels.values[3 + row.place18]));
        SetDlgItemText(row.second, statusColumn ? GetOnOffText((status[0] >> row.statusBit) & 1)
                                                : number(levels.values[row.place18]));
    }
    return 1;
}

void CUDlgSnsLevel::EnableItemsByModel() {
    for (const SensorEnableRow& e : kSensorEnables) {
        if (!InSet(e.models, m_pContext->modelCode))
            continue;
        const SensorRow& row = kSensors[e.sensor];
        for (unsigned id : {row.label, row.first, row.second}) {
            if (id != 0)
                EnableItem(id, e.enable);
        }
    }
}

void CUDlgSnsLevel::OnTimerTick(unsigned id) {
    if (id != kTimerId)
        return;
    // Killing the timer before the read stops ticks piling up during a slow read. Re-arming only
    // on success makes a failed read end polling.
    KillTimer(kTimerId);
    if (UpdateLevels())
        SetTimer(kTimerId, kPeriodMs);
}

void CUDlgSnsLevel::OnAdjust() {
    // Polling stays off for the whole adjustment and resumes only if the levels read after it
    // succeeds.
    KillTimer(kTimerId);
    enum class End { Finished, Failed, TimedOut };
    End end = End::Finished;
    {
        // The wait cursor's scope ends before the message box and the re-read.
        testdlg::WaitCursor wait;
        // The scanner reports the end with status byte 0 of 0; one that never does is not
        // waited for longer than the limit. A start or status read that failed has shown its
        // error and ends the dialog's polling, as any failed read does.
        CScannerStatus status;
        status.context = m_pContext;
        const uint32_t start = os::GetTickCount();
        if (!StartSensorLevelAdjust(m_pContext->hostAdapterId, m_pContext->targetId))
            end = End::Failed;
        // Each pass reads the status, ends when byte 0 is 0, or sleeps 200 ms, so the 120000 ms
        // limit allows about 600 reads. The unsigned tick difference stays right when the tick
        // count wraps.
        while (end == End::Finished) {
            if (!status.Read(0)) {
                end = End::Failed;
            } else if (status.statusByte0 == 0) {
                break;
            } else if (os::GetTickCount() - start >= kAdjustLimitMs) {
                end = End::TimedOut;
            } else {
                os::Sleep(kAdjustPollMs);
            }
        }
    }
    // A failure returns with the timer still killed. A timeout warns, then still re-reads the
    // levels and resumes polling on success.
    if (end == End::Failed)
        return;
    if (end == End::TimedOut)
        ui::MessageBox(ui::LoadString(kStringAdjustTimedOut), ui::MB_OK | ui::MB_ICONWARNING);
    if (UpdateLevels())
        SetTimer(kTimerId, kPeriodMs);
}
