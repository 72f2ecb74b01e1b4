// The main window's sensor adjustments: the live double-feed test (1044), the double-feed
// levels or, on the models that have one, the double-feed detection length (1050), and the
// bent-paper sensors (1071). A dialog that opens with values read from the scanner opens
// only when the read succeeded.
#include "app/auto_adjust_dlg.h"
#include "app/calverin_dlg.h"
#include "app/settings_read.h"
#include "app/test_adjust_models.h"
#include "platform/ui/message_box.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scanner/model_sets.h"
#include "scsi/vendor_commands.h"
#include "diagnostics/bent_paper_dlg.h"
#include "diagnostics/double_feed_adjust_dlg.h"
#include "diagnostics/double_feed_length_dlg.h"
#include "diagnostics/double_feed_test_dlg.h"

// Reads the double-feed settings first; a failed read opens nothing and ends with a poll. The test
// dialog gets the three send levels and the frequency code, and nothing is written back here.
CCalverinDlg::CommandEnd CCalverinDlg::OnDoubleFeedTest() {
    CDoubleFeedSettings settings;
    settings.Init(&m_Context);
    return WithSettingsRead(settings, [this](CDoubleFeedSettings& read) {
        CUDlgDoubleFeedTest2 dialog(this);
        dialog.SetInitialLevels(read.leftSendLevel, read.centreSendLevel, read.rightSendLevel,
                                static_cast<int8_t>(read.frequencyCode), &read);
        dialog.DoModal();
        return CommandEnd::Dialog;
    });
}

CCalverinDlg::CommandEnd CCalverinDlg::OnDoubleFeed() {
    const uint8_t ha = m_Context.hostAdapterId, target = m_Context.targetId;
    // Models that take the first choice for command 1050 adjust a detection length instead of
    // levels; kMaxLength is only the starting value and is overwritten by a successful read.
    if (TakesFirstChoice<1050>(m_Context.modelCode)) {
        m_Context.WakeUp();
        uint8_t length = UDlgDoubleFeedLength::kMaxLength;
        if (!ReadDoubleFeedLength(ha, target, &length))
            return CommandEnd::Poll;
        UDlgDoubleFeedLength dialog(this);
        dialog.m_Length = length;
        if (dialog.DoModal() == ui::IDOK) {
            m_Context.WakeUp();
            // Written only on OK, after another wake-up; the command ends with Dialog whatever the
            // write returns.
            WriteDoubleFeedLength(ha, target, static_cast<uint8_t>(dialog.m_Length));
        }
        return CommandEnd::Dialog;
    }
    CAdjustValues values(&m_Context);
    return WithSettingsRead(values, [this](CAdjustValues& read) {
        // Models outside kDoubleFeedFrequencyChoice are shown frequency code 0 and have 0 written
        // back.
        const bool frequencyChoice = InSet(kDoubleFeedFrequencyChoice, m_Context.modelCode);
        CUDlgDoubleFeedAdjust2 dialog(this);
        dialog.m_pContext = &m_Context;
        // The runner lives above the test dialogs, so the dialog is handed its opener.
        dialog.m_RunAutoAdjust = [&dialog](CScannerContext* context) {
            CUDlgAutoAdjust runner(&dialog);
            runner.SetAdjustMode(adjustmode::kSensorAdjust, context, 0);
            runner.DoModal();
        };
        dialog.m_CentreLevel = read.doubleFeedCentreLevel;
        dialog.m_LeftLevel = read.doubleFeedLeftLevel;
        dialog.m_RightLevel = read.doubleFeedRightLevel;
        dialog.SetFrequencyCode(frequencyChoice ? static_cast<int8_t>(read.doubleFeedFrequencyCode)
                                                : 0);
        // On OK the three levels are narrowed to bytes and written together with the frequency
        // code by one Write of the record.
        if (dialog.DoModal() == ui::IDOK) {
            read.doubleFeedCentreLevel = static_cast<uint8_t>(dialog.m_CentreLevel);
            read.doubleFeedLeftLevel = static_cast<uint8_t>(dialog.m_LeftLevel);
            read.doubleFeedRightLevel = static_cast<uint8_t>(dialog.m_RightLevel);
            read.doubleFeedFrequencyCode =
                frequencyChoice ? static_cast<uint8_t>(dialog.GetFrequencyCode()) : 0;
            read.Write();
        }
        return CommandEnd::Dialog;
    });
}

// Opens without reading anything first, so this command always ends with Dialog.
CCalverinDlg::CommandEnd CCalverinDlg::OnBentPaperSensor() {
    CUDlgAdjustBentPaperSensor dialog(this);
    dialog.m_pContext = &m_Context;
    dialog.DoModal();
    return CommandEnd::Dialog;
}
