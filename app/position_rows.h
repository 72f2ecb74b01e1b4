// What the two scan position dialogs share: a row of a value in tenths with its spin
// control, and the spin-delta rule that steps it by 0.1 within the row's range.
#pragma once

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"

namespace positionrows {

struct Row {
    unsigned edit;
    unsigned spin;
    double* value;
    double minimum;
    double maximum;
};

// Exchanges the row's double with its range check.
inline void Exchange(ui::DataExchange& dx, const Row& row) {
    ui::DDX_Text(dx, row.edit, *row.value);
    ui::DDV_MinMaxDouble(dx, *row.value, row.minimum, row.maximum);
}

// Spin ranges in tenths: the value bounds divided by 0.1, truncated.
inline void SetSpinRange(ui::Dialog& dlg, const Row& row) {
    dlg.SetRange(row.spin, static_cast<int>(row.minimum / 0.1),
                 static_cast<int>(row.maximum / 0.1));
}

// One spin click: the typed values are taken (with their checks), the spin takes the value
// in tenths, the click's delta moves it, and the row shows the clamped result.
inline intptr_t OnDelta(ui::Dialog& dlg, const Row& row, const ui::NMUPDOWN& notify) {
    if (!dlg.UpdateData(true)) {
        return 1;
    }
    dlg.SetPos(row.spin, static_cast<int>(*row.value * 10));
    const int pos = dlg.GetPos(row.spin);
    double value = (pos + static_cast<int16_t>(notify.iDelta)) * 0.1;
    value = value < row.minimum ? row.minimum : value > row.maximum ? row.maximum : value;
    *row.value = value;
    dlg.UpdateData(false);
    return 0;
}

}  // namespace positionrows
