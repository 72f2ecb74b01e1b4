/*
 * Wires the Adjust Scan Position dialog to the shared row helpers. One row table drives the spin
 * handlers, the range-checked data exchange and the spin ranges set at start, so each edit, spin
 * and value is paired only through that table.
 */
#include "app/man_set_adjust_dlg.h"

CUDlgManSetAdjust::CUDlgManSetAdjust(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    // These ids must match the spin ids in Rows(); a spin with no matching row returns 0 and
    // changes nothing.
    for (unsigned spin : {1072u, 1064u, 1066u, 1068u, 1070u}) {
        OnDeltaPos(spin, [this, spin](ui::NMUPDOWN& notify) -> intptr_t {
            for (const positionrows::Row& row : Rows()) {
                if (row.spin == spin)
                    return positionrows::OnDelta(*this, row, notify);
            }
            return 0;
        });
    }
}

std::vector<positionrows::Row> CUDlgManSetAdjust::Rows() {
    // Each row is edit id, spin id, value, then bounds; -10 to 10 gives a spin range of -100 to
    // 100 in tenths.
    return {{1069, 1070, &m_BackHorizontalPosition, -10, 10},
            {1067, 1068, &m_BackVerticalPosition, -10, 10},
            {1065, 1066, &m_FrontHorizontalPosition, -10, 10},
            {1063, 1064, &m_FrontVerticalPosition, -10, 10},
            {1071, 1072, &m_Length, -10, 10}};
}

void CUDlgManSetAdjust::DoDataExchange(ui::DataExchange& dx) {
    for (const positionrows::Row& row : Rows()) {
        positionrows::Exchange(dx, row);
    }
}

bool CUDlgManSetAdjust::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    for (const positionrows::Row& row : Rows()) {
        positionrows::SetSpinRange(*this, row);
    }
    return true;
}
