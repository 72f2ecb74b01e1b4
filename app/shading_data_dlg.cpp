/*
 * Copies shading data between the scanner and CSV files, and converts CSV files between their raw
 * and value forms. WithFamily picks one of three shading-data objects by model code (40 and 41, 42
 * and 43, or any other) and passes it to a generic lambda, returning that lambda's int.
 * OnInitDialog initialises only the chosen object, shows its flash address, sets the user-shading
 * check from the scanner's shading source, and shows versions where they exist. The raw check is
 * copied into all three objects, so whichever object WithFamily picks sees the current setting.
 */
#include "app/shading_data_dlg.h"

#include "app/auto_adjust_dlg.h"
#include "platform/os/format.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/vendor_commands.h"

namespace {

constexpr ModelSet kPackedFamily = Codes({40, 41});
constexpr ModelSet kSixteenBitFamily = Codes({42, 43});

constexpr unsigned kVersionControls[] = {
    CUDlgShadingData::kVersionGroup, CUDlgShadingData::kVersion300Label,
    CUDlgShadingData::kVersion600Label, CUDlgShadingData::kVersion300,
    CUDlgShadingData::kVersion600};

void Complete() {
    ui::MessageBox(ui::LoadString(3102), ui::MB_OK | ui::MB_ICONINFORMATION);
}

}  // namespace

CUDlgShadingData::CUDlgShadingData(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(kGet, [this] { OnGet(); });
    OnClicked(kPut, [this] { OnPut(); });
    OnClicked(kConvertTo, [this] { OnConvertTo(); });
    OnClicked(kConvertFrom, [this] { OnConvertFrom(); });
    OnClicked(kRaw, [this] { OnRaw(); });
}

void CUDlgShadingData::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, kUseUserShading, m_UseUserShading);
    ui::DDX_Check(dx, kRaw, m_Raw);
}

// The lambda is instantiated for each of the three types, so every branch must return something
// convertible to int.
template <class F>
int CUDlgShadingData::WithFamily(const F& f) {
    const int model = m_pContext->modelCode;
    if (InSet(kPackedFamily, model)) {
        return f(m_ShadingDataR7542C);
    }
    if (InSet(kSixteenBitFamily, model)) {
        return f(m_ShadingDataR7572C);
    }
    return f(m_ShadingData);
}

bool CUDlgShadingData::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The address goes through int and back to uint32_t, and is printed as six hex digits.
    const uint32_t address = static_cast<uint32_t>(WithFamily([&](auto& shading) {
        shading.Init(m_pContext);
        return static_cast<int>(shading.GetFlashAddress());
    }));
    EnableItem(kConvertTo, true);
    EnableItem(kConvertFrom, true);
    SetDlgItemText(kAddress, os::Format("Address:0x%06x", address));
    m_pContext->WakeUp();
    uint8_t source = 0;
    // A failed source read shows the failure and skips the rest of the setup: the check state, the
    // versions and the raw flag.
    if (!ReadShadingSource(m_pContext->hostAdapterId, m_pContext->targetId, &source, 0)) {
        ShowFailedToAdjust();
        return false;
    }
    m_UseUserShading = source == 1 ? 1 : 0;
    // The version controls start hidden, and only ShowVersions shows them again.
    for (unsigned id : kVersionControls) {
        ShowItem(id, false);
    }
    ShowVersions();
    // Moves m_UseUserShading into the check box before the raw flag, still at its initial value,
    // is copied to the objects.
    UpdateData(false);
    CopyRawFlag();
    return true;
}

void CUDlgShadingData::CopyRawFlag() {
    m_ShadingData.rawFlag = m_Raw;
    m_ShadingDataR7542C.rawFlag = m_Raw;
    m_ShadingDataR7572C.rawFlag = m_Raw;
}

void CUDlgShadingData::ShowVersions() {
    // Versions exist only for OEM models in the 40/41 family; for any other model the group stays
    // hidden.
    if (!InSet(kPackedFamily, m_pContext->modelCode) || !m_ShadingDataR7542C.IsOemModel()) {
        return;
    }
    int version300 = 0;
    int version600 = 0;
    // If the read fails, the two fields are emptied but the group is still shown.
    if (m_ShadingDataR7542C.ReadVersions(version300, version600)) {
        SetDlgItemText(kVersion300, os::Format("%d", version300));
        SetDlgItemText(kVersion600, os::Format("%d", version600));
    } else {
        SetDlgItemText(kVersion300, "");
        SetDlgItemText(kVersion600, "");
    }
    for (unsigned id : kVersionControls) {
        ShowItem(id, true);
    }
}

void CUDlgShadingData::OnRaw() {
    // The check box state is pulled into m_Raw first, so all three objects get the new value.
    UpdateData(true);
    CopyRawFlag();
}

void CUDlgShadingData::OnGet() {
    UpdateData(true);
    std::string path;
    // The file is always chosen through m_ShadingData, whatever the model family: mode 0 here for
    // Get, mode 1 in OnPut.
    if (!m_ShadingData.SelectCsvFile(path, 0)) {
        return;
    }
    if (WithFamily([&](auto& shading) { return shading.SaveDeviceShadingToCsv(path); })) {
        Complete();
    }
}

void CUDlgShadingData::OnPut() {
    UpdateData(true);
    std::string path;
    if (!m_ShadingData.SelectCsvFile(path, 1)) {
        return;
    }
    if (!WithFamily([&](auto& shading) { return shading.WriteCsvShadingToDevice(path); })) {
        return;
    }
    const uint8_t ha = m_pContext->hostAdapterId;
    const uint8_t id = m_pContext->targetId;
    // The source is read before it is written and the value read is discarded. The flag written is
    // 1 when user shading is checked, else 0, and it is written only after the CSV data reached
    // the scanner.
    uint8_t source = 0;
    if (ReadShadingSource(ha, id, &source, 0) &&
        WriteShadingSource(ha, id, m_UseUserShading ? 1 : 0)) {
        Complete();
        ShowVersions();
    } else {
        ShowFailedToAdjust();
    }
}

void CUDlgShadingData::OnConvertTo() {
    // Works only on files, with no scanner command; the object's result is ignored.
    WithFamily([](auto& shading) { return shading.ConvertRawCsvToValueCsv(); });
}

void CUDlgShadingData::OnConvertFrom() {
    WithFamily([](auto& shading) { return shading.ConvertValueCsvToRawCsv(); });
}
