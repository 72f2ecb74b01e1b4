/*
 * Lets the user choose which resolutions a shading run builds. All three check boxes share one
 * click handler, which re-reads the boxes and enables OK only while at least one counted box is
 * checked. The 600 gray box is shown and pre-checked only for models in kShadingGrayChoice; on
 * other models it is hidden, disabled and left out of the OK test.
 */
#include "app/shading_resol_dlg.h"

#include "app/test_adjust_models.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"

namespace {

constexpr unsigned k300 = 1338;
constexpr unsigned k600 = 1339;
constexpr unsigned k600Gray = 1340;

}  // namespace

CUDlgShadingResol::CUDlgShadingResol(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    // Every resolution box goes to the same handler, so OK is re-evaluated after any click.
    for (unsigned id : {k300, k600, k600Gray}) {
        OnClicked(id, [this] { OnResolutionClicked(); });
    }
}

void CUDlgShadingResol::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, k300, m_Resolution300);
    ui::DDX_Check(dx, k600, m_Resolution600);
    ui::DDX_Check(dx, k600Gray, m_Resolution600Gray);
}

bool CUDlgShadingResol::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (InSet(kShadingGrayChoice, m_pContext->modelCode)) {
        m_Resolution600Gray = 1;
        // Pushes the pre-checked gray value into its box before the dialog appears.
        UpdateData(false);
    } else {
        ShowItem(k600Gray, false);
        EnableItem(k600Gray, false);
    }
    return true;
}

void CUDlgShadingResol::OnResolutionClicked() {
    UpdateData(true);
    // The gray box counts only on models that show it, so a value left in the field on other
    // models never enables OK.
    const bool gray = InSet(kShadingGrayChoice, m_pContext->modelCode) && m_Resolution600Gray;
    EnableItem(ui::IDOK, m_Resolution300 || m_Resolution600 || gray);
}
