/*
 * Reads the six bent-paper sensors' levels and their on/off states from the scanner, shows them,
 * and writes levels edited in the dialog back. The scanner can also adjust itself: a status read
 * is polled until it reports the end, and then the sensors are read again. The first levels read
 * are kept in m_FirstLevels. Cancel compares against them to decide whether to restore anything.
 * Models in kTwoSensorsASide have their third sensor on each side hidden, pinned to kMinLevel on
 * screen and written as 0.
 */
#include "diagnostics/bent_paper_dlg.h"

#include <algorithm>

#include "platform/os/clock.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"
#include "diagnostics/key_texts.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr unsigned kStringFinished = 2029;
constexpr unsigned kStringFailed = 2030;

// The colour models have no third sensor on either side.
constexpr ModelSet kTwoSensorsASide = kFamilyBColor;
// Indexes of the third sensor on each side, in the order left 1, 2, 3, right 1, 2, 3.
constexpr int kLeft3 = 2, kRight3 = 5;
constexpr uint8_t kSixSensorBits = 0x3F;
// Every sensor bit except 2 and 5, the two third sensors that two-row models lack.
constexpr uint8_t kFourSensorBits = 0x1B;  // bits 0, 1, 3 and 4

}  // namespace

// The handlers are bound here, before the window exists, so the buttons work from the first click.
CUDlgAdjustBentPaperSensor::CUDlgAdjustBentPaperSensor(ui::Dialog* parent)
    : ui::Dialog(IDD, parent) {
    OnClicked(IDC_UPDATE, [this] { OnUpdate(); });
    OnClicked(IDC_ADJUST, [this] { OnAdjustAutomatically(); });
}

// The model code alone decides the layout, so the result stays the same for the dialog's whole
// life.
bool CUDlgAdjustBentPaperSensor::TwoRows() const {
    return InSet(kTwoSensorsASide, m_pContext->modelCode);
}

bool CUDlgAdjustBentPaperSensor::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    for (unsigned spin : kSpinIds)
        SetRange(spin, kMinLevel, kMaxLevel);
    for (unsigned state : kStateIds)
        SetDlgItemText(state, "");
    // Both the current and the first levels of the missing sensors are set to kMinLevel. The range
    // check in DoDataExchange then passes for them, and Cancel never sees a difference there.
    if (TwoRows()) {
        for (int i : {kLeft3, kRight3}) {
            m_Levels[i] = m_FirstLevels[i] = kMinLevel;
            for (unsigned id : {kLabelIds[i], kLevelIds[i], kSpinIds[i], kStateIds[i]})
                ShowItem(id, false);
        }
    }
    // m_FirstRead is still 1 here, so a successful read also fills m_FirstLevels.
    UpdateSensor();
    return true;
}

// A level outside 153..255 makes UpdateData(true) fail; OnUpdate and OnOK stop on that failure
// without writing.
void CUDlgAdjustBentPaperSensor::DoDataExchange(ui::DataExchange& dx) {
    for (int i = 0; i < 6; ++i) {
        ui::DDX_Text(dx, kLevelIds[i], m_Levels[i]);
        ui::DDV_MinMaxInt(dx, m_Levels[i], kMinLevel, kMaxLevel);
    }
}

int CUDlgAdjustBentPaperSensor::UpdateSensor() {
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    uint8_t levels[6] = {};
    // A failed read leaves the fields and m_FirstRead untouched, so the next read that succeeds
    // still counts as the first.
    if (!ReadBentPaperLevels(ha, target, levels))
        return 0;
    // The scanner's byte for a missing sensor is replaced by kMinLevel so it passes the range
    // check.
    if (TwoRows())
        levels[kLeft3] = levels[kRight3] = kMinLevel;
    for (int i = 0; i < 6; ++i) {
        if (m_FirstRead)
            m_FirstLevels[i] = levels[i];
        m_Levels[i] = levels[i];
    }
    // Only the first successful level read fills m_FirstLevels; later reads update m_Levels alone.
    m_FirstRead = 0;
    uint8_t status[5] = {};
    const int statusRead = ReadSensorStatus6(ha, target, status, 0);
    if (statusRead) {
        // Byte 4 holds one bit per sensor, bit i matching index i of kStateIds.
        m_SensorStatus = status[4];
        for (int i = 0; i < 6; ++i)
            SetDlgItemText(kStateIds[i], GetOnOffText((m_SensorStatus >> i) & 1));
    }
    // The levels are shown even when the status read failed; a failed level read has already
    // returned 0, so the status result decides the rest.
    UpdateData(false);
    return statusRead;
}

int CUDlgAdjustBentPaperSensor::WriteLevels(const int levels[6]) {
    uint8_t l[6];
    for (int i = 0; i < 6; ++i)
        l[i] = static_cast<uint8_t>(levels[i]);
    // On two-row models the missing sensors go out as 0, even though the dialog shows kMinLevel
    // for them.
    if (TwoRows())
        l[kLeft3] = l[kRight3] = 0;
    return WriteBentPaperLevels(m_pContext->hostAdapterId, m_pContext->targetId, l[0], l[1], l[2],
                                l[3], l[4], l[5]);
}

void CUDlgAdjustBentPaperSensor::OnUpdate() {
    if (!UpdateData(true))
        return;
    WriteLevels(m_Levels);
    UpdateSensor();
}

bool CUDlgAdjustBentPaperSensor::AllSensorsOn() const {
    // For example, on a two-row model a status of 0x1B gives true, while 0x1A (left 1 off) gives
    // false. A stale m_SensorStatus counts only if the caller has checked for a fresh read.
    const uint8_t bits = TwoRows() ? kFourSensorBits : kSixSensorBits;
    return (m_SensorStatus & bits) == bits;
}

void CUDlgAdjustBentPaperSensor::OnAdjustAutomatically() {
    // Only a normal end of the scanner's adjustment, seen in a status read, followed by a
    // fresh read of the sensors' states can report success.
    bool ended = false;
    {
        // The wait cursor lives only inside this block, so it is gone before the message box
        // appears.
        testdlg::WaitCursor wait;
        // An adjustment the scanner did not take has no end to wait for.
        const int started = StartBentPaperAdjust(m_pContext->hostAdapterId, m_pContext->targetId);
        CScannerStatus status;
        status.context = m_pContext;
        const uint32_t start = os::GetTickCount();
        // A failed status read ends the wait with ended still false. The unsigned tick difference
        // stays correct across a tick-count wrap. With 200 ms polls, the 120000 ms limit allows
        // roughly 600 reads.
        while (started && status.Read(0)) {
            if (status.statusByte0 == 0) {
                // The scanner is given kAdjustSettleMs before the sensors are read again below.
                os::Sleep(kAdjustSettleMs);
                ended = true;
                break;
            }
            if (os::GetTickCount() - start >= kAdjustLimitMs)
                break;
            os::Sleep(kAdjustPollMs);
        }
    }
    const bool fresh = UpdateSensor() == 1;
    const bool finished = ended && fresh && AllSensorsOn();
    ui::MessageBox(ui::LoadString(finished ? kStringFinished : kStringFailed), ui::MB_OK);
}

// OnUpdate validates a second time, then writes and rereads before the dialog closes.
void CUDlgAdjustBentPaperSensor::OnOK() {
    if (!UpdateData(true))
        return;
    OnUpdate();
    EndDialog(ui::IDOK);
}

void CUDlgAdjustBentPaperSensor::OnCancel() {
    // The first levels are written back only if any current level differs from them.
    if (!std::equal(std::begin(m_Levels), std::end(m_Levels), std::begin(m_FirstLevels)))
        WriteLevels(m_FirstLevels);
    ui::Dialog::OnCancel();
}
