/*
 * Runs the scanner's aging test or feed test from one dialog, with m_Aging choosing which.
 * OnInitDialog picks the combo lists and visible controls by model code. kFieldMaps convert
 * between the dialog's members and the feed-test record in both directions. Apply either reads the
 * record into the controls or writes the controls to the scanner. START acquires the scanner,
 * writes and starts the test, and arms a 500 ms watch timer that polls status and counters until
 * the test ends. An optional cycle timer meanwhile alternates moving and pausing, using seconds
 * from the ini. The scanner is released by StopTest, by the watch tick after STOP, by a failed
 * start, and by Cancel.
 */
#include "diagnostics/aging_dlg.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/os/ini.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/feed_test_settings.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/debug_settings.h"
#include "scsi/scanner_lock.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr unsigned kStringFeedCount = 2037;
constexpr unsigned kStringScanCount = 3168;
constexpr unsigned kStringFeedFinished = 2038;
constexpr unsigned kStringNoPaper = 5075;
constexpr unsigned kStringSetPaper = 5010;
constexpr unsigned kStringBecomingReady = 5015;
// The first status byte that ShowEndStatus reports as the paper having run out.
constexpr uint8_t kErrorNoPaper = 0x10;
constexpr uint32_t kWatchMs = 500;

// Record test modes.
constexpr int kRecordFlatbed = 5;

// Model-code sets; each decides a combo list, a control's visibility or an enabled state below.
constexpr ModelSet kFlatbedFeedModels = Codes({12, 13, 25, 28});
constexpr ModelSet kElevenSizeModels = Codes({12, 13, 15, 16, 18, 32}) | Range(20, 29);
// The record to be written holds the position in the eleven-size list on these, the record
// read from the scanner only on the first three.
constexpr ModelSet kPaperWriteSkips = Codes({14, 17, 19}) | kFamilyD;
constexpr ModelSet kPaperReadSkips = Codes({14, 17, 19});
constexpr ModelSet kSlowSpeedModels = Range(12, 29) | Codes({32, 40, 41});
constexpr ModelSet kNormalSpeedOnly = Codes({42, 43});
constexpr ModelSet kMultiStreamTypes = Range(12, 29) | Codes({32}) | Range(37, 41);
constexpr ModelSet kGrayColorOnly = Codes({42, 43});
constexpr ModelSet kStapleModels = Range(17, 24);
constexpr ModelSet kBuzzerStopModels = Codes({13, 28, 29}) | Range(17, 24);
constexpr ModelSet kImprinterPositionModels = Range(14, 21) | Codes({24});
constexpr ModelSet kNoImprinterModels = Codes({1, 2, 6, 7, 8}) | kFamilyD;
constexpr ModelSet kFixedLampModels = Range(12, 29) | Codes({32}) | Range(37, 41);
constexpr ModelSet kRateModels = Range(12, 29) | Codes({32}) | kFamilyD;
constexpr ModelSet kFixedSpeedModels = Codes({37, 38, 39, 42, 43});

// String-id lists for the combos, each ended by the 0 that FillCombo stops at. A member holds the
// combo index, so list order fixes the mapping. The flatbed entry is index 4 in kModesAging and
// index 1 in kModesFeed, which matches FlatbedMode and the test-mode field map.
constexpr unsigned kModesAging[] = {3080, 3081, 3082, 3083, 3108, 0};
constexpr unsigned kModesAgingNoFlatbed[] = {3080, 3081, 3082, 3083, 0};
constexpr unsigned kModesFeed[] = {3081, 3108, 0};
constexpr unsigned kModesFeedNoFlatbed[] = {3081, 0};
// The eleven-size list inserts 3112 at index 2 and 3113 at index 6 into the nine-size order, which
// is why SkipPaper steps over those two positions.
constexpr unsigned kPapersEleven[] = {3090, 3091, 3112, 3092, 3093, 3094,
                                      3113, 3095, 3096, 3097, 3098, 0};
constexpr unsigned kPapersNine[] = {3090, 3091, 3092, 3093, 3094, 3095, 3096, 3097, 3098, 0};
constexpr unsigned kLamps[] = {3079, 3076, 3077, 3078, 0};
constexpr unsigned kSpeedsSlow[] = {3088, 3111, 0};
constexpr unsigned kSpeedsNormal[] = {3088, 0};
constexpr unsigned kSpeedsFast[] = {3088, 3089, 0};
constexpr unsigned kTypesMultiStream[] = {3084, 3086, 3087, 3109, 3110, 0};
constexpr unsigned kTypesGrayColor[] = {3086, 3087, 0};
constexpr unsigned kTypesOther[] = {3084, 3085, 3086, 3087, 0};
constexpr const char* kRates[] = {"1/1", "1/2", "1/3", "1/4"};

// The settings controls disabled while the test runs.
constexpr unsigned kSettingIds[] = {1010, 1044, 1045, 1094, 1046, 1047, 1007, 1001, 1002, 1207,
                                    1208, 1005, 1209, 1210, 1003, 1205, 1206, 1006, 1008, 1009,
                                    1004, 1049, 1050, 1056, 1051, 1052, 1055, 1057, 1105};
// Controls that follow the start/stop check box: enabled only while it is checked.
constexpr unsigned kIntervalIds[] = {1054, 1049, 1050, 1056, 1014, 1051, 1052, 1055};
constexpr unsigned kSideGroup = 1098;
constexpr unsigned kSpeedLabel = 1097;
constexpr unsigned kLampLabel = 1095;
constexpr unsigned kRateLabel = 1105;

// One field of the feed-test record: how the dialog's values become it and back.
struct FieldMap {
    void (*write)(const CUDlgAging& d, CFeedTestSettings& r, uint8_t model);
    void (*read)(CUDlgAging& d, CFeedTestSettings& r, uint8_t model, const CScannerContext& ctx);
};

// Turns a nine-size combo index into its eleven-size position by stepping over positions 2 and 6.
// For example, 2 becomes 3 and 5 becomes 7.
int SkipPaper(int v) {
    if (v > 1)
        ++v;
    if (v > 5)
        ++v;
    return v;
}
// The reverse step: 3 gives 2 and 7 gives 5.
int UnskipPaper(int v) {
    if (v > 1)
        --v;
    if (v > 5)
        --v;
    return v;
}

// ToRecord and FromRecord run these in array order. The order matters: the start/stop writer reads
// r.testMode, which the first entry has just written.
constexpr FieldMap kFieldMaps[] = {
    // test mode
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) {
         // Aging index 4 (flatbed) is stored as 5, and the other indexes as themselves. In the
         // feed dialog, index 1 (flatbed) becomes 5 and index 0 becomes 1.
         if (d.m_Aging)
             r.testMode = d.m_TestMode == 4 ? kRecordFlatbed : d.m_TestMode;
         else
             r.testMode = d.m_TestMode == 1 ? kRecordFlatbed : 1;
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         const int v = r.testMode;
         if (d.m_Aging)
             d.m_TestMode = v >= 1 && v <= 3 ? v : v == kRecordFlatbed ? 4 : 0;
         else
             d.m_TestMode = v == kRecordFlatbed ? 1 : 0;
     }},
    // resolution: whole tens of dpi
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) { r.resolution = d.m_Resolution; },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         d.m_Resolution = r.resolution;
     }},
    // image type
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t m) {
         const int i = d.m_ImageType;
         // Multi-stream models skip record value 1: index 0 stays 0, index 1 becomes 2 and index 2
         // becomes 3. Gray/colour-only models store 2 or 3 for their two entries.
         if (InSet(kMultiStreamTypes, m))
             r.imageType = i > 0 ? i + 1 : 0;
         else if (InSet(kGrayColorOnly, m))
             r.imageType = i == 1 ? 3 : 2;
         else
             r.imageType = i;
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t m, const CScannerContext&) {
         const int v = r.imageType;
         if (InSet(kMultiStreamTypes, m))
             d.m_ImageType = v > 0 ? v - 1 : 0;
         else if (InSet(kGrayColorOnly, m))
             d.m_ImageType = v == 3 ? 1 : 0;
         else
             d.m_ImageType = v;
     }},
    // multi-stream rate
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) { r.multiStreamResolution = d.m_Rate; },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         d.m_Rate = r.multiStreamResolution;
     }},
    // speed
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t m) {
         // Index 1 is stored as 1 below model code 12 and as 16 from 12 up. Both read back as
         // index 1, and any other value as 0.
         r.speed = d.m_Speed == 1 ? (m < 12 ? 1 : 16) : 0;
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         d.m_Speed = r.speed == 1 || r.speed == 16 ? 1 : 0;
     }},
    // paper size
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t m) {
         // Example: model 14 is in both skip sets, so index 5 writes 7 and 7 reads back as 5.
         r.paperSize = InSet(kPaperWriteSkips, m) ? SkipPaper(d.m_PaperSize) : d.m_PaperSize;
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t m, const CScannerContext&) {
         d.m_PaperSize = InSet(kPaperReadSkips, m) ? UnskipPaper(r.paperSize) : r.paperSize;
     }},
    // length control
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) {
         r.lengthControl = d.m_LengthControl;
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         d.m_LengthControl = r.lengthControl;
     }},
    // double-feed detection: 0 off, 1 buzzer, 2 stop
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) {
         // Off stores 0; on stores the radio index plus 1. A record of 0 reads as radio 1, which
         // UpdateControls then resets to the first radio while the box is off.
         r.doubleFeed = static_cast<uint8_t>(d.m_DoubleFeed ? d.m_DoubleFeedAction + 1 : 0);
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         d.m_DoubleFeed = r.doubleFeed != 0;
         d.m_DoubleFeedAction = r.doubleFeed != 1;
     }},
    // stapled-document detection: 0 off, 1 standard, 2 enhanced
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) {
         r.stapleDetect = static_cast<uint8_t>(d.m_Stapled ? d.m_StapledLevel + 1 : 0);
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t m, const CScannerContext&) {
         // Models without staple detection read as off whatever the record holds, and the record
         // itself is cleared too.
         if (!InSet(kStapleModels, m))
             r.stapleDetect = 0;
         d.m_Stapled = r.stapleDetect != 0;
         d.m_StapledLevel = r.stapleDetect != 1;
     }},
    // imprinter: 0 off, 0x01 pre, 0x10 post
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) {
         // Position 1 is post (0x10) and 0 is pre (0x01). Reading takes bit 4 as the position and
         // checks the box only when the context reports a pre-imprinter.
         r.imprinterFlags =
             static_cast<uint8_t>(d.m_Imprinter ? (d.m_ImprinterPosition == 1 ? 0x10 : 0x01) : 0);
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext& ctx) {
         d.m_Imprinter = r.imprinterFlags != 0 && ctx.preImprinter;
         d.m_ImprinterPosition = (r.imprinterFlags >> 4) & 1;
     }},
    // lamp colour
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) { r.lampColor = d.m_LampColor; },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         d.m_LampColor = r.lampColor;
     }},
    // side
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) { r.lightingSide = d.m_Side; },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext& ctx) {
         // Models without two sides read side 0.
         d.m_Side = ctx.numberOfSides == 2 ? r.lightingSide : 0;
     }},
    // start/stop mode, interval and waiting time: off for no test and for the flatbed
    {[](const CUDlgAging& d, CFeedTestSettings& r, uint8_t) {
         // No test and the flatbed test store mode 0, distance 10 and wait 0 whatever the controls
         // show.
         const bool off = r.testMode == 0 || r.testMode == kRecordFlatbed;
         r.startStopMode = off ? 0 : d.m_StartStopMode;
         r.startStopDistance = off ? 10 : d.m_Interval;
         r.startStopWait = off ? 0 : d.m_Waiting;
     },
     [](CUDlgAging& d, CFeedTestSettings& r, uint8_t, const CScannerContext&) {
         // Only the aging dialog takes these from the record; a stored distance under 10 reads as
         // 10.
         d.m_StartStopMode = d.m_Aging ? r.startStopMode : 0;
         d.m_Interval = d.m_Aging ? std::max(r.startStopDistance, 10) : 10;
         d.m_Waiting = d.m_Aging ? r.startStopWait : 0;
     }},
};

}  // namespace

CUDlgAging::CUDlgAging(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnClicked(IDC_STOP, [this] { OnBnClickedStop(); });
    OnClicked(IDC_SET, [this] { OnBnClickedSet(); });
    OnClicked(IDC_START_STOP_MODE, [this] { OnStartStopModeClicked(); });
    OnCommand(IDC_TEST_MODE, ui::CBN_SELCHANGE, [this] { OnSettingChanged(); });
    OnCommand(IDC_IMAGE_TYPE, ui::CBN_SELCHANGE, [this] { OnSettingChanged(); });
    for (unsigned id : {IDC_DOUBLE_FEED, IDC_IMPRINTER, IDC_STAPLED, IDC_STANDERD, IDC_ENHANCED})
        OnClicked(id, [this] { OnSettingChanged(); });
    OnDeltaPos(IDC_RESOLUTION_SPIN, [this](ui::NMUPDOWN& n) {
        UpdateData(true);
        // The spin is first aligned to the edit's current value in tens, so the delta applies to
        // what the edit shows.
        SetPos(IDC_RESOLUTION_SPIN, m_Resolution / 10);
        return OnSpin(m_Resolution, 100, 600, n.iDelta);
    });
    OnDeltaPos(IDC_WAITING_SPIN, [this](ui::NMUPDOWN& n) {
        UpdateData(true);
        SetPos(IDC_WAITING_SPIN, m_Waiting / 10);
        return OnSpin(m_Waiting, 0, 10000, n.iDelta);
    });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

uint8_t CUDlgAging::Model() const {
    return m_pSettings->context->modelCode;
}

bool CUDlgAging::FlatbedMode() const {
    return m_Aging ? m_TestMode == 4 : m_TestMode == 1;
}

void CUDlgAging::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_CBIndex(dx, IDC_TEST_MODE, m_TestMode);
    ui::DDX_Text(dx, IDC_RESOLUTION, m_Resolution);
    ui::DDV_MinMaxInt(dx, m_Resolution, 100, 600);
    ui::DDX_CBIndex(dx, IDC_IMAGE_TYPE, m_ImageType);
    ui::DDX_CBIndex(dx, IDC_SPEED, m_Speed);
    ui::DDX_CBIndex(dx, IDC_PAPER, m_PaperSize);
    ui::DDX_Check(dx, IDC_LENGTH_CONTROL, m_LengthControl);
    ui::DDX_Check(dx, IDC_DOUBLE_FEED, m_DoubleFeed);
    ui::DDX_Radio(dx, IDC_BUZZER, m_DoubleFeedAction);
    ui::DDX_Check(dx, IDC_STAPLED, m_Stapled);
    ui::DDX_Radio(dx, IDC_STANDERD, m_StapledLevel);
    ui::DDX_Check(dx, IDC_IMPRINTER, m_Imprinter);
    ui::DDX_CBIndex(dx, IDC_LAMP, m_LampColor);
    ui::DDX_Radio(dx, IDC_SIMPLEX, m_Side);
    ui::DDX_Check(dx, IDC_START_STOP_MODE, m_StartStopMode);
    ui::DDX_Text(dx, IDC_INTERVAL, m_Interval);
    ui::DDV_MinMaxInt(dx, m_Interval, 10, 100);
    ui::DDX_Text(dx, IDC_WAITING, m_Waiting);
    ui::DDV_MinMaxInt(dx, m_Waiting, 0, 10000);
    ui::DDX_CBIndex(dx, IDC_RATE, m_Rate);
    ui::DDX_Radio(dx, IDC_PRE_IMPRINTER, m_ImprinterPosition);
}

// Adds strings until the 0 terminator; a list without one would run past its end.
void CUDlgAging::FillCombo(unsigned comboId, const unsigned* stringIds) {
    ResetContent(comboId);
    for (; *stringIds != 0; ++stringIds)
        AddString(comboId, ui::LoadString(*stringIds));
}

void CUDlgAging::SetItemsEnabled(std::initializer_list<unsigned> ids, bool enable) {
    for (unsigned id : ids)
        EnableItem(id, enable);
}

void CUDlgAging::ShowAndEnable(std::initializer_list<unsigned> ids, bool on) {
    for (unsigned id : ids) {
        ShowItem(id, on);
        EnableItem(id, on);
    }
}

bool CUDlgAging::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // A second call keeps the state of the first; nothing here clears m_Initialised.
    if (m_Initialised)
        return true;
    m_Initialised = 1;
    m_Running = 0;
    CScannerContext* ctx = m_pSettings->context;
    const uint8_t m = ctx->modelCode;
    m_Counters.Attach(ctx, 0);
    ShowAndEnable({IDC_PRE_IMPRINTER, IDC_POST_IMPRINTER}, InSet(kImprinterPositionModels, m));
    if (InSet(kNoImprinterModels, m))
        ShowAndEnable({IDC_IMPRINTER}, false);

    const bool flatbed = InSet(kFlatbedFeedModels, m);
    if (m_Aging)
        FillCombo(IDC_TEST_MODE, flatbed ? kModesAging : kModesAgingNoFlatbed);
    else
        FillCombo(IDC_TEST_MODE, flatbed ? kModesFeed : kModesFeedNoFlatbed);
    FillCombo(IDC_PAPER, InSet(kElevenSizeModels, m) ? kPapersEleven : kPapersNine);
    FillCombo(IDC_LAMP, kLamps);
    FillCombo(IDC_SPEED, InSet(kSlowSpeedModels, m)   ? kSpeedsSlow
                         : InSet(kNormalSpeedOnly, m) ? kSpeedsNormal
                                                      : kSpeedsFast);
    FillCombo(IDC_IMAGE_TYPE, InSet(kMultiStreamTypes, m) ? kTypesMultiStream
                              : InSet(kGrayColorOnly, m)  ? kTypesGrayColor
                                                          : kTypesOther);
    ResetContent(IDC_RATE);
    for (const char* rate : kRates)
        AddString(IDC_RATE, rate);

    // The buzzer and stop radios are hidden only on models that have neither staple detection nor
    // a place in kBuzzerStopModels.
    if (!InSet(kStapleModels, m)) {
        ShowAndEnable({IDC_STAPLED, IDC_STANDERD, IDC_ENHANCED}, false);
        if (!InSet(kBuzzerStopModels, m))
            ShowAndEnable({IDC_BUZZER, IDC_DF_STOP}, false);
    }
    // On a failed read Apply has already cancelled the dialog, so the spin ranges, counters and
    // ini values are skipped.
    if (!Apply(0, 0))
        return true;
    // These spins count in tens: 10 to 60 stands for 100 to 600 dpi, and 0 to 1000 for waiting 0
    // to 10000.
    SetRange(IDC_RESOLUTION_SPIN, 10, 60);
    SetRange(IDC_INTERVAL_SPIN, 10, 100);
    SetRange(IDC_WAITING_SPIN, 0, 1000);
    UpdateCounter(1);
    char text[64];
    // The count string is a format that takes one integer, shown here as 0.
    std::snprintf(text, sizeof text, ui::LoadString(kStringFeedCount).c_str(), 0);
    SetDlgItemText(IDC_FEED_COUNT, text);
    const std::string ini = GetKpTremIniPath();
    // Move and sleep seconds for the cycle timer; a move time of 0 leaves the cycle timer off.
    m_MoveSeconds = os::GetPrivateProfileInt("Debug", "AgingIntervalTimeMove", 0, ini.c_str());
    m_SleepSeconds = os::GetPrivateProfileInt("Debug", "AgingIntervalTimeSleep", 0, ini.c_str());
    return true;
}

void CUDlgAging::ToRecord() {
    // Rounds down to whole tens before writing, so 347 dpi becomes 340. Apply then shows the
    // rounded values.
    m_Resolution -= m_Resolution % 10;
    m_Waiting -= m_Waiting % 10;
    for (const FieldMap& f : kFieldMaps)
        f.write(*this, *m_pSettings, Model());
}

void CUDlgAging::FromRecord() {
    for (const FieldMap& f : kFieldMaps)
        f.read(*this, *m_pSettings, Model(), *m_pSettings->context);
}

// With toScanner set, it validates the controls, rounds them and writes the record with startFlag.
// Otherwise it reads the record, and a failed read cancels the dialog. Both paths end in
// UpdateControls.
int CUDlgAging::Apply(int toScanner, int startFlag) {
    int result = 0;
    if (toScanner) {
        if (!UpdateData(true))
            return 0;
        ToRecord();
        UpdateData(false);
        result = m_pSettings->Write(startFlag);
    } else {
        if (!m_pSettings->Read()) {
            UpdateControls();
            ui::Dialog::OnCancel();
            return 0;
        }
        FromRecord();
        UpdateData(false);
        result = 1;
    }
    UpdateControls();
    return result;
}

void CUDlgAging::UpdateControls() {
    const uint8_t m = Model();
    const CScannerContext& ctx = *m_pSettings->context;
    for (unsigned id : kIntervalIds)
        EnableItem(id, m_StartStopMode != 0);

    // Staple detection excludes double-feed detection except on models 22 and 23 at the standard
    // level. In every other case it clears double feed and disables it.
    if (m_Stapled) {
        SetItemsEnabled({IDC_STAPLED, IDC_STANDERD, IDC_ENHANCED}, true);
        if (!((m == 22 || m == 23) && m_StapledLevel == 0)) {
            m_DoubleFeed = 0;
            m_DoubleFeedAction = 0;
            CheckDlgButton(IDC_DOUBLE_FEED, 0);
            SetItemsEnabled({IDC_DOUBLE_FEED, IDC_BUZZER, IDC_DF_STOP}, false);
            CheckRadioButton(IDC_BUZZER, IDC_DF_STOP, IDC_BUZZER);
        }
    } else {
        m_StapledLevel = 0;
        CheckRadioButton(IDC_STANDERD, IDC_ENHANCED, IDC_STANDERD);
        SetItemsEnabled({IDC_STANDERD, IDC_ENHANCED}, false);
        EnableItem(IDC_DOUBLE_FEED, true);
    }
    if (m_DoubleFeed) {
        SetItemsEnabled({IDC_BUZZER, IDC_DF_STOP}, true);
    } else {
        m_DoubleFeedAction = 0;
        SetItemsEnabled({IDC_BUZZER, IDC_DF_STOP}, false);
        CheckRadioButton(IDC_BUZZER, IDC_DF_STOP, IDC_BUZZER);
    }

    // While the test runs, every setting is disabled. Otherwise enabled states are rebuilt in
    // layers, each later layer overriding the earlier ones.
    if (m_Running) {
        EnableItem(IDC_SET, false);
        testdlg::SetRunningButtons(*this, true, IDC_START, IDC_STOP);
        for (unsigned id : kSettingIds)
            EnableItem(id, false);
    } else {
        EnableItem(IDC_SET, true);
        testdlg::SetRunningButtons(*this, false, IDC_START, IDC_STOP);
        // Aging index 0 is no test, so START is unavailable there.
        EnableItem(IDC_START, !(m_Aging && m_TestMode == 0));
        SetItemsEnabled({IDC_TEST_MODE, IDC_RESOLUTION, IDC_RESOLUTION_SPIN, 1094, IDC_IMAGE_TYPE,
                         IDC_PAPER, IDC_LENGTH_CONTROL},
                        true);
        if (m_Stapled)
            SetItemsEnabled({IDC_STANDERD, IDC_ENHANCED}, true);
        else
            EnableItem(IDC_DOUBLE_FEED, true);
        if (m_DoubleFeed)
            SetItemsEnabled({IDC_BUZZER, IDC_DF_STOP}, true);
        SetItemsEnabled({IDC_STAPLED, IDC_START_STOP_MODE, IDC_SIMPLEX, IDC_DUPLEX}, true);

        // Lamp colour is offered only outside fixed-lamp models and for image-type indexes other
        // than 3 and 5.
        const bool lamp = !InSet(kFixedLampModels, m) && m_ImageType != 3 && m_ImageType != 5;
        SetItemsEnabled({kLampLabel, IDC_LAMP}, lamp);
        // The feed count is hidden for aging indexes 0 and 3.
        const bool count = !(m_Aging && (m_TestMode == 0 || m_TestMode == 3));
        ShowAndEnable({IDC_FEED_COUNT}, count);
        SetItemsEnabled({IDC_RATE, kRateLabel}, InSet(kRateModels, m) && m_ImageType >= 3);

        // No test, and the flatbed test, use none of the feed options.
        const bool noFeedSettings =
            (m_Aging && (m_TestMode == 0 || m_TestMode == 4)) || (!m_Aging && m_TestMode == 1);
        const bool feed = !noFeedSettings;
        SetItemsEnabled(
            {IDC_LENGTH_CONTROL, IDC_DOUBLE_FEED, IDC_BUZZER, IDC_DF_STOP, IDC_STAPLED,
             IDC_STANDERD, IDC_ENHANCED, IDC_IMPRINTER, IDC_PRE_IMPRINTER, IDC_POST_IMPRINTER,
             kSpeedLabel, IDC_SPEED, IDC_START_STOP_MODE, kSideGroup, IDC_SIMPLEX, IDC_DUPLEX},
            feed);
        for (unsigned id : kIntervalIds)
            EnableItem(id, feed && m_StartStopMode != 0);
        if (feed) {
            SetItemsEnabled({kSpeedLabel, IDC_SPEED}, !InSet(kFixedSpeedModels, m));
            const bool imprinter = ctx.preImprinter || ctx.postImprinter;
            EnableItem(IDC_IMPRINTER, imprinter);
            SetItemsEnabled({IDC_PRE_IMPRINTER, IDC_POST_IMPRINTER}, imprinter && m_Imprinter);
            // The stapled and double-feed rules above still hold.
            EnableItem(IDC_STANDERD, m_Stapled != 0);
            EnableItem(IDC_ENHANCED, m_Stapled != 0);
            EnableItem(IDC_BUZZER, m_DoubleFeed != 0);
            EnableItem(IDC_DF_STOP, m_DoubleFeed != 0);
            EnableItem(IDC_DOUBLE_FEED,
                       !m_Stapled || ((m == 22 || m == 23) && m_StapledLevel == 0));
        }
        // Fixed-lamp models show no lamp selection at all.
        if (InSet(kFixedLampModels, m)) {
            SetItemsEnabled({kLampLabel, IDC_LAMP}, false);
            SetCurSel(IDC_LAMP, -1);
        }
    }
    // The feed dialog has no start/stop settings and no SET button; this applies in both running
    // states.
    if (!m_Aging) {
        ShowItem(IDC_START_STOP_GROUP, false);
        ShowAndEnable({IDC_START_STOP_MODE, IDC_SET}, false);
        for (unsigned id : kIntervalIds) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    if (InSet(kFamilyD, m))
        SetDlgItemText(IDC_LAMP_GROUP, "Lamp");
    if (ctx.numberOfSides != 2)
        EnableItem(IDC_DUPLEX, false);
}

intptr_t CUDlgAging::OnSpin(int& value, int minimum, int maximum, int delta) {
    // Steps from the current ten and clamps to the range. For example, 347 with delta 1 gives (34
    // + 1) * 10 = 350, and 600 with delta 1 stays 600.
    value = std::clamp((value / 10 + delta) * 10, minimum, maximum);
    UpdateData(false);
    return 1;
}

void CUDlgAging::OnSettingChanged() {
    UpdateData(true);
    UpdateControls();
}

void CUDlgAging::OnStartStopModeClicked() {
    // When validation fails and the box is unchecked, mode is cleared and the entered values are
    // clamped back into range, so a waiting time of 12000 becomes 10000.
    if (!UpdateData(true) && !IsDlgButtonChecked(IDC_START_STOP_MODE)) {
        m_StartStopMode = 0;
        m_Waiting = std::clamp(m_Waiting, 0, 10000);
        m_Interval = std::clamp(m_Interval, 10, 100);
    }
    UpdateControls();
}

void CUDlgAging::OnBnClickedSet() {
    // Writes the settings with start flag 1 without starting a test.
    Apply(1, 1);
}

void CUDlgAging::OnBnClickedStart() {
    CScannerStatus status;
    status.context = m_pSettings->context;
    if (!status.Read(0))
        return;
    // Status 1 or 2 is shown as in use by another and status 3 as becoming ready; the test is not
    // started.
    if (status.statusByte0 == 1 || status.statusByte0 == 2 || status.statusByte0 == 3) {
        const unsigned id =
            status.statusByte0 == 3 ? kStringBecomingReady : testdlg::kStringInUseByOther;
        ui::MessageBox(ui::LoadString(id), ui::MB_OK);
        return;
    }
    // The scanner stays ours from START until the test has ended, also after STOP.
    const uint8_t ha = m_pSettings->context->hostAdapterId, id = m_pSettings->context->targetId;
    // A failure is reported through ReportAcquireError and the test is not started.
    if (!ReportAcquireError(ha, id, AcquireScanner(ha, id, 5, 1000), 1))
        return;
    // Set before Apply so that UpdateControls inside it disables the settings. A failed write or
    // start clears it again and releases the scanner.
    m_Running = 1;
    if (!Apply(1, 0) || !m_pSettings->StartTest(1)) {
        m_Running = 0;
        UpdateControls();
        ReleaseScanner();
        return;
    }
    SetTimer(kWatchTimer, kWatchMs);
    m_WatchTimerId = kWatchTimer;
    UpdateCounter(1);
    SetFocus(IDC_STOP);
    // With a move time from the ini, the cycle timer first fires after one moving period.
    if (m_MoveSeconds != 0) {
        SetTimer(kCycleTimer, static_cast<uint32_t>(m_MoveSeconds) * 1000);
        m_CycleTimerId = kCycleTimer;
        m_Moving = 1;
    }
}

void CUDlgAging::UpdateCounter(int atStart) {
    char text[128];
    // At start this only records the flatbed counter as a baseline. Later calls poll status, show
    // scans since start or the feed count, and pass an ended status to ShowEndStatus.
    if (atStart) {
        if (FlatbedMode()) {
            m_StartCount = 0;
            if (m_Counters.Read(0))
                m_StartCount = static_cast<int>(m_Counters.flatbedCounter);
        }
        return;
    }
    CScannerStatus status;
    status.context = m_pSettings->context;
    // A status that cannot be read ends the test and releases the scanner.
    if (!status.Read(0)) {
        StopTest();
        return;
    }
    if (FlatbedMode()) {
        if (!m_Counters.Read(0))
            return;
        // Example: a baseline of 120 and a counter of 135 show 15 scans. The test stops once that
        // reaches m_ScanLimit, unless the limit is -1.
        const int scans = static_cast<int>(m_Counters.flatbedCounter) - m_StartCount;
        std::snprintf(text, sizeof text, ui::LoadString(kStringScanCount).c_str(), scans);
        SetDlgItemText(IDC_FEED_COUNT, text);
        if (m_ScanLimit != -1 && scans >= m_ScanLimit)
            OnBnClickedStop();
        return;
    }
    // The word is taken as signed, so only positive counts are shown.
    if (static_cast<int32_t>(status.statusWord) > 0) {
        std::snprintf(text, sizeof text, ui::LoadString(kStringFeedCount).c_str(),
                      static_cast<int>(status.statusWord));
        SetDlgItemText(IDC_FEED_COUNT, text);
    }
    // Only a zero first status byte goes on to the end report.
    if (status.statusByte0 != 0)
        return;
    ShowEndStatus(status);
}

void CUDlgAging::ShowEndStatus(const CScannerStatus& status) {
    // Checks run in order: user cancel, out of paper, a labelled error-table row, then
    // gray/colour-only models, which treat any other end as finished. Other models get no message
    // and keep running.
    const uint8_t code = status.statusBytes[0];
    if (code == testdlg::kErrorUserCanceled) {
        StopTest();
        ui::MessageBox(ui::LoadString(testdlg::kStringUserCanceled), ui::MB_OK);
        return;
    }
    if (code == kErrorNoPaper) {
        StopTest();
        // Paper running out after sheets were fed counts as a finished test; with none fed, the
        // user is asked to load paper.
        const std::string text = status.statusWord != 0 ? ui::LoadString(kStringFeedFinished)
                                                        : ui::LoadString(kStringNoPaper) + " " +
                                                              ui::LoadString(kStringSetPaper);
        ui::MessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    const ErrorTableEntry* row = status.FindErrorEntry();
    if (row != nullptr && row->label[0] != '\0') {
        StopTest();
        std::string text = row->label;
        const uint8_t* b = status.statusBytes;
        if (b[0] || b[1] || b[2] || b[3]) {
            char bytes[16];
            // The four status bytes are appended in hex, most significant first. For example, 01
            // 02 00 0A gives "-102000a".
            std::snprintf(
                bytes, sizeof bytes, "-%x",
                (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | b[3]);
            text += bytes;
        }
        text += "\n\n" + ui::LoadString(row->messageId) + "\n\n" + ui::LoadString(row->remedyId);
        ui::MessageBox(text, ui::MB_OK);
        return;
    }
    if (InSet(kGrayColorOnly, Model())) {
        StopTest();
        ui::MessageBox(ui::LoadString(kStringFeedFinished), ui::MB_OK | ui::MB_ICONINFORMATION);
    }
}

void CUDlgAging::StopTest() {
    // Kills the cycle timer, ends the imprinter test, rebuilds the controls and releases the
    // scanner. The watch tick that called this re-arms nothing, because m_Running is now 0.
    if (m_CycleTimerId != 0) {
        KillTimer(kCycleTimer);
        m_CycleTimerId = 0;
    }
    m_Running = 0;
    m_pSettings->EndImprinterTest();
    UpdateControls();
    testdlg::FocusIfNone(*this, IDC_START);
    ReleaseScanner();
}

void CUDlgAging::OnBnClickedStop() {
    // Stops the scanner's test but keeps the scanner; the next watch tick finds m_Running 0 and
    // releases it.
    m_Running = 0;
    m_pSettings->StartTest(0);
    if (!m_Aging) {
        // The feed dialog also writes the record once with test mode 0, then restores the stored
        // mode.
        const int mode = m_pSettings->testMode;
        m_pSettings->testMode = 0;
        m_pSettings->Write(0);
        m_pSettings->testMode = mode;
    }
    UpdateControls();
    SetFocus(IDC_START);
    if (m_MoveSeconds != 0) {
        KillTimer(kCycleTimer);
        m_CycleTimerId = 0;
    }
}

void CUDlgAging::OnTimerTick(unsigned id) {
    // Each tick kills its timer and re-arms only what is still needed.
    if (id == kWatchTimer) {
        KillTimer(kWatchTimer);
        UpdateCounter(0);
    } else if (id == kCycleTimer) {
        KillTimer(kWatchTimer);
        KillTimer(kCycleTimer);
        // Alternates: after moving it starts with 0 and waits m_SleepSeconds; after pausing it
        // starts with 1 and waits m_MoveSeconds.
        const int start = m_Moving ? 0 : 1;
        if (!m_pSettings->StartTest(start)) {
            // A cycle the scanner refused ends the test and lets the scanner go.
            m_Moving = 0;
            StopTest();
            return;
        }
        m_Moving = start;
        const int next = start ? m_MoveSeconds : m_SleepSeconds;
        SetTimer(kCycleTimer, static_cast<uint32_t>(next) * 1000);
    } else {
        return;
    }
    if (m_Running) {
        SetTimer(kWatchTimer, kWatchMs);
    } else {
        // The tick after STOP has read the end status: the scanner is free again.
        ReleaseScanner();
    }
}

void CUDlgAging::OnCancel() {
    // Closing is refused when testdlg::CloseAllowed says no; otherwise the scanner is released
    // before the dialog closes.
    if (!testdlg::CloseAllowed(*this))
        return;
    ReleaseScanner();
    ui::Dialog::OnCancel();
}
