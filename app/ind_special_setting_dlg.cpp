/*
 * Shows three special-function switches of the scanner as check boxes and writes them back only
 * when one of them changed. OnInitDialog reads the flags byte through the vendor commands; models
 * that read four bytes also return a mask byte, which hides the boxes the scanner does not offer.
 * The start values kept after that let OnOK detect a change. OnOK then rebuilds the byte from the
 * flags as read, so the bits the dialog does not show go back as they were.
 */
#include "app/ind_special_setting_dlg.h"

#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/vendor_commands.h"

namespace {

constexpr uint8_t kBitDoubleFeedImage = 0x40;
constexpr uint8_t kBitMtfMode = 0x10;
constexpr uint8_t kBitImprinterDoubleWidth = 0x08;
constexpr uint8_t kShownBits = kBitDoubleFeedImage | kBitMtfMode | kBitImprinterDoubleWidth;

// Models 13, 17 to 22, 24, 28 and 29 return four bytes: the flags in the first and the mask of
// offered switches in the fourth. Other models return the flags alone, so the mask stays 0 and
// only the double-feed box remains.
bool ReadsFourBytes(int code) {
    return code == 13 || InRange(code, 17, 22) || code == 24 || code == 28 || code == 29;
}

}  // namespace

CDlgIndSpecialSetting::CDlgIndSpecialSetting() : ui::Dialog(IDD) {}

bool CDlgIndSpecialSetting::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const uint8_t ha = m_pContext->hostAdapterId, id = m_pContext->targetId;
    const int code = m_pContext->modelCode;
    uint8_t flags = 0, mask = 0;
    if (ReadsFourBytes(code)) {
        uint8_t bytes[4] = {};
        read_ = ReadSpecialFunctions4(ha, id, bytes, 0) != 0;
        flags = bytes[0];
        mask = bytes[3];
    } else {
        read_ = ReadSpecialFunctions2(ha, id, &flags, 0) != 0;
    }
    if (!read_)
        return true;  // all three boxes stay as built, unchecked
    readFlags_ = flags;
    m_DoubleFeedImage = (flags & kBitDoubleFeedImage) ? 1 : 0;
    m_MtfMode = (flags & kBitMtfMode) ? 1 : 0;
    m_ImprinterDoubleWidth = (flags & kBitImprinterDoubleWidth) ? 1 : 0;
    if (code != 13) {
        ShowItem(IDC_MTF_MODE, false);
        m_MtfMode = 0;
    }
    // The MTF box needs both model 13, tested above, and its mask bit.
    if (!(mask & kBitMtfMode)) {
        ShowItem(IDC_MTF_MODE, false);
        EnableItem(IDC_MTF_MODE, false);
        m_MtfMode = 0;
    }
    if (!(mask & kBitImprinterDoubleWidth)) {
        ShowItem(IDC_IMPRINTER_DOUBLE_WIDTH, false);
        EnableItem(IDC_IMPRINTER_DOUBLE_WIDTH, false);
        m_ImprinterDoubleWidth = 0;
    }
    // Taken after the mask has forced hidden boxes to 0, so a hidden box never counts as changed.
    m_StartDoubleFeedImage = m_DoubleFeedImage;
    m_StartMtfMode = m_MtfMode;
    m_StartImprinterDoubleWidth = m_ImprinterDoubleWidth;
    UpdateData(false);
    return true;
}

void CDlgIndSpecialSetting::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, IDC_DOUBLE_FEED_IMAGE, m_DoubleFeedImage);
    ui::DDX_Check(dx, IDC_MTF_MODE, m_MtfMode);
    ui::DDX_Check(dx, IDC_IMPRINTER_DOUBLE_WIDTH, m_ImprinterDoubleWidth);
}

void CDlgIndSpecialSetting::OnOK() {
    UpdateData(true);
    const bool changed = m_DoubleFeedImage != m_StartDoubleFeedImage ||
                         m_MtfMode != m_StartMtfMode ||
                         m_ImprinterDoubleWidth != m_StartImprinterDoubleWidth;
    // Without a read the other bits of the byte are unknown: writing would clear them.
    if (changed && read_) {
        // Example: with 0xD7 read and only the double-feed box checked, 0xD7 & 0xA7 = 0x87, then |
        // 0x40 gives 0xC7.
        uint8_t flags = readFlags_ & static_cast<uint8_t>(~kShownBits);
        if (m_DoubleFeedImage)
            flags |= kBitDoubleFeedImage;
        if (m_MtfMode)
            flags |= kBitMtfMode;
        if (m_ImprinterDoubleWidth)
            flags |= kBitImprinterDoubleWidth;
        WriteSpecialFunctions(m_pContext->hostAdapterId, m_pContext->targetId, flags);
    }
    EndDialog(ui::IDOK);
}
