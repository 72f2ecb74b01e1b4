#include "diagnostics/key_test_zb_dlg.h"

#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"

namespace {

constexpr unsigned kTimerId = 1;
constexpr uint32_t kPeriodMs = 500;

constexpr KeyValue kZbRows[] = {
    {1050, 0, 7}, {1051, 0, 6}, {1052, 0, 5}, {1053, 0, 3},        {1055, 0, 0},
    {1114, 0, 1}, {1060, 1, 7}, {1317, 1, 3}, {1318, 1, 2},        {1319, 1, 1},
    {1320, 1, 0}, {1063, 2, 6}, {1064, 2, 5}, {1065, 3, 0, KeySource::SizeName},
};
constexpr KeyValue kFiveKeyRows[] = {
    {1056, 1, 0}, {1057, 1, 1}, {1058, 1, 2}, {1059, 1, 3},
    {1060, 1, 4}, {1344, 1, 7}, {1049, 0, 7}, {1342, 0, 5},
};

// One poll: the four status bytes into the members and the rows; 0 when the read failed.
int UpdateRows(ui::Dialog& dialog, const CScannerContext& context, uint8_t* s[4],
               std::span<const KeyValue> rows) {
    uint8_t status[4] = {};
    if (!ReadSensorStatus4(context.hostAdapterId, context.targetId, status, 0))
        return 0;
    for (int i = 0; i < 4; ++i)
        *s[i] = status[i];
    const uint8_t bytes[6] = {status[0], status[1], status[2], status[3], 0, 0};
    for (const KeyValue& row : rows)
        dialog.SetDlgItemText(row.control, KeyValueText(row, bytes, context.modelCode));
    return 1;
}

// The common cycle: one update at the start, then a tick every 500 ms while reads succeed.
// A first read that fails has shown its error and stops the polling as any later one does.
template <typename Dlg>
void StartPolling(Dlg& dlg) {
    const int first = dlg.UpdateStatus();
    dlg.OnTimer([&dlg](unsigned id) {
        if (id != kTimerId)
            return;
        dlg.KillTimer(kTimerId);
        if (dlg.UpdateStatus())
            dlg.SetTimer(kTimerId, kPeriodMs);
    });
    if (first)
        dlg.SetTimer(kTimerId, kPeriodMs);
    dlg.m_TimerId = kTimerId;
}

}  // namespace

CUDlgKeyTestZB::CUDlgKeyTestZB(ui::Dialog* parent) : ui::Dialog(IDD, parent) {}

bool CUDlgKeyTestZB::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    StartPolling(*this);
    return true;
}

int CUDlgKeyTestZB::UpdateStatus() {
    uint8_t* s[4] = {&m_S0, &m_S1, &m_S2, &m_S3};
    return UpdateRows(*this, *m_pContext, s, kZbRows);
}

CUDlgKeyTestZBR7542C::CUDlgKeyTestZBR7542C(ui::Dialog* parent) : ui::Dialog(IDD, parent) {}

bool CUDlgKeyTestZBR7542C::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    StartPolling(*this);
    return true;
}

int CUDlgKeyTestZBR7542C::UpdateStatus() {
    uint8_t* s[4] = {&m_S0, &m_S1, &m_S2, &m_S3};
    return UpdateRows(*this, *m_pContext, s, kFiveKeyRows);
}
