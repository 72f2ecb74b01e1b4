/*
 * Sets three caution counts, clean, replace and paper feed, with bounds that GetCautionBounds
 * derives from the model code, service flag and paper-feed roller counter. OnInitDialog fills
 * bounds_, then hides rows and sets spin ranges. For users it also shrinks the window and shows
 * the clean range. DoDataExchange bounds only the shown rows, and each spin steps its value in
 * hundreds through OnStep.
 */
#include "app/warning_dlg.h"

#include <cstdio>

#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"

namespace {

constexpr uint32_t kMillion = 1000000;
constexpr unsigned kStringDoubleFeedReplaceLabel = 3229;

}  // namespace

CautionBounds GetCautionBounds(int code, int service, int paperFeedFlag) {
    CautionBounds b{};
    // The spin limits are the value limits in hundreds, matching OnStep: 5000 to 1000000 gives 50
    // to 10000. The replace row shows only in service mode, and the paper-feed row stays hidden
    // unless the 37 to 43 branch shows it.
    b.replace = {service != 0, 5000, kMillion, 50, 10000};
    b.paperFeed = {false, 5000, kMillion, 50, 10000};
    if (InRange(code, 12, 29) || code == 32) {
        b.clean = service ? CautionRowBounds{true, 5000, kMillion, 50, 10000}
                          : CautionRowBounds{true, 5000, 20000, 50, 200};
    } else if (InRange(code, 37, 43)) {
        // The feed row exists only on codes 37 and 38 with the roller counter set, and it shows
        // only in service mode, together with the double-feed label.
        const bool withFeedRow = (code == 37 || code == 38) && paperFeedFlag;
        const uint32_t userMax = InRange(code, 40, 43) ? 6000 : 2000;
        // The user clean maximum is 6000 on codes 40 to 43 and 2000 on 37 to 39, with spin maxima
        // 60 and 20; service mode allows 1 to 1000000.
        b.clean = service ? CautionRowBounds{true, 1, kMillion, 0, 10000}
                          : CautionRowBounds{true, 1, userMax, 0, static_cast<int>(userMax / 100)};
        b.paperFeed.minimum = withFeedRow ? 5000 : 0;
        b.paperFeed.shown = service && withFeedRow;
        b.doubleFeedLabel = service && withFeedRow;
    } else {
        b.clean = service ? CautionRowBounds{true, 1000, kMillion, 10, 10000}
                          : CautionRowBounds{true, 1000, 20000, 10, 200};
        if (service) {
            // In service mode the remaining families lower the replace minimum to 1000 (spin 10).
            b.replace.minimum = 1000;
            b.replace.spinMinimum = 10;
        }
    }
    return b;
}

CUDlgWarning::CUDlgWarning() : ui::Dialog(IDD) {
    OnDeltaPos(IDC_CLEAN_SPIN, [this](ui::NMUPDOWN& n) {
        return OnStep(IDC_CLEAN_SPIN, &m_CleanCaution, bounds_.clean.minimum, bounds_.clean.maximum,
                      n.iDelta);
    });
    // The replace row steps down to 5000 on the families whose replace check starts there.
    OnDeltaPos(IDC_REPLACE_SPIN, [this](ui::NMUPDOWN& n) {
        const int code = m_pContext->modelCode;
        const bool high = InRange(code, 12, 29) || code == 32 || InRange(code, 37, 43);
        // For example, model code 5 steps down to 1000 and model code 15 to 5000, whatever the
        // service flag.
        return OnStep(IDC_REPLACE_SPIN, &m_ReplaceCaution, high ? 5000 : 1000, kMillion, n.iDelta);
    });
    OnDeltaPos(IDC_FEED_SPIN, [this](ui::NMUPDOWN& n) {
        return OnStep(IDC_FEED_SPIN, &m_PaperFeedCaution, 5000, kMillion, n.iDelta);
    });
}

bool CUDlgWarning::KeepsPaperFeedFixed() const {
    return !InRange(m_pContext->modelCode, 37, 43);
}

bool CUDlgWarning::OnInitDialog() {
    // Filled before the base initialisation, because the rows below and DoDataExchange read
    // bounds_.
    bounds_ = GetCautionBounds(m_pContext->modelCode, m_pContext->serviceFlag,
                               m_pContext->paperFeedRollerCounter);
    ui::Dialog::OnInitDialog();
    const struct {
        const CautionRowBounds& row;
        unsigned label, edit, spin;
    } rows[] = {
        {bounds_.clean, 0, IDC_CLEAN, IDC_CLEAN_SPIN},
        {bounds_.replace, IDC_REPLACE_LABEL, IDC_REPLACE, IDC_REPLACE_SPIN},
        {bounds_.paperFeed, IDC_FEED_LABEL, IDC_FEED, IDC_FEED_SPIN},
    };
    for (const auto& r : rows) {
        if (r.row.shown)
            SetRange(r.spin, r.row.spinMinimum, r.row.spinMaximum);
        for (unsigned id : {r.label, r.edit, r.spin}) {
            // Id 0 stands for the clean row's missing label and is skipped; hidden controls are
            // disabled as well.
            if (id != 0 && !r.row.shown) {
                ShowItem(id, false);
                EnableItem(id, false);
            }
        }
    }
    if (bounds_.doubleFeedLabel)
        SetDlgItemText(IDC_REPLACE_LABEL, ui::LoadString(kStringDoubleFeedReplaceLabel));
    // Service mode hides the range text. Users instead get a window shorter by kUserShrink, with
    // controls 1 and 2 moved up by the same amount, and the clean range, e.g. "5000 - 20000" on
    // model code 15.
    if (m_pContext->serviceFlag) {
        ShowItem(IDC_RANGE_LABEL, false);
        ShowItem(IDC_RANGE, false);
    } else {
        const ui::Rect window = GetWindowRect();
        MoveWindow({window.left, window.top, window.right, window.bottom - kUserShrink});
        for (unsigned id : {1u, 2u}) {
            MoveItem(id, GetDlgItem(id)->rect.Offset(0, -kUserShrink));
        }
        char range[48];
        std::snprintf(range, sizeof range, "%u - %u", bounds_.clean.minimum, bounds_.clean.maximum);
        SetDlgItemText(IDC_RANGE, range);
    }
    return true;
}

void CUDlgWarning::DoDataExchange(ui::DataExchange& dx) {
    // The paper-feed row never shows on these models; the opener does not write it.
    if (KeepsPaperFeedFixed())
        m_PaperFeedCaution = kMillion;
    const struct {
        const CautionRowBounds& row;
        unsigned edit;
        uint32_t& value;
    } rows[] = {
        {bounds_.clean, IDC_CLEAN, m_CleanCaution},
        {bounds_.replace, IDC_REPLACE, m_ReplaceCaution},
        {bounds_.paperFeed, IDC_FEED, m_PaperFeedCaution},
    };
    for (const auto& r : rows) {
        // A hidden row keeps what it was given: the user cannot see or mend a bad value.
        if (!r.row.shown && dx.SaveAndValidate())
            continue;
        // Exchanged through a local copy, so a failed validation returns before the member
        // changes.
        unsigned value = r.value;
        ui::DDX_Text(dx, r.edit, value);
        if (r.row.shown)
            ui::DDV_MinMaxUInt(dx, value, r.row.minimum, r.row.maximum);
        if (dx.Failed())
            return;
        r.value = value;
    }
}

intptr_t CUDlgWarning::OnStep(unsigned spin, uint32_t* value, uint32_t stepMinimum,
                              uint32_t maximum, int delta) {
    UpdateData(true);
    // The position is the value in hundreds, truncated: 5099 gives 50. The spin is set to it so
    // the step starts from the typed value.
    const long long position = *value / 100;
    SetPos(spin, static_cast<int>(position));
    // Signed arithmetic keeps a step below zero from wrapping. For example, with value 5050 and
    // delta -1, next is 4900, under a 5000 floor, so the value becomes 5000; delta +1 gives 5100.
    const long long next = (position + delta) * 100;
    if (next < stepMinimum || position + delta < 0)
        *value = stepMinimum;
    else if (next > maximum)
        *value = maximum;
    else
        *value = static_cast<uint32_t>(next);
    // The clamped value goes back to the edit, replacing whatever was typed.
    UpdateData(false);
    return 0;
}
