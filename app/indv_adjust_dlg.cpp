/*
 * Edits eleven position adjust values, each a number with a spin, with one button per row that
 * runs the automatic adjustment for that item. Rows() rebuilds its table on every call from the
 * current range fields. As a result, the constructor's handlers, DoDataExchange and OnInitDialog
 * all see the ranges that OnInitDialog set. OnInitDialog narrows the ranges by model, sets each
 * spin's range, then shows, hides or disables rows by model and by number of sides. After an
 * automatic run, the dialog reads the scanner's values back and puts the one for that row into its
 * field.
 */
#include "app/indv_adjust_dlg.h"

#include <iterator>

#include "app/auto_adjust_dlg.h"
#include "scanner/adjust_values.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"

namespace {

// Models 37 to 39 get a narrower horizontal range and show both width rows, with the back one
// enabled only on duplex.
constexpr ModelSet kNarrowHorizontal = Range(37, 39);
constexpr ModelSet kColourWidths = kFamilyBColor;

// The ids of each row that shows, hides or disables as one.
constexpr unsigned kFrontWidthRow[] = {1242, 1077, 1078, 1243, 1089};
constexpr unsigned kBackWidthRow[] = {1092, 1081, 1082, 1095, 1025};
constexpr unsigned kPaperEndRow[] = {1276, 1083, 1096, 1277, 1026};
constexpr unsigned kBackGroup[] = {1084, 1085, 1067, 1068, 1091, 1020,
                                   1087, 1069, 1070, 1088, 1021};
constexpr unsigned kFlatbedGroup[] = {1090, 1108, 1079, 1080, 1111, 1024, 1109, 1073,
                                      1074, 1093, 1022, 1110, 1075, 1076, 1094, 1023};

}  // namespace

CUDlgIndvAdjust::CUDlgIndvAdjust(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    // The constructor takes only the button and spin ids from Rows(). These do not depend on the
    // ranges, which are still at their defaults here.
    for (const AutoRow& r : Rows()) {
        const unsigned button = r.button;
        const unsigned spin = r.row.spin;
        OnClicked(button, [this, button] { OnAdjustAutomatically(button); });
        // Each spin notification looks its row up again, so the clamp uses the ranges in force at
        // that moment.
        OnDeltaPos(spin, [this, spin](ui::NMUPDOWN& notify) -> intptr_t {
            for (const AutoRow& row : Rows()) {
                if (row.row.spin == spin)
                    return positionrows::OnDelta(*this, row.row, notify);
            }
            return 0;
        });
    }
}

std::vector<CUDlgIndvAdjust::AutoRow> CUDlgIndvAdjust::Rows() {
    const double hMin = m_HorizontalMin, hMax = m_HorizontalMax;
    const double wMin = m_PaperWidthMin, wMax = m_PaperWidthMax;
    // The row order must match the scanner array in OnAdjustAutomatically, which is indexed by the
    // same position. Each entry holds the button id and runner mode, then the row's two control
    // ids, its field, and its minimum and maximum.
    return {
        {1086, 2, {1063, 1064, &m_FrontVerticalPosition, -10, 10}},
        {1018, 1, {1065, 1066, &m_FrontHorizontalPosition, hMin, hMax}},
        {1089, 12, {1077, 1078, &m_FrontPaperWidth, wMin, wMax}},
        {1020, 4, {1067, 1068, &m_BackVerticalPosition, -10, 10}},
        {1021, 3, {1069, 1070, &m_BackHorizontalPosition, hMin, hMax}},
        {1025, 13, {1081, 1082, &m_BackPaperWidth, wMin, wMax}},
        {1019, 5, {1071, 1072, &m_Length, -10, 10}},
        {1026, 15, {1083, 1096, &m_PaperEndPosition, -10, 10}},
        {1024, 10, {1079, 1080, &m_FlatbedLength, -10, 10}},
        {1022, 9, {1073, 1074, &m_FlatbedVerticalPosition, -10, 10}},
        {1023, 8, {1075, 1076, &m_FlatbedHorizontalPosition, -10, 10}},
    };
}

void CUDlgIndvAdjust::DoDataExchange(ui::DataExchange& dx) {
    for (const AutoRow& r : Rows()) {
        positionrows::Exchange(dx, r.row);
    }
}

bool CUDlgIndvAdjust::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const int model = m_pContext->modelCode;
    if (InSet(kNarrowHorizontal, model)) {
        m_HorizontalMin = -4.0f;
        m_HorizontalMax = 7.0f;
    }
    // The paper width range is set to -3 to 0 for every model, the same as its default.
    m_PaperWidthMin = -3.0f;
    m_PaperWidthMax = 0.0f;
    for (const AutoRow& r : Rows()) {
        positionrows::SetSpinRange(*this, r.row);
    }
    const bool duplex = m_pContext->numberOfSides == 2;
    for (unsigned id : kFlatbedGroup) {
        EnableItem(id, InSet(kFlatbedAdjust, model));
    }
    const auto row = [&](const auto& ids, bool show, bool enable) {
        for (unsigned id : ids) {
            ShowItem(id, show);
            EnableItem(id, enable);
        }
    };
    // The first matching model set decides. Models 40 to 43 keep only the paper-end row, and any
    // other model hides all three rows.
    if (InSet(kColourWidths, model)) {
        row(kFrontWidthRow, true, true);
        row(kBackWidthRow, true, true);
        row(kPaperEndRow, true, true);
    } else if (InSet(kNarrowHorizontal, model)) {
        row(kFrontWidthRow, true, true);
        row(kBackWidthRow, true, duplex);
        row(kPaperEndRow, true, true);
    } else if (InSet(Range(40, 43), model)) {
        row(kFrontWidthRow, false, false);
        row(kBackWidthRow, false, false);
        row(kPaperEndRow, true, true);
    } else {
        row(kFrontWidthRow, false, false);
        row(kBackWidthRow, false, false);
        row(kPaperEndRow, false, false);
    }
    // Runs after the rows, so it only narrows: a back control stays enabled only when the scanner
    // is duplex and nothing above disabled it.
    for (unsigned id : kBackGroup) {
        EnableItem(id, duplex && IsItemEnabled(id));
    }
    UpdateData(false);
    return true;
}

void CUDlgIndvAdjust::OnAdjustAutomatically(unsigned button) {
    // A field out of range stops here, before the runner starts.
    if (!UpdateData(true)) {
        return;
    }
    const std::vector<AutoRow> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].button != button) {
            continue;
        }
        // The runner runs modally in this row's mode. Afterwards the values are read from the
        // scanner, whatever the run did.
        CUDlgAutoAdjust runner(this);
        runner.SetAdjustMode(rows[i].mode, m_pContext, 0);
        runner.DoModal();
        CAdjustValues values(m_pContext);
        // If the read fails, the field keeps what was typed; the dialog is refreshed either way.
        if (values.Read()) {
            // The scanner's values in the order of the rows.
            const double scanner[] = {values.frontVerticalPosition,
                                      values.frontHorizontalPosition,
                                      values.frontPaperWidth,
                                      values.backVerticalPosition,
                                      values.backHorizontalPosition,
                                      values.backPaperWidth,
                                      values.length,
                                      values.paperEndPosition,
                                      values.flatbedLength,
                                      values.flatbedVerticalPosition,
                                      values.flatbedHorizontalPosition};
            static_assert(std::size(scanner) == 11);
            *rows[i].row.value = scanner[i];
        }
        UpdateData(false);
        return;
    }
}
