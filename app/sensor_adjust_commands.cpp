// The main window's sensor adjustments: the live double-feed test (1044), the double-feed
// levels or, on the models that have one, the double-feed detection length (1050), and the
// bent-paper sensors (1071). A dialog that opens with values read from the scanner opens
// only when the read succeeded.
#include "app/calverin_dlg.h"
#include "platform/ui/message_box.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scanner/model_sets.h"
#include "scsi/vendor_commands.h"
#include "tests/bent_paper_dlg.h"
#include "tests/double_feed_adjust_dlg.h"
#include "tests/double_feed_length_dlg.h"
#include "tests/double_feed_test_dlg.h"

namespace {

// The models that set the double-feed detection length in place of the levels.
constexpr ModelSet kDoubleFeedLengthModels = kPaperFeedRollerModels;

}  // namespace

CCalverinDlg::CommandEnd CCalverinDlg::OnDoubleFeedTest() {
    CDoubleFeedSettings settings;
    settings.Init(&m_Context);
    if (!settings.Read())
        return CommandEnd::Poll;
    CUDlgDoubleFeedTest2 dialog(this);
    dialog.SetInitialLevels(settings.leftSendLevel, settings.centreSendLevel,
                            settings.rightSendLevel, static_cast<int8_t>(settings.frequencyCode),
                            &settings);
    dialog.DoModal();
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnDoubleFeed() {
    const uint8_t ha = m_Context.hostAdapterId, target = m_Context.targetId;
    if (InSet(kDoubleFeedLengthModels, m_Context.modelCode)) {
        m_Context.WakeUp();
        uint8_t length = UDlgDoubleFeedLength::kMaxLength;
        if (!ReadDoubleFeedLength(ha, target, &length))
            return CommandEnd::Poll;
        UDlgDoubleFeedLength dialog(this);
        dialog.m_Length = length;
        if (dialog.DoModal() == ui::IDOK) {
            m_Context.WakeUp();
            WriteDoubleFeedLength(ha, target, static_cast<uint8_t>(dialog.m_Length));
        }
        return CommandEnd::Dialog;
    }
    CAdjustValues values(&m_Context);
    if (!values.Read())
        return CommandEnd::Poll;
    const bool frequencyChoice = InSet(kDoubleFeedFrequencyChoice, m_Context.modelCode);
    CUDlgDoubleFeedAdjust2 dialog(this);
    dialog.m_pContext = &m_Context;
    dialog.m_CentreLevel = values.doubleFeedCentreLevel;
    dialog.m_LeftLevel = values.doubleFeedLeftLevel;
    dialog.m_RightLevel = values.doubleFeedRightLevel;
    dialog.SetFrequencyCode(frequencyChoice ? static_cast<int8_t>(values.doubleFeedFrequencyCode)
                                            : 0);
    if (dialog.DoModal() == ui::IDOK) {
        values.doubleFeedCentreLevel = static_cast<uint8_t>(dialog.m_CentreLevel);
        values.doubleFeedLeftLevel = static_cast<uint8_t>(dialog.m_LeftLevel);
        values.doubleFeedRightLevel = static_cast<uint8_t>(dialog.m_RightLevel);
        values.doubleFeedFrequencyCode =
            frequencyChoice ? static_cast<uint8_t>(dialog.GetFrequencyCode()) : 0;
        values.Write();
    }
    return CommandEnd::Dialog;
}

CCalverinDlg::CommandEnd CCalverinDlg::OnBentPaperSensor() {
    CUDlgAdjustBentPaperSensor dialog(this);
    dialog.m_pContext = &m_Context;
    dialog.DoModal();
    return CommandEnd::Dialog;
}
